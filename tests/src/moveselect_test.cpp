/*
 * Drives the path drawing that follows the mouse from a selected unit, one pointed tile per call.
 * Each call may extend the global movelist, rebuild it by the shortest way, or leave it alone,
 * depending on the reach stored in worldmap's path map. That map must be made before pointing and
 * made again after units or terrain change. The last tests read drawqueue to see which tiles were
 * coloured, and in what order.
 */
#include "moveselect.h"

#include "drawing_fixture.h"
#include "movement.h"
#include "world_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace qf_test;

namespace {

class MoveSelect : public testing::Test {
protected:
    // Leaves a tank at (5,5) with five moves selected and an empty path. The call with -1 drops
    // what an earlier test had selected and returns 0; the next one arms the new path and returns
    // the unit's slot without adding a step.
    void SetUp() override {
        fresh_world(12, 12);
        _unit& u = add_unit(0, T_TANK, 5, 5); // move 5, tracks
        slot = u.number;
        worldmap.create_limited_pathmap(0, 1, 5, 5, u.move);
        EXPECT_EQ(do_moveselect(-1, -1, -1, -1), 0);
        EXPECT_EQ(do_moveselect(0, slot, 5, 5), slot);
        EXPECT_TRUE(movelist.empty());
    }
    // Getting the slot back means the selection goes on, even when the tile itself is refused.
    void point(int x, int y) { EXPECT_EQ(do_moveselect(0, slot, x, y), slot); }
    const _unit& unit() const { return player[0].unit[slot]; }
    int slot = 0;
    TempDir dir;
};

// Walks movelist from the unit's tile and returns where it ends, for tests that care about the
// goal and not the order of steps.
_loc follow(const _unit& u) {
    _loc at(u.tilex, u.tiley);
    for (int d : movelist) {
        if (d == DIR_RIGHT) ++at.x;
        if (d == DIR_LEFT) --at.x;
        if (d == DIR_DOWN) ++at.y;
        if (d == DIR_UP) --at.y;
    }
    return at;
}

} // namespace

TEST_F(MoveSelect, FollowsTheMouseStepByStep) {
    point(6, 5);
    point(7, 5);
    point(7, 6);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1, 1, 2}));
    point(7, 6); // the same tile again changes nothing
    EXPECT_EQ(movelist.size(), 3u);
}

TEST_F(MoveSelect, CrossingItselfRebuildsThePath) {
    point(6, 5);
    point(7, 5);
    point(8, 5);
    // Adding a step left would give right, right, right, left and enter (7,5) twice, so the path
    // is built anew as two steps right.
    point(7, 5);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1, 1}));
}

TEST_F(MoveSelect, AJumpRebuildsThePath) {
    point(6, 5);
    // (5,8) doesn't touch (6,5), so no single step leads there. The new path starts at the tank
    // and takes three steps down.
    point(5, 8);
    EXPECT_EQ(movelist.size(), 3u);
    EXPECT_EQ(follow(unit()), _loc(5, 8));
}

TEST_F(MoveSelect, APathThatWouldCostTooMuchIsRebuilt) {
    for (auto [x, y] : {std::pair{6, 5}, {6, 4}, {5, 4}, {4, 4}, {4, 5}}) point(x, y);
    // Right, up, left, left and down use up exactly the five moves, so the detour is kept as
    // drawn.
    EXPECT_EQ(movelist.size(), 5u);
    point(3, 5); // six points along the drawn path, two by the shortest
    EXPECT_EQ(movelist, (std::vector<int32_t>{4, 4}));
}

TEST_F(MoveSelect, OutOfReachLeavesThePathAlone) {
    point(6, 5);
    point(7, 5);
    // (11,11) is 12 steps from the tank, more than its five moves.
    point(11, 11);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1, 1}));
    point(8, 5); // still extends from the last tile in reach
    EXPECT_EQ(movelist, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(MoveSelect, TheUnitsOwnTileEmptiesThePath) {
    point(6, 5);
    point(6, 6);
    point(5, 6);
    point(5, 5);
    EXPECT_TRUE(movelist.empty());
    // With the path emptied, the next step counts from the tank's own tile again: one up.
    point(5, 4);
    EXPECT_EQ(movelist, (std::vector<int32_t>{3}));
}

TEST_F(MoveSelect, EnemiesAndImpassableTilesAreOutOfReach) {
    paint(6, 6, SET_SEA, 0);
    add_unit(1, T_TANK, 5, 6);
    // SetUp's path map knows neither the sea nor the enemy, so the reach is worked out again
    // before pointing at them.
    worldmap.create_limited_pathmap(0, 1, 5, 5, unit().move);
    point(6, 5);
    point(6, 6);
    point(5, 6);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1}));
}

