#include "allegro_env.h"
#include "draw.h"
#include "graphics.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

// One tick with the buttons in the given state; returns (clicked, rclicked).
std::pair<bool, bool> tick(int buttons) {
    input::sim::hold_buttons(buttons);
    check_mouse_stuff();
    return {mouse_clicked(), mouse_rclicked()};
}

} // namespace

TEST(Mouse, ButtonHeldAtStartIsReportedWhenReleased) {
    qf_test::start_allegro_headless();
    // Must be the first ticks of this program: the edges start as "up".
    EXPECT_EQ(tick(1), std::make_pair(false, false));
    EXPECT_EQ(tick(0), std::make_pair(true, false));
}

TEST(Mouse, ReleaseIsReportedInExactlyOneTick) {
    qf_test::start_allegro_headless();
    tick(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tick(1), std::make_pair(false, false)) << i;
    EXPECT_EQ(tick(0), std::make_pair(true, false));
    EXPECT_EQ(tick(0), std::make_pair(false, false));
    tick(2);
    EXPECT_EQ(tick(0), std::make_pair(false, true));
    tick(3);
    EXPECT_EQ(tick(0), std::make_pair(true, true)); // both in the same tick
    tick(3);
    EXPECT_EQ(tick(2), std::make_pair(true, false)); // one released, one still held
    EXPECT_EQ(tick(0), std::make_pair(false, true));
}

TEST(Mouse, CursorIsQueuedAtTheMouseWithMostOpacity) {
    qf_test::start_allegro_headless();
    qf_test::TempDir dir; // for the log
    mouse.name = "mouse sprites";
    mouse.b.push_back(std::make_unique<gfx::Bitmap>(8, 8, gfx::Rgba(1.0f, 1.0f, 1.0f)));
    mouse.size = 1;
    drawqueue.clear();
    input::sim::mouse_at(120, 45);
    draw_mouse(0);
    ASSERT_EQ(drawqueue.size(), 1u);
    EXPECT_EQ(drawqueue[0].type, DRAW_SPRITE);
    EXPECT_EQ(drawqueue[0].bmp, mouse.b[0].get());
    EXPECT_EQ(drawqueue[0].x, 120);
    EXPECT_EQ(drawqueue[0].y, 45);
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.9f);
    draw_mouse(1); // no such frame: logged, nothing queued
    EXPECT_EQ(drawqueue.size(), 1u);
    mouse.destroy();
}
