#include "platform/inifile.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>

namespace ini {

void use_text(const char* text, std::size_t size) {
    set_config_data(text, static_cast<int>(size));
}

std::string text(const char* section, const char* key, const char* missing) {
    const char* s = get_config_string(section, key, missing);
    return s ? std::string(s) : std::string();
}

int integer(const char* section, const char* key, int missing) {
    return get_config_int(section, key, missing);
}

int key_count(const char* section) {
    const char** names = nullptr;
    const int n = list_config_entries(section, &names);
    free_config_entries(&names);
    return n;
}

static bool whole_number(const char* s, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 0);
    if (end == s || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

Number number(const char* section, const char* key, const std::string& what, int32_t missing,
              int32_t lo, int32_t hi) {
    const char* raw = get_config_string(section, key, nullptr);
    if (!raw) return {missing, ""};
    int32_t v;
    const std::string said = what + " = " + raw;
    if (!whole_number(raw, v))
        return {missing, said + " is not a whole number, using " + std::to_string(missing)};
    if (v < lo || v > hi)
        return {missing, said + " lies outside " + std::to_string(lo) + " to " +
                             std::to_string(hi) + ", using " + std::to_string(missing)};
    return {v, ""};
}

void set_text(const char* section, const char* key, const char* value) {
    set_config_string(section, key, value);
}

void flush() {
    flush_config_file();
}

Selected::Selected(const std::string& path) {
    push_config_state();
    set_config_file(path.c_str());
}

Selected::~Selected() {
    pop_config_state();
}

} // namespace ini
