/*
 * Drives a one-line text field through its key codes, its per-frame check, its drawing and the
 * mouse, and looks at the text, the caret, the scroll offset and the draw queue. Keys go directly
 * to line.key, since without a display the keyboard hands out none, so the tests of editing and
 * scrolling don't depend on input hardware. The field, the key buffer and the fonts are set up
 * again for each test, because text widths decide when the line scrolls and where the caret is
 * drawn.
 */
#include "mouse.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "testutil.h"
#include "textline.h"

#include <gtest/gtest.h>

using qf_test::put_mouse;

namespace {

// A key as readkey gives it: key code high, character low.
int k(int code, int c = 0) {
    // The mask keeps a character such as 0xe9 within the low byte, clear of the key code.
    return (code << 8) | (c & 0xff);
}
int ch(char c) {
    return k(KEY_A, static_cast<unsigned char>(c)); // the key code doesn't matter for text
}

// Holds one line that a test may initialise again with other settings. The fonts must be loaded
// first, as the widths of the text are measured with them.
class TextLine : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        drawqueue.clear();
        input::clear_keys();
        // The box starts at (100, 50) and is 200 wide and 20 high. The fifth argument makes Enter
        // hand over and clear the line; the last is the length limit, and 0 lets the tests type
        // freely.
        line.init(100, 50, 200, 20, true, 0);
    }
    void TearDown() override {
        // One test leaves a key in the buffer that is never read, and the next test must not find
        // it there.
        input::clear_keys();
        qf_test::unload_test_fonts();
        drawqueue.clear();
    }
    // Keys one at a time; the text of the last entered line, if any.
    std::string type(const std::vector<int>& keys) {
        // NOTHING_YET tells "no line entered" from an empty line that was entered, which gives "".
        std::string entered = NOTHING_YET;
        for (int key : keys) {
            std::string e;
            // key returns true when it completes a line and puts the text in e.
            if (line.key(key, e)) entered = e;
        }
        return entered;
    }
    std::string type_text(const std::string& s) {
        std::vector<int> keys;
        for (char c : s) keys.push_back(ch(c));
        return type(keys);
    }
    _textline line;
    qf_test::TempDir dir; // for the log
};

} // namespace

TEST_F(TextLine, EditingKeys) {
    // The caret counts the characters in front of it. In "overwrite after Home" it goes from 3 to
    // 0, Insert switches the mode and 'x' replaces 'k', which gives "xlm" and caret 1; in insert
    // mode again, 'y' pushes the rest right to "xylm".
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string text;
        int caret;
        bool insert;
    } cases[] = {
        {"typing", {ch('a'), ch('b')}, "ab", 2, true},
        {"overwrite after Home",
         {ch('k'), ch('l'), ch('m'), k(KEY_HOME), k(KEY_INSERT), ch('x')},
         "xlm",
         1,
         false},
        {"back to insert mode",
         {ch('k'), ch('l'), ch('m'), k(KEY_HOME), k(KEY_INSERT), ch('x'), k(KEY_INSERT), ch('y')},
         "xylm",
         2,
         true},
        {"overwrite at the end appends", {ch('a'), k(KEY_INSERT), ch('b')}, "ab", 2, false},
        {"Backspace", {ch('a'), ch('b'), ch('c'), k(KEY_BACKSPACE, 8)}, "ab", 2, true},
        {"Backspace at the start", {ch('a'), k(KEY_HOME), k(KEY_BACKSPACE, 8)}, "a", 0, true},
        {"Del under the caret",
         {ch('a'), ch('b'), ch('c'), k(KEY_LEFT), k(KEY_LEFT), k(KEY_DEL, 127)},
         "ac",
         1,
         true},
        {"Del at the end", {ch('a'), k(KEY_DEL, 127)}, "a", 1, true},
        {"Left and Right stop at the ends",
         {ch('a'), k(KEY_RIGHT), k(KEY_LEFT), k(KEY_LEFT), ch('b')},
         "ba",
         1,
         true},
        {"End", {ch('a'), ch('b'), k(KEY_HOME), k(KEY_END), ch('c')}, "abc", 3, true},
        {"ignored keys",
         {ch('a'), k(KEY_TAB, 9), k(KEY_ESC, 27), k(KEY_UP), k(KEY_DOWN), k(KEY_PGUP), k(KEY_PGDN),
          k(KEY_ENTER_PAD, 13)},
         "a",
         1,
         true},
        {"characters of 128 and more are not typed", {ch('a'), k(KEY_A, 0xe9)}, "a", 1, true},
    };
    for (const Case& c : cases) {
        // Empties the line and returns it to insert mode, which matters because some cases end in
        // overwrite mode.
        line.reset();
        EXPECT_EQ(type(c.keys), NOTHING_YET) << c.name;
        EXPECT_EQ(line.current_text(), c.text) << c.name;
        EXPECT_EQ(line.get_caret(), c.caret) << c.name;
        EXPECT_EQ(line.insert_mode(), c.insert) << c.name;
    }
}

TEST_F(TextLine, TheLimitComparesOnlyTheCaret) {
    line.init(100, 50, 200, 20, true, 300);
    type_text(std::string(300, 'a'));
    type({ch('b')});
    EXPECT_EQ(line.current_text(), std::string(300, 'a'));
    // With the caret at 300 the 'b' was refused, but after Home the caret is at 0, below the
    // limit, so 'c' goes in and the text grows to 301.
    type({k(KEY_HOME), ch('c')});
    EXPECT_EQ(line.current_text().size(), 301u);
    EXPECT_EQ(line.current_text()[0], 'c');
}

