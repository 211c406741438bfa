/*
 * Checks how map files are read into, and written from, the global worldmap and the global player
 * rosters, which every loading test shares. A file holds length, height and player count, then a
 * code and an owner for each tile in row order, then unit records of x, y, type and owner up to a
 * closing -1. The helpers build such texts, worldmap.load or load_map turns them into global
 * state, and write_map turns that state back into text for comparison. load takes maps that are
 * merely readable, while load_map also demands one on which a game can start.
 */
#include "mapfile.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

const std::string fixture(const char* name) {
    return std::string(QF_FIXTURES) + "/maps/" + name;
}

class MapFile : public testing::Test {
protected:
    // The missing file test relies on this size: a length still 3 after a failed load means the
    // old world was left alone, where a refused file would give 0.
    void SetUp() override { fresh_world(3, 3); }
    TempDir dir;
};

// Sums all rosters, not only those of playing slots, so a unit left behind in any slot shows up in
// the total.
int total_units() {
    int n = 0;
    for (const _player& p : player) n += p.units_in_play();
    return n;
}

// A 3 by 2 map with two HQs followed by the given unit records.
std::string small_map(const std::string& units) {
    // The HQs land on (0, 0) for player 0 and (2, 1) for player 1. The caller's text has to bring
    // its own closing -1, which lets a test leave it out on purpose.
    return "3 2 2\n400 0 3 -1 3 -1\n3 -1 3 -1 400 1\n" + units;
}

// Unit i stands on (i % 10, i / 10 % 10), so up to 100 units get a tile each and unit 50, the
// fifty-first, goes to the free tile (0, 5). A refusal can then come only from the roster limit,
// not from two units sharing a tile.
std::string many_units(int n, int owner) {
    std::string s = "10 10 2\n";
    // The corner HQs are neutral, owner -1; the units alone carry the owner under test.
    for (int i = 0; i < 100; ++i) s += (i == 0 || i == 99) ? "400 -1 " : "3 -1 ";
    for (int i = 0; i < n; ++i)
        s += std::to_string(i % 10) + " " + std::to_string(i / 10 % 10) + " 0 " +
             std::to_string(owner) + "\n";
    return s + "-1\n";
}

} // namespace

TEST_F(MapFile, ReadsTilesOwnersAndUnits) {
    ASSERT_TRUE(worldmap.load(fixture("duel.map"), true));
    EXPECT_EQ(worldmap.get_name(), "duel");
    EXPECT_EQ(worldmap.get_length(), 6);
    EXPECT_EQ(worldmap.get_height(), 8);

    // A tile code is the set times 100 plus the number within it, so 402 is SET_BUILDING with
    // B_FACTORY. An owner survives only on a building and only if it names a player slot: the 9 on
    // the HQ at (5, 0) and the 2 on the land at (4, 1) both come back as -1.
    struct Case {
        int x, y, set, number, owner;
    } cases[] = {
        {0, 1, SET_BUILDING, B_FACTORY, 1}, // 402 1
        {1, 1, SET_SEA, 1, -1},             // 201 1: owners only on buildings
        {5, 0, SET_BUILDING, B_HQ, -1},     // 400 9: a neutral HQ
        {0, 0, SET_BUILDING, B_HQ, 0},
        {3, 1, SET_LAND, 20, -1},
        {4, 1, SET_LAND, 3, -1}, // land written with owner 2
        {5, 6, SET_BUILDING, B_SHIPYARD, 0},
    };
    for (const Case& c : cases) {
        const _tile* t = worldmap.get_tile(c.x, c.y);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->same_type(c.set, c.number)) << c.x << "," << c.y;
        EXPECT_EQ(t->owner, c.owner) << c.x << "," << c.y;
        EXPECT_EQ(t->x, c.x);
        EXPECT_EQ(t->y, c.y);
    }
    EXPECT_EQ(worldmap.get_num_players(), 2);

    // The record (4, 7, 2, 1): player 1's first free slot, full health, not ready.
    const _unit& u = player[1].unit[0];
    EXPECT_EQ(u.exists, 1);
    EXPECT_EQ(u.type, 2);
    EXPECT_EQ(u.tilex, 4);
    EXPECT_EQ(u.tiley, 7);
    EXPECT_EQ(u.health, 10);
    EXPECT_EQ(u.ready, 0);
    // A tile refers to its unit as owner times 100 plus slot: player 1, slot 0 gives 100, and
    // player 0, slot 0 gives 0, so 0 is a real unit here.
    EXPECT_EQ(worldmap.get_tile(4, 7)->unit, 100);
    EXPECT_EQ(worldmap.get_tile(1, 2)->unit, 0);
    EXPECT_EQ(total_units(), 2);
}

