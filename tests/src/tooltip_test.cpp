/*
 * Checks the small information box drawn beside the mouse for a unit: its size, its place within
 * the map view and its lines of text. Each test calls draw_unitstats and reads drawqueue, where
 * the background comes first, the frame second and the text lines after them. The box grows by 15
 * pixels a line, and a transport adds a line for each cargo slot.
 */
#include "tooltip.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "settings.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Fixes the screen and bar sizes, since the position of the box depends on where the map view
// ends.
class Tooltip : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(10, 10);
        global.screen_width = 800;
        global.screen_height = 600;
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        drawqueue.clear();
    }
    void TearDown() override { drawqueue.clear(); }
    // The text of the drawn lines from top to bottom, without the background and frame.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const drawthing& d : of_type(TEXTOUT_EX)) out.push_back(d.str);
        return out;
    }
};

} // namespace

TEST_F(Tooltip, BoxAndLinesOfAUnitWithoutCargo) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    draw_unitstats(&u, 100, 200);
    ASSERT_EQ(drawqueue.size(), 4u);
    const drawthing& back = drawqueue[0];
    EXPECT_EQ(back.type, RECTFILL);
    EXPECT_EQ(back.x, 110);
    EXPECT_EQ(back.y, 210);
    EXPECT_EQ(back.w, 110);
    // 15 pixels for each of the two lines and 15 for the margins make 45.
    EXPECT_EQ(back.h, 45);
    EXPECT_EQ(back.color, qf_rgb(0, 0, 0));
    EXPECT_FLOAT_EQ(back.alpha, 0.3f);
    const drawthing& frame = drawqueue[1];
    EXPECT_EQ(frame.type, RECT);
    EXPECT_EQ(frame.w, 110);
    EXPECT_EQ(frame.h, 45);
    EXPECT_EQ(frame.color, qf_rgb(255, 255, 255));
    EXPECT_FLOAT_EQ(frame.alpha, 1.0f);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Tank", "Health: 100.0%"}));
    EXPECT_EQ(drawqueue[2].x, 115);
    // The text starts 5 pixels inside the box, and the next line follows 15 lower at 230.
    EXPECT_EQ(drawqueue[2].y, 215);
    EXPECT_EQ(drawqueue[3].y, 230);
    EXPECT_EQ(drawqueue[3].fnt, &normal);
}

TEST_F(Tooltip, TheBoxStaysInsideTheMapView) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    // The view ends at x = 640 (sidebar) and y = 576 (bottom bar).
    struct Case {
        // The box sits 10 right of and below the mouse if it fits: 520 + 10 + 110 = 640 just does.
        // At 521 it flips to the left, to 521 - 110 = 411. Downwards 521 + 10 + 45 = 576 fits, and
        // 522 flips to 522 - 45 = 477. Each axis flips on its own.
        int mx, my, bx, by;
    } cases[] = {
        {100, 100, 110, 110}, {520, 100, 530, 110}, {521, 100, 411, 110},
        {100, 521, 110, 531}, {100, 522, 110, 477}, {630, 570, 520, 525},
    };
    for (const Case& c : cases) {
        drawqueue.clear();
        draw_unitstats(&u, c.mx, c.my);
        EXPECT_EQ(drawqueue[0].x, c.bx) << c.mx << ", " << c.my;
        EXPECT_EQ(drawqueue[0].y, c.by) << c.mx << ", " << c.my;
    }
}

TEST_F(Tooltip, HealthShowsAsAPercentageWithOneDecimal) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    struct Case {
        // Full health is 10, so the percentage is ten times the value: 7.25 gives 72.5.
        float health;
        const char* line;
    } cases[] = {{7.25f, "Health: 72.5%"}, {0.04f, "Health: 0.4%"}, {0, "Health: 0.0%"}};
    for (const Case& c : cases) {
        u.health = c.health;
        drawqueue.clear();
        draw_unitstats(&u, 10, 10);
        EXPECT_EQ(lines()[1], c.line);
    }
}

TEST_F(Tooltip, TransportsListTheirSlots) {
    _unit& truck = add_unit(0, T_TRUCK, 2, 2); // two slots
    // Slot 0 stays empty on purpose: it must show as "-" and not be left out, so that the lines
    // match the slots.
    truck.load[1].loaded = 1;
    truck.load[1].type = T_INFANTRY;
    truck.load[1].subload[0].loaded = 1; // cargo of cargo is not listed
    truck.load[1].subload[0].type = T_WALKER;
    draw_unitstats(&truck, 10, 10);
    EXPECT_EQ(drawqueue[0].h, 75);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Truck", "Health: 100.0%", "-", "Infantry"}));
    // The box starts at 10 + 10 = 20, its first slot line is 35 below that and the second another
    // 15.
    EXPECT_EQ(drawqueue[5].y, 20 + 35 + 15);

    _unit& jeep = add_unit(0, T_JEEP, 3, 2); // one slot
    drawqueue.clear();
    draw_unitstats(&jeep, 10, 10);
    EXPECT_EQ(drawqueue[0].h, 60);
    EXPECT_EQ(lines().size(), 3u);

    // A capacity beyond the two slots a unit has lists those two.
    unitstats[T_JEEP].loadcapacity = 5;
    drawqueue.clear();
    draw_unitstats(&jeep, 10, 10);
    EXPECT_EQ(drawqueue[0].h, 75);
    EXPECT_EQ(lines().size(), 4u);
}
