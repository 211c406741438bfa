/*
 * Checks the rules a unit lives by: how army modifiers shape its values and price, and how it
 * walks, carries cargo, merges, raises a shield and shows its health. Units stand in the rosters
 * of player[], and a map tile names its unit as owner * 100 + slot, so tests often compare both
 * sides after a change. Effects go out through the unitevents hooks, which the fixture points at
 * one global record. Loading only copies a unit into a carrier's slot; taking the original off its
 * roster and tile is left to the caller.
 */
#include "units.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

using namespace qf_test;

namespace {

struct Events {
    std::vector<std::pair<int, int>> explosions, smoke;
    // Holds pointers to the units themselves, not copies, so they must be read before the roster
    // they point into is reset.
    std::vector<_unit*> captures;
};
Events events;

class Units : public testing::Test {
protected:
    void SetUp() override {
        fresh_world(12, 12);
        events = Events();
        // explode passes tile coordinates but smoke passes pixels: a kill on tile (3, 4) reports
        // (3, 4), while an unload onto column 4 reports x from 128 to 159.
        unitevents.explode = [](int x, int y) { events.explosions.push_back({x, y}); };
        unitevents.smoke = [](int x, int y) { events.smoke.push_back({x, y}); };
        unitevents.capture = [](_unit& u) { events.captures.push_back(&u); };
    }
    // The default hooks go back in, so that units used outside this fixture don't write into
    // events.
    void TearDown() override { unitevents = _unitevents(); }
    TempDir dir;
};

// A walk needs one call to get started before the first pixel changes. Calls after arrival change
// nothing, so ticks may be more than the walk takes.
void walk(_unit& u, int ticks) {
    for (int i = 0; i < ticks; ++i) u.do_movement();
}

} // namespace

TEST_F(Units, MovementModifiersNeverLeaveLessThanTwo) {
    // A sum below 2 is raised to 2: 3 - 2 = 1 and 2 - 5 = -3 both end there, and so does a type
    // whose own move is 0.
    struct Case {
        int move, movemod, result;
    } cases[] = {{3, -2, 2}, {3, -1, 2}, {3, 0, 3}, {3, 2, 5}, {0, 0, 2}, {1, 0, 2}, {2, -5, 2}};
    for (const Case& c : cases) {
        unitstats[T_INFANTRY]._move = static_cast<int16_t>(c.move);
        armystats[0].movemod = c.movemod;
        _unit u;
        ASSERT_TRUE(u.create(T_INFANTRY, 1, 1, 0, 0));
        EXPECT_EQ(u.move, c.result) << c.move << " " << c.movemod;
    }
}

TEST_F(Units, ArmyPercentagesAreAddedAsPoints) {
    // A percentage counts by its distance from 100, in points, not as a factor: 120 adds 20 to an
    // attack of 50, giving 70, where scaling would give 60. In the same way 90 takes 10 off 52.
    _armystats& a = armystats[1];
    a.attackfraction[0] = 120;
    a.attackfraction[2] = 90;
    a.resistfraction[1] = 110;
    a.rangemaxmod = 1;
    _unit tank;
    ASSERT_TRUE(tank.create(T_TANK, 2, 2, 1, 0)); // player 1 fights as army 1
    EXPECT_EQ(tank.attack[0], 50 + 20);
    EXPECT_EQ(tank.attack[1], 51);
    EXPECT_EQ(tank.attack[2], 52 - 10);
    EXPECT_EQ(tank.resist[1], 21 + 10);
    EXPECT_EQ(tank.rangemax, 2);
    // A type that cannot attack keeps its table attack; its resistances follow the army.
    unitstats[T_TRUCK]._attack[0] = 7;
    _unit truck;
    ASSERT_TRUE(truck.create(T_TRUCK, 3, 2, 1, 1));
    // Army 1's 120 would have made this 27 if the truck could attack.
    EXPECT_EQ(truck.attack[0], 7);
    EXPECT_EQ(truck.resist[1], 31);
}

TEST_F(Units, Prices) {
    unitstats[T_TANK]._price = 250;
    armystats[0].pricefraction = 95;
    // 250 * (95 - 100) / 100 is -12.5, which integer division cuts to -12, so the price is 238 and
    // not 237.
    EXPECT_EQ(unit_price(T_TANK, 0), 238);
    unitstats[T_TANK]._price = 1000;
    armystats[2].pricefraction = 110;
    EXPECT_EQ(unit_price(T_TANK, 2), 1100);
    EXPECT_EQ(unit_price(T_TANK, -1), 1000); // no army: the table's price
    EXPECT_EQ(unit_price(NUM_UNITS, 0), 0);
}

