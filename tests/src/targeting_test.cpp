/*
 * Checks which units may be attacked, how the attack, shield and unloading overlays are painted,
 * and where cargo may leave a transport. A test places units and terrain on a ten by ten map,
 * calls the function and compares a returned tile list or the entries left in drawqueue. What a
 * direct attacker can reach comes from a path map, so those tests build one, or write its steps by
 * hand, before they ask. The turning crosshair and the pulsing overlays keep their phase between
 * calls, so their tests measure the change from call to call instead of fixed values.
 */
#include "targeting.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "gamestate.h"
#include "units.h"
#include "world_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace qf_test;

namespace {

// Gives each test a fresh world and an empty draw queue. XTILES and YTILES are globals that one
// test shrinks, so SetUp keeps their values and TearDown puts them back; otherwise later tests
// would draw into a smaller view.
class Targeting : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(10, 10);
        fill_world_sets();
        // 7 is 1 + 2 + 4, the bits for ground, air and sea targets, so no attack fails on the mask
        // unless a test narrows it.
        for (int t = 0; t < NUM_TEST_TYPES; ++t) unitstats[t].canhit = 7;
        game = gamestate::getinstance();
        game->pturn = 0;
        drawqueue.clear();
        xtiles = XTILES;
        ytiles = YTILES;
    }
    void TearDown() override {
        XTILES = xtiles;
        YTILES = ytiles;
        drawqueue.clear();
        empty_world_sets();
    }
    TempDir dir;
    uint16_t xtiles = 0, ytiles = 0;
};

// Keeps the order given, so comparing with a returned list checks the order of the tiles as well
// as their presence.
std::vector<_loc> locs(std::initializer_list<std::pair<int, int>> l) {
    std::vector<_loc> out;
    for (const auto& p : l) out.emplace_back(p.first, p.second);
    return out;
}

// Turns filled rectangles back into tile coordinates by dividing pixels by 32, which is right only
// while the camera is neither scrolled nor offset. The set drops the drawing order and hides a
// tile that was painted twice.
std::set<std::pair<int, int>> filled_tiles() {
    std::set<std::pair<int, int>> out;
    for (const drawthing& d : of_type(RECTFILL)) {
        EXPECT_EQ(d.w, 32);
        EXPECT_EQ(d.h, 32);
        out.insert({d.x / 32, d.y / 32});
    }
    return out;
}

} // namespace

TEST(TileDistance, IsTheSumOfBothDifferences) {
    // |2 - 5| + |3 - 1| = 3 + 2 = 5, and swapping the two points must not change it.
    EXPECT_EQ(tile_distance(2, 3, 5, 1), 5);
    EXPECT_EQ(tile_distance(5, 1, 2, 3), 5);
    EXPECT_EQ(tile_distance(4, 4, 4, 4), 0);
}

TEST_F(Targeting, TypeCanAttackTestsTheMaskAgainstTheBaseType) {
    _unit& tank = add_unit(0, T_TANK, 1, 1);
    _unit& ground = add_unit(1, T_INFANTRY, 2, 1);
    _unit& air = add_unit(1, T_GUNSHIP, 3, 1);
    _unit& sea = add_unit(1, T_CRUISER, 4, 1);
    // The mask adds 1 for ground, 2 for air and 4 for sea. Mask 5 is 1 + 4, so it reaches ground
    // and sea but not air, and mask 0 reaches nothing.
    struct Case {
        int mask;
        bool ground, air, sea;
    } cases[] = {{7, true, true, true},   {1, true, false, false},  {2, false, true, false},
                 {4, false, false, true}, {0, false, false, false}, {5, true, false, true}};
    for (const Case& c : cases) {
        unitstats[T_TANK].canhit = static_cast<int16_t>(c.mask);
        EXPECT_EQ(type_can_attack(tank, ground), c.ground) << c.mask;
        EXPECT_EQ(type_can_attack(tank, air), c.air) << c.mask;
        EXPECT_EQ(type_can_attack(tank, sea), c.sea) << c.mask;
    }
    unitstats[T_TANK].canhit = 7;
    unitstats[T_CRUISER].basetype = 3; // a base type the game doesn't know
    // The attacker's mask is back at 7, so the refusal comes from the target's base type alone.
    EXPECT_FALSE(type_can_attack(tank, sea));
    // A pending attack delay overrides the mask: this ground target was attackable a moment ago.
    tank.attackdelay = 1;
    EXPECT_FALSE(type_can_attack(tank, ground));
}

