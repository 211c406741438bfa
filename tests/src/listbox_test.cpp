#include "listbox.h"
#include "mainloop.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "testutil.h"

#include <algorithm>
#include <gtest/gtest.h>

using qf_test::put_mouse;

namespace {

// A list at (100, 100), 200 wide (a 190-pixel list area), 130 high: 10 rows.
// Its arrows sit at (291, 99) and (291, 221).
const int X = 100, Y = 100, W = 200, H = 130;

class ListBox : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        drawqueue.clear();
        put_mouse(0, 0, 0);
        input::sim::wheel_at(0);
        input::clear_keys();
        input::sim::release(input::K_UP);
        input::sim::release(input::K_DOWN);
        check_mouse_stuff();
        check_mouse_stuff();
        box.init(X, Y, W, H);
    }
    void TearDown() override {
        input::sim::release(input::K_UP);
        input::sim::release(input::K_DOWN);
        put_mouse(0, 0, 0);
        qf_test::unload_test_fonts();
        drawqueue.clear();
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) box.addline("item " + std::to_string(i));
    }
    // One tick of the screen: the click edges, then the list.
    void tick(int mx, int my, int buttons, bool selectable = true) {
        put_mouse(mx, my, buttons);
        check_mouse_stuff();
        drawqueue.clear();
        box.check(selectable);
    }
    void click(int mx, int my) {
        tick(mx, my, 1);
        tick(mx, my, 0);
    }
    std::vector<std::string> drawn_texts() const {
        std::vector<std::string> out;
        for (const drawthing& d : drawqueue)
            if (d.type == CLIPPED_TEXTOUT_EX) out.push_back(d.str);
        return out;
    }
    _listbox box;
    qf_test::TempDir dir; // for the log
};

} // namespace

TEST_F(ListBox, LayoutAndScrollingStayWithinTheList) {
    EXPECT_EQ(box.get_w(), W - 10);
    EXPECT_EQ(box.up.x, X + W - 10 + 1);
    EXPECT_EQ(box.up.y, Y - 1);
    EXPECT_EQ(box.down.y, Y + H - 9);
    fill(25);
    box.scroll_to_end();
    EXPECT_EQ(box.get_offset(), 15);
    box.scroll(100);
    EXPECT_EQ(box.get_offset(), 15);
    box.scroll(-100);
    EXPECT_EQ(box.get_offset(), 0);

    _listbox few;
    few.init(X, Y, W, H);
    for (int i = 0; i < 5; ++i) few.addline("x");
    few.scroll(3);
    EXPECT_EQ(few.get_offset(), 0);
    few.scroll_to_end();
    EXPECT_EQ(few.get_offset(), 0);
}

TEST_F(ListBox, HeldArrowScrollsOneRowThenOneEverySixTicks) {
    fill(40);
    std::vector<int> offsets;
    for (int t = 0; t < 14; ++t) {
        tick(box.down.x + 5, box.down.y + 5, 1);
        offsets.push_back(box.get_offset());
    }
    EXPECT_EQ(offsets, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3}));
    // The repeat goes on waiting after the release; then the up arrow.
    for (int t = 0; t < 5; ++t) tick(0, 0, 0);
    tick(box.up.x + 5, box.up.y + 5, 1);
    EXPECT_EQ(box.get_offset(), 2);
}

TEST_F(ListBox, ArrowKeysMoveTheSelectionOnlyWithTheMouseOverTheList) {
    fill(20);
    const int inside_x = X + 50, inside_y = Y + 50;
    struct Case {
        const char* name;
        int sel, mx, my, keycode;
        int want_sel, want_offset;
    } cases[] = {
        {"down over the list", 3, inside_x, inside_y, input::K_DOWN, 4, 0},
        {"up over the list", 3, inside_x, inside_y, input::K_UP, 2, 0},
        {"up at the top", 0, inside_x, inside_y, input::K_UP, 0, 0},
        {"down at the last", 19, inside_x, inside_y, input::K_DOWN, 19, 1},
        {"down kept off the bottom row", 8, inside_x, inside_y, input::K_DOWN, 9, 1},
        {"mouse beside the list", 3, X + W + 30, inside_y, input::K_DOWN, 3, 0},
        {"mouse in the two pixels by the frame", 3, X + W - 10 - 2, inside_y, input::K_DOWN, 3, 0},
        {"nothing selected", -1, inside_x, inside_y, input::K_DOWN, -1, 0},
    };
    for (const Case& c : cases) {
        box.scroll(-100);
        box.setsel(c.sel);
        input::sim::press(c.keycode);
        tick(c.mx, c.my, 0, false);
        input::sim::release(c.keycode);
        EXPECT_EQ(box.getsel(), c.want_sel) << c.name;
        EXPECT_EQ(box.get_offset(), c.want_offset) << c.name;
        for (int t = 0; t < 5; ++t) tick(0, 0, 0, false); // let the repeat run out
    }
    // Up with the mouse elsewhere also keeps the wheel from being read.
    box.setsel(5);
    input::sim::press(input::K_UP);
    input::sim::wheel_at(3);
    tick(X + W + 30, Y + 50, 0, false);
    input::sim::release(input::K_UP);
    box.scroll(2);
    tick(X + 50, Y + 50, 0, false);
    EXPECT_EQ(box.get_offset(), 1) << "the wheel turned earlier is read now";
}