// Within the tables' ranges a price and a unit's values are worked out
// without overflowing (the sanitizer build checks it), whatever the file or
// the host said.
TEST_F(Units, TheTablesRangesBoundPricesAndModifiedValues) {
    // Builds a visitor that sets a field to one end of its allowed range. The cast goes to the
    // field's own type, so one visitor can serve fields of different number types.
    auto extreme = [](bool high) {
        return [high](const char*, auto& field, const table_range& r) {
            field = static_cast<std::remove_reference_t<decltype(field)>>(high ? r.hi : r.lo);
        };
    };
    for (bool high : {false, true}) {
        SCOPED_TRACE(high ? "highs" : "lows");
        each_unit_number(unitstats[T_TANK], extreme(high));
        // Set after the extremes, which may have changed it: a type that can't attack would keep
        // its table attack and miss the army's modifier.
        unitstats[T_TANK].attacktype = 1;
        each_army_number(armystats[1], extreme(high));
        // Widened so that the multiplication below is done in 64 bits before the division brings
        // the result back down.
        const int64_t price = unitstats[T_TANK]._price;
        EXPECT_EQ(unit_price(T_TANK, 1), price + price * (armystats[1].pricefraction - 100) / 100);
        _unit u;
        ASSERT_TRUE(u.create(T_TANK, 2, 2, 1, 0));
        EXPECT_EQ(u.price, unit_price(T_TANK, 1));
        // The highs are 999 plus 1000 - 100 points, 1899; the lows are -999 plus 0 - 100, -1099.
        // Attack, resistance and range have no floor, while move is still lifted to 2.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(u.attack[k], high ? 999 + 900 : -999 - 100);
            EXPECT_EQ(u.resist[k], high ? 999 + 900 : -999 - 100);
        }
        EXPECT_EQ(u.move, high ? 99 + 99 : 2);
        EXPECT_EQ(u.rangemax, high ? 99 + 99 : -99);
    }
    // The last pass left the highs in place, so this is 1000 percent of the largest table price,
    // MAX_CASH.
    EXPECT_EQ(unit_price(T_TANK, 1), 10 * MAX_CASH);
}

TEST_F(Units, CreateStandsTheUnitOnItsTile) {
    // The slot starts out with leftovers, as if another unit had used it, to show what create
    // clears and what it leaves alone.
    _unit& u = player[2].unit[7];
    u.canmove = true;
    u.mlist = {1};
    u.load[1].loaded = 1;
    u.load[1].subload[0].loaded = 1;
    u.load[1].subload[0].type = 3;
    ASSERT_TRUE(u.create(T_ARTY, 4, 6, 2, 7));
    EXPECT_EQ(u.x, 128);
    EXPECT_EQ(u.y, 192);
    EXPECT_EQ(u.destx, 0);
    EXPECT_EQ(u.desty, 0);
    EXPECT_TRUE(u.canmove); // left as it was
    EXPECT_EQ(u.direction, DIR_RIGHT);
    EXPECT_EQ(u.health, 10);
    EXPECT_EQ(u.ready, 0);
    EXPECT_TRUE(u.mlist.empty());
    EXPECT_EQ(u.load[1].loaded, 0);
    EXPECT_EQ(u.load[1].type, -1);
    EXPECT_EQ(u.load[1].subload[0].loaded, 0);
    // In a subload just the loaded flag is cleared. The type is left over, so read it only when
    // the flag is set.
    EXPECT_EQ(u.load[1].subload[0].type, 3);
    // Player 2, slot 7: 2 * 100 + 7.
    EXPECT_EQ(worldmap.get_tile(4, 6)->unit, 207);

    player[3] = _player(); // army -1: neither modifiers nor a crash
    _unit v;
    ASSERT_TRUE(v.create(T_TANK, 5, 5, 3, 0));
    EXPECT_EQ(v.move, unitstats[T_TANK]._move);
}

