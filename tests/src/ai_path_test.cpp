#include "ai_path.h"
#include "movement.h"
#include "world_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class AiPath : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    TempDir dir;
};

std::vector<int> dirs(const std::vector<_aipath>& path) {
    std::vector<int> d;
    for (const _aipath& m : path) d.push_back(m.dir);
    return d;
}

// A land corridor along row 1 between two rows of sea.
void corridor(int length) {
    worldmap = _map(length, 3);
    for (int x = 0; x < length; ++x) {
        paint(x, 0, SET_SEA, 0);
        paint(x, 2, SET_SEA, 0);
    }
}

} // namespace

TEST(InvertDir, Opposites) {
    EXPECT_EQ(invert_dir(1), 4);
    EXPECT_EQ(invert_dir(4), 1);
    EXPECT_EQ(invert_dir(2), 3);
    EXPECT_EQ(invert_dir(3), 2);
    EXPECT_EQ(invert_dir(0), -1);
    EXPECT_EQ(invert_dir(5), -1);
    EXPECT_EQ(_aipath().dir, -1);
    EXPECT_EQ(_aipath().total_moves, 0);
}

TEST_F(AiPath, ACorridorGivesOneWayAndRisingCosts) {
    corridor(8);
    paint(3, 1, SET_LAND, 2); // forest: 3 for tracks
    worldmap.create_pathmap(0, 1, 0, 1);
    std::vector<_aipath> path = best_aipath(0, 1, 0, 1, 6, 1);
    ASSERT_EQ(path.size(), 6u);
    const int costs[] = {1, 2, 5, 6, 7, 8};
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(path[i].dir, DIR_RIGHT);
        EXPECT_EQ(path[i].total_moves, costs[i]);
    }
    std::vector<_aipath> back = best_aipath(0, 1, 0, 1, 0, 1);
    EXPECT_TRUE(back.empty());
}

TEST_F(AiPath, NoPathWithoutALogLineForUnreachableTiles) {
    paint(6, 6, SET_SEA, 0);
    worldmap.create_pathmap(0, 1, 1, 1);
    EXPECT_TRUE(best_aipath(0, 1, 1, 1, 6, 6).empty());
    EXPECT_EQ(log_text(), "");

    EXPECT_TRUE(best_aipath(0, 1, -1, 1, 6, 6).empty());
    EXPECT_TRUE(log_has("Error generating path: origin tile is out of bounds!"));
    EXPECT_TRUE(best_aipath(0, 1, 1, 1, 6, 12).empty());
    EXPECT_TRUE(log_has("Error generating path: destination tile is out of bounds!"));

    // A step with no way back (a path map not built from here).
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) worldmap.get_tile(x, y)->step = 9999;
    worldmap.get_tile(4, 4)->step = 5;
    EXPECT_TRUE(best_aipath(0, 1, 1, 1, 4, 4).empty());
    EXPECT_TRUE(log_has("Error generating path: No good tile found!"));
}

TEST_F(AiPath, TwoHundredMovesAndNoMore) {
    // A serpent of land rows joined at alternate ends; every tile costs 1.
    worldmap = _map(50, 50);
    for (int y = 1; y < 50; y += 2)
        for (int x = 0; x < 50; ++x)
            if (x != ((y / 2) % 2 == 0 ? 49 : 0)) paint(x, y, SET_SEA, 0);
    worldmap.create_pathmap(0, 1, 0, 0);
    _loc at200, at201;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            if (worldmap.get_tile(x, y)->step == 200) at200 = _loc(x, y);
            if (worldmap.get_tile(x, y)->step == 201) at201 = _loc(x, y);
        }
    ASSERT_TRUE(at200.valid() && at201.valid());
    std::vector<_aipath> path = best_aipath(0, 1, 0, 0, at200.x, at200.y);
    ASSERT_EQ(path.size(), 200u);
    EXPECT_EQ(path.back().total_moves, 200);
    EXPECT_TRUE(best_aipath(0, 1, 0, 0, at201.x, at201.y).empty());
    EXPECT_TRUE(log_has("Error generating path: Number of moves has exceeded MAX_PATH"));
}