TEST_F(ListBox, WheelScrollsOneRowATickOverTheBox) {
    fill(40);
    input::sim::wheel_at(-3); // three notches toward the user in one tick
    tick(X + 50, Y + 50, 0);
    EXPECT_EQ(box.get_offset(), 1);
    input::sim::wheel_at(-4);
    tick(X + 50, Y + 50, 0);
    EXPECT_EQ(box.get_offset(), 2);
    input::sim::wheel_at(0);
    tick(X + 50, Y + 50, 0);
    EXPECT_EQ(box.get_offset(), 1);
    // Turned elsewhere: taken as seen, no scroll.
    input::sim::wheel_at(-10);
    tick(10, 10, 0);
    tick(X + 50, Y + 50, 0);
    EXPECT_EQ(box.get_offset(), 1);
}

TEST_F(ListBox, ClickSelectsTheRowUnderTheMouse) {
    fill(12);
    box.scroll(2);
    click(X + 20, Y + 13 * 3 + 5);
    EXPECT_EQ(box.getsel(), 5);
    ASSERT_NE(box.selected(), nullptr);
    EXPECT_EQ(*box.selected(), "item 5");
    // Below the last item clears the selection.
    _listbox few;
    few.init(X, Y, W, H);
    few.addline("a");
    few.addline("b");
    few.setsel(1);
    put_mouse(X + 20, Y + 13 * 4, 1);
    check_mouse_stuff();
    put_mouse(X + 20, Y + 13 * 4, 0);
    check_mouse_stuff();
    few.check(true);
    EXPECT_EQ(few.getsel(), -1);
    // The rightmost two pixels of the list area, and a list that isn't
    // selectable, take no click.
    box.setsel(-1);
    click(X + W - 10 - 2, Y + 20);
    EXPECT_EQ(box.getsel(), -1);
    click(X + W - 10 - 3, Y + 20);
    EXPECT_EQ(box.getsel(), 3);
    tick(X + 20, Y + 60, 1, false);
    tick(X + 20, Y + 60, 0, false);
    EXPECT_EQ(box.getsel(), 3);
}

TEST_F(ListBox, AccessorsAreBoundsChecked) {
    fill(3);
    EXPECT_EQ(box.getitem(0), "item 0");
    EXPECT_EQ(box.getitem(-1), "");
    EXPECT_EQ(box.getitem(3), "");
    EXPECT_EQ(box.selected(), nullptr);
    box.setsel(3);
    EXPECT_EQ(box.selected(), nullptr);
    box.setsel(2);
    EXPECT_EQ(*box.selected(), "item 2");
    box.clear();
    EXPECT_EQ(box.size(), 0);
    EXPECT_EQ(box.getsel(), -1);
    EXPECT_EQ(box.selected(), nullptr);
}

TEST_F(ListBox, AFullListDropsItsOldestItem) {
    for (int i = 0; i < LISTBOX_MAX_ITEMS; ++i) box.addline(std::to_string(i));
    box.setsel(10);
    box.scroll_to_end();
    const int offset = box.get_offset();
    box.addline("newest");
    EXPECT_EQ(box.size(), LISTBOX_MAX_ITEMS);
    EXPECT_EQ(box.getitem(0), "1");
    EXPECT_EQ(box.getitem(LISTBOX_MAX_ITEMS - 1), "newest");
    EXPECT_EQ(*box.selected(), "10"); // the selection follows its item
    EXPECT_EQ(box.get_offset(), offset - 1);
}

TEST_F(ListBox, AddItemSplitsLinesAndWrapsBetweenWords) {
    box.additem("one\n\nthree", false);
    EXPECT_EQ(box.size(), 3);
    EXPECT_EQ(box.getitem(1), "");
    EXPECT_EQ(box.getitem(2), "three");

    box.clear();
    box.additem("a  b c", true); // fits: kept whole, both blanks too
    EXPECT_EQ(box.size(), 1);
    EXPECT_EQ(box.getitem(0), "a  b c");

    // Words go on the line while it stays under the width less 3.
    box.clear();
    std::string words;
    for (int i = 0; i < 40; ++i) words += (i ? " " : "") + std::string("word");
    box.additem(words, true);
    ASSERT_GT(box.size(), 1);
    std::string joined;
    for (int i = 0; i < box.size(); ++i) {
        EXPECT_LT(normal.width(box.getitem(i)), box.get_w() - 3) << i;
        joined += (i ? " " : "") + box.getitem(i);
    }
    EXPECT_EQ(joined, words);
}