TEST_F(Units, WalkAlongAMoveList) {
    _unit& u = add_unit(0, T_TANK, 2, 5);
    ASSERT_TRUE(u.set_moves({1, 1}));
    // The tile is given up as soon as the walk is ordered, so a walking unit holds no tile until
    // it arrives.
    EXPECT_EQ(worldmap.get_tile(2, 5)->unit, -1);
    // The first call only takes a step off the list and sets the destination, in tiles; x starts
    // to change with the second call.
    u.do_movement();
    EXPECT_EQ(u.x, 64);
    EXPECT_EQ(u.destx, 3);
    EXPECT_EQ(u.desty, 5);
    // Two tiles are 64 pixels at 4 a call, so 16 calls follow the first. At call 17 x is 64 + 4 *
    // 16 = 128, and the unit arrives within that same call.
    for (int call = 2; call <= 17; ++call) {
        u.do_movement();
        EXPECT_EQ(u.x, 64 + 4 * (call - 1)) << call;
        if (call < 17) {
            EXPECT_TRUE(u.is_moving()) << call;
        }
    }
    EXPECT_EQ(u.x, 128);
    EXPECT_FALSE(u.is_moving());
    EXPECT_TRUE(u.mlist.empty());
    EXPECT_EQ(u.tilex, 4);
    EXPECT_EQ(worldmap.get_tile(4, 5)->unit, 0);
    EXPECT_EQ(worldmap.get_tile(3, 5)->unit, -1);
    // The unit may end a few steps off angle 0. That still faces right, which spans -32 to 31.
    EXPECT_GE(u.rotation, -5);
    EXPECT_LE(u.rotation, 4);
}

TEST_F(Units, WalksEveryDirection) {
    _unit& u = add_unit(0, T_TANK, 5, 5);
    // Up, left, down, down, right: from (5, 5) through (5, 4), (4, 4), (4, 5) and (4, 6) to (5,
    // 6). Each tile takes 8 calls, plus the one that starts the walk.
    ASSERT_TRUE(u.set_moves({3, 4, 2, 2, 1}));
    walk(u, 8 * 5 + 1);
    EXPECT_EQ(u.tilex, 5);
    EXPECT_EQ(u.tiley, 6);
    EXPECT_EQ(u.direction, DIR_RIGHT);
    EXPECT_EQ(worldmap.get_tile(5, 6)->unit, 0);
    // The frame advances by 0.08 on each of the 40 moving calls but not on the starting one; the
    // tolerance is for summing floats.
    EXPECT_NEAR(u.frame, 0.08 * 40, 1e-3);
}

TEST_F(Units, PassingTheDestinationIsArrival) {
    // A unit nudged off the tile grid (by a battle) still arrives and is put
    // back on the grid.
    _unit& a = add_unit(0, T_TANK, 2, 5);
    a.reposition(0, 2);
    ASSERT_TRUE(a.set_moves({1}));
    walk(a, 10);
    EXPECT_FALSE(a.is_moving());
    EXPECT_EQ(a.x, 96);
    EXPECT_EQ(a.y, 160);
    EXPECT_EQ(worldmap.get_tile(3, 5)->unit, 0);

    _unit& b = add_unit(1, T_TANK, 6, 6);
    // From x = 194 in steps of 4, b goes from 222 to 226 and never stands on 224. A test for
    // equality would let it walk on past its tile, so going beyond the mark has to count, and x is
    // then set back to 224.
    b.reposition(2, 0);
    ASSERT_TRUE(b.set_moves({1, 2}));
    walk(b, 20);
    EXPECT_FALSE(b.is_moving());
    EXPECT_EQ(b.x, 224);
    EXPECT_EQ(b.y, 224);
    EXPECT_EQ(worldmap.get_tile(7, 7)->unit, 100);
}

TEST_F(Units, MoveListsWithUnknownDirectionsAreRefused) {
    _unit& u = add_unit(0, T_TANK, 2, 2);
    // {1, 0} begins with a good step, yet none of it is kept: one bad direction refuses the whole
    // list, and the unit stays on its tile. The first vector names the type for the others, so {5}
    // is a list holding the direction 5.
    for (std::vector<int32_t> bad : {std::vector<int32_t>{1, 0}, {5}, {-1, 2}}) {
        EXPECT_FALSE(u.set_moves(bad));
        EXPECT_TRUE(u.mlist.empty());
        EXPECT_EQ(worldmap.get_tile(2, 2)->unit, 0);
    }
    EXPECT_TRUE(log_has("Error in move list.  Direction is 5"));
}

TEST_F(Units, Angles) {
    // The direction numbers don't run round the circle: 3 is up at 192 and 4 is left at 128. An
    // unknown number gives the 0 of right.
    EXPECT_EQ(angle(1), 0);
    EXPECT_EQ(angle(2), 64);
    EXPECT_EQ(angle(3), 192);
    EXPECT_EQ(angle(4), 128);
    EXPECT_EQ(angle(9), 0);
    // Each direction owns the 64 steps around its angle, out of 256: down, at 64, takes 32 to 95.
    // Other values wrap first, so -33 is 223, the last step of up, and -32 is 224, already right.
    struct Case {
        int rot, dir;
    } cases[] = {{0, 1},  {31, 1}, {224, 1}, {-20, 1}, {255, 1}, {-32, 1}, {32, 2},
                 {95, 2}, {96, 4}, {159, 4}, {160, 3}, {223, 3}, {-33, 3}, {512 + 64, 2}};
    for (const Case& c : cases) EXPECT_EQ(angle_direction(c.rot), c.dir) << c.rot;
}

