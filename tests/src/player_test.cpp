/*
 * Tests a player's roster of units, the move priority behind its order, and the army characters
 * loaded from a settings file. The roster tests start on a fresh 12 by 12 map, act on the global
 * player array and then compare two records that must agree: the unit in its roster slot and the
 * number stored in its map tile. The character tests start Allegro, write a small settings file,
 * select it and load from it, in that order.
 */
#include "player.h"

#include "allegro_env.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <loadpng.h>
#include <sys/stat.h>

using namespace qf_test;

namespace {

class Player : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    TempDir dir;
};

// The army characters, read from the selected configuration file.
class Characters : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        mkdir("data", 0755);
    }
    // Allegro parses the file when it is set, so the text must be written first, and a changed
    // text needs another select before load_characters can see it.
    void select(const std::string& text) {
        write_file("data/t.ini", text);
        set_config_file("data/t.ini");
    }
    TempDir dir;
};

} // namespace

TEST_F(Player, CreateTakesTheFirstFreeSlot) {
    _player& p = player[1];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.create_unit(T_TANK, i, 0, 1), i);
    EXPECT_EQ(p.create_unit(T_TANK, 4, 0, 1), 4);
    // Clearing exists is enough to free a slot, whatever else the record still holds. The next
    // unit must take slot 2, not the unused slot 5.
    p.unit[2].exists = 0;
    EXPECT_EQ(p.create_unit(T_ARTY, 5, 0, 1), 2);
    EXPECT_EQ(p.unit[2].number, 2);
    // A tile stores owner times 100 plus slot: player 1 in slot 2 gives 102.
    EXPECT_EQ(worldmap.get_tile(5, 0)->unit, 102);

    // Fills the roster, twelve units to a row from row 1 on: i = 5 stands on (5, 1), i = 12 on (0,
    // 2). An early failure stops the test, since the next check needs a full roster.
    for (int i = 5; i < MAX_ROSTER; ++i) ASSERT_EQ(p.create_unit(T_TANK, i % 12, 1 + i / 12, 1), i);
    EXPECT_EQ(p.create_unit(T_TANK, 0, 11, 1), -1);
    EXPECT_EQ(worldmap.get_tile(0, 11)->unit, -1);
}

TEST_F(Player, CreateRefusesWhatTheGameDoesNotHave) {
    EXPECT_EQ(player[0].create_unit(NUM_UNITS, 1, 1, 0), -1);
    EXPECT_EQ(player[0].create_unit(-1, 1, 1, 0), -1);
    EXPECT_EQ(player[0].create_unit(T_TANK, 12, 1, 0), -1);
    EXPECT_EQ(player[0].create_unit(T_TANK, 1, 1, 4), -1);
    EXPECT_EQ(player[0].units_in_play(), 0);
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1);
    // The 11 in this text is NUM_UNITS, so the expected line changes with the number of unit
    // types.
    EXPECT_TRUE(log_has("Can't create a unit of type 11 for player 0 on tile (1, 1)"));
}

TEST_F(Player, ClearUnitsEmptiesRosterAndTiles) {
    add_unit(2, T_TANK, 1, 1);
    add_unit(2, T_INFANTRY, 5, 6);
    _unit& walker = add_unit(2, T_ARTY, 7, 7);
    walker.tilex = 40; // a stored tile off the map is left alone
    player[2].clear_units();
    EXPECT_EQ(player[2].units_in_play(), 0);
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1);
    EXPECT_EQ(worldmap.get_tile(5, 6)->unit, -1);
    for (const _unit& u : player[2].unit) EXPECT_EQ(u.ready, 0);
}

// Slots are marked without regard to exists, so ready == 1 doesn't prove that a slot holds a unit.
// The count stays at 1.
TEST_F(Player, ReadyUnitsMarksEverySlot) {
    add_unit(0, T_TANK, 1, 1);
    player[0].ready_units();
    for (const _unit& u : player[0].unit) {
        EXPECT_EQ(u.ready, 1);
        EXPECT_TRUE(u.canmove);
    }
    EXPECT_EQ(player[0].units_in_play(), 1);
}

TEST_F(Player, ResetKeepsWhoThePlayerIs) {
    _player& p = player[3];
    // Differs from the array index 3, so the check tells a kept number from one derived from the
    // index.
    p.number = 2;
    p.controller = NETAI;
    p.team = 1;
    p.tintcolor = 12345;
    p.name = "Ada";
    p.cash = 4000;
    p.playing = p.everplaying = true;
    p.stats.produced = 9;
    add_unit(3, T_TANK, 2, 2);
    p.reset();
    EXPECT_EQ(p.number, 2);
    EXPECT_EQ(p.controller, NETAI);
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.tintcolor, 12345);
    EXPECT_EQ(p.name, "Ada");
    EXPECT_EQ(p.cash, 0);
    EXPECT_FALSE(p.playing || p.everplaying);
    EXPECT_EQ(p.stats.produced, 0);
    EXPECT_EQ(p.units_in_play(), 0);
    EXPECT_EQ(worldmap.get_tile(2, 2)->unit, -1);

    _player fresh;
    EXPECT_EQ(fresh.number, -1);
    EXPECT_EQ(fresh.controller, HUMAN);
    EXPECT_EQ(fresh.tintcolor, player_color(0, 0));
    EXPECT_EQ(fresh.unit[0].type, -1);
}

