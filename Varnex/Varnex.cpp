/*
 * Finds the host's byte order by passing known numbers through VxBytes and records it in
 * GlobalSettings. The IP version has to be chosen before that, since a successful startup() sets
 * networkRunning, which makes setIPVersion() refuse. A call that fails returns false and leaves
 * its reason in errMsg, which success doesn't reset.
 */
#include "Varnex.h"

#include "libvnx/mosuro/lowlevel/GlobalSettings.h"
#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

using libvnx::GlobalSettings;

std::string Varnex::errMsg = "AllOK";
bool Varnex::networkRunning = false;

bool Varnex::startup() {
    VxBytes::crcInit();
    std::srand(unsigned(std::time(nullptr)));

    int one = 1;
    unsigned char bytes[sizeof one];
    std::memcpy(bytes, &one, sizeof one);
    VxBytes scratch;
    for (unsigned char b : bytes) scratch.appendByte(b);
    // An int of 1 keeps its 1 in byte 0 on a little-endian host, in byte 3 on a big-endian one
    // with four-byte ints.
    if (scratch.getByte(0) == 1) {
        GlobalSettings::setIsLittleEndian(true);
    } else if (scratch.getByte(3) == 1) {
        GlobalSettings::setIsLittleEndian(false);
    } else {
        errMsg = "I have no idea what kind of endianness this is, but it's not supported.";
        return false;
    }

    scratch.clear();
    // 66052 is 0x00010204: its four bytes all differ, so reversing them gives another number.
    scratch.appendVariable<unsigned int>(66052);
    unsigned int check = 0;
    if (!scratch.extractVariable<unsigned int>(0, check) || check != 66052) {
        errMsg = "I thought I detected your endianness, but variables are being corrupted.";
        return false;
    }
    networkRunning = true;
    return true;
}

void Varnex::shutdown() {
    GlobalSettings::genericSleep(2000);
}

bool Varnex::setIPVersion(int newVersion) {
    if (networkRunning) {
        errMsg = "setIPVersion() must be called before startup()";
        return false;
    }
    if (newVersion != 4 && newVersion != 6) {
        errMsg = "Got an invalid IP version: " + std::to_string(newVersion);
        return false;
    }
    GlobalSettings::setIPVersion(newVersion);
    return true;
}

void Varnex::vxSleep(long milliseconds) {
    GlobalSettings::genericSleep(milliseconds);
}