TEST_F(Units, SetTilesAndKill) {
    _unit& u = add_unit(1, T_TANK, 1, 1);
    u.set_tiles(3, 4);
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1);
    EXPECT_EQ(worldmap.get_tile(3, 4)->unit, 100);
    EXPECT_EQ(u.x, 96);
    EXPECT_EQ(u.y, 128);
    u.kill();
    EXPECT_EQ(u.health, 0);
    EXPECT_EQ(u.exists, 0);
    EXPECT_EQ(worldmap.get_tile(3, 4)->unit, 100); // cleared by the caller
    ASSERT_EQ(events.explosions.size(), 1u);
    EXPECT_EQ(events.explosions[0], std::make_pair(3, 4));
}

TEST_F(Units, WhatACarrierTakes) {
    struct Case {
        int carrier, cargo;
        bool same_owner, takes;
    } cases[] = {
        {T_TRUCK, T_INFANTRY, true, true},  {T_TRUCK, T_WALKER, true, true},
        {T_TRUCK, T_TANK, true, false},     {T_TRUCK, T_INFANTRY, false, false},
        {T_LANDER, T_TANK, true, true},     {T_LANDER, T_GUNSHIP, true, false},
        {T_LANDER, T_CRUISER, true, false}, {T_TANK, T_INFANTRY, true, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new world, so the carrier starts empty and the same two tiles are free.
        fresh_world(6, 6);
        _unit& carrier = add_unit(0, c.carrier, 1, 1);
        _unit& cargo = add_unit(c.same_owner ? 0 : 1, c.cargo, 2, 1);
        EXPECT_EQ(carrier.can_load_unit(cargo), c.takes) << c.carrier << " " << c.cargo;
        // load_unit applies the rule of can_load_unit itself and answers 0 or -1, so a caller that
        // skips the question still can't load what doesn't fit.
        EXPECT_EQ(carrier.load_unit(cargo), c.takes ? 0 : -1);
        EXPECT_EQ(carrier.units_loaded(), c.takes ? 1 : 0);
    }
}

TEST_F(Units, LoadingFillsSlotZeroThenOne) {
    _unit& jeep = add_unit(0, T_JEEP, 1, 1);
    _unit& a = add_unit(0, T_INFANTRY, 2, 1);
    _unit& b = add_unit(0, T_INFANTRY, 3, 1);
    ASSERT_EQ(jeep.load_unit(a), 0);
    EXPECT_FALSE(jeep.can_load_unit(b)); // capacity 1, slot 0 full

    _unit& truck = add_unit(0, T_TRUCK, 4, 4);
    // The jeep took only a copy, so a is still on its roster and the truck can load it again, now
    // with 6.5 health.
    a.health = 6.5f;
    ASSERT_EQ(truck.load_unit(a), 0);
    EXPECT_EQ(truck.load[0].type, T_INFANTRY);
    EXPECT_EQ(truck.load[0].health, 6.5f);
    ASSERT_EQ(truck.load_unit(b), 0);
    EXPECT_EQ(truck.load[1].loaded, 1);
    EXPECT_EQ(truck.units_loaded(), 2);
    EXPECT_FALSE(truck.can_load_unit(a));
    // Slots are handed out in order: jeep 0, a 1, b 2, truck 3.
    EXPECT_TRUE(log_has("Player 0's unit 3 (Truck) has loaded unit 2 (Infantry)"));
    // The loaded unit stays in its roster slot: the caller frees it.
    EXPECT_EQ(b.exists, 1);
}

TEST_F(Units, CargoOfCargoSurvivesLoadAndUnload) {
    _unit& truck = add_unit(0, T_TRUCK, 5, 5);
    _unit& a = add_unit(0, T_INFANTRY, 6, 5);
    _unit& b = add_unit(0, T_WALKER, 7, 5);
    a.health = 3;
    b.health = 8;
    ASSERT_EQ(truck.load_unit(a), 0);
    ASSERT_EQ(truck.load_unit(b), 0);
    truck.health = 9;
    _unit& lander = add_unit(0, T_LANDER, 5, 6);
    // The truck's two loads move down a level here: they become the subloads of the lander's slot
    // 0 and keep their type and health.
    ASSERT_EQ(lander.load_unit(truck), 0);
    EXPECT_EQ(lander.load[0].subload[0].type, T_INFANTRY);
    EXPECT_EQ(lander.load[0].subload[1].health, 8);

    // The caller frees the carried units' slots and their tiles.
    for (_unit* u : {&a, &b, &truck}) {
        worldmap.get_tile(u->tilex, u->tiley)->unit = -1;
        u->exists = 0;
    }
    lander.unload_unit(0, 4, 6);
    EXPECT_EQ(lander.load[0].loaded, 0);
    EXPECT_EQ(lander.load[0].subload[0].loaded, 0);
    EXPECT_EQ(lander.load[0].subload[1].loaded, 0);
    // The unload puts the truck in whichever roster slot is free, so the test finds it again
    // through the tile; ref % 100 is the slot.
    const int ref = any_unit_here(4, 6);
    ASSERT_GE(ref, 0);
    const _unit& t = player[0].unit[ref % 100];
    EXPECT_EQ(t.type, T_TRUCK);
    EXPECT_EQ(t.health, 9);
    EXPECT_EQ(t.ready, 0);
    EXPECT_EQ(t.load[0].loaded, 1);
    EXPECT_EQ(t.load[0].type, T_INFANTRY);
    EXPECT_EQ(t.load[0].health, 3);
    EXPECT_EQ(t.load[1].type, T_WALKER);
    EXPECT_EQ(t.load[1].health, 8);
    EXPECT_TRUE(log_has("Player 0's unit 3 (Lander) has unloaded Truck from load slot 0"));
    // Tile (4, 6) covers pixels 128 to 159 across and 192 to 223 down, and the puffs must fall
    // inside it.
    ASSERT_EQ(events.smoke.size(), 20u);
    for (auto [px, py] : events.smoke) {
        EXPECT_GE(px, 128);
        EXPECT_LT(px, 160);
        EXPECT_GE(py, 192);
        EXPECT_LT(py, 224);
    }
}

TEST_F(Units, NoThirdLevelOfCargo) {
    _unit& truck = add_unit(0, T_TRUCK, 5, 5);
    _unit& a = add_unit(0, T_INFANTRY, 6, 5);
    ASSERT_EQ(truck.load_unit(a), 0);
    // The hauler's load is the truck and its subload the infantry. That is as deep as a carrier's
    // record goes, so the hauler can't board another carrier now.
    _unit& hauler = add_unit(0, T_HAULER, 4, 5);
    ASSERT_EQ(hauler.load_unit(truck), 0);
    ASSERT_EQ(hauler.load[0].subload[0].loaded, 1);
    // The hauler's cargo carries a unit: a lander could keep only two levels.
    _unit& lander = add_unit(0, T_LANDER, 5, 6);
    EXPECT_FALSE(lander.can_load_unit(hauler));
    EXPECT_EQ(lander.load_unit(hauler), -1);
    EXPECT_EQ(lander.units_loaded(), 0);
    // An empty hauler, or one whose cargo carries nothing, may board.
    _unit& other = add_unit(0, T_HAULER, 3, 5);
    ASSERT_EQ(other.load_unit(add_unit(0, T_TANK, 3, 4)), 0);
    EXPECT_TRUE(lander.can_load_unit(other));
}

TEST_F(Units, WhereAUnitMayBeUnloaded) {
    paint(3, 4, SET_SEA, 0);
    add_unit(1, T_TANK, 4, 3);
    // The questions are asked from a carrier on tile (4, 4). The target has to be one step away,
    // free, and of a terrain the type can stand on.
    struct Case {
        int tx, ty, type;
        bool ok;
    } cases[] = {
        {5, 4, T_INFANTRY, true},  {4, 5, T_INFANTRY, true}, {3, 4, T_INFANTRY, false}, // sea
        {3, 4, T_CRUISER, true},   {5, 4, T_CRUISER, false},                            // land
        {4, 3, T_INFANTRY, false}, // a unit stands there
        {6, 4, T_INFANTRY, false}, // two tiles away
        {4, 4, T_INFANTRY, false}, // the carrier's own tile
        {5, 4, NUM_UNITS, false},  {5, 4, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unit_unloadable_here(4, 4, c.tx, c.ty, c.type), c.ok)
            << c.tx << "," << c.ty << " type " << c.type;
    // One step away, but off the map.
    EXPECT_FALSE(unit_unloadable_here(0, 0, -1, 0, T_INFANTRY));
}

TEST_F(Units, CanUnload) {
    // In the corner the truck has just two neighbours, (1, 0) and (0, 1), so blocking both leaves
    // it no way to unload.
    _unit& truck = add_unit(0, T_TRUCK, 0, 0);
    EXPECT_FALSE(truck.can_unload_unit(0)); // empty
    ASSERT_EQ(truck.load_unit(add_unit(0, T_INFANTRY, 5, 5)), 0);
    EXPECT_TRUE(truck.can_unload_unit(0));
    EXPECT_FALSE(truck.can_unload_unit(1));
    EXPECT_FALSE(truck.can_unload_unit(2));
    EXPECT_FALSE(truck.can_unload_unit(-1));
    add_unit(1, T_TANK, 1, 0);
    paint(0, 1, SET_RIVER, 0); // walkers cross rivers
    EXPECT_TRUE(truck.can_unload_unit(0));
    paint(0, 1, SET_SEA, 0);
    EXPECT_FALSE(truck.can_unload_unit(0)); // corner: right held, down is sea

    _unit& lander = add_unit(0, T_LANDER, 8, 8);
    // The carrier's own tile counts as well: the lander can't unload while it stands on open sea,
    // but from a shoal it can.
    paint(8, 8, SET_SEA, 0);
    ASSERT_EQ(lander.load_unit(add_unit(0, T_TANK, 9, 9)), 0);
    EXPECT_FALSE(lander.can_unload_unit(0)); // never from the open sea
    paint(8, 8, SET_SHOAL, 1);
    EXPECT_TRUE(lander.can_unload_unit(0));
}

// The order's rule takes a loaded slot and a tile unit_unloadable_here
// takes; the unload itself refuses only what the map can't hold, so that a
// joiner follows the host's word.
TEST_F(Units, AnUnloadOrderKeepsTheRuleAndTheUnloadWhatTheMapCanHold) {
    // allowed and unloads part ways in the last two rows: sea, or a tile two steps off, breaks the
    // order's rule, but the map can still hold a unit there.
    const struct {
        const char* what;
        int slot, x, y;
        bool allowed, unloads;
    } cases[] = {
        {"a free tile next door", 0, 5, 6, true, true},
        {"the empty slot", 1, 5, 6, false, false},
        {"a slot past the two", 2, 5, 6, false, false},
        {"a slot before them", -1, 5, 6, false, false},
        {"a tile that holds a unit", 0, 5, 4, false, false},
        {"off the map", 0, 12, 5, false, false},
        {"the sea next door", 0, 6, 5, false, true},
        {"two tiles away", 0, 7, 5, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_world(12, 12);
        paint(6, 5, SET_SEA, 0);
        add_unit(1, T_TANK, 5, 4);
        _unit& truck = add_unit(0, T_TRUCK, 5, 5);
        // The cargo is written straight into the slot, so no infantry is on the roster: the count
        // is 1 with the truck alone and 2 once the cargo is down.
        truck.load[0].loaded = 1;
        truck.load[0].type = T_INFANTRY;
        truck.load[0].health = 7;
        EXPECT_EQ(unload_allowed(truck, c.slot, c.x, c.y), c.allowed);
        EXPECT_EQ(unload_from(truck, c.slot, c.x, c.y), c.unloads);
        EXPECT_EQ(truck.load[0].loaded, c.unloads ? 0 : 1);
        EXPECT_EQ(player[0].units_in_play(), c.unloads ? 2 : 1);
        if (!c.unloads) continue;
        const _unit* down = living_unit_here(c.x, c.y);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->type, T_INFANTRY);
        EXPECT_FLOAT_EQ(down->health, 7);
    }

    // A refusal of the record itself is the unload's too.
    fresh_world(12, 12);
    _unit& truck = add_unit(0, T_TRUCK, 5, 5);
    truck.load[0].loaded = 1;
    truck.load[0].type = T_INFANTRY;
    // Fills each free slot i with a tank at column i % 12 and row 7 + i / 12 % 5: slot 13 goes to
    // (1, 8), and slot 60 is back on row 7. Rows 7 to 11 keep the target tile (5, 6) clear.
    for (int i = player[0].first_free_slot(); i >= 0; i = player[0].first_free_slot())
        ASSERT_GE(player[0].create_unit(T_TANK, i % 12, 7 + i / 12 % 5, 0), 0);
    // The rule looks at the load slot and the tile, not at room on the roster, so an order that
    // was allowed can still fail to unload.
    EXPECT_TRUE(unload_allowed(truck, 0, 5, 6));
    EXPECT_FALSE(unload_from(truck, 0, 5, 6));
    EXPECT_EQ(truck.load[0].loaded, 1);
}

TEST_F(Units, RefusedUnloadsChangeNothing) {
    _unit& truck = add_unit(0, T_TRUCK, 5, 5);
    ASSERT_EQ(truck.load_unit(add_unit(0, T_INFANTRY, 1, 1)), 0);
    // This is 2: load_unit left the infantry on the roster beside its copy in the truck.
    const int before = player[0].units_in_play();

    // A bad slot, an empty slot, a target off the map and, further down, a full roster are each
    // caught before cargo or map changes, and each leaves its own log line.
    truck.unload_unit(2, 6, 5);
    EXPECT_TRUE(log_has("ERROR!  Player 0's Truck (#3) tried to unload loaded unit #(2), which is "
                        "out of bounds!"));
    truck.unload_unit(1, 6, 5);
    EXPECT_TRUE(log_has("ERROR!  Player 0's Truck (#3) tried to unload loaded unit #(1), but that "
                        "load slot is empty!"));
    truck.unload_unit(0, 12, 5);
    EXPECT_TRUE(log_has("ERROR!  Player 0's Truck (#3) tried to unload loaded unit #(0) onto tile "
                        "(12, 5), which is off the map!"));
    EXPECT_EQ(player[0].units_in_play(), before);
    EXPECT_EQ(truck.load[0].loaded, 1);
    EXPECT_EQ(any_unit_here(6, 5), -1);

    // A full roster keeps the cargo aboard.
    for (int i = player[0].first_free_slot(); i >= 0; i = player[0].first_free_slot())
        ASSERT_GE(player[0].create_unit(T_TANK, i % 12, 7 + i / 12 % 5, 0), 0);
    truck.unload_unit(0, 6, 5);
    EXPECT_TRUE(log_has("ERROR!  Player 0's Truck (#3) tried to unload loaded unit #(0), but all "
                        "unit slots are in use!"));
    EXPECT_EQ(truck.load[0].loaded, 1);
    EXPECT_EQ(truck.load[0].type, T_INFANTRY);
    EXPECT_EQ(any_unit_here(6, 5), -1);
    // Smoke belongs to an unload that went through, so none of the refusals may have sent any.
    EXPECT_TRUE(events.smoke.empty());
}

TEST_F(Units, UnloadingOntoABuildingCapturesIt) {
    // The owner decides, not the team: a team-mate's HQ is taken like an enemy's factory, while
    // the player's own shipyard is left alone. An enemy derrick isn't taken by unloading onto it.
    struct Case {
        const char* what;
        int building, owner;
        bool captured;
    } cases[] = {
        {"enemy factory", B_FACTORY, 1, true},  {"neutral airfield", B_AIRFIELD, -1, true},
        {"team-mate's HQ", B_HQ, 2, true},      {"own shipyard", B_SHIPYARD, 0, false},
        {"enemy derrick", B_DERRICK, 1, false},
    };
    for (const Case& c : cases) {
        fresh_world(6, 6);
        // captures points into the roster of the round before, so it is cleared together with the
        // world.
        events = Events();
        player[2].team = player[0].team;
        paint(3, 2, SET_BUILDING, c.building, c.owner);
        _unit& truck = add_unit(0, T_TRUCK, 2, 2);
        // A walker cannot capture by itself; unloaded, it takes the building anyway.
        ASSERT_EQ(truck.load_unit(add_unit(0, T_WALKER, 0, 0)), 0);
        truck.unload_unit(0, 3, 2);
        ASSERT_EQ(events.captures.size(), c.captured ? 1u : 0u) << c.what;
        if (c.captured) {
            EXPECT_EQ(events.captures[0]->tilex, 3);
            EXPECT_EQ(events.captures[0]->type, T_WALKER);
        }
    }
}

TEST_F(Units, ShieldGeneratorsNearby) {
    player[1].team = 5;
    _unit& g = add_unit(1, T_SHIELD, 5, 5);
    g.shielding = true;
    // Distance is columns plus rows and has to be 1 to 3. From (5, 5), tile (7, 6) is 2 + 1 = 3
    // and counts; (7, 7) is 2 + 2 = 4 and doesn't.
    EXPECT_FALSE(shieldgen_nearby(5, 5, 5, false)); // its own tile
    EXPECT_TRUE(shieldgen_nearby(5, 8, 5, false));  // distance 3
    EXPECT_TRUE(shieldgen_nearby(7, 6, 5, false));
    EXPECT_FALSE(shieldgen_nearby(5, 9, 5, false)); // distance 4
    EXPECT_FALSE(shieldgen_nearby(7, 7, 5, false)); // inside the box, distance 4
    EXPECT_FALSE(shieldgen_nearby(5, 6, 0, false)); // another team
    EXPECT_TRUE(shieldgen_nearby(5, 6, -1, false)); // any team
    // The last argument says whether a generator with its shield down counts too; with false it
    // has to be raised.
    g.shielding = false;
    EXPECT_FALSE(shieldgen_nearby(5, 6, 5, false));
    EXPECT_TRUE(shieldgen_nearby(5, 6, 5, true));
    add_unit(1, T_TANK, 0, 0).shielding = true; // only Shield Generators count
    EXPECT_FALSE(shieldgen_nearby(1, 1, -1, false));
}

TEST(CanMerge, SameOwnerAndTypeNotBothWholeAndCargoThatFits) {
    fresh_world(8, 8);
    _unit& a = add_unit(0, T_TANK, 1, 1);
    _unit& b = add_unit(0, T_TANK, 2, 1);
    EXPECT_FALSE(can_merge(a, b)); // both at 10
    b.health = 9.9f;
    EXPECT_TRUE(can_merge(a, b));
    EXPECT_TRUE(can_merge(b, a));
    // A unit is no partner for itself, although owner, type and health would all fit.
    EXPECT_FALSE(can_merge(b, b));
    _unit& arty = add_unit(0, T_ARTY, 3, 1);
    arty.health = 5;
    EXPECT_FALSE(can_merge(b, arty));
    player[1].team = player[0].team; // allies still don't merge
    _unit& ally = add_unit(1, T_TANK, 4, 1);
    ally.health = 5;
    EXPECT_FALSE(can_merge(b, ally));

    _unit& t1 = add_unit(0, T_TRUCK, 1, 3);
    _unit& t2 = add_unit(0, T_TRUCK, 2, 3);
    // The damage makes sure that cargo alone decides here. Both cargoes must fit into two slots: 1
    // + 1 does, 1 + 2 doesn't.
    t1.health = 6;
    t1.load[0].loaded = 1;
    t2.load[0].loaded = 1;
    EXPECT_TRUE(can_merge(t1, t2));
    t2.load[1].loaded = 1;
    EXPECT_FALSE(can_merge(t1, t2));
}

TEST_F(Units, StandingUnitsFaceTheirRotationAndShieldsRiseAlone) {
    // -40 wraps to 216, which lies in 160 to 223, the range of up.
    struct Case {
        int rotation, wrapped, direction;
    } cases[] = {{300, 44, DIR_DOWN}, {-40, 216, DIR_UP}, {260, 4, DIR_RIGHT}, {-600, 168, DIR_UP}};
    for (const Case& c : cases) {
        _unit& u = add_unit(0, T_TANK, 1, 1);
        u.rotation = c.rotation;
        u.update_facing_and_shield();
        EXPECT_EQ(u.rotation, c.wrapped) << c.rotation;
        EXPECT_EQ(u.direction, c.direction) << c.rotation;
        player[0].unit[u.number] = _unit();
        worldmap.get_tile(1, 1)->unit = -1;
    }
    // A walking unit keeps the direction of its step.
    _unit& walker = add_unit(0, T_TANK, 1, 1);
    // Walking switches off the wrapping as well, so rotation stays at 300.
    walker.moving = 1;
    walker.direction = DIR_LEFT;
    walker.rotation = 300;
    walker.update_facing_and_shield();
    EXPECT_EQ(walker.rotation, 300);
    EXPECT_EQ(walker.direction, DIR_LEFT);

    _unit& a = add_unit(0, T_SHIELD, 5, 5);
    _unit& b = add_unit(1, T_SHIELD, 7, 6); // 3 tiles away, of another team
    // Only a is updated, so b's shield was never raised here, yet b standing within 3 tiles keeps
    // a's down. If raised shields alone counted, whichever generator was updated first would get
    // one.
    a.update_facing_and_shield();
    EXPECT_FALSE(a.shielding);
    b.set_tiles(9, 9);
    a.update_facing_and_shield();
    EXPECT_TRUE(a.shielding);
    _unit& tank = add_unit(0, T_TANK, 5, 6);
    tank.update_facing_and_shield();
    EXPECT_FALSE(tank.shielding); // only Shield Generators raise one
}

TEST(RoundedHealth, ShowsAtLeastOneAndRoundsTheFirstDecimal) {
    // A unit with any health left shows 1 to 10: 0.04 is lifted to 1 and 10.5 is held at 10. Zero
    // stays 0, so a 0 can't be mistaken for a unit that is barely alive, and -1 passes through
    // unchanged.
    struct Case {
        float h;
        int shown;
    } cases[] = {{0, 0},    {0.04f, 1}, {0.99f, 1}, {4.49f, 4},  {4.5f, 5},
                 {9.4f, 9}, {9.5f, 10}, {10, 10},   {10.5f, 10}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(rounded_health(c.h), c.shown) << c.h;
}
