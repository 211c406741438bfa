/*
 * Cuts, checks and rewrites text byte by byte; only `escaped_text` reads it as UTF-8, stepping
 * through it one sequence at a time with the two helpers in the unnamed namespace. No state is
 * kept between calls and no argument is changed, so the functions can be called in any order.
 */
#include "names.h"

#include <algorithm>
#include <cstring>

std::string usable_netname(const std::string& name) {
    if (name.empty()) return "Player";
    return name.substr(0, NET_NAME_MAX);
}

bool valid_map_name(const std::string& name) {
    // Two dots are refused anywhere, not only as a path step, so "a..b" fails too.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when none starts there:
// overlong forms, surrogates and code points past U+10FFFF are none.
size_t utf8_length(const std::string& s, size_t i) {
    // Past the end this gives 0, which lies in no continuation range, so a sequence cut off by the
    // end of the string counts as none.
    const auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned b = at(i);
    const auto cont = [&](size_t k, unsigned lo, unsigned hi) {
        return at(k) >= lo && at(k) <= hi;
    };
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte's range narrows after E0 (overlong forms) and ED (surrogates): ED 9F BF
        // gives 3, but ED A0 80 gives 0.
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void append_hex(std::string& out, unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
}

} // namespace

std::string escaped_text(const std::string& text, const char* also) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const size_t n = utf8_length(text, i);
        // U+0080..U+009F are control codes too (C2 80..C2 9F).
        const bool control =
            b < 0x20 || b == 0x7f ||
            (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F);
        // strchr finds the terminator when asked for 0, hence the test on b.
        const bool named = n == 1 && b != 0 && std::strchr(also, b) != nullptr;
        if (n == 0 || control || named) {
            // A byte that starts no sequence has n == 0 but is written and stepped over as one
            // byte, so the loop always moves on: FF then "a" becomes \xff and "a".
            for (size_t k = 0; k < std::max<size_t>(n, 1); ++k)
                append_hex(out, static_cast<unsigned char>(text[i + k]));
        } else {
            out.append(text, i, n);
        }
        i += std::max<size_t>(n, 1);
    }
    return out;
}

std::string blanked_controls(const std::string& text, char blank) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = blank;
    return out;
}