TEST_F(MapFile, ResetGivesArmiesAndTints) {
    // Every slot gets values that a fresh player would hardly have, so that the fields the reset
    // clears can be told from those it must keep: controller, team and name.
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].controller = AI;
        player[i].team = 7 + i;
        player[i].name = "p" + std::to_string(i);
        player[i].cash = 500;
        player[i].number = 2;
    }
    ASSERT_TRUE(worldmap.load(fixture("duel.map"), true));
    // Slot 3 gets army 0 again, the same as slot 0, and its tint is therefore the one player_color
    // gives for army 0 with 2 as the second argument instead of 0.
    const int army[] = {0, 1, 2, 0};
    const int tint[] = {player_color(0, 0), player_color(1, 0), player_color(2, 0),
                        player_color(0, 2)};
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        EXPECT_EQ(player[i].number, army[i]);
        EXPECT_EQ(player[i].tintcolor, tint[i]);
        EXPECT_EQ(player[i].cash, 0);
        EXPECT_FALSE(player[i].playing);
        EXPECT_EQ(player[i].controller, AI);
        EXPECT_EQ(player[i].team, 7 + i);
        EXPECT_EQ(player[i].name, "p" + std::to_string(i));
    }
}

TEST_F(MapFile, AnEmptyMapLoads) {
    // Zero length and height mean no tile pairs at all, so the -1 after the header is already the
    // end of the unit list.
    write_file("empty.map", "0 0 2 -1\n");
    EXPECT_TRUE(worldmap.load("empty.map", true));
    EXPECT_EQ(worldmap.get_length(), 0);
    EXPECT_EQ(worldmap.get_num_players(), 0);
    EXPECT_TRUE(log_has("Map error!  empty has 0HQs"));
    // ...but no game starts on it.
    EXPECT_FALSE(load_map("(2P) empty", "empty.map", true));
}

TEST_F(MapFile, AMissingFileChangesNothing) {
    // One change each to a tile, a roster and a player's cash, so that a load which cleared
    // anything before finding the file missing would be noticed.
    paint(1, 1, SET_SEA, 0);
    add_unit(2, T_TANK, 2, 2);
    player[2].cash = 900;
    EXPECT_FALSE(worldmap.load("nothere.map", true));
    EXPECT_TRUE(log_has("Couldn't load map file: nothere.map"));
    EXPECT_EQ(worldmap.get_length(), 3);
    // With one argument same_type takes the combined code: 200 is SET_SEA, number 0, as painted
    // above.
    EXPECT_TRUE(worldmap.get_tile(1, 1)->same_type(200));
    EXPECT_EQ(player[2].units_in_play(), 1);
    EXPECT_EQ(player[2].cash, 900);
}

