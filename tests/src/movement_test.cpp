/*
 * Checks what land a tile counts as, what a step onto it costs, and what a drawn list of steps
 * adds up to. Tests paint one tile of a small map by set and number, then compare the movement
 * code's answer with a table of cases. The path tests work on the global movelist, whose steps are
 * 1 right, 2 down, 3 up and 4 left, or hand their steps over directly. A cost of 9999 is the
 * answer for a tile that can't be entered.
 */
#include "movement.h"

#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class Movement : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    TempDir dir;
};

} // namespace

TEST_F(Movement, LandKinds) {
    struct Case {
        int code, kind;
    } cases[] = {
        {400, 0}, {401, 0}, {402, 0}, {404, 0}, {409, 0}, {3, 1},   {300, 2}, {324, 2}, {325, 7},
        {2, 3},   {20, 3},  {4, 4},   {100, 5}, {107, 5}, {0, 6},   {1, 6},   {5, 6},   {12, 6},
        {200, 7}, {205, 7}, {600, 8}, {601, 9}, {602, 7}, {699, 7}, {503, 9}, {703, 9}, {-104, 9},
    };
    // A code is set * 100 + tile, so 324 paints tile 24 of set 3. Division rounds toward zero, so
    // -104 becomes set -1 and tile -4, both below the valid range.
    for (const Case& c : cases) {
        paint(1, 1, c.code / 100, c.code % 100);
        EXPECT_EQ(get_ltype(1, 1), c.kind) << c.code;
    }
    EXPECT_EQ(get_ltype(-1, 0), 9);
}

TEST_F(Movement, Costs) {
    // The Pine rows ask as player 2 and the others mostly as player 0, so both need their numbers
    // set. The same forest costs tracks 3 for player 0 and 1 for player 2.
    player[0].number = 0;
    player[2].number = 2;
    struct Case {
        const char* what;
        int code, mtype, player, cost;
    } cases[] = {
        {"shipyard, sea type", 404, 5, 0, 1},
        {"shipyard, shoal type", 404, 6, 0, 1},
        {"factory, sea type", 402, 5, 0, 9999},
        {"HQ, shoal type", 400, 6, 0, 9999},
        {"shipyard, walker", 404, 0, 0, 1},
        {"forest, tracks", 2, 1, 0, 3},
        {"forest, wheels", 2, 2, 0, 2},
        {"burnt forest, tracks", 20, 1, 0, 3},
        {"forest, sea type", 2, 5, 0, 9999},
        {"Pine forest, tracks", 2, 1, 2, 1},
        {"Pine burnt forest, wheels", 20, 2, 2, 1},
        {"Pine forest, sea type", 2, 5, 2, 1},
        {"Pine forest, shoal type", 2, 6, 2, 1},
        {"blocked, air", 601, 3, 0, 9999},
        {"blocked, Pine air", 601, 3, 2, 9999},
        {"sea, air", 200, 3, 0, 1},
        {"sea, walker", 200, 0, 0, 9999},
        {"river, walker", 100, 0, 0, 2},
        {"land 4, legs", 4, 4, 0, 2},
        {"land 4, tracks", 4, 1, 0, 9999},
        {"shallow shoal, shoal type", 301, 6, 0, 1},
        {"teleporter, tracks", 600, 1, 0, 1},
        {"move type 7", 3, 7, 0, 9999},
        {"move type -1", 3, -1, 0, 9999},
        {"unknown set, air", 503, 3, 0, 9999},
        {"plain, player out of range", 2, 1, 9, 3},
    };
    for (const Case& c : cases) {
        paint(2, 2, c.code / 100, c.code % 100);
        EXPECT_EQ(moves_needed(c.mtype, 2, 2, c.player), c.cost) << c.what;
    }
    // On a map of 12 by 12, x = 12 is the first column past the right edge and y = -1 the row
    // above the top.
    for (int m = 0; m < NUM_MOVETYPES; ++m)
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            EXPECT_EQ(moves_needed(m, 12, 0, p), 9999);
            EXPECT_EQ(moves_needed(m, 0, -1, p), 9999);
        }
}

TEST_F(Movement, ListDistanceAndOverlap) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    paint(3, 2, SET_LAND, 2); // forest: 3 for tracks
    // Right onto the forest at (3,2), right to (4,2), down to (4,3): the tile entered is what
    // costs, not the tile left.
    movelist = {1, 1, 2};
    EXPECT_EQ(list_distance(u), 3 + 1 + 1);
    EXPECT_FALSE(move_overlap(u));
    movelist = {1, 4}; // back to the start does not count
    EXPECT_FALSE(move_overlap(u));
    // Right, down, left, up and right again enters (3,2) twice, which is an overlap. The pass over
    // the start at (2,2) isn't what makes it one.
    movelist = {1, 2, 4, 3, 1};
    EXPECT_TRUE(move_overlap(u));
    movelist = {1, 1, 4};
    EXPECT_TRUE(move_overlap(u));
    movelist.clear();
    EXPECT_EQ(list_distance(u), 0);
    EXPECT_FALSE(move_overlap(u));
}

TEST_F(Movement, APathStaysOnTheMapOrIsRefused) {
    const int R = DIR_RIGHT, D = DIR_DOWN, U = DIR_UP, L = DIR_LEFT;
    struct Case {
        const char* what;
        int x, y;
        std::vector<int32_t> steps;
        bool ok;
        _loc end;
    } cases[] = {
        {"no steps", 3, 3, {}, true, {3, 3}},
        {"on the map", 3, 3, {R, R, D, L}, true, {4, 4}},
        {"along the edge", 0, 0, {R, R, D, D}, true, {2, 2}},
        {"to the far corner", 10, 10, {R, D}, true, {11, 11}},
        {"off the left edge", 0, 5, {L}, false, {}},
        {"off the top edge", 5, 0, {U}, false, {}},
        {"off the bottom edge", 5, 11, {D}, false, {}},
        {"off the right edge", 11, 5, {R}, false, {}},
        // The walk writes every tile it passes, so coming back doesn't help.
        {"through the edge and back", 0, 5, {L, R}, false, {}},
        {"a step that is no direction", 3, 3, {R, 0, R}, false, {}},
        {"a step past the directions", 3, 3, {R, 5}, false, {}},
    };
    for (const Case& c : cases) {
        // The start value lies off the map, so a refused path that wrote to end would show up in
        // the comparison below.
        _loc end(-7, -7);
        EXPECT_EQ(path_on_map(c.x, c.y, c.steps, &end), c.ok) << c.what;
        // A refused path leaves end as it was.
        EXPECT_EQ(end, c.ok ? c.end : _loc(-7, -7)) << c.what;
        // The end pointer may be left out when just the verdict is wanted.
        EXPECT_EQ(path_on_map(c.x, c.y, c.steps), c.ok) << c.what;
    }
}
