#include "pathmap.h"

#include "map.h"
#include "movement.h"
#include "pathmap_reference.h"
#include "player.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace qf_test;

namespace {

class PathMap : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    TempDir dir;
};

std::vector<int16_t> steps() {
    std::vector<int16_t> s;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) s.push_back(worldmap.get_tile(x, y)->step);
    return s;
}

void fill_steps(int v) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            worldmap.get_tile(x, y)->step = static_cast<int16_t>(v);
}

} // namespace

TEST_F(PathMap, LimitedPathMapOnPlainLandIsManhattanDistance) {
    worldmap.create_limited_pathmap(0, 0, 5, 5, 3);
    EXPECT_EQ(pathmap_limit, 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            int d = tile_distance(5, 5, x, y);
            EXPECT_EQ(worldmap.get_tile(x, y)->step, d <= 3 ? d : 9999) << x << "," << y;
        }
}

TEST_F(PathMap, CostAtTheLimitIsKept) {
    // Tracks pay 3 for forest: the forest right of the start costs exactly the
    // limit, and nothing lies beyond it within the limit.
    paint(6, 5, SET_LAND, 2);
    worldmap.create_limited_pathmap(0, 1, 5, 5, 3);
    EXPECT_EQ(worldmap.get_tile(6, 5)->step, 3);
    EXPECT_EQ(worldmap.get_tile(7, 4)->step, 3);
    EXPECT_EQ(worldmap.get_tile(7, 5)->step, 9999); // 4 either way round
    worldmap.create_limited_pathmap(0, 1, 5, 5, 2);
    EXPECT_EQ(worldmap.get_tile(6, 5)->step, 9999);
}

TEST_F(PathMap, EnemiesBlockAndAlliesPass) {
    // A corridor of land between two rows of sea.
    worldmap = _map(7, 3);
    for (int x = 0; x < 7; ++x) {
        paint(x, 0, SET_SEA, 0);
        paint(x, 2, SET_SEA, 0);
    }
    add_unit(0, T_TANK, 0, 1);
    _unit& other = add_unit(1, T_TANK, 3, 1);

    worldmap.create_pathmap(0, 1, 0, 1);
    EXPECT_EQ(worldmap.get_tile(2, 1)->step, 2);
    EXPECT_EQ(worldmap.get_tile(3, 1)->step, 9999);
    EXPECT_EQ(worldmap.get_tile(6, 1)->step, 9999);
    EXPECT_EQ(worldmap.get_tile(3, 0)->step, 9999); // sea

    player[1].team = player[0].team; // the same unit, now an ally
    worldmap.create_pathmap(0, 1, 0, 1);
    EXPECT_EQ(worldmap.get_tile(3, 1)->step, 3);
    EXPECT_EQ(worldmap.get_tile(6, 1)->step, 6);

    player[1].team = 1;
    other.kill();
    worldmap.get_tile(3, 1)->unit = -1;
    add_unit(0, T_INFANTRY, 3, 1); // one's own unit is passed too
    worldmap.create_pathmap(0, 1, 0, 1);
    EXPECT_EQ(worldmap.get_tile(6, 1)->step, 6);
}

TEST_F(PathMap, PathMapsLeaveTheStepsAloneForABadStart) {
    worldmap.create_pathmap(0, 0, 2, 2);
    std::vector<int16_t> before = steps();
    worldmap.create_pathmap(0, 0, -1, 2);
    worldmap.create_pathmap(0, 0, 2, 12);
    pathmap_limit = 77;
    worldmap.create_limited_pathmap(0, 0, 12, 0, 1);
    EXPECT_EQ(pathmap_limit, 77);
    worldmap.create_pathmap(4, 0, 2, 2);
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(log_has("Error creating path map: player 4 is out of range"));
}

TEST_F(PathMap, BackupAndRestoreArePrecise) {
    paint(3, 3, SET_LAND, 4);
    paint(4, 4, SET_RIVER, 0);
    worldmap.create_pathmap(0, 0, 1, 1);
    std::vector<int16_t> first = steps();
    worldmap.backup_pathmap();
    worldmap.create_limited_pathmap(1, 3, 9, 9, 4);
    EXPECT_NE(steps(), first);
    worldmap.restore_pathmap();
    EXPECT_EQ(steps(), first);
}