TEST_F(Targeting, AttackableUnitHere) {
    player[2].team = 0; // a team-mate of player 0
    _unit& tank = add_unit(0, T_TANK, 4, 4);
    _unit& arty = add_unit(0, T_ARTY, 0, 9);
    _unit& truck = add_unit(0, T_TRUCK, 9, 9);
    add_unit(1, T_INFANTRY, 5, 4);               // enemy, next to the tank
    add_unit(1, T_INFANTRY, 6, 4);               // enemy, two away
    add_unit(2, T_INFANTRY, 4, 5);               // team-mate, next to the tank
    add_unit(0, T_INFANTRY, 3, 4);               // own
    add_unit(1, T_INFANTRY, 0, 8);               // next to the artillery
    add_unit(1, T_INFANTRY, 0, 7);               // two from the artillery
    add_unit(1, T_INFANTRY, 2, 9);               // two from the artillery
    add_unit(1, T_INFANTRY, 3, 9);               // three
    add_unit(1, T_INFANTRY, 4, 9);               // four
    add_unit(1, T_INFANTRY, 9, 8);               // next to the truck
    _unit& dead = add_unit(1, T_INFANTRY, 4, 3); // killed; the tile still names it
    dead.kill();
    // Guards the "killed unit" case below. If kill() had already cleared the tile, that case would
    // pass as a plain empty tile and would not show that dead units are skipped.
    ASSERT_NE(worldmap.get_tile(4, 3)->unit, -1);

    struct Case {
        const char* what;
        // Refers to the unit itself, so the cases see the same tank, artillery and truck that
        // stand on the map.
        const _unit& a;
        int x, y;
        bool ignore_teams;
        int expected; // the owner of the unit found, -1 for none
    } cases[] = {
        {"direct, adjacent enemy", tank, 5, 4, false, 1},
        {"direct, enemy two away", tank, 6, 4, false, -1},
        {"team-mate, teams respected", tank, 4, 5, false, -1},
        {"team-mate, teams ignored", tank, 4, 5, true, 2},
        {"own unit", tank, 3, 4, true, -1},
        {"empty tile", tank, 5, 5, true, -1},
        {"killed unit", tank, 4, 3, true, -1},
        {"off the map", tank, -1, 4, true, -1},
        {"ranged, adjacent", arty, 0, 8, false, -1},
        {"ranged, two away", arty, 0, 7, false, 1},
        {"ranged, two away in the row", arty, 2, 9, false, 1},
        {"ranged, three away", arty, 3, 9, false, 1},
        {"ranged, four away", arty, 4, 9, false, -1},
        {"no attack", truck, 9, 8, true, -1},
    };
    for (const Case& c : cases) {
        // The artillery at (0, 9) hits from 2 to 3 tiles away: (0, 8) at distance 1 is too close,
        // (0, 7) at 2 and (3, 9) at 3 are hit, (4, 9) at 4 is too far.
        const int ref = attackable_unit_here(c.a, c.x, c.y, c.ignore_teams);
        if (c.expected == -1) {
            EXPECT_EQ(ref, -1) << c.what;
        } else {
            // The result is the reference stored on the tile, from which ref_owner recovers the
            // owning player.
            EXPECT_EQ(ref, worldmap.get_tile(c.x, c.y)->unit) << c.what;
            EXPECT_EQ(ref_owner(ref), c.expected) << c.what;
        }
    }
    EXPECT_EQ(attackable_unit_here(tank, 4, 5), -1); // teams respected by default
    // The delay comes before everything else: even the adjacent enemy that the first case found is
    // refused now.
    tank.attackdelay = 1;
    EXPECT_EQ(attackable_unit_here(tank, 5, 4, true), -1);
}

