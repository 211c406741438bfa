/*
 * Checks _button, the clickable and drawable element, with a simulated mouse. A press seen over
 * the button arms its click flag, and a release over it then counts as the click, so the tests
 * feed sequences of mouse states and compare the answers. Looks are read from the global drawqueue
 * as types, colours, alphas and positions. The fixture empties that queue and the picture set glb,
 * which the tests share.
 */
#include "button.h"
#include "graphics.h"
#include "screen_env.h"
#include "testutil.h"

#include <gtest/gtest.h>

using qf_test::put_mouse;

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);

class Button : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        drawqueue.clear();
        put_mouse(0, 0, 0);
    }
    void TearDown() override {
        qf_test::unload_test_fonts();
        drawqueue.clear();
        // Drops the pictures that a test put into the global set, so that the next test starts
        // without them.
        glb.destroy();
    }
    // One tick of a screen: check, then clicked.
    bool tick(_button& b, int x, int y, int buttons) {
        put_mouse(x, y, buttons);
        drawqueue.clear();
        // The calls run in the order of a screen's frame, check() first and clicked() after it,
        // and clicked() gives the frame's answer.
        b.check();
        return b.clicked();
    }
    qf_test::TempDir dir; // for the log
};

} // namespace

TEST_F(Button, ClickIsAReleaseOverTheButtonAfterAPressSeenOverIt) {
    // A mouse position, the buttons held (1 is the left one) and what clicked() has to answer in
    // that frame.
    struct step {
        int x, y, b;
        bool click;
    };
    // Button at (100, 100), 50 by 20; (0, 0) is outside, (120, 110) inside.
    const std::vector<std::vector<step>> cases = {
        // pressed outside, released over it without a tick held over it
        {{0, 0, 1, false}, {120, 110, 0, false}},
        // pressed over, dragged out, released outside
        {{120, 110, 1, false}, {0, 0, 1, false}, {0, 0, 0, false}, {120, 110, 0, false}},
        // pressed over, out and back in, released over it
        {{120, 110, 1, false}, {0, 0, 1, false}, {120, 110, 1, false}, {120, 110, 0, true}},
        // held for many ticks: one click at the release
        {{120, 110, 1, false},
         {120, 110, 1, false},
         {120, 110, 1, false},
         {120, 110, 0, true},
         {120, 110, 0, false}},
        // pressed elsewhere and moved onto it while held arms it too
        {{0, 0, 1, false}, {120, 110, 1, false}, {120, 110, 0, true}},
        // inclusive edges
        {{150, 120, 1, false}, {150, 120, 0, true}},
        {{151, 120, 1, false}, {151, 120, 0, false}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        // A new button for each case, so that no armed press passes from one sequence to the next.
        _button b;
        b.init(100, 100, 50, 20, "OK", 0, WHITE);
        for (size_t i = 0; i < cases[c].size(); ++i) {
            const step& s = cases[c][i];
            EXPECT_EQ(tick(b, s.x, s.y, s.b), s.click) << "case " << c << " step " << i;
        }
        // Each sequence ends with the button up, so no press may be left pending, whether it
        // counted or was dropped outside.
        EXPECT_FALSE(b.click) << "case " << c;
    }
}

TEST_F(Button, RightClicksFollowTheSameRules) {
    _button b;
    b.init(100, 100, 50, 20, "OK", 0, WHITE);
    // 2 is the right button. There is no check() here: asking while the button is down is enough
    // to note the press. The left click stays out of it in both frames.
    put_mouse(120, 110, 2);
    EXPECT_FALSE(b.rclicked());
    EXPECT_FALSE(b.clicked());
    put_mouse(120, 110, 0);
    EXPECT_TRUE(b.rclicked());
    EXPECT_FALSE(b.clicked());
}

// The flag goes up with the press, stays up while the button is held and falls at the release.
// That is how a long hold is kept from repeating the sound.
TEST_F(Button, PressSoundIsPlayedOncePerPress) {
    _button b;
    b.init(100, 100, 50, 20, "OK", 0, WHITE);
    tick(b, 120, 110, 1);
    EXPECT_TRUE(b.sound);
    tick(b, 120, 110, 1);
    EXPECT_TRUE(b.sound);
    tick(b, 120, 110, 0);
    EXPECT_FALSE(b.sound);
}

// A button that was constructed but never given a place by init() has to be harmless in a screen
// that checks it anyway.
TEST_F(Button, UnsetButtonNeverDrawsClicksOrSounds) {
    _button b;
    EXPECT_EQ(b.type, -1);
    EXPECT_FALSE(b.clickable);
    EXPECT_EQ(b.x, -1);
    EXPECT_EQ(b.y, -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(tick(b, 0, 0, 1));
        EXPECT_FALSE(tick(b, 0, 0, 0));
    }
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_FALSE(b.sound);

    // Set up as type -1: still invisible, but clicks as a rectangle.
    b.init(10, 10, 30, 30, -1);
    EXPECT_FALSE(tick(b, 20, 20, 1));
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_TRUE(tick(b, 20, 20, 0));
}

// A copy takes over the place, text and size but not the press in progress. Otherwise one release
// would count as a click on both.
TEST_F(Button, CopiesNeverCarryAPendingClick) {
    _button a;
    a.init(100, 100, 50, 20, "OK", 0, WHITE);
    tick(a, 120, 110, 1);
    ASSERT_TRUE(a.click);
    _button copy(a);
    EXPECT_FALSE(copy.click);
    EXPECT_FALSE(copy.sound);
    EXPECT_EQ(copy.text, "OK");
    EXPECT_EQ(copy.x, 100);
    EXPECT_TRUE(copy.clickable);
    _button assigned;
    // Kept apart from the declaration, because `_button assigned = a;` would run the copy
    // constructor again and leave the assignment operator untested.
    assigned = a;
    EXPECT_FALSE(assigned.click);
    EXPECT_EQ(assigned.w, 50);
    put_mouse(120, 110, 0);
    // Both cover the same rectangle and see the same release, but only the original was pressed.
    EXPECT_FALSE(assigned.clicked());
    EXPECT_TRUE(a.clicked());
}

TEST_F(Button, HexagonHitAreas) {
    // Positions are relative to the button's top left corner. The pairs sit on both sides of an
    // edge: for type 3 at x = 30 the hit area runs from y = 51 to 149, so 50 and 150 miss.
    struct {
        int type, rx, ry;
        bool inside;
    } cases[] = {
        {3, 100, 0, true},    {3, 100, 200, true},  {3, 100, 201, false}, {3, 0, 100, false},
        {3, 1, 100, true},    {3, 30, 50, false},   {3, 30, 51, true},    {3, 30, 149, true},
        {3, 30, 150, false},  {3, 230, 92, false},  {3, 230, 93, true},   {3, 230, 108, true},
        {3, 230, 109, false}, {3, 231, 100, false}, {3, -1, 100, false},  {4, 60, 115, true},
        {4, 60, 116, false},  {4, 20, 113, false},  {4, 20, 56, true},    {4, 140, 56, false},
        {4, 125, 56, true},   {4, 131, 56, false},  {4, 0, 56, false},    {4, 165, 10, false},
    };
    for (auto c : cases) {
        _button b;
        // The width and height of 10 don't limit types 3 and 4: a hit at x = 230 shows that their
        // area has a size of its own.
        b.init(200, 100, 10, 10, c.type);
        put_mouse(200 + c.rx, 100 + c.ry, 0);
        EXPECT_EQ(b.mouseover(), c.inside) << c.type << " " << c.rx << "," << c.ry;
    }
}

TEST_F(Button, TypeZeroLooks) {
    _button b;
    b.init(100, 100, 50, 20, "OK", 0, WHITE);
    ASSERT_GT(b.textw, 0);
    // The text positions in the table below are worked out with this height.
    ASSERT_EQ(b.texth, 12);
    // The text is centred: the button's middle at 125 less half the text's width, in whole pixels.
    const int tx = 100 + 25 - b.textw / 2;
    // Idle, hovered and pressed. Hovering raises the alpha from 0.4 to 0.7; pressing keeps 0.7 and
    // moves the text from y = 104 to 106 and one pixel to the right.
    struct {
        int x, y, buttons;
        float alpha;
        int textx, texty;
    } cases[] = {{0, 0, 0, 0.4f, tx, 100 + (20 - 12) / 2},
                 {120, 110, 0, 0.7f, tx, 100 + (20 - 12) / 2},
                 {120, 110, 1, 0.7f, tx + 1, 100 + 10 - 4}};
    for (auto c : cases) {
        put_mouse(c.x, c.y, c.buttons);
        drawqueue.clear();
        b.draw();
        // The box comes first and the text second, so that the text lies on top.
        ASSERT_EQ(drawqueue.size(), 2u);
        EXPECT_EQ(drawqueue[0].type, RECTROUNDED);
        EXPECT_EQ(drawqueue[0].x, 100);
        EXPECT_EQ(drawqueue[0].w, 50);
        EXPECT_EQ(drawqueue[0].h, 20);
        EXPECT_EQ(drawqueue[0].color, WHITE);
        EXPECT_FLOAT_EQ(drawqueue[0].alpha, c.alpha);
        EXPECT_FLOAT_EQ(drawqueue[0].r, 2.0f);
        EXPECT_EQ(drawqueue[1].type, TEXTOUT_EX);
        EXPECT_EQ(drawqueue[1].fnt, &normal);
        EXPECT_EQ(drawqueue[1].str, "OK");
        EXPECT_EQ(drawqueue[1].color, BLACK);
        EXPECT_EQ(drawqueue[1].x, c.textx);
        EXPECT_EQ(drawqueue[1].y, c.texty);
    }
}

TEST_F(Button, OtherLooks) {
    _button tint, fill, hex;
    tint.init(10, 10, 20, 20, "", 6, WHITE);
    fill.init(10, 10, 20, 20, "", 2, qf_rgb(1, 2, 3));
    hex.init(10, 10, 20, 20, 3);
    put_mouse(0, 0, 0);
    tint.draw();
    hex.draw();
    EXPECT_TRUE(drawqueue.empty()); // invisible until the mouse is over them
    fill.draw();
    ASSERT_EQ(drawqueue.size(), 1u);
    EXPECT_EQ(drawqueue[0].type, RECTFILL);
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 1.0f);

    drawqueue.clear();
    // Inside the rectangle from (10, 10) to (30, 30): first hovered at 0.3, then pressed at 0.5.
    put_mouse(15, 15, 0);
    tint.draw();
    put_mouse(15, 15, 1);
    tint.draw();
    ASSERT_EQ(drawqueue.size(), 2u);
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.3f);
    EXPECT_FLOAT_EQ(drawqueue[1].alpha, 0.5f);

    // The hover picture of a type 3 button missing from the set: nothing.
    drawqueue.clear();
    // 90 and 100 from the hexagon's corner, well inside it, so only the missing picture keeps it
    // from drawing.
    put_mouse(100, 110, 0);
    hex.draw();
    EXPECT_TRUE(drawqueue.empty());
    // The hover picture is number 33, so 34 is the smallest set that holds it.
    for (int i = 0; i < 34; ++i)
        glb.b.push_back(std::make_unique<gfx::Bitmap>(2, 2, gfx::Rgba(1.0f, 1.0f, 1.0f)));
    // The count is a field apart from the vector and has to be set along with it.
    glb.size = 34;
    hex.draw();
    ASSERT_EQ(drawqueue.size(), 1u);
    EXPECT_EQ(drawqueue[0].bmp, glb.b[33].get());

    // A valid picture is all a button shows.
    drawqueue.clear();
    gfx::Bitmap pic(20, 20, gfx::Rgba(1.0f, 0.0f, 0.0f));
    _button p;
    p.init(5, 6, 20, 20, "Go", &pic, 0, WHITE);
    p.draw();
    ASSERT_EQ(drawqueue.size(), 1u);
    EXPECT_EQ(drawqueue[0].type, BLIT_CLIPPED);
    EXPECT_EQ(drawqueue[0].bmp, &pic);
    p.draw_disabled();
    // Second in the queue, since the queue wasn't emptied after draw(). The tint is half grey at
    // half alpha.
    EXPECT_EQ(drawqueue[1].type, DRAW_TINTED_SPRITE);
    EXPECT_EQ(drawqueue[1].colors[0], gfx::Rgba(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST_F(Button, TypeOneTextFadesInSinglePrecisionSteps) {
    _button b;
    b.init(100, 100, 999, 30, "Start", 1, WHITE);
    // The width of 999 is ignored: type 1 measures its text in the big font and adds 5.
    EXPECT_EQ(b.w, big.width("Start") + 5);
    // Faded, black stays legible on white: 0.6, not lower.
    EXPECT_FLOAT_EQ(b.texta, 0.6f);
    put_mouse(110, 110, 0);
    // From 0.6 to 1.0 in eight checks means steps of at least 0.05. Rounding lets the last sum end
    // a hair above 1.0, which the fade accepts as its top.
    for (int i = 0; i < 8; ++i) b.check();
    EXPECT_GT(b.texta, 1.0f); // 1.0000001 in single precision
    EXPECT_FLOAT_EQ(b.texta, 1.0f);
    const float top = b.texta;
    b.check();
    // Compared exactly: once at the top, a further check must not add another step.
    EXPECT_EQ(b.texta, top);
    put_mouse(0, 0, 0);
    for (int i = 0; i < 8; ++i) b.check();
    EXPECT_FLOAT_EQ(b.texta, 0.6f); // the double sums land on 0.6 itself
    // The lower end holds as well: a further check doesn't go below 0.6.
    b.check();
    EXPECT_FLOAT_EQ(b.texta, 0.6f);
    b.rename("Quit");
    // A new text has to be measured again, or the hit area would keep the old text's width.
    EXPECT_EQ(b.w, big.width("Quit") + 5);
    EXPECT_FLOAT_EQ(b.texta, 0.6f);
}