// Every refused file leaves the map closed and no unit in any roster.
TEST_F(MapFile, RefusesFilesThatWouldCorruptTheGame) {
    // The bounds are tested from just outside: sizes stop at 50, the player count runs from 2 to
    // 4, and a tile number must lie within its set, so 202 fails because sea has only the numbers
    // 0 and 1. Positions count from 0, which puts x 3 off a map of length 3. The log line names
    // the offending value and, for tiles and units, the place.
    struct Case {
        const char* what;
        std::string text;
        std::string line; // after "Error loading map bad.map"
    } cases[] = {
        {"negative length", "-1 3 2 -1", ", length is -1"},
        {"negative height", "3 -4 2 -1", ", height is -4"},
        {"too long", "51 3 2 -1", ", length is 51"},
        {"too high", "3 51 2 -1", ", height is 51"},
        {"one player", "0 0 1 -1", ", number of players is 1"},
        {"five players", "0 0 5 -1", ", number of players is 5"},
        {"empty file", "", ": unexpected end or bad number"},
        {"header ends", "3 2", ": unexpected end or bad number"},
        {"tiles end", "3 2 2\n400 0 3 -1 3 -1\n3 -1", ": unexpected end or bad number"},
        {"not a number", "3 2 2\n400 0 3 -1 3 -1\n3 -1 x -1 400 1\n-1",
         ": unexpected end or bad number"},
        // Tile codes outside the picture sets.
        {"sea 2 of 2", "1 1 2\n202 -1\n-1", ", tile code is 202 on tile 0, 0"},
        {"land 21 of 21", "2 1 2\n3 -1 21 -1\n-1", ", tile code is 21 on tile 1, 0"},
        {"set 5", "1 2 2\n3 -1\n500 -1\n-1", ", tile code is 500 on tile 0, 1"},
        {"set 7", "1 1 2\n700 -1\n-1", ", tile code is 700 on tile 0, 0"},
        {"a negative code", "1 1 2\n-3 -1\n-1", ", tile code is -3 on tile 0, 0"},
        {"the largest code", "1 1 2\n2147483647 -1\n-1", ", tile code is 2147483647 on tile 0, 0"},
        {"no terminator", small_map("1 0 0 0\n"), ": unexpected end or bad number"},
        {"unit record ends", small_map("1 0 0"), ": unexpected end or bad number"},
        {"owner 4", small_map("1 0 0 4\n-1"), ", unit owner is 4"},
        {"owner -2", small_map("1 0 0 -2\n-1"), ", unit owner is -2"},
        {"type outside the table", small_map("1 0 11 0\n-1"), ", unit type is 11"},
        {"type -1", small_map("1 0 -1 0\n-1"), ", unit type is -1"},
        {"off the right", small_map("1 0 0 0\n3 1 0 1\n-1"), ", unit tile is 3, 1"},
        {"off the bottom", small_map("0 2 0 1\n-1"), ", unit tile is 0, 2"},
        {"units on an empty map", "0 0 2\n0 0 0 0\n-1", ", unit tile is 0, 0"},
        {"two units on a tile", small_map("1 0 0 0\n1 0 1 1\n-1"), ": two units on tile 1, 0"},
        {"two of one player's", small_map("2 1 0 1\n2 1 3 1\n-1"), ": two units on tile 2, 1"},
    };
    for (const Case& c : cases) {
        // Each case starts with a live 4 by 4 world and one tank, so the zeros expected below
        // prove that a refused file also takes down what was there before.
        fresh_world(4, 4);
        add_unit(0, T_TANK, 1, 1);
        write_file("bad.map", c.text);
        // The log is emptied for each case because several share one message; a line left by an
        // earlier case would otherwise satisfy log_has.
        write_file("qfdebug.txt", "");
        EXPECT_FALSE(worldmap.load("bad.map", true)) << c.what;
        EXPECT_TRUE(log_has("Error loading map bad.map" + c.line)) << c.what << ":\n" << log_text();
        EXPECT_EQ(worldmap.get_length(), 0) << c.what;
        EXPECT_EQ(worldmap.get_height(), 0) << c.what;
        EXPECT_EQ(worldmap.get_num_players(), 0) << c.what;
        EXPECT_EQ(worldmap.get_tile(0, 0), nullptr) << c.what;
        EXPECT_EQ(total_units(), 0) << c.what;
    }
}

TEST_F(MapFile, FiftyUnitsFitAndTheFiftyFirstFails) {
    write_file("fifty.map", many_units(50, 1));
    ASSERT_TRUE(worldmap.load("fifty.map", true));
    EXPECT_EQ(player[1].units_in_play(), 50);

    // The failure comes after 50 units have already been placed, and these must go too: the roster
    // total ends at 0, not at 50.
    write_file("fiftyone.map", many_units(51, 1));
    EXPECT_FALSE(worldmap.load("fiftyone.map", true));
    EXPECT_TRUE(log_has("Error loading predeployed units.  Probably managed to have more units "
                        "than the limit allows for a player"));
    EXPECT_EQ(worldmap.get_tile(0, 0), nullptr);
    EXPECT_EQ(total_units(), 0);
}