TEST_F(Targeting, ADirectAttackerReachesOneTileBeyondItsMove) {
    player[2].team = 0;
    // Walkers (move type 0) pay 2 for land 4: reaching (0, 3) costs 4.
    paint(0, 3, SET_LAND, 4);
    _unit& inf = add_unit(0, T_INFANTRY, 0, 0);
    inf.canmove = true;
    add_unit(1, T_TANK, 4, 0);    // next to (3, 0), reached in 3
    add_unit(1, T_TANK, 0, 4);    // its free neighbours cost 4 and more
    add_unit(2, T_TANK, 2, 2);    // a team-mate next to (2, 1), reached in 3
    add_unit(1, T_GUNSHIP, 3, 1); // air, next to (2, 1), but the mask is ground only
    add_unit(0, T_TANK, 1, 2);    // own
    unitstats[T_INFANTRY].canhit = 1;
    // Costs depend on the painted terrain and on the units in the way, so the path map is built
    // after both are placed and before the targets are asked for.
    worldmap.create_pathmap(0, 0, 0, 0);

    // The infantry spends at most 3: (3, 0) and (2, 1) cost 3 and bring in their neighbours (4, 0)
    // and (2, 2). (0, 3) costs 1 + 1 + 2 = 4, so the tank at (0, 4) stays out. The team-mate is
    // listed too, since this function ignores teams, and row 0 comes before row 2.
    EXPECT_EQ(find_attackables(inf), locs({{4, 0}, {2, 2}}));

    // Once it cannot move any more, only its own neighbours count.
    inf.canmove = false;
    // The neighbours of (0, 0) on the map are (1, 0) and (0, 1), and both are still empty.
    EXPECT_TRUE(find_attackables(inf).empty());
    add_unit(1, T_TANK, 0, 1);
    // A unit was added since the last path map, so it is built again.
    worldmap.create_pathmap(0, 0, 0, 0);
    EXPECT_EQ(find_attackables(inf), locs({{0, 1}}));

    inf.attackdelay = 1;
    // Movement is given back so that the attack delay is the one thing left that can empty the
    // list.
    inf.canmove = true;
    EXPECT_TRUE(find_attackables(inf).empty());
}

TEST_F(Targeting, ARangedUnitListsItsBandInRowOrder) {
    player[2].team = 0;
    _unit& arty = add_unit(0, T_ARTY, 5, 5);
    add_unit(1, T_TANK, 5, 4); // adjacent: never
    add_unit(1, T_TANK, 5, 2); // 3
    add_unit(2, T_TANK, 7, 5); // team-mate at 2
    add_unit(1, T_TANK, 3, 5); // 2
    add_unit(1, T_TANK, 5, 9); // 4: beyond
    add_unit(1, T_TANK, 4, 7); // 3
    add_unit(0, T_TANK, 6, 6); // own
    // Row order is top to bottom, then left to right. (5, 2) and (4, 7) lie at distance 3, (3, 5)
    // and (7, 5) at 2; the tanks at distance 1 and 4 and the player's own tank are left out.
    EXPECT_EQ(find_attackables(arty), locs({{5, 2}, {3, 5}, {7, 5}, {4, 7}}));
    // The first in row order wins, not the nearest: (3, 5) is one tile closer than (5, 2). The
    // team-mate at (7, 5) could not be returned in any case, as this function looks for enemies.
    EXPECT_EQ(enemy_in_range(arty), worldmap.get_tile(5, 2)->unit);

    _unit& truck = add_unit(0, T_TRUCK, 9, 9);
    add_unit(1, T_TANK, 9, 8);
    // The enemy stands right beside the truck, so the empty list comes from the truck's type
    // having no attack.
    EXPECT_TRUE(find_attackables(truck).empty());
}

TEST_F(Targeting, EnemyInRangeIsTheFirstInRowOrderOrNone) {
    _unit& arty = add_unit(0, T_ARTY, 0, 0);
    EXPECT_EQ(enemy_in_range(arty), -1);
    add_unit(1, T_TANK, 1, 0); // too close
    add_unit(1, T_TANK, 0, 3);
    EXPECT_EQ(enemy_in_range(arty), worldmap.get_tile(0, 3)->unit);
    // Also at distance 2 + 1 = 3, but in row 1, so it goes ahead of the tank in row 3 although it
    // was added later.
    add_unit(1, T_TANK, 2, 1);
    EXPECT_EQ(enemy_in_range(arty), worldmap.get_tile(2, 1)->unit);
}