TEST_F(AiPath, TiesAreBrokenByTheRandomGenerator) {
    worldmap.create_pathmap(0, 1, 0, 0);
    for (unsigned seed = 1; seed < 40; ++seed) {
        // At (1, 1) west and north tie; the later one wins on an even draw.
        srand(seed);
        const bool north = (rand() & 1) == 0;
        srand(seed);
        std::vector<int> got = dirs(best_aipath(0, 1, 0, 0, 1, 1));
        EXPECT_EQ(got, north ? (std::vector<int>{1, 2}) : (std::vector<int>{2, 1})) << seed;
    }
    // No tie, no draw: the generator is left as it was.
    corridor(6);
    worldmap.create_pathmap(0, 1, 0, 1);
    srand(99);
    const int expected = rand();
    srand(99);
    ASSERT_EQ(best_aipath(0, 1, 0, 1, 5, 1).size(), 5u);
    EXPECT_EQ(rand(), expected);
}

TEST_F(AiPath, PathsAreCheapestAndEndOnTheDestination) {
    // Mixed terrain and a wall with a gap: whichever tie wins, the path is a
    // cheapest one, each move's cost is the step it enters, and it arrives.
    for (int y = 0; y < 11; ++y) paint(6, y, SET_SEA, 0);
    paint(2, 3, SET_LAND, 2);
    paint(3, 7, SET_RIVER, 0);
    paint(8, 9, SET_LAND, 2);
    worldmap.create_pathmap(0, 0, 1, 1);
    for (unsigned seed = 1; seed < 20; ++seed) {
        srand(seed);
        std::vector<_aipath> path = best_aipath(0, 0, 1, 1, 10, 2);
        ASSERT_FALSE(path.empty());
        int x = 1, y = 1, cost = 0;
        for (const _aipath& m : path) {
            x += m.dir == 1 ? 1 : m.dir == 4 ? -1 : 0;
            y += m.dir == 2 ? 1 : m.dir == 3 ? -1 : 0;
            cost += moves_needed(0, x, y, 0);
            EXPECT_EQ(m.total_moves, worldmap.get_tile(x, y)->step);
            EXPECT_EQ(m.total_moves, cost);
        }
        EXPECT_EQ(_loc(x, y), _loc(10, 2));
        EXPECT_EQ(cost, worldmap.get_tile(10, 2)->step);
    }
}

TEST_F(AiPath, ClosestMoveSpendsTheMovePoints) {
    corridor(8);
    for (int x = 1; x < 8; ++x) paint(x, 1, SET_LAND, 2); // forest: 2 for wheels
    _unit& u = add_unit(0, T_ARTY, 0, 1);
    worldmap.create_pathmap(0, 2, 0, 1);
    struct Case {
        int move, stop;
    } cases[] = {{3, 1}, {4, 2}, {5, 2}, {1, 0}};
    for (const Case& c : cases) {
        u.move = static_cast<int16_t>(c.move);
        _loc to = closest_move(0, u.number, 2, 0, 1, 6, 1);
        if (c.stop == 0) {
            // Nothing paid for: the unit's own tile is taken, and no free tile
            // lies within one point.
            EXPECT_EQ(to, _loc(0, 1)) << c.move;
        } else {
            EXPECT_EQ(to, _loc(c.stop, 1)) << c.move;
        }
    }
    EXPECT_EQ(closest_move(0, u.number, 2, 0, 1, 0, 1), _loc(0, 1));
}

TEST_F(AiPath, ClosestMoveAvoidsOccupiedTiles) {
    _unit& u = add_unit(0, T_TANK, 2, 5); // move 5
    add_unit(0, T_TRUCK, 5, 5);           // own unit on the destination
    worldmap.create_limited_pathmap(0, 1, 2, 5, u.move);
    // Ring 1 around (5, 5) in row order: north first.
    EXPECT_EQ(closest_move(0, u.number, 1, 2, 5, 5, 5), _loc(5, 4));
    add_unit(0, T_TRUCK, 5, 4);
    EXPECT_EQ(closest_move(0, u.number, 1, 2, 5, 5, 5), _loc(4, 5)); // then west
    add_unit(0, T_TRUCK, 4, 5);
    EXPECT_EQ(closest_move(0, u.number, 1, 2, 5, 5, 5), _loc(6, 5)); // then east

    // An unreachable target: free reachable tiles around the unit itself.
    paint(9, 9, SET_SEA, 0);
    worldmap.create_limited_pathmap(0, 1, 2, 5, u.move);
    EXPECT_EQ(closest_move(0, u.number, 1, 2, 5, 9, 9), _loc(2, 4));
    EXPECT_EQ(closest_move(7, 0, 1, 2, 5, 9, 9), _loc(2, 5)); // no such player
}
