/*
 * Reads texts and whole numbers from the configuration through Allegro.
 */
#include "config.h"

#include "debuglog.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>

std::string config_string(const char* section, const char* key, const char* missing) {
    const char* s = get_config_string(section, key, missing);
    return s ? std::string(s) : std::string();
}

static bool whole_number(const char* s, int32_t& out) {
    // strtoll sets errno only on failure, so an old ERANGE must be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 0);
    // An empty text leaves end at s, and 12abc leaves it at the a, so both are refused; the range
    // is tested before the narrowing cast.
    if (end == s || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int32_t config_number(const char* section, const char* key, const std::string& what,
                      int32_t missing, int32_t lo, int32_t hi) {
    const char* raw = get_config_string(section, key, nullptr);
    // A missing key gives the default without a log line.
    if (!raw) return missing;
    int32_t v;
    const std::string said = what + " = " + raw;
    if (!whole_number(raw, v)) {
        qfdebug(said + " is not a whole number, using " + std::to_string(missing));
        return missing;
    }
    if (v < lo || v > hi) {
        qfdebug(said + " lies outside " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", using " + std::to_string(missing));
        return missing;
    }
    return v;
}