// 11 by 10, HQs of players 0 and 1, 50 infantry of each and one of player 2
// on tile (1, 9), in the writer's layout: more units than the count times 50
// when the count says 2.
std::string crowded_map(int count) {
    std::string s = "11\n10\n" + std::to_string(count) + "\n";
    for (int i = 0; i < 110; ++i)
        s += std::string(i == 0     ? "400 0 "
                         : i == 109 ? "400 1 "
                                    : "3 -1 ") +
             (i % 11 == 10 ? "\n" : "");
    // i / 50 gives owner 0 for units 0 to 49, owner 1 for 50 to 99 and owner 2 for unit 100, which
    // lands on 100 % 11 = 1, 100 / 11 = 9. Owners thus rise through the list, the order in which
    // the writer goes through the rosters.
    for (int i = 0; i < 101; ++i)
        s += std::to_string(i % 11) + "\n" + std::to_string(i / 11) + "\n0\n" +
             std::to_string(i / 50) + "\n";
    return s + "-1\n";
}

// The unit list runs to its terminator: no unit past the header's count times
// 50 is dropped, and the writer's count covers the owners of the units too.
TEST_F(MapFile, EveryUnitIsReadAndWrittenBackWhateverTheCount) {
    // A header of 2 would allow for 100 units by count times 50, one fewer than the file has; 3 is
    // the count that fits the owners.
    for (int count : {2, 3}) {
        write_file("crowded.map", crowded_map(count));
        ASSERT_TRUE(worldmap.load("crowded.map", true)) << count;
        EXPECT_EQ(player[0].units_in_play(), 50);
        EXPECT_EQ(player[1].units_in_play(), 50);
        EXPECT_EQ(player[2].units_in_play(), 1);
        EXPECT_EQ(worldmap.get_tile(1, 9)->unit, 200);
        // The loaded player count comes from the two HQs, whether the header said 2 or 3.
        EXPECT_EQ(worldmap.get_num_players(), 2);

        ASSERT_TRUE(write_map("again.map"));
        // Both inputs are written back with 3, since the highest unit owner is 2 and the count has
        // to cover slots 0 to 2.
        EXPECT_EQ(read_file("again.map"), crowded_map(3)) << count;
        // Replacing the world first makes sure that the units counted next come from again.map.
        fresh_world(2, 2);
        ASSERT_TRUE(worldmap.load("again.map", true));
        EXPECT_EQ(total_units(), 101);
        EXPECT_EQ(player[2].unit[0].tilex, 1);
        EXPECT_EQ(player[2].unit[0].tiley, 9);
    }
}

TEST_F(MapFile, OnlyTheMapInPlayLoads) {
    // The rosters are global and not part of a _map, so loading into a second map would put its
    // units into the game in play. The load is refused and leaves the rosters untouched.
    _map other;
    EXPECT_FALSE(other.load(fixture("duel.map"), true));
    EXPECT_EQ(other.get_length(), 0);
    EXPECT_EQ(total_units(), 0);
}

TEST_F(MapFile, LoadMapPreparesTheGame) {
    ASSERT_TRUE(load_map("(2P) duel", fixture("duel.map"), true));
    // load_map takes the name from its first argument, label and all, whereas load derives it from
    // the file name.
    EXPECT_EQ(worldmap.get_name(), "(2P) duel");
    EXPECT_TRUE(player[0].playing && player[0].everplaying);
    EXPECT_TRUE(player[1].playing && player[1].everplaying);
    EXPECT_FALSE(player[2].playing || player[2].everplaying);
    EXPECT_FALSE(player[3].playing);
    // The camera is centred by integer division: half the map, 6 / 2 = 3, less half the view. The
    // result is negative when the map is smaller than the view, and is not clamped to 0.
    EXPECT_EQ(worldmap.camera.scrollx, 6 / 2 - XTILES / 2);
    EXPECT_EQ(worldmap.camera.scrolly, 8 / 2 - YTILES / 2);
    EXPECT_EQ(worldmap.camera.offsetx, 0);
    EXPECT_EQ(worldmap.camera.offsety, 0);
}

