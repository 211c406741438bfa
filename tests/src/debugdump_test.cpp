/*
 * Checks the text files that the debug dumps write from the global map and players, comparing them
 * character by character. A test builds a tiny world, calls a dump and reads the file back by its
 * relative name. The last test also uses the unit dump as a probe: two ways of reaching the same
 * map must give the same text, which shows that loading a map leaves nothing of the one before.
 */
#include "debugdump.h"
#include "mapfile.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qf_test;

namespace {

// Three columns by two rows, so that swapping x and y in a dump would show in the shape of the
// text.
class DebugDump : public testing::Test {
protected:
    void SetUp() override { fresh_world(3, 2); }
    TempDir dir;
};

} // namespace

TEST_F(DebugDump, UnitAndOwnerGridsAreThreeWide) {
    save_unitmap_info();
    EXPECT_EQ(read_file("unitmap.txt"), " -1  -1  -1 \n -1  -1  -1 \n");

    // A tile holds its unit as one number, the owner times 100 plus the slot: owner 3 and slot 49
    // give 349. An empty tile holds -1.
    worldmap.get_tile(0, 0)->set_unit(0, 7);
    worldmap.get_tile(1, 0)->set_unit(0, 42);
    worldmap.get_tile(2, 0)->set_unit(3, 49);
    // Written straight to the field to show that the dump prints the number as it stands, without
    // looking up a unit.
    worldmap.get_tile(0, 1)->unit = 999;
    save_unitmap_info();
    EXPECT_EQ(read_file("unitmap.txt"), "  7  42 349 \n999  -1  -1 \n");

    // The last argument is the owner, and 0 is a real player; tiles without one print -1.
    paint(0, 0, SET_BUILDING, B_HQ, 2);
    paint(2, 1, SET_BUILDING, B_FACTORY, 0);
    save_ownermap_info();
    EXPECT_EQ(read_file("ownermap.txt"), "  2  -1  -1 \n -1  -1   0 \n");
}

TEST_F(DebugDump, PathGrid) {
    worldmap = _map(4, 1);
    worldmap.get_tile(0, 0)->step = 0;
    worldmap.get_tile(1, 0)->step = 3;
    // Steps are set right in two columns, while the last tile, never reached, prints an X and one
    // space without padding.
    worldmap.get_tile(2, 0)->step = 12;
    save_pathmap_info();
    EXPECT_EQ(read_file("pathmap.txt"), " 0  3 12 X \n");
}

TEST_F(DebugDump, UnitDumpListsPlayingPlayersOnly) {
    fresh_world(6, 6);
    // With only player 1 playing, the dump must start at that player's section, and the checks at
    // the end look for the others' headings.
    for (int i : {0, 2, 3}) player[i].playing = false;
    _unit& truck = add_unit(1, T_TRUCK, 2, 3);
    truck.health = 7.25f;
    truck.ready = 1;
    // Slot 0 of the load stays empty on purpose. The dump prints it with a dash and -1, while an
    // empty place one level deeper, such as subload 0 here, gets no lines.
    truck.load[1].loaded = 1;
    truck.load[1].type = T_HAULER;
    truck.load[1].health = 4.5f;
    truck.load[1].subload[1].loaded = 1;
    truck.load[1].subload[1].type = T_INFANTRY;
    truck.load[1].subload[1].health = 10;
    save_debug_info();
    const std::string dump = read_file("quillfrontdump.txt");

    std::ostringstream want;
    want << "PLAYER 1\n"
         << "  UNIT 0\n"
         << "    exists:         1\n"
         << "    type:           Truck\n"
         << "    tilex:          2\n"
         << "    tiley:          3\n"
         << "    ready:          1\n"
         << "    owner:          1\n"
         << "    number:         0\n"
         << "    health:         7.25\n"
         << "      UNIT LOAD 0\n"
         << "        loaded:  0\n"
         << "        type:    -\n"
         << "        health:  -1\n"
         << "      UNIT LOAD 1\n"
         << "        loaded:  1\n"
         << "        type:    Hauler\n"
         << "        health:  4.5\n"
         << "          UNIT LOAD 1 SUBLOAD\n"
         << "            loaded:  1\n"
         << "            type:    Infantry\n"
         << "            health:  10\n"
         << "\n"
         << "  UNIT 1\n"
         << "    exists:         0\n"
         << "    type:           -\n"
         << "    tilex:          -1\n"
         << "    tiley:          -1\n"
         << "    ready:          0\n"
         << "    owner:          -1\n"
         << "    number:         -1\n"
         << "    health:         -1\n"
         << "\n"
         << "  UNIT 2\n";
    // Only the start is compared, up to the heading of the third slot; the slots after it are
    // counted below.
    EXPECT_EQ(dump.substr(0, want.str().size()), want.str());
    EXPECT_EQ(dump.find("PLAYER 0"), std::string::npos);
    EXPECT_EQ(dump.find("PLAYER 2"), std::string::npos);
    // Fifty sections, empty slots included, and an empty line after them.
    size_t count = 0;
    // The headings of loads hold the same words behind a deeper indent, so a match counts only at
    // the start of a line and when no L follows.
    for (size_t at = dump.find("  UNIT "); at != std::string::npos;
         at = dump.find("  UNIT ", at + 1))
        if (dump.compare(at, 8, "  UNIT L") != 0 && (at == 0 || dump[at - 1] == '\n')) ++count;
    EXPECT_EQ(count, 50u);
    EXPECT_EQ(dump.substr(dump.size() - 2), "\n\n");
    EXPECT_NE(dump.find("  UNIT 49\n"), std::string::npos);
}

TEST_F(DebugDump, AMapLoadedAfterAnotherDumpsAsItDoesAlone) {
    // X: three units a player, P0's truck in slot 1; Y: one infantry each.
    const std::string tiles = "4\n2\n2\n400 0 3 -1 3 -1 400 1 \n3 -1 3 -1 3 -1 3 -1 \n";
    write_file("x.map", tiles + "1 0 0 0 2 0 3 0 0 1 1 0 1 1 0 1 2 1 1 1 3 1 2 1 -1\n");
    write_file("y.map", tiles + "0 1 0 0 3 1 0 1 -1\n");
    auto load = [](const char* m) { EXPECT_TRUE(load_map("(2P) M", m, true)) << m; };
    // Y alone in a process of its own, from the same start.
    const pid_t child = fork();
    if (child == 0) {
        load("y.map");
        save_debug_info();
        write_file("alone.txt", read_file("quillfrontdump.txt"));
        // Leaves at once, without running the parent's destructors or the rest of the test program
        // in the child.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Waiting here makes sure alone.txt is complete, and that the child no longer writes the dump
    // file both processes share by name.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    load("x.map");
    _unit& truck = player[0].unit[1];
    ASSERT_EQ(truck.type, T_TRUCK);
    // Damage and cargo are added by hand, as these fields would give the old map away if loading
    // the next one didn't reset the slot.
    truck.health = 3.5f;
    truck.load[0].loaded = 1;
    truck.load[0].type = T_INFANTRY;
    truck.load[0].health = 6;
    load("y.map");
    save_debug_info();
    const std::string dump = read_file("quillfrontdump.txt");
    EXPECT_EQ(dump, read_file("alone.txt"));
    EXPECT_EQ(dump.find("Truck"), std::string::npos);
}