// A player stays in the game with a unit, or with a factory or shipyard that no enemy blocks. An
// enemy blocks it while its ready value is 0: player 0's tank on the factory means defeat with
// ready 0, and no defeat with ready 1.
TEST_F(Player, Defeat) {
    struct Case {
        const char* what;
        int building;  // what player 1 owns on (3, 3), -1 for nothing
        int occupant;  // -1 none, else the occupant's owner
        int ready;     // the occupant's ready value
        bool own_unit; // player 1 still has a unit elsewhere
        bool defeated;
    } cases[] = {
        {"an empty factory", B_FACTORY, -1, 0, false, false},
        {"an empty shipyard", B_SHIPYARD, -1, 0, false, false},
        {"HQ only", B_HQ, -1, 0, false, true},
        {"derrick only", B_DERRICK, -1, 0, false, true},
        {"factory under a spent enemy", B_FACTORY, 0, 0, false, true},
        {"factory under a ready enemy", B_FACTORY, 0, 1, false, false},
        {"nothing at all", -1, -1, 0, false, true},
        {"a unit left", -1, -1, 0, true, false},
    };
    for (const Case& c : cases) {
        fresh_world(6, 6);
        // An HQ and a derrick stand on every case's map, which shows that neither keeps a player
        // in the game.
        paint(0, 0, SET_BUILDING, B_HQ, 1);
        paint(1, 0, SET_BUILDING, B_DERRICK, 1);
        paint(5, 5, SET_BUILDING, B_FACTORY, 2); // somebody else's
        if (c.building >= 0) paint(3, 3, SET_BUILDING, c.building, 1);
        if (c.occupant >= 0)
            add_unit(c.occupant, T_TANK, 3, 3).ready = static_cast<int16_t>(c.ready);
        if (c.own_unit) add_unit(1, T_TANK, 4, 4);
        EXPECT_EQ(player[1].defeated(1), c.defeated) << c.what;
    }
}

// Lower values come first, in line with the order expected of sort_units below. A type outside the
// table gets 4, behind the real types, which keeps never-used records (type -1) at the end.
TEST_F(Player, MovePriority) {
    struct Case {
        int type, priority;
    } cases[] = {{T_ARTY, 0},  {T_CRUISER, 0}, {T_TANK, 1}, {T_GUNSHIP, 1}, {T_INFANTRY, 2},
                 {T_TRUCK, 3}, {T_SHIELD, 3},  {-1, 4},     {NUM_UNITS, 4}};
    for (const Case& c : cases) {
        _unit u;
        u.type = static_cast<int16_t>(c.type);
        EXPECT_EQ(move_priority(u), c.priority) << c.type;
    }
}

TEST_F(Player, SortPutsRangedFirstAndFixesTheTiles) {
    _player& p = player[0];
    add_unit(0, T_INFANTRY, 1, 1);
    add_unit(0, T_ARTY, 2, 1);
    add_unit(0, T_TANK, 3, 1);
    // A reference to slot 3, not to the unit: after the sort that slot holds the infantry, so the
    // checks below read this unit from slot 1.
    _unit& second = add_unit(0, T_ARTY, 4, 1);
    second.health = 4.5f;
    second.mlist = {1, 2};
    second.load[0].loaded = 1;
    p.sort_units();

    struct Expect {
        int type, x;
    } order[] = {{T_ARTY, 2}, {T_ARTY, 4}, {T_TANK, 3}, {T_INFANTRY, 1}};
    for (int i = 0; i < 4; ++i) {
        const _unit& u = p.unit[i];
        EXPECT_EQ(u.type, order[i].type) << i;
        EXPECT_EQ(u.tilex, order[i].x) << i;
        EXPECT_EQ(u.number, i);
        EXPECT_EQ(u.exists, 1);
        // Tiles must follow the move: the infantry on (1, 1) goes from slot 0 to slot 3, so its
        // tile changes from 0 to 3.
        EXPECT_EQ(worldmap.get_tile(u.tilex, u.tiley)->unit, i) << i;
    }
    // Whole records move.
    EXPECT_EQ(p.unit[1].health, 4.5f);
    EXPECT_EQ(p.unit[1].mlist, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(p.unit[1].load[0].loaded, 1);
    for (int i = 4; i < MAX_ROSTER; ++i) EXPECT_EQ(p.unit[i].type, -1) << i;
}

TEST_F(Player, NeverUsedSlotsSortAfterEveryUnit) {
    // Units scattered between never-used slots, a unit without an attack
    // among them: every real unit comes before the empty records.
    _player& p = player[1];
    const int slots[] = {5, 12, 30, 49};
    const int types[] = {T_TRUCK, T_TANK, T_SHIELD, T_ARTY};
    for (int i = 0; i < 4; ++i) {
        // Creates straight into a chosen slot, since create_unit would fill slots 0 to 3 and leave
        // no gaps.
        ASSERT_TRUE(p.unit[slots[i]].create(types[i], i, 2, 1, slots[i]));
    }
    p.sort_units();
    // Truck and shield share priority 3, so their earlier slots decide: 5 before 30.
    const int want[] = {T_ARTY, T_TANK, T_TRUCK, T_SHIELD};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.unit[i].type, want[i]) << i;
        EXPECT_EQ(worldmap.get_tile(p.unit[i].tilex, 2)->unit, 100 + i);
    }
    for (int i = 4; i < MAX_ROSTER; ++i) EXPECT_EQ(p.unit[i].exists, 0) << i;

    // Sorting again changes nothing: the order is settled.
    p.sort_units();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.unit[i].type, want[i]);
}

