/*
 * Holds the process-wide IP version and byte-order flag, with small helpers for sleeping,
 * converting numbers and failing; handleError prints through printError and then throws.
 */
#include "GlobalSettings.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <sys/socket.h>

namespace libvnx {

std::atomic<int> GlobalSettings::ipVersion{4};
std::atomic<bool> GlobalSettings::isLittleEndian{false};

int GlobalSettings::getAFVersion() {
    switch (ipVersion.load()) {
    case 4:
        return AF_INET;
    case 6:
        return AF_INET6;
    default:
        // handleError never returns, so this branch needs no value.
        handleError("GlobalSettings::getAFVersion(): got an invalid ipVersion");
    }
}

void GlobalSettings::genericSleep(long milliseconds) {
    if (milliseconds <= 0) return;
    timespec ts;
    if (milliseconds < 1000) {
        ts.tv_sec = 0;
        ts.tv_nsec = milliseconds * 1000000L;
    } else {
        // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
        ts.tv_sec = milliseconds / 1000;
        ts.tv_nsec = (milliseconds % 1000) * 1000000L;
    }
    nanosleep(&ts, nullptr);
}

bool GlobalSettings::strToInt(const std::string& text, int& theInt) {
    std::istringstream in(text);
    int value = 0;
    if (!(in >> value)) return false;
    char rest;
    // A character left after the number refuses the text: "12x" and "12 " fail, " 12" passes.
    // theInt changes only on success.
    if (in.get(rest)) return false;
    theInt = value;
    return true;
}

std::string GlobalSettings::intToStr(int number) {
    return std::to_string(number);
}

void GlobalSettings::printError(const std::string& errMsg) {
    std::cout << "Encountered error: " << errMsg << std::endl;
}

void GlobalSettings::handleError(const std::string& errMsg) {
    printError(errMsg);
    throw 1;
}

} // namespace libvnx