TEST_F(MapFile, LoadMapWithoutResetKeepsThePlayers) {
    ASSERT_TRUE(load_map("duel", fixture("duel.map"), true));
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].cash = 1000 * (i + 1);
        // This gives armies 2, 1, 0, 2, where a reset would give 0, 1, 2, 0; slots 0, 2 and 3
        // would therefore reveal an unwanted reset.
        player[i].number = 2 - i % 3;
        player[i].name = "n" + std::to_string(i);
        player[i].stats.killed = 4;
    }
    const int extra = player[2].create_unit(T_TANK, 3, 3, 2);
    ASSERT_GE(extra, 0);

    ASSERT_TRUE(load_map("three", fixture("three_two_hqs.map"), false));
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        EXPECT_EQ(player[i].cash, 1000 * (i + 1));
        EXPECT_EQ(player[i].number, 2 - i % 3);
        EXPECT_EQ(player[i].name, "n" + std::to_string(i));
        // The statistics belong to a single game, so they are cleared even when the players are
        // kept.
        EXPECT_EQ(player[i].stats.killed, 0);
    }
    // Only the new map's units: the old ones and the extra tank are gone.
    EXPECT_EQ(player[0].units_in_play(), 0);
    EXPECT_EQ(player[1].units_in_play(), 0);
    EXPECT_EQ(player[2].units_in_play(), 1);
    EXPECT_EQ(player[3].units_in_play(), 1);
}

// The header's count decides nothing about who plays: a slot plays if it has an HQ, here 0 and 1.
// Units of slots 2 and 3 are still placed in their rosters and on their tiles.
TEST_F(MapFile, PlayersFollowTheHQsNotTheHeader) {
    EXPECT_TRUE(load_map("three", fixture("three_two_hqs.map"), true));
    EXPECT_EQ(worldmap.get_num_players(), 2);
    EXPECT_TRUE(player[0].playing);
    EXPECT_TRUE(player[1].playing);
    EXPECT_FALSE(player[2].playing);
    // Units of slots that do not play stay, each noted in the log.
    EXPECT_EQ(worldmap.get_tile(2, 1)->unit, 200);
    EXPECT_EQ(worldmap.get_tile(3, 2)->unit, 300);
    EXPECT_TRUE(log_has("Player 2 does not play on three, but its Infantry stays on tile 2, 1"));
    EXPECT_TRUE(log_has("Player 3 does not play on three, but its Tank stays on tile 3, 2"));
}

TEST_F(MapFile, LoadMapRefusesMapsNoGameCanStartOn) {
    write_file("one.map", "2 1 2\n400 0 3 -1\n-1\n");
    EXPECT_FALSE(load_map("one", "one.map", true));
    // A map refused for having too few HQs stays loaded, unlike a file refused by the reader,
    // which leaves the world empty.
    EXPECT_EQ(worldmap.get_num_players(), 1);
    EXPECT_TRUE(worldmap.get_tile(0, 0)->is_HQ()); // the editor could still mend it

    write_file("bad.map", "3 2 7\n");
    EXPECT_FALSE(load_map("bad", "bad.map", true));
    // The name is set even though the header's count of 7 made the load fail.
    EXPECT_EQ(worldmap.get_name(), "bad");
    for (const _player& p : player) EXPECT_FALSE(p.playing);
}

// The folder is cut at the last slash and then a closing ".map" is removed, so "a/b/c.map" gives
// "c". Any other ending stays, and a name shorter than the ending, such as "ab", must pass through
// whole.
TEST(MapName, FromFileName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"maps/islands.map", "islands"},
        {"islands.map", "islands"},
        {"maps/Two Rivers.map", "Two Rivers"},
        {"a/b/c.map", "c"},
        {".map", ""},
        {"ab", "ab"},
        {"maps/", ""},
        {"", ""},
        {"maps/old.txt", "old.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(mapname_from_filename(c.path), c.name) << c.path;
}