// A search ends the path map before it without clearing it: the steps of the
// tiles a limited map does not reach must read UNREACHABLE whatever searches
// went before.
TEST_F(PathMap, EachPathMapEndsTheOneBefore) {
    fresh_world(50, 50);
    std::mt19937 rng(77);
    static const int palette[] = {3, 3, 3, 2, 4, 100, 200, 301, 601};
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const int code = palette[rng() % (sizeof palette / sizeof palette[0])];
            worldmap.get_tile(x, y)->change_type(code / 100, code % 100);
        }
    for (int round = 0; round < 40; ++round) {
        const int sx = static_cast<int>(rng() % 50), sy = static_cast<int>(rng() % 50);
        const int mtype = static_cast<int>(rng() % NUM_MOVETYPES),
                  limit = static_cast<int>(rng() % 12);
        qf_ref::reference_pathmap(0, mtype, sx, sy, true, limit);
        const std::vector<int16_t> expected = steps();
        // A full map and a limited one from elsewhere stand before the one compared.
        worldmap.create_pathmap(0, static_cast<int>(rng() % NUM_MOVETYPES), 49 - sx, 49 - sy);
        worldmap.create_limited_pathmap(0, mtype, sy, sx, limit + 3);
        worldmap.create_limited_pathmap(0, mtype, sx, sy, limit);
        ASSERT_EQ(steps(), expected) << "round " << round << " from " << sx << "," << sy;
    }
}

// The search must give exactly the steps of the plain relaxation, for every
// move type, army, team layout, limit and start.
TEST_F(PathMap, PathMapsAgreeWithTheRelaxationOnRandomMaps) {
    static const int palette[] = {3,   3,   3,   3,   2,   20,  4,   5,   12,  100,
                                  101, 200, 205, 300, 324, 325, 400, 401, 402, 403,
                                  404, 600, 601, 602, 3,   2,   703, -104};
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const bool big = round % 60 == 0;
        const int l = big ? 50 : 1 + pick(18), h = big ? 50 : 1 + pick(18);
        fresh_world(l, h);
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            player[p].number = pick(3);
            player[p].team = pick(3);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < l; ++x) {
                int code = palette[pick(sizeof palette / sizeof palette[0])];
                worldmap.get_tile(x, y)->change_type(code / 100, code % 100);
                if (pick(8) == 0) {
                    int o = pick(4);
                    player[o].create_unit(pick(NUM_UNITS), x, y, o); // a full roster just skips
                }
            }
        const int plyr = pick(4), mtype = pick(NUM_MOVETYPES + 1);
        const int sx = pick(l + 1) - (round % 25 == 0 ? 1 : 0), sy = pick(h);
        const bool limited = pick(2) == 0;
        const int limit = pick(12) - 1;

        // Steps that no path map would write show "left as it was" too.
        fill_steps(4321);
        qf_ref::reference_pathmap(plyr, mtype, sx, sy, limited, limit);
        std::vector<int16_t> expected = steps();
        fill_steps(4321);
        if (limited)
            worldmap.create_limited_pathmap(plyr, mtype, sx, sy, limit);
        else
            worldmap.create_pathmap(plyr, mtype, sx, sy);
        ASSERT_EQ(steps(), expected) << "round " << round << ": " << l << "x" << h << " player "
                                     << plyr << " move type " << mtype << " from " << sx << ","
                                     << sy << (limited ? " limit " + std::to_string(limit) : "");
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

// Every tile code, in range of the common codes or not, costs each move type
// and army what the movement rules say, whatever the searches before asked.
TEST_F(PathMap, EveryTileCodeCostsWhatTheMovementRulesSay) {
    fresh_world(2, 1);
    int checked = 0;
    for (int army = 0; army < 3; ++army)
        for (int mtype = -1; mtype <= NUM_MOVETYPES; ++mtype)
            for (int set = -1; set <= 8; ++set)
                for (int number = -1; number <= 70; ++number) {
                    player[0].number = army;
                    _tile& t = *worldmap.get_tile(1, 0);
                    t.change_type(set, number);
                    const int cost = tile_moves_needed(t, mtype, army);
                    worldmap.create_limited_pathmap(0, mtype, 0, 0, 50);
                    ASSERT_EQ(t.get_step(), cost <= 50 ? cost : UNREACHABLE)
                        << "code " << set << "/" << number << " move type " << mtype << " army "
                        << army;
                    ++checked;
                }
    EXPECT_EQ(checked, 3 * (NUM_MOVETYPES + 2) * 10 * 72);
}

// A limit past the largest step any map holds is a full map: impassable
// tiles stay out of reach.
TEST_F(PathMap, AHugeLimitGivesTheFullMap) {
    paint(6, 5, SET_SPECIAL, S_BLOCKED);
    paint(3, 3, SET_SEA, 0);
    worldmap.create_pathmap(0, 1, 5, 5);
    const std::vector<int16_t> full = steps();
    EXPECT_EQ(worldmap.get_tile(6, 5)->step, UNREACHABLE);
    for (int limit : {UNREACHABLE - 1, int(UNREACHABLE), 20000, INT32_MAX}) {
        worldmap.create_limited_pathmap(0, 1, 5, 5, limit);
        EXPECT_EQ(steps(), full) << "limit " << limit;
    }
}