TEST_F(MoveSelect, OffTheMapStartsANewPath) {
    point(6, 5);
    point(7, 5);
    // Column 12 is one past the edge. The returned 0 ends the selection, so the call after it
    // starts over.
    EXPECT_EQ(do_moveselect(0, slot, 12, 3), 0);
    point(8, 8); // the first call of a new path only arms it
    EXPECT_TRUE(movelist.empty());
    point(6, 5);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1}));
}

namespace {

// The squares queued over tiles: tile -> opacity, by colour.
std::map<std::pair<int, int>, float> squares(int color) {
    // Turns screen positions back into tiles. With scrollx 2 and offsetx 4, tile 6 is drawn at (6
    // - 2) * 32 + 4 = 132, and (132 - 4) / 32 + 2 gives 6 again. A tile drawn twice in one colour
    // keeps the later opacity.
    std::map<std::pair<int, int>, float> out;
    const _camera& c = worldmap.camera;
    for (const drawthing& d : drawqueue) {
        if (d.type != RECTFILL || d.color != color) continue;
        EXPECT_EQ(d.w, 32);
        EXPECT_EQ(d.h, 32);
        EXPECT_EQ((d.x - c.offsetx) % 32, 0);
        out[{(d.x - c.offsetx) / 32 + c.scrollx, (d.y - c.offsety) / 32 + c.scrolly}] = d.alpha;
    }
    return out;
}

const int WHITE = qf_rgb(255, 255, 255), YELLOW = qf_rgb(255, 255, 0);

} // namespace

TEST_F(MoveSelect, ReachShowsFreeTilesAndUnitsToMergeWithOrBoard) {
    // A scrolled and shifted camera makes the squares land on the right tiles only if both values
    // enter the drawing.
    worldmap.camera.scrollx = 2;
    worldmap.camera.offsetx = 4;
    _unit& tank = player[0].unit[slot];
    tank.health = 6;
    add_unit(0, T_TANK, 6, 5).health = 10; // may merge: one is damaged
    add_unit(0, T_HAULER, 5, 6);           // can carry the tank
    add_unit(0, T_ARTY, 4, 5);             // own unit, neither
    add_unit(2, T_TANK, 5, 3);             // another player's
    worldmap.create_limited_pathmap(0, 1, 5, 5, tank.move);
    drawqueue.clear();
    show_movable_tiles(tank, 0.4f);
    const auto reach = squares(WHITE);
    // Manhattan distance 5 on open land, clipped to the map, less the tank's
    // own tile and the artillery's (player 2's tank blocks its tile in the
    // path map already).
    int free_tiles = 0;
    // Distance alone would count tiles behind player 2's tank: (5,1) is 4 away but takes 6 steps
    // around (5,3). The step check leaves those out.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (tile_distance(x, y, 5, 5) <= 5 && worldmap.get_tile(x, y)->step <= 5) ++free_tiles;
    EXPECT_TRUE(reach.count({6, 5}));
    EXPECT_TRUE(reach.count({5, 6}));
    EXPECT_FALSE(reach.count({5, 5}));
    EXPECT_FALSE(reach.count({4, 5}));
    EXPECT_FALSE(reach.count({5, 3}));
    EXPECT_FALSE(reach.count({11, 11}));
    EXPECT_EQ(static_cast<int>(reach.size()), free_tiles - 2);
    for (const auto& [tile, alpha] : reach) EXPECT_FLOAT_EQ(alpha, 0.4f);
}

TEST_F(MoveSelect, ThePathIsDrawnFromTheUnitsTile) {
    fill_world_sets();
    point(6, 5);
    // Pointing also draws, so the squares of the first step are dropped and just the second call's
    // are read.
    drawqueue.clear();
    point(6, 6);
    const auto path = squares(YELLOW);
    EXPECT_EQ(path, (std::map<std::pair<int, int>, float>{
                        {{5, 5}, 0.66f}, {{6, 5}, 0.47f}, {{6, 6}, 0.47f}}));
    // Reach first, then the path, then the unit on top, its frame kept.
    ASSERT_FALSE(drawqueue.empty());
    EXPECT_EQ(drawqueue.front().color, WHITE);
    EXPECT_FLOAT_EQ(drawqueue.front().alpha, 0.66f);
    const float frame = unit().frame;
    drawqueue.clear();
    // Pointing at the same tile again draws once more without changing the path, so the unit's
    // frame can be compared before and after.
    point(6, 6);
    EXPECT_EQ(unit().frame, frame);
    EXPECT_NE(std::find_if(drawqueue.begin(), drawqueue.end(),
                           [](const drawthing& d) { return d.type == ROTATE_TINTED_SPRITE; }),
              drawqueue.end());
    drawqueue.clear();
    empty_world_sets();
}