TEST_F(Targeting, MarkersAreACrosshairForEnemiesAndBracketsForTheTeam) {
    player[2].team = 0;
    // Scroll is counted in tiles and offset in pixels, so a tile's left edge is (x - scrollx) * 32
    // + offsetx. For the enemy in column 3 that is 2 * 32 + 5 = 69.
    worldmap.camera.scrollx = 1;
    worldmap.camera.offsetx = 5;
    worldmap.camera.offsety = 3;
    add_unit(1, T_TANK, 3, 2);
    add_unit(2, T_TANK, 4, 4);
    draw_attackables(locs({{3, 2}, {4, 4}}));

    const std::vector<drawthing> cross = of_type(ROTATE_SPRITE);
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_EQ(picture_index(glb, cross[0].bmp), 12);
    EXPECT_FLOAT_EQ(cross[0].alpha, 1.0f);
    const int sx = (3 - 1) * 32 + 5, sy = 2 * 32 + 3;
    EXPECT_EQ(cross[0].x, sx + 16); // centred on the tile
    EXPECT_EQ(cross[0].y, sy + 16);

    const int bx = (4 - 1) * 32 + 5, by = 4 * 32 + 3;
    // Positions are stored relative to the tile's corner, and sets are used because the order in
    // which the bracket lines are drawn doesn't matter.
    std::set<std::vector<int>> h, v, want_h, want_v;
    for (const drawthing& d : of_type(HLINE)) {
        EXPECT_EQ(d.color, qf_rgb(0, 255, 0));
        EXPECT_FLOAT_EQ(d.alpha, 0.9f);
        h.insert({d.x - bx, d.y - by, d.w});
    }
    for (const drawthing& d : of_type(VLINE)) v.insert({d.x - bx, d.y - by, d.h});
    // The brackets are two pixels thick: rows 0 and 1 at the top, 30 and 31 at the bottom, and the
    // same for columns. The second piece starts at 21, so that 21 + 10 ends on 31, the last pixel
    // of the tile.
    for (int k : {0, 1, 30, 31}) {
        want_h.insert({0, k, 10});
        want_h.insert({21, k, 10});
        want_v.insert({k, 0, 10});
        want_v.insert({k, 21, 10});
    }
    EXPECT_EQ(h, want_h);
    EXPECT_EQ(v, want_v);
    // The sets would hide a line drawn twice, so the total is counted too: 8 horizontal and 8
    // vertical. It also shows that the enemy's tile got no brackets.
    EXPECT_EQ(of_type(HLINE).size() + of_type(VLINE).size(), 16u);
}

