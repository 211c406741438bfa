#include "graphics.h"
#include "keys.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "screens.h"
#include "settings.h"
#include "testutil.h"

#include <gtest/gtest.h>

using qf_test::put_mouse;

namespace {

const int WHITE = qf_rgb(255, 255, 255);

class Screens : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        qf_test::stand_in_pictures(glb, 49, "misc bitmaps");
        qf_test::stand_in_pictures(mouse, 1, "mouse");
        screen(800, 600);
        put_mouse(0, 0, 0);
        drawqueue.clear();
    }
    void TearDown() override {
        qf_test::unload_test_fonts();
        glb.destroy();
        mouse.destroy();
    }
    void screen(int w, int h) {
        global.screen_width = w;
        global.screen_height = h;
    }
    // One tick of a screen, the queue emptied first as the main loop does.
    int32_t tick(int32_t (*s)(), int x, int y, int buttons) {
        put_mouse(x, y, buttons);
        drawqueue.clear();
        return s();
    }
    // A complete click at (x, y): pressed in one tick, released in the next.
    int32_t click(int32_t (*s)(), int x, int y) {
        int32_t r = tick(s, x, y, 1);
        if (r != s_status(s)) return r;
        return tick(s, x, y, 0);
    }
    static int32_t s_status(int32_t (*s)()) { return s == helpscreen ? 6 : 9; }
    qf_test::TempDir dir;
};

const drawthing* find_text(const std::string& text) {
    for (const drawthing& d : drawqueue)
        if (d.str == text) return &d;
    return nullptr;
}

} // namespace

TEST_F(Screens, IntroFadesInHoldsAndFadesOutEndingOnThe144thCall) {
    std::vector<float> alphas;
    int calls = 0;
    for (; calls < 200; ++calls) {
        drawqueue.clear();
        input::sim::press(input::K_SPACE);
        input::sim::press(input::K_ESC); // keys change nothing
        put_mouse(10, 10, 1);
        const int32_t r = intro();
        if (r == 0) {
            EXPECT_TRUE(drawqueue.empty()); // nothing drawn in the last tick
            break;
        }
        ASSERT_EQ(r, 5);
        ASSERT_EQ(drawqueue.size(), 1u) << calls; // no cursor
        EXPECT_EQ(drawqueue[0].type, STRETCH_SPRITE);
        EXPECT_EQ(drawqueue[0].bmp, glb.b[44].get());
        EXPECT_EQ(drawqueue[0].w, 800);
        alphas.push_back(drawqueue[0].alpha);
    }
    input::sim::release(input::K_SPACE);
    input::sim::release(input::K_ESC);
    EXPECT_EQ(calls + 1, 144);
    ASSERT_EQ(alphas.size(), 143u);
    EXPECT_FLOAT_EQ(alphas[0], 0.02f);
    // 51 ticks of fade-in, 41 at full opacity, 51 of fade-out.
    for (int i = 50; i < 92; ++i) EXPECT_EQ(alphas[i], 1.0f) << i;
    EXPECT_LT(alphas[49], 1.0f);
    EXPECT_LT(alphas[92], 1.0f);
    EXPECT_EQ(alphas[142], 0.0f);
    EXPECT_EQ(intro(), 0); // plays once per run
}

TEST_F(Screens, HelpShowsFourPagesOneClickEachAtAnyResolution) {
    screen(1024, 768);
    // The Next area: (881, 705), 129 by 49.
    EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
    ASSERT_FALSE(drawqueue.empty());
    EXPECT_EQ(drawqueue[0].bmp, glb.b[45].get());
    EXPECT_EQ(drawqueue.back().bmp, mouse.b[0].get());
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(click(helpscreen, 881, 705), 6);
        EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
        EXPECT_EQ(drawqueue[0].bmp, glb.b[45 + page].get()) << page;
    }
    // Just outside the area does nothing.
    EXPECT_EQ(click(helpscreen, 881 + 130, 705), 6);
    EXPECT_EQ(click(helpscreen, 880, 705 + 49), 6);
    // Hovering shows the tint over the corner.
    tick(helpscreen, 900, 720, 0);
    bool tinted = false;
    for (const drawthing& d : drawqueue)
        if (d.type == RECTFILL && d.x == 881 && d.y == 705 && d.w == 129 && d.h == 49)
            tinted = true;
    EXPECT_TRUE(tinted);
    // The fourth click leaves, without the cursor in that tick.
    tick(helpscreen, 1010, 754, 1);
    EXPECT_EQ(tick(helpscreen, 1010, 754, 0), 0);
    EXPECT_NE(drawqueue.back().bmp, mouse.b[0].get());
    // Entered again: the first page.
    EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
    EXPECT_EQ(drawqueue[0].bmp, glb.b[45].get());
}