TEST_F(TextLine, EnterReturnsTheLineOnceWhenItClears) {
    type_text("hello");
    // The line is handed over once and cleared, so the second Enter below gives an empty line and
    // not "hello" again.
    EXPECT_EQ(type({k(KEY_ENTER, 13)}), "hello");
    EXPECT_EQ(line.current_text(), "");
    EXPECT_EQ(line.get_caret(), 0);
    EXPECT_EQ(type({k(KEY_ENTER, 13)}), ""); // an empty line is entered too
    // A line that keeps its text ignores Enter.
    line.init(100, 50, 200, 20, false, 0);
    type_text("name");
    EXPECT_EQ(type({k(KEY_ENTER, 13)}), NOTHING_YET);
    EXPECT_EQ(line.current_text(), "name");
}

// Without a display Allegro has no keyboard: keys can be put in its buffer,
// but readkey hands out none.
TEST_F(TextLine, AnUnfocusedLineLeavesTheKeyBufferAlone) {
    type_text("z");
    line.disable();
    input::sim::type('q');
    // Makes sure the key really waits, or finding it untouched after check would prove nothing.
    ASSERT_TRUE(input::key_waiting());
    EXPECT_EQ(line.check(0.5f), NOTHING_YET);
    EXPECT_TRUE(input::key_waiting());
    EXPECT_EQ(line.current_text(), "z");
    EXPECT_FALSE(drawqueue.empty()) << "it is still drawn";
    line.reset(); // focuses again
    EXPECT_TRUE(line.is_focused());
    // A key that readkey won't hand out ends the loop instead of spinning.
    EXPECT_EQ(line.check(0.5f), NOTHING_YET);
}

TEST_F(TextLine, ScrollsFortyPixelsWhenTheCaretLeavesTheBox) {
    line.init(100, 50, 60, 20, true, 0);
    std::string typed;
    int scrolled_at = -1;
    // Types until the offset first moves; the bound of 40 lets the test fail instead of running on
    // if the line never scrolls.
    for (int i = 0; i < 40 && scrolled_at < 0; ++i) {
        type({ch('m')});
        typed += 'm';
        if (line.get_offset() != 0) scrolled_at = i;
    }
    ASSERT_GE(scrolled_at, 0);
    // The offset moves by a fixed 40 pixels and not by the width of the letter that crossed the
    // edge.
    EXPECT_EQ(line.get_offset(), 40);
    // The key that crossed the edge: its text is wider than the box.
    EXPECT_GT(normal.width(typed), 60);
    EXPECT_LE(normal.width(typed.substr(0, typed.size() - 1)), 60);
    type({k(KEY_HOME)});
    EXPECT_EQ(line.get_offset(), 0);
    type_text(std::string(20, 'm'));
    type({k(KEY_END)});
    // End lines up the end of the text with the right edge of the 60 pixel box, so this offset
    // need not be a multiple of 40.
    EXPECT_EQ(line.get_offset(), normal.width(line.current_text()) - 60);
    // Back to the start with Left: the offset comes down in steps, never
    // below 0.
    for (int i = 0; i < 60; ++i) type({k(KEY_LEFT)});
    // At most 40 letters were typed in the loop and 20 after it, so 60 presses of Left are enough
    // to reach the start.
    EXPECT_EQ(line.get_caret(), 0);
    EXPECT_EQ(line.get_offset(), 0);
}

TEST_F(TextLine, DrawsTextAndCaretOfItsMode) {
    line.set_color(qf_rgb(255, 0, 0));
    type_text("abc");
    type({k(KEY_LEFT)});
    drawqueue.clear();
    line.draw(0.7f);
    // The order is background, text, caret; the caret comes last so that it lies on top. After
    // Left it stands behind "ab".
    ASSERT_EQ(drawqueue.size(), 3u);
    EXPECT_EQ(drawqueue[0].type, RECTFILL);
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.7f);
    EXPECT_EQ(drawqueue[1].type, CLIPBOX_TEXTOUT_EX);
    EXPECT_EQ(drawqueue[1].str, "abc");
    EXPECT_EQ(drawqueue[2].type, VLINE);
    EXPECT_EQ(drawqueue[2].x, 100 + normal.width("ab"));
    type({k(KEY_INSERT)});
    drawqueue.clear();
    line.draw(0.7f);
    ASSERT_EQ(drawqueue.size(), 3u);
    EXPECT_EQ(drawqueue[2].type, RECT);
    EXPECT_EQ(drawqueue[2].x, 100 + normal.width("ab"));
    // In overwrite mode the caret is a box around the letter it would replace, here 'c', whose
    // width is the difference of the two text widths.
    EXPECT_EQ(drawqueue[2].w, normal.width("abc") - normal.width("ab"));
    line.disable();
    drawqueue.clear();
    line.draw(0.7f);
    // A disabled line keeps its background and text but shows no caret.
    EXPECT_EQ(drawqueue.size(), 2u);
}

TEST_F(TextLine, MouseClickedInsideTheBoxEdgesIncluded) {
    struct {
        int x, y;
        bool inside;
    } cases[] = {{100, 50, true}, {300, 70, true}, {301, 60, false}, {150, 49, false}};
    for (auto c : cases) {
        // A click counts when the button is released, so each case presses first and expects
        // nothing, then releases. The edges belong to the box: 100 + 200 = 300 and 50 + 20 = 70
        // are inside, 301 and 49 are not.
        put_mouse(c.x, c.y, 1);
        check_mouse_stuff();
        EXPECT_FALSE(line.mouseclicked());
        put_mouse(c.x, c.y, 0);
        check_mouse_stuff();
        EXPECT_EQ(line.mouseclicked(), c.inside) << c.x << ", " << c.y;
    }
}
