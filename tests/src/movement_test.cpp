#include "movement.h"

#include "drawing_fixture.h"
#include "world_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace qf_test;

namespace {

class Movement : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    TempDir dir;
};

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

TEST_F(Movement, LandKinds) {
    struct Case {
        int code, kind;
    } cases[] = {
        {400, 0}, {401, 0}, {402, 0}, {404, 0}, {409, 0}, {3, 1},   {300, 2}, {324, 2}, {325, 7},
        {2, 3},   {20, 3},  {4, 4},   {100, 5}, {107, 5}, {0, 6},   {1, 6},   {5, 6},   {12, 6},
        {200, 7}, {205, 7}, {600, 8}, {601, 9}, {602, 7}, {699, 7}, {503, 9}, {703, 9}, {-104, 9},
    };
    for (const Case& c : cases) {
        paint(1, 1, c.code / 100, c.code % 100);
        EXPECT_EQ(get_ltype(1, 1), c.kind) << c.code;
    }
    EXPECT_EQ(get_ltype(-1, 0), 9);
}

TEST_F(Movement, Costs) {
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
    for (int m = 0; m < NUM_MOVETYPES; ++m)
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            EXPECT_EQ(moves_needed(m, 12, 0, p), 9999);
            EXPECT_EQ(moves_needed(m, 0, -1, p), 9999);
        }
}

TEST_F(Movement, ListDistanceAndOverlap) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    paint(3, 2, SET_LAND, 2); // forest: 3 for tracks
    movelist = {1, 1, 2};
    EXPECT_EQ(list_distance(u), 3 + 1 + 1);
    EXPECT_FALSE(move_overlap(u));
    movelist = {1, 4}; // back to the start does not count
    EXPECT_FALSE(move_overlap(u));
    movelist = {1, 2, 4, 3, 1};
    EXPECT_TRUE(move_overlap(u));
    movelist = {1, 1, 4};
    EXPECT_TRUE(move_overlap(u));
    movelist.clear();
    EXPECT_EQ(list_distance(u), 0);
    EXPECT_FALSE(move_overlap(u));
}

class MoveSelect : public Movement {
protected:
    void SetUp() override {
        Movement::SetUp();
        _unit& u = add_unit(0, T_TANK, 5, 5); // move 5, tracks
        slot = u.number;
        worldmap.create_limited_pathmap(0, 1, 5, 5, u.move);
        EXPECT_EQ(do_moveselect(-1, -1, -1, -1), 0);
        EXPECT_EQ(do_moveselect(0, slot, 5, 5), slot);
        EXPECT_TRUE(movelist.empty());
    }
    void point(int x, int y) { EXPECT_EQ(do_moveselect(0, slot, x, y), slot); }
    const _unit& unit() const { return player[0].unit[slot]; }
    int slot = 0;
};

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
    point(7, 5);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1, 1}));
}

TEST_F(MoveSelect, AJumpRebuildsThePath) {
    point(6, 5);
    point(5, 8);
    EXPECT_EQ(movelist.size(), 3u);
    EXPECT_EQ(follow(unit()), _loc(5, 8));
}

TEST_F(MoveSelect, APathThatWouldCostTooMuchIsRebuilt) {
    for (auto [x, y] : {std::pair{6, 5}, {6, 4}, {5, 4}, {4, 4}, {4, 5}}) point(x, y);
    EXPECT_EQ(movelist.size(), 5u);
    point(3, 5); // six points along the drawn path, two by the shortest
    EXPECT_EQ(movelist, (std::vector<int32_t>{4, 4}));
}

TEST_F(MoveSelect, OutOfReachLeavesThePathAlone) {
    point(6, 5);
    point(7, 5);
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
    point(5, 4);
    EXPECT_EQ(movelist, (std::vector<int32_t>{3}));
}

TEST_F(MoveSelect, EnemiesAndImpassableTilesAreOutOfReach) {
    paint(6, 6, SET_SEA, 0);
    add_unit(1, T_TANK, 5, 6);
    worldmap.create_limited_pathmap(0, 1, 5, 5, unit().move);
    point(6, 5);
    point(6, 6);
    point(5, 6);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1}));
}

TEST_F(MoveSelect, OffTheMapStartsANewPath) {
    point(6, 5);
    point(7, 5);
    EXPECT_EQ(do_moveselect(0, slot, 12, 3), 0);
    point(8, 8); // the first call of a new path only arms it
    EXPECT_TRUE(movelist.empty());
    point(6, 5);
    EXPECT_EQ(movelist, (std::vector<int32_t>{1}));
}

namespace {

// The squares queued over tiles: tile -> opacity, by colour.
std::map<std::pair<int, int>, float> squares(int color) {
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
    point(6, 6);
    EXPECT_EQ(unit().frame, frame);
    EXPECT_NE(std::find_if(drawqueue.begin(), drawqueue.end(),
                           [](const drawthing& d) { return d.type == ROTATE_TINTED_SPRITE; }),
              drawqueue.end());
    drawqueue.clear();
    empty_world_sets();
}
