/*
 * Checks the list of problems that map_problems reports for a map, and the two questions HQ_exists
 * and base_exists about a single player. The first test is a table: each case lays its pieces on a
 * newly made world and compares the whole list of messages. Messages number players from 1, while
 * the pieces and the functions number them from 0.
 */
#include "mapcheck.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

// owner is counted from 0, so a piece with owner 2 turns up in the messages as Player 3.
struct Piece {
    int x, y, set, number, owner; // a building; set -1: a unit of type number
};

// what is printed when the case fails; an empty expected list means the map is playable as it
// stands.
struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<std::string> expected;
};

// Goes in the set column, where the terrain sets are not negative, and sends the piece to add_unit
// instead of paint.
const int U = -1;

} // namespace

// The expected lists fit these rules: players 1 and 2 must have an HQ, and so must anyone with a
// base or a unit; a player with an HQ needs a base or a unit as well. The number of HQs decides
// who plays: with HQs for players 1, 2 and 4 the count is 3, so player 4 won't play despite owning
// one. A derrick is no base, yet it counts as a building for that last message.
TEST(MapCheck, ListsEveryProblemInOrder) {
    TempDir dir;
    const Case cases[] = {
        {"an empty map", {}, {"Player 1 has no HQ", "Player 2 has no HQ"}},
        {"two HQs and nothing else",
         {{0, 0, SET_BUILDING, B_HQ, 0}, {5, 5, SET_BUILDING, B_HQ, 1}},
         {"Player 1 has no bases or units", "Player 2 has no bases or units"}},
        {"two HQs with a factory and a unit",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {1, 0, SET_BUILDING, B_FACTORY, 0},
          {4, 4, U, T_TANK, 1}},
         {}},
        {"a derrick is no base",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_DERRICK, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {4, 4, U, T_TANK, 1}},
         {"Player 1 has no bases or units"}},
        {"player 3's factory without an HQ",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_SHIPYARD, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {5, 4, SET_BUILDING, B_AIRFIELD, 1},
          {9, 9, SET_BUILDING, B_FACTORY, 2}},
         {"Player 3 has no HQ", "Player 3 has buildings but won't play"}},
        {"player 1's unit without an HQ is listed twice",
         {{5, 5, SET_BUILDING, B_HQ, 1}, {5, 4, SET_BUILDING, B_FACTORY, 1}, {2, 2, U, T_TANK, 0}},
         {"Player 1 has no HQ", "Player 1 has no HQ", "Player 1 has no HQ but Player 2 does",
          "Player 2 has buildings but won't play"}},
        {"HQs of players 1, 2 and 4",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_FACTORY, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {5, 4, SET_BUILDING, B_FACTORY, 1},
          {9, 9, SET_BUILDING, B_HQ, 3},
          {9, 8, SET_BUILDING, B_FACTORY, 3}},
         {"Player 3 has no HQ but Player 4 does", "Player 4 has buildings but won't play"}},
        {"player 4's factory beside three HQs",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_FACTORY, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {5, 4, SET_BUILDING, B_FACTORY, 1},
          {0, 9, SET_BUILDING, B_HQ, 2},
          {1, 9, SET_BUILDING, B_FACTORY, 2},
          {9, 9, SET_BUILDING, B_FACTORY, 3}},
         {"Player 4 has no HQ", "Player 4 has buildings but won't play"}},
        {"player 4's derrick beside two HQs",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_FACTORY, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {5, 4, SET_BUILDING, B_FACTORY, 1},
          {9, 9, SET_BUILDING, B_DERRICK, 3}},
         {"Player 4 has buildings but won't play"}},
        {"player 4 with units and no buildings is only missing an HQ",
         {{0, 0, SET_BUILDING, B_HQ, 0},
          {1, 0, SET_BUILDING, B_FACTORY, 0},
          {5, 5, SET_BUILDING, B_HQ, 1},
          {5, 4, SET_BUILDING, B_FACTORY, 1},
          {9, 9, U, T_INFANTRY, 3}},
         {"Player 4 has no HQ"}},
    };
    for (const Case& c : cases) {
        // A new world for each case, so that no piece of the case before is left to be counted.
        fresh_world(15, 15);
        for (const Piece& p : c.pieces) {
            if (p.set == U)
                add_unit(p.owner, p.number, p.x, p.y);
            else
                paint(p.x, p.y, p.set, p.number, p.owner);
        }
        // Comparing whole vectors checks wording, order and repeats, so a message listed twice has
        // to appear twice.
        EXPECT_EQ(map_problems(), c.expected) << c.what;
    }
}

// Player 1 starts with a derrick and a refused claim on land, beside a neutral factory and another
// player's HQ: none of these gives an HQ or a base.
TEST(MapCheck, HQAndBaseLookOnlyAtThePlayersOwnBuildings) {
    TempDir dir;
    fresh_world(6, 6);
    paint(1, 1, SET_BUILDING, B_HQ, 2);
    paint(2, 2, SET_BUILDING, B_FACTORY, -1);
    paint(3, 3, SET_BUILDING, B_DERRICK, 1);
    paint(4, 4, SET_LAND, 3, 1); // land keeps no owner
    EXPECT_TRUE(HQ_exists(2));
    EXPECT_FALSE(HQ_exists(1));
    EXPECT_FALSE(base_exists(1));
    // Replaces the neutral factory on that tile by player 1's airfield, which is a base.
    paint(2, 2, SET_BUILDING, B_AIRFIELD, 1);
    EXPECT_TRUE(base_exists(1));
    // An HQ alone is no base.
    EXPECT_FALSE(base_exists(2));
}