// Every tile pair is followed by a space, the last of a row included, and a map without HQs or
// units still gets the lowest valid count, 2.
TEST_F(MapFile, WritesABlankMapInTheWritersLayout) {
    fresh_world(15, 15);
    ASSERT_TRUE(write_map("blank.map"));
    std::string row;
    for (int x = 0; x < 15; ++x) row += "3 -1 ";
    std::string expected = "15\n15\n2\n";
    for (int y = 0; y < 15; ++y) expected += row + "\n";
    EXPECT_EQ(read_file("blank.map"), expected + "-1\n");
}

// The count is the highest owner plus one, but at least 2. HQs of 0 and 2 give 3 although there
// are only two of them, HQs of 0 and 3 with a unit of 2 give 4, and neutral HQs with owner -1 add
// nothing.
TEST_F(MapFile, HeaderCountFollowsTheHighestHQOrUnitOwner) {
    struct Case {
        std::vector<int> hq_owners;
        std::vector<int> unit_owners;
        const char* count;
    } cases[] = {
        {{}, {}, "2"},        {{0, 1}, {}, "2"},     {{0, 1, 2}, {}, "3"},    {{0, 2}, {}, "3"},
        {{0, 1, 3}, {}, "4"}, {{3}, {}, "4"},        {{-1, -1, -1}, {}, "2"}, {{0, 1}, {0, 1}, "2"},
        {{0, 1}, {2}, "3"},   {{0, 1}, {3, 0}, "4"}, {{}, {1}, "2"},          {{0, 3}, {2}, "4"},
    };
    for (const Case& c : cases) {
        // HQs go along row 0 and units along row 1, so the two lists never meet on a tile.
        fresh_world(4, 2);
        for (size_t i = 0; i < c.hq_owners.size(); ++i)
            paint(static_cast<int>(i), 0, SET_BUILDING, B_HQ, c.hq_owners[i]);
        for (size_t i = 0; i < c.unit_owners.size(); ++i)
            add_unit(c.unit_owners[i], T_INFANTRY, static_cast<int>(i), 1);
        ASSERT_TRUE(write_map("count.map"));
        // Six characters cover the whole header: three single digits, each with its line end.
        EXPECT_EQ(read_file("count.map").substr(0, 6), std::string("4\n2\n") + c.count + "\n")
            << c.count;
    }
}

// Units are written by owner and slot, whichever HQs exist: a unit of player 3
// on a map with two HQs comes back, and the second write equals the first.
TEST_F(MapFile, AWrittenMapReadsBackIntoTheSameFile) {
    ASSERT_TRUE(worldmap.load(fixture("duel.map"), true));
    add_unit(3, T_TANK, 2, 2);
    add_unit(0, T_CRUISER, 3, 3);
    ASSERT_TRUE(write_map("first.map"));
    const std::string first = read_file("first.map");
    // These are the last unit record and the terminator: x 2, y 2, type 1 for the tank, owner 3.
    // Player 3's unit comes last because the rosters are written in owner order.
    EXPECT_NE(first.find("\n2\n2\n1\n3\n-1\n"), std::string::npos) << first;

    fresh_world(2, 2);
    ASSERT_TRUE(worldmap.load("first.map", true));
    EXPECT_EQ(worldmap.get_length(), 6);
    EXPECT_EQ(worldmap.get_tile(2, 2)->unit, 300);
    EXPECT_EQ(player[3].unit[0].type, T_TANK);
    // Two units come from duel.map and two were added above.
    EXPECT_EQ(total_units(), 4);
    ASSERT_TRUE(write_map("second.map"));
    EXPECT_EQ(read_file("second.map"), first);
}

TEST_F(MapFile, AFailedWriteSaysSo) {
    write_file("qfdebug.txt", "");
    // The parent folders do not exist, so the file cannot be opened; the writer does not create
    // them.
    EXPECT_FALSE(write_map("no/such/folder/x.map"));
    EXPECT_TRUE(log_has("Error writing map file: no/such/folder/x.map"));
}