TEST_F(Player, ReapplyIsAFullRecreation) {
    _unit& u = add_unit(0, T_TRUCK, 2, 2);
    u.health = 3;
    u.load[0].loaded = 1;
    u.load[0].type = T_INFANTRY;
    u.ready = 1;
    // Set after the unit was created, so the bonus can show in move only if the stats are applied
    // again. The table is indexed by the player's number.
    armystats[player[0].number].movemod = 2;
    player[0].reapply_unitstats();
    EXPECT_EQ(u.move, unitstats[T_TRUCK]._move + 2);
    EXPECT_EQ(u.health, 10);
    EXPECT_EQ(u.load[0].loaded, 0);
    EXPECT_EQ(u.ready, 0);
    EXPECT_EQ(u.number, 0);
    EXPECT_EQ(worldmap.get_tile(2, 2)->unit, 0);
}

TEST(Character, NameAndDescription) {
    _character c;
    EXPECT_EQ(c.getname(), "");
    c.setname("General Ash");
    c.setdescription("Fast and loud");
    // A second name must leave the description alone.
    c.setname("General Birch");
    EXPECT_EQ(c.getname(), "General Birch");
    EXPECT_EQ(c.getdescription(), "Fast and loud");
    c.destroy();
    EXPECT_EQ(c.getname(), "");
    EXPECT_EQ(c.getdescription(), "");
    for (const _character* p : currentcharacter) EXPECT_EQ(p, nullptr);
}

TEST_F(Characters, LoadAndReloadInPlace) {
    mkdir("data/graphics", 0755);
    {
        BITMAP* b = create_bitmap_ex(32, 80, 80);
        clear_to_color(b, makecol32(10, 20, 30));
        ASSERT_EQ(save_png("data/graphics/army2.png", b, nullptr), 0);
        destroy_bitmap(b);
    }
    select("[armies]\narmy1_name = Crimson Host\narmy1_description = Fire and steel\n"
           "army3_name = Pine Guard\n");
    EXPECT_EQ(load_characters(), 0);
    ASSERT_EQ(character.size(), 3u);
    EXPECT_EQ(character[0]->getname(), "Crimson Host");
    EXPECT_EQ(character[0]->getdescription(), "Fire and steel");
    // Index 1 is army2, which has no entries in the file and so gets the default name and
    // description.
    EXPECT_EQ(character[1]->getname(), "army");
    EXPECT_EQ(character[1]->getdescription(), "-");
    EXPECT_EQ(character[2]->getname(), "Pine Guard");
    // No portrait file: the character has no picture to show.
    EXPECT_FALSE(character[0]->getpicture().valid());
    EXPECT_EQ(character[1]->getpicture().width(), 80);

    // A reload must refill the same objects, or pointers taken earlier would dangle.
    _character* first = character[0].get();
    select("[armies]\narmy1_name = Renamed\n");
    load_characters();
    EXPECT_EQ(character.size(), 3u);
    EXPECT_EQ(character[0].get(), first);
    EXPECT_EQ(first->getname(), "Renamed");
    // An entry absent from the new file falls back to its default; the old "Pine Guard" isn't
    // kept.
    EXPECT_EQ(character[2]->getname(), "army");
    // This ends the characters' lives, so first must not be used from here on.
    free_characters();
    EXPECT_TRUE(character.empty());
}
