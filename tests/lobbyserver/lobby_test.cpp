// The lobby server's rules without a network: how outside text is shown in
// the log.
#include "lobby.h"

#include <gtest/gtest.h>

namespace {

// Printable ASCII and valid UTF-8 stay as they are; every other byte becomes \x and two lower-case
// hex digits. The backslash is escaped too, so a literal "\x0a" in the text cannot be mistaken for
// an escaped line break.
TEST(LobbyEscaped, ControlBytesAndWhatIsNoUtf8AreWrittenAsHex) {
    const struct {
        const char* what;
        // These are std::string so that a text can hold a zero byte, given with its length.
        std::string text, shown;
    } cases[] = {
        {"plain text", "Ann's (2P) Map", "Ann's (2P) Map"},
        {"a line break", "a\nb\r\n", "a\\x0ab\\x0d\\x0a"},
        {"a terminal escape", "\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"zero and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"the backslash and the quote", "\\\"", "\\x5c\\x22"},
        {"UTF-8 of two, three and four bytes", "\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb2",
         "\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb2"},
        {"a C1 control", "\xc2\x85\xc2\x9b", "\\xc2\\x85\\xc2\\x9b"},
        {"the first code point past the C1 controls", "\xc2\xa0", "\xc2\xa0"},
        {"a byte no UTF-8 uses", "\xff", "\\xff"},
        {"a lone continuation byte", "\x80z", "\\x80z"},
        {"a sequence cut short", "x\xe6\x97", "x\\xe6\\x97"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    // C2 85 is valid UTF-8 for U+0085, yet both its bytes are escaped because it is a control
    // character.
    for (const auto& c : cases) EXPECT_EQ(lobby_escaped(c.text), c.shown) << c.what;
}

} // namespace