TEST_F(Targeting, TheCrosshairTurnsThreeStepsACallWithinOneTurn) {
    add_unit(1, T_TANK, 3, 2);
    // One call to draw_attackables is one step of the turn. at(0) throws when no crosshair was
    // drawn, which fails the test instead of reading past the end.
    auto angle = [] {
        drawqueue.clear();
        draw_attackables(locs({{3, 2}}));
        return int(of_type(ROTATE_SPRITE).at(0).angle);
    };
    // The angle carries on from earlier calls, perhaps from another test, so the first reading is
    // the starting point and not a checked value.
    int last = angle();
    bool wrapped = false;
    // 100 steps of 3 make 300, more than a full turn of 256, so the wrap must happen at least once
    // wherever the angle started.
    for (int i = 0; i < 100; ++i) {
        const int r = angle();
        EXPECT_GT(r, 0);
        EXPECT_LE(r, 256);
        if (last + 3 > 256) {
            // From 255 the next angle is 258 - 256 = 2, while 253 goes to 256 and stays there, so
            // the range is 1 to 256 and not 0 to 255.
            EXPECT_EQ(r, last + 3 - 256);
            wrapped = true;
        } else {
            EXPECT_EQ(r, last + 3);
        }
        last = r;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(Targeting, AttackRangeOverlays) {
    // A ranged unit: its band, cut off where the view ends.
    XTILES = 7;
    YTILES = 10;
    _unit& arty = add_unit(0, T_ARTY, 5, 5);
    draw_attackrange(arty);
    std::set<std::pair<int, int>> band;
    // The loop over x stops at 6 like the view, so (7, 5) and (8, 5) are left out although they
    // lie at distances 2 and 3.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7; ++x) {
            const int d = tile_distance(x, y, 5, 5);
            if (d >= 2 && d <= 3) band.insert({x, y});
        }
    EXPECT_EQ(filled_tiles(), band);
    for (const drawthing& d : of_type(RECTFILL)) EXPECT_EQ(d.color, qf_rgb(255, 0, 0));

    // A direct attacker: the neighbours of every reachable free tile. The
    // path map is the one the caller built, here limited to 1.
    drawqueue.clear();
    _unit& tank = add_unit(0, T_TANK, 2, 2);
    add_unit(1, T_TANK, 3, 2); // blocks the way, but is next to the tank
    worldmap.create_limited_pathmap(0, 1, 2, 2, 1);
    draw_attackrange(tank);
    std::set<std::pair<int, int>> reach;
    // With a limit of 1 the tank can stand on its own tile and on three neighbours. (3, 2) is
    // missing here because the enemy holds it, but it still gets painted as a neighbour of (2, 2);
    // (4, 2) does not.
    for (auto p : std::vector<std::pair<int, int>>{{2, 2}, {1, 2}, {2, 1}, {2, 3}})
        for (auto n : std::vector<std::pair<int, int>>{{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            reach.insert({p.first + n.first, p.second + n.second});
    EXPECT_EQ(filled_tiles(), reach);

    // A Mechanic draws like a direct attacker whatever its attack type.
    drawqueue.clear();
    unitstats[T_TRUCK].name = "Mechanic";
    _unit& mech = add_unit(0, T_TRUCK, 8, 8);
    // Steps are written by hand so that the mechanic's own tile is the one reachable place, which
    // leaves exactly its four neighbours to paint.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) worldmap.get_tile(x, y)->step = UNREACHABLE;
    worldmap.get_tile(8, 8)->step = 0;
    draw_attackrange(mech);
    // XTILES is still 7 here, yet columns 7 to 9 are expected: this overlay is not cut at the view
    // as the ranged band is.
    EXPECT_EQ(filled_tiles(), (std::set<std::pair<int, int>>{{7, 8}, {9, 8}, {8, 7}, {8, 9}}));

    drawqueue.clear();
    _unit& shield = add_unit(0, T_SHIELD, 0, 9);
    draw_attackrange(shield);
    // A shield generator has no attack overlay; its own range is painted by draw_shieldrange.
    EXPECT_TRUE(drawqueue.empty());
}

TEST_F(Targeting, TheOverlaysPulseBetweenTheirBounds) {
    _unit& arty = add_unit(0, T_ARTY, 5, 5);
    _unit& gen = add_unit(0, T_SHIELD, 1, 1);
    // Runs one drawing call on an empty queue and reads the alpha of its first rectangle. As the
    // alpha moves on with the call, each use advances the pulse by one step.
    auto alpha_of = [](auto draw) {
        drawqueue.clear();
        draw();
        return of_type(RECTFILL).at(0).alpha;
    };
    struct Pulse {
        std::function<void()> draw;
        float step, low;
    } pulses[] = {{[&] { draw_attackrange(arty); }, 0.01f, 0.2f},
                  {[&] { draw_shieldrange(gen); }, 0.007f, 0.3f}};
    for (const Pulse& p : pulses) {
        float last = alpha_of(p.draw);
        int turns = 0;
        float prev_step = 0;
        // From 0.2 to 0.66 in steps of 0.01 takes 46 calls, and from 0.3 to 0.66 in steps of 0.007
        // about 52. So 300 calls turn round at least three times from any starting phase.
        for (int i = 0; i < 300; ++i) {
            const float a = alpha_of(p.draw);
            const float step = a - last;
            EXPECT_NEAR(std::abs(step), p.step, 1e-4);
            // The direction changes after a bound is passed, so the alpha may overshoot by one
            // step; 1e-4 covers the rounding of the repeated sums.
            EXPECT_LT(a, 0.66f + p.step + 1e-4);
            EXPECT_GT(a, p.low - p.step - 1e-4);
            // The first step has no predecessor, so it can't count as a turn.
            if (prev_step != 0 && (step > 0) != (prev_step > 0)) ++turns;
            prev_step = step;
            last = a;
        }
        EXPECT_GE(turns, 3) << p.step;
    }
}

TEST_F(Targeting, AShieldGeneratorInTheCornerCoversNineTiles) {
    _unit& gen = add_unit(0, T_SHIELD, 0, 0);
    draw_shieldrange(gen);
    std::set<std::pair<int, int>> want;
    // The quarter of the diamond that lies on the map has 4 + 3 + 2 + 1 = 10 tiles, and the
    // generator's own tile is not painted, which leaves 9.
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i + j <= 3; ++i)
            if (i || j) want.insert({i, j});
    EXPECT_EQ(want.size(), 9u);
    EXPECT_EQ(filled_tiles(), want);
    for (const drawthing& d : of_type(RECTFILL)) EXPECT_EQ(d.color, qf_rgb(0, 0, 255));
}

TEST_F(Targeting, UnloadLocationsAreWestEastNorthSouth) {
    _unit& truck = add_unit(0, T_TRUCK, 4, 4);
    EXPECT_EQ(find_unload_locations(truck, T_INFANTRY), locs({{3, 4}, {5, 4}, {4, 3}, {4, 5}}));

    // Any unit, own or enemy, takes a tile away; so does terrain the type
    // can't enter.
    add_unit(0, T_TANK, 3, 4);
    add_unit(1, T_TANK, 4, 5);
    paint(4, 3, SET_SEA, 0);
    // The tank takes the west tile, the enemy the south and the sea the north, so the east
    // remains.
    EXPECT_EQ(find_unload_locations(truck, T_INFANTRY), locs({{5, 4}}));

    // Edges and corners.
    _unit& corner = add_unit(0, T_TRUCK, 0, 0);
    // Neighbours off the map are skipped and the rest keep their order: the corner at (0, 0) has
    // just its east and south.
    EXPECT_EQ(find_unload_locations(corner, T_INFANTRY), locs({{1, 0}, {0, 1}}));
    _unit& edge = add_unit(0, T_TRUCK, 0, 7);
    EXPECT_EQ(find_unload_locations(edge, T_INFANTRY), locs({{1, 7}, {0, 6}, {0, 8}}));
    _unit& far = add_unit(0, T_TRUCK, 9, 9);
    EXPECT_EQ(find_unload_locations(far, T_INFANTRY), locs({{8, 9}, {9, 8}}));
}

TEST_F(Targeting, ShipsUnloadOnlyWhereTheCargoCanGo) {
    // A lander on shoal between sea (west) and land (east).
    paint(4, 4, SET_SHOAL, 0);
    paint(3, 4, SET_SEA, 0);
    paint(4, 3, SET_SEA, 0);
    paint(4, 5, SET_SEA, 0);
    _unit& lander = add_unit(0, T_LANDER, 4, 4);
    // The cargo's type decides and not the carrier's: from the same tile a tank can go to the land
    // alone and a cruiser to the three sea tiles.
    EXPECT_EQ(find_unload_locations(lander, T_TANK), locs({{5, 4}}));
    EXPECT_EQ(find_unload_locations(lander, T_CRUISER), locs({{3, 4}, {4, 3}, {4, 5}}));
    // Two tiles away is never a place to unload.
    EXPECT_FALSE(unit_unloadable_here(4, 4, 6, 4, T_TANK));
}

TEST_F(Targeting, UnloadTilesAreShownWhite) {
    worldmap.camera.scrolly = 1;
    show_unload_locations(locs({{3, 4}, {5, 4}}));
    const std::vector<drawthing> r = of_type(RECTFILL);
    ASSERT_EQ(r.size(), 2u);
    // Column 3 gives 3 * 32 = 96, and row 4 with one row scrolled away gives (4 - 1) * 32 = 96.
    EXPECT_EQ(r[0].x, 96);
    EXPECT_EQ(r[0].y, 96);
    EXPECT_EQ(r[1].x, 160);
    for (const drawthing& d : r) {
        EXPECT_EQ(d.color, qf_rgb(255, 255, 255));
        EXPECT_FLOAT_EQ(d.alpha, 0.66f);
        EXPECT_EQ(d.w, 32);
    }
}
