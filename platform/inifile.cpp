/*
 * Puts typed reads and an in-memory edit on top of the library's one current configuration, which
 * is the only state shared here. The read functions look at whatever is selected at the moment of
 * the call. use_text replaces that selection for good, while SelectedText and edited_text push it
 * first and pop it afterwards, so pushes and pops have to stay paired and nested.
 */
#include "platform/inifile.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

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
    // The list has to start out null, because the library resizes the array it is handed. Only the
    // count is kept, so the array goes straight back.
    const char** names = nullptr;
    const int n = list_config_entries(section, &names);
    free_config_entries(&names);
    return n;
}

static bool whole_number(const char* s, int32_t& out) {
    // strtoll sets errno on overflow but doesn't clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 0);
    // An empty text fails on end == s and "12x" on the character left over; "99999999999" fits a
    // long long but not 32 bits. "0x10" passes as 16.
    if (end == s || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

Number number(const char* section, const char* key, const std::string& what, int32_t missing,
              int32_t lo, int32_t hi) {
    // Asking with a null default tells a missing key, which is no error, from one with a bad
    // value.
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

bool edited_text(const std::string& base, const char* section,
                 const std::vector<std::pair<const char*, std::string>>& keys, std::string& out) {
    out.clear();
    // The library writes only to a file by its name, and reports no failure of that write: a
    // file in memory, named through /proc, can't run out of disk.
    const int fd = ::memfd_create("settings", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, base.data(), base.size()) == static_cast<ssize_t>(base.size());
    if (ok) {
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        // Pushed before the temporary file is selected, so the caller's selection survives the
        // edit.
        push_config_state();
        set_config_file(name.c_str());
        for (const auto& k : keys) set_config_string(section, k.first, k.second.c_str());
        // The new values exist only in the library's memory until this flush, so it must come
        // before the reads below.
        flush_config_file();
        pop_config_state();
        char buf[16384];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Zero is the end of the file and means success; a read error returns false,
                // perhaps with part of the text already in out.
                ok = n == 0;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
    }
    ::close(fd);
    return ok;
}

SelectedText::SelectedText(const std::string& text) {
    push_config_state();
    set_config_data(text.data(), static_cast<int>(text.size()));
}

SelectedText::~SelectedText() {
    pop_config_state();
}

} // namespace ini
