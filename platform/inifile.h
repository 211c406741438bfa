// The settings file: texts under [section] and key, in the windowing library's configuration
// format. One file (or text) is selected at a time, and every read goes to it; the settings and
// the unit and army tables both read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ini {

// Selects the given text as the file read.
void use_text(const char* text, std::size_t size);

// A text of the selected file, copied at once: the library hands out pointers into its own
// buffers.
std::string text(const char* section, const char* key, const char* missing);

// A number as the library reads it (its leading digits, 0 when there are none), `missing`
// when the key is.
int integer(const char* section, const char* key, int missing);

// How many keys [section] holds (0 when it is missing).
int key_count(const char* section);

// A whole number of 32 bits, written as the library reads numbers (0x for hexadecimal, a
// leading 0 for octal) with nothing after it, in lo..hi. A missing key gives `missing`; so does
// any other value, with the complaint "<what> = <value> is not a whole number, using
// <missing>" or "<what> = <value> lies outside <lo> to <hi>, using <missing>" for the caller's
// log ("" when the value was used or the key is missing).
struct Number {
    int32_t value;
    std::string complaint;
};
Number number(const char* section, const char* key, const std::string& what, int32_t missing,
              int32_t lo, int32_t hi);

// The text the library makes of `base` with these keys of section set (an empty value removes
// its key): byte for byte what it would write to a file, every other section and key kept, but
// made in memory, for the caller to write whole or not at all. False when it can't be made.
bool edited_text(const std::string& base, const char* section,
                 const std::vector<std::pair<const char*, std::string>>& keys, std::string& out);

// Selects the text for its lifetime (kept by the caller meanwhile); the selection before it
// comes back after.
class SelectedText {
public:
    explicit SelectedText(const std::string& text);
    ~SelectedText();
    SelectedText(const SelectedText&) = delete;
    SelectedText& operator=(const SelectedText&) = delete;
};

} // namespace ini
