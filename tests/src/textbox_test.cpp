/*
 * Feeds key codes straight into a text_box_input, without a window or keyboard, and checks the
 * text and the done flag it ends with. A case gives an initial text, a length limit and whether
 * blanks are allowed; typed then applies the keys in order until the box is done. Enter closes the
 * box when it holds text, while Esc closes it and puts _CANCEL_ in place of what was typed.
 */
#include "textbox.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

// A key as readkey gives it: scan code high, character low.
int k(int scancode, int c = 0) {
    // Arrow keys leave the character at 0, so the box must tell them from text by that low byte.
    return (scancode << 8) | c;
}
int ch(char c) {
    // Without the cast a negative char would spread its sign into the bits of the scan code.
    return k(KEY_A, static_cast<unsigned char>(c)); // the scan code doesn't matter for text
}

// Works on its own copy of the box and hands it back.
text_box_input typed(text_box_input in, const std::vector<int>& keys) {
    for (int key : keys) {
        // A finished box gets no more keys, so any left over after Enter or Esc can't change the
        // result.
        if (in.done) break;
        in.key(key);
    }
    return in;
}

} // namespace

TEST(TextBox, KeyHandling) {
    // With a limit of 8, "abcdefgh" refuses 'i'; Backspace then drops the h and 'z' fits again,
    // giving "abcdefgz".
    struct {
        const char* name;
        std::string initial;
        int leng;
        bool spaces;
        std::vector<int> keys;
        std::string text;
        bool done;
    } cases[] = {
        {"typing and Enter", "", 8, false, {ch('a'), ch('b'), k(KEY_ENTER, 13)}, "ab", true},
        {"Enter on an empty box keeps it open", "", 8, false, {k(KEY_ENTER, 13)}, "", false},
        {"then a character and Enter accept",
         "",
         8,
         false,
         {k(KEY_ENTER, 13), ch('x'), k(KEY_ENTER, 13)},
         "x",
         true},
        {"keypad Enter accepts too", "map", 8, false, {k(KEY_ENTER_PAD, 13)}, "map", true},
        {"Esc cancels typed text", "save", 8, false, {ch('1'), k(KEY_ESC, 27)}, "_CANCEL_", true},
        {"full box takes nothing", "abcdefgh", 8, false, {ch('i')}, "abcdefgh", false},
        {"Backspace makes room again",
         "abcdefgh",
         8,
         false,
         {ch('i'), k(KEY_BACKSPACE, 8), ch('z')},
         "abcdefgz",
         false},
        {"Backspace on an empty box", "", 8, false, {k(KEY_BACKSPACE, 8)}, "", false},
        {"Space ignored without spaces", "a", 8, false, {k(KEY_SPACE, ' '), ch('b')}, "ab", false},
        {"Space types a blank with spaces",
         "a",
         8,
         true,
         {k(KEY_SPACE, ' '), ch('b')},
         "a b",
         false},
        {"arrows and control characters type nothing",
         "a",
         8,
         false,
         {k(KEY_LEFT), k(KEY_TAB, 9), k(KEY_S, 19)},
         "a",
         false},
        {"initial text longer than the limit is cut",
         "abcdefghij",
         8,
         false,
         {},
         "abcdefgh",
         false},
    };
    for (const auto& c : cases) {
        text_box_input in = typed(text_box_input(c.initial, c.leng, c.spaces), c.keys);
        EXPECT_EQ(in.text, c.text) << c.name;
        EXPECT_EQ(in.done, c.done) << c.name;
    }
}
