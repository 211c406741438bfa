#include "debuglog.h"

#include "platform/files.h"

#include <cstdio>

static const char* const LOG_FILE = "qfdebug.txt";

void qfdebug(const std::string& text) {
    // Never through a link, so that whoever can write the game's folder can't
    // have the log empty or grow another file.
    if (text == "-CLEAR-") {
        files::empty_file(LOG_FILE);
        return;
    }
    // Opened and closed for every line, so the log is complete up to the
    // last line even when the program ends abnormally.
    files::append_line(LOG_FILE, text);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void qfdebug(const char* text) {
    qfdebug(std::string(text ? text : ""));
}

void qfdebug(int value) {
    qfdebug(std::to_string(value));
}

void qfdebug(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
    qfdebug(std::string(buf));
}

void qfdebug(double value) {
    qfdebug(static_cast<float>(value));
}