TEST_F(ListBox, AWordWiderThanTheListIsBrokenAtItsEdgeAndDrawnWhole) {
    const int edge = box.get_w() - 3;
    // Letters that change, so a piece lost or repeated shows.
    std::string word;
    for (int i = 0; normal.width(word) < 9 * edge / 4; ++i) word += static_cast<char>('a' + i % 26);
    std::string accents; // two bytes a character
    while (normal.width(accents) < 3 * edge / 2) accents += "\xc3\xa9";
    std::string nearly; // a line with no room left for a blank and a letter
    while (normal.width(nearly + " a") < edge) nearly += "n";
    struct Case {
        const char* name;
        std::string text;
        size_t char_bytes;
        std::vector<size_t> breaks; // where the items start in the text, after blanks
    } cases[] = {
        {"alone", word, 1, {}},
        {"after a name, with words after it", "Bob: " + word + " bye", 1, {}},
        {"in UTF-8", accents, 2, {}},
        {"after a full line", nearly + " " + word, 1, {nearly.size() + 1}},
    };
    for (const Case& c : cases) {
        box.clear();
        box.additem(c.text, true);
        ASSERT_GT(box.size(), 1) << c.name;
        // The items are the text in order, nothing lost; a blank goes only
        // where the line broke at it.
        std::string joined;
        for (int i = 0; i < box.size(); ++i) {
            const std::string item = box.getitem(i);
            EXPECT_LT(normal.width(item), edge) << c.name << " " << i;
            if (i > 0 && c.text[joined.size()] == ' ') joined += ' ';
            joined += item;
            // Broken inside the word at the edge: one more character would reach it.
            const size_t next = joined.size();
            const bool blank_break =
                std::find(c.breaks.begin(), c.breaks.end(), next + 1) != c.breaks.end();
            if (i < box.size() - 1 && !blank_break) {
                ASSERT_LT(next, c.text.size()) << c.name;
                EXPECT_NE(c.text[next], ' ') << c.name << " " << i;
                EXPECT_GE(normal.width(item + c.text.substr(next, c.char_bytes)), edge)
                    << c.name << " " << i;
            }
        }
        EXPECT_EQ(joined, c.text) << c.name;

        // Each item is a row of its own, drawn whole within the clip.
        drawqueue.clear();
        box.draw(1.0f, false, false);
        const std::vector<std::string> rows = drawn_texts();
        ASSERT_EQ(rows.size(), static_cast<size_t>(box.size())) << c.name;
        for (int i = 0; i < box.size(); ++i) EXPECT_EQ(rows[i], box.getitem(i)) << c.name;
    }
    // The name starts the first row: the word doesn't move below it.
    box.clear();
    box.additem("Bob: " + word, true);
    EXPECT_EQ(box.getitem(0).substr(0, 6), "Bob: " + word.substr(0, 1));
}

TEST_F(ListBox, SortIsByteOrderAndLeavesTheSelectionIndex) {
    for (const char* s : {"z", "x", "y", "Z", "a b"}) box.addline(s);
    box.setsel(0);
    counter.store(7);
    box.sort();
    const std::vector<std::string> want = {"Z", "a b", "x", "y", "z"};
    for (int i = 0; i < box.size(); ++i) EXPECT_EQ(box.getitem(i), want[i]);
    EXPECT_EQ(box.getsel(), 0);
    EXPECT_EQ(*box.selected(), "Z");
    EXPECT_EQ(counter.load(), 0);
}

TEST_F(ListBox, DrawsTheRowsThatFitWithTheSelection) {
    fill(12);
    box.scroll(1);
    box.setsel(2);
    drawqueue.clear();
    box.draw(1.0f, false, false);
    const std::vector<std::string> texts = drawn_texts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), "item 1");
    EXPECT_EQ(texts.back(), "item 10");
    int highlights = 0;
    for (const drawthing& d : drawqueue) {
        if (d.type == RECTFILL && d.alpha == 0.5f) {
            ++highlights;
            EXPECT_EQ(d.y, Y + 13);
        }
        if (d.type == CLIPPED_TEXTOUT_EX) {
            EXPECT_EQ(d.w, box.get_w() - 3);
            // A pixel below its row's top: the first row's text clears the
            // box's outline.
            if (d.str == "item 1") {
                EXPECT_EQ(d.y, Y + 1);
            }
        }
    }
    EXPECT_EQ(highlights, 1);
    // The background's opacity is alpha less 0.35, never below 0.
    EXPECT_FLOAT_EQ(drawqueue.front().alpha, 0.65f);
    drawqueue.clear();
    box.draw(0.2f, false, false);
    EXPECT_FLOAT_EQ(drawqueue.front().alpha, 0.0f);

    // The chat's form: text only, newest item in the bottom row.
    drawqueue.clear();
    box.scroll(-1);
    box.draw(1.0f, true, true);
    for (const drawthing& d : drawqueue) {
        EXPECT_NE(d.type, RECT);
        EXPECT_NE(d.type, VLINE);
    }
    const std::vector<std::string> chat = drawn_texts();
    ASSERT_EQ(chat.size(), 10u);
    EXPECT_EQ(chat.front(), "item 11");
    int bottom = -1;
    for (const drawthing& d : drawqueue) {
        if (d.type == CLIPPED_TEXTOUT_EX && d.str == "item 11") bottom = d.y;
    }
    EXPECT_EQ(bottom, Y + H - 13 + 1);
}
