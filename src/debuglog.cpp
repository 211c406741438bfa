#include "debuglog.h"

#include <cstdio>

static const char* const LOG_FILE = "qfdebug.txt";

void qfdebug(const std::string& text) {
    if (text == "-CLEAR-") {
        if (FILE* f = std::fopen(LOG_FILE, "w")) std::fclose(f);
        return;
    }
    // Opened and closed for every line, so the log is complete up to the
    // last line even when the program ends abnormally.
    if (FILE* f = std::fopen(LOG_FILE, "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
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