// Esc leaves the help from any page, back to the title menu (status 0) in
// one press; a press held from the title menu doesn't count.
TEST_F(Screens, EscLeavesTheHelpFromAnyPage) {
    // Out of the help, however an earlier test left it.
    tick(helpscreen, 0, 0, 0);
    input::sim::press(input::K_ESC);
    EXPECT_EQ(tick(helpscreen, 0, 0, 0), 0);
    input::sim::release(input::K_ESC);
    check_closing_keys();
    for (int page : {0, 2, 3}) {
        SCOPED_TRACE(page);
        input::sim::press(input::K_ESC);
        EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
        EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
        input::sim::release(input::K_ESC);
        for (int i = 0; i < page; ++i) EXPECT_EQ(click(helpscreen, 700, 560), 6);
        EXPECT_EQ(tick(helpscreen, 0, 0, 0), 6);
        EXPECT_EQ(drawqueue[0].bmp, glb.b[45 + page].get());
        input::sim::press(input::K_ESC);
        EXPECT_EQ(tick(helpscreen, 0, 0, 0), 0);
        EXPECT_TRUE(drawqueue.empty()) << "the last frame stays until the title menu's";
        input::sim::release(input::K_ESC);
        check_closing_keys();
    }
}

TEST_F(Screens, CreditsStandAtTheLayoutPositionsCentredOnLargerScreens) {
    struct {
        int w, h, ox, oy;
    } cases[] = {{800, 600, 0, 0}, {1280, 1024, 240, 212}};
    for (auto c : cases) {
        screen(c.w, c.h);
        ASSERT_EQ(tick(credits, 0, 0, 0), 9);
        EXPECT_EQ(drawqueue[0].bmp, glb.b[32].get());
        const drawthing* title = find_text("Credits");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->type, TEXTOUT_CENTRE_EX);
        EXPECT_EQ(title->fnt, &big);
        EXPECT_EQ(title->x, 400 + c.ox);
        EXPECT_EQ(title->y, 40 + c.oy);
        EXPECT_EQ(title->color, WHITE);
        EXPECT_FLOAT_EQ(title->alpha, 1.0f);

        std::vector<const drawthing*> roles, names, small;
        for (const drawthing& d : drawqueue) {
            if (d.type == TEXTOUT_RIGHT_EX) roles.push_back(&d);
            if (d.type == TEXTOUT_EX && d.fnt == &big) names.push_back(&d);
            if (d.type == TEXTOUT_EX && d.fnt == &normal && d.str != "Back") small.push_back(&d);
        }
        ASSERT_EQ(roles.size(), 4u);
        ASSERT_EQ(names.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(roles[i]->x, 490 + c.ox);
            EXPECT_EQ(names[i]->x, 510 + c.ox);
            EXPECT_EQ(roles[i]->y, 100 + 30 * i + c.oy);
            EXPECT_EQ(names[i]->y, 100 + 30 * i + c.oy);
        }
        // The heading, then five blocks of a heading and four lines.
        ASSERT_EQ(small.size(), 26u);
        EXPECT_EQ(small[0]->x, 5 + c.ox);
        EXPECT_EQ(small[0]->y, 250 + c.oy);
        const int bx[] = {30, 430, 30, 430, 30}, by[] = {270, 270, 350, 350, 430};
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(small[1 + 5 * b]->x, bx[b] + c.ox);
            EXPECT_EQ(small[1 + 5 * b]->y, by[b] + c.oy);
            for (int l = 1; l <= 4; ++l) {
                EXPECT_EQ(small[1 + 5 * b + l]->x, bx[b] + 20 + c.ox);
                EXPECT_EQ(small[1 + 5 * b + l]->y, by[b] + 15 * l + c.oy);
            }
        }
        // Back stays in the screen's bottom-left corner.
        const drawthing* back = find_text("Back");
        ASSERT_NE(back, nullptr);
        bool frame = false;
        for (const drawthing& d : drawqueue)
            if (d.type == RECTROUNDED && d.x == 10 && d.y == c.h - 30 && d.w == 100 && d.h == 20)
                frame = true;
        EXPECT_TRUE(frame);
        EXPECT_EQ(drawqueue.back().bmp, mouse.b[0].get());
        // Back leaves, and the button is set up again on the next entry.
        tick(credits, 50, c.h - 20, 1);
        EXPECT_EQ(tick(credits, 50, c.h - 20, 0), 0);
    }
}
