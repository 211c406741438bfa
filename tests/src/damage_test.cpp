/*
 * Checks the battle model on a small painted world, from the basic damage of one attack up to the
 * full result of a battle. Units are placed with their attack and resist set by hand, and the
 * model writes what would happen into a battleparams record instead of changing them. List 0 of
 * the record takes the attacker's volley and list 1 the counter-attack, each entry holding a tile
 * and the health left there. The model draws from std::rand, so a test first seeds and records the
 * coming numbers, then works out the expected health from them. The order and number of draws
 * therefore matter as much as the formulas.
 */
#include "damage.h"

#include "units.h"
#include "world_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

// A fresh 12 x 12 world for each test, in which every test type gets the same canhit mask, so a
// case turns on damage and not on which type may shoot at which.
class Damage : public testing::Test {
protected:
    void SetUp() override {
        fresh_world(12, 12);
        for (int t = 0; t < NUM_TEST_TYPES; ++t) unitstats[t].canhit = 7;
    }
    TempDir dir;
};

// A unit with one attack kind (bullet) and one resist, the others none.
_unit& fighter(int owner, int type, int x, int y, int attack, int resist) {
    // Clearing all three kinds first drops the type's own values, so the basic damage depends on
    // the two numbers passed in alone.
    _unit& u = add_unit(owner, type, x, y);
    for (int k = 0; k < 3; ++k) u.attack[k] = u.resist[k] = 0;
    u.attack[0] = static_cast<int16_t>(attack);
    u.resist[0] = static_cast<int16_t>(resist);
    return u;
}

// The random terms the model will draw after srand(seed).
std::vector<int> draws(unsigned seed, int n) {
    // Seeding a second time rewinds the generator, so the code under test draws the very numbers
    // returned here. Nothing else may call std::rand in between, and each number is 0 to 9.
    std::srand(seed);
    std::vector<int> r;
    for (int i = 0; i < n; ++i) r.push_back(std::rand() % 10);
    std::srand(seed);
    return r;
}

float entry(const battleparams& p, int n, int x, int y) {
    // A failed EXPECT doesn't stop the test, so a missing entry returns an impossible health
    // instead of indexing the list with -1.
    const int i = p.in_healths(n, _loc(x, y));
    EXPECT_GE(i, 0) << "no entry for (" << x << ", " << y << ") in list " << n;
    return i < 0 ? -99.0f : p.healths[n][i].second;
}

} // namespace

TEST_F(Damage, TerrainDefence) {
    struct Case {
        // The code packs the tile set and the tile within it: 402 is set 4, tile 2. Each point of
        // defence later takes a tenth off the damage.
        int code, defence;
    } cases[] = {{2, 2},   {3, 1},   {4, 4},   {0, 0},   {1, 0},   {20, 0},  {100, 0},
                 {107, 0}, {201, 1}, {200, 0}, {205, 0}, {300, 0}, {330, 0}, {400, 4},
                 {401, 3}, {402, 3}, {404, 3}, {409, 3}, {600, 0}, {601, 0}, {503, 0}};
    for (const Case& c : cases) {
        paint(2, 2, c.code / 100, c.code % 100);
        EXPECT_EQ(defbonus(2, 2), c.defence) << c.code;
    }
    // A place off the map has no defence, and asking for it must not read a tile.
    EXPECT_EQ(defbonus(-1, 2), 0);
}

TEST_F(Damage, BasicDamagePerKind) {
    struct Case {
        const char* what;
        // Each kind is worked out by itself. An attack above the resist deals the difference, so
        // 41 against 40 gives 1. One at or below it deals ten times attack over resist, so 40
        // against 40 gives 10 and 30 against 40 gives 7.5, cut to 7. Being one above the resist
        // thus deals less than being equal to it.
        int attack[3], resist[3];
        int damage;
    } cases[] = {
        {"attack equal to resist", {40, 0, 0}, {40, 0, 0}, 10},
        {"one above", {41, 0, 0}, {40, 0, 0}, 1},
        {"ten below: 7.5 truncated", {30, 0, 0}, {40, 0, 0}, 7},
        {"no attack", {0, 0, 0}, {40, 0, 0}, 0},
        {"no resist", {40, 0, 0}, {0, 0, 0}, 40},
        {"kinds add up", {50, 51, 52}, {20, 21, 22}, 90},
        {"explode kind alone", {0, 0, 20}, {5, 5, 40}, 5},
        // An army's modifier can push an attack below zero: it does nothing,
        // even against no resist at all.
        {"negative attack, no resist", {-5, 0, 0}, {0, 0, 0}, 0},
        {"negative attack beside a real one", {40, -5, 0}, {40, 10, 0}, 10},
        {"negative attack, negative resist", {-3, 0, 0}, {-5, 0, 0}, 0},
    };
    _unit& a = add_unit(0, T_TANK, 1, 1);
    _unit& b = add_unit(1, T_TANK, 2, 1);
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            // The same two units serve all the cases, so all three kinds are written each time and
            // no value is left from the case before.
            a.attack[k] = static_cast<int16_t>(c.attack[k]);
            b.resist[k] = static_cast<int16_t>(c.resist[k]);
        }
        EXPECT_EQ(basic_damage(&a, &b), c.damage) << c.what;
    }
}

TEST_F(Damage, AShieldOfTheDefendersTeamHalvesTheDamage) {
    // Players 1 and 2 now share a team, so a generator of player 2 covers the units of player 1.
    player[2].team = 1;
    _unit& a = fighter(0, T_TANK, 0, 0, 45, 0);
    _unit& b = fighter(1, T_TANK, 5, 5, 0, 20); // basic damage 25
    EXPECT_EQ(basic_damage(&a, &b), 25);

    struct Case {
        const char* what;
        // The reach is three tiles, counted as steps across plus steps down: (4, 3) is 1 + 2 = 3
        // from the defender at (5, 5) and still covers it, while (5, 9) is 4 away and doesn't.
        // Half of 25 is cut to 12.
        int owner, x, y;
        int damage;
    } cases[] = {
        {"own generator two tiles away", 1, 5, 7, 12}, {"own generator three away", 1, 4, 3, 12},
        {"own generator four away", 1, 5, 9, 25},      {"a team-mate's generator", 2, 6, 6, 12},
        {"an enemy's generator", 0, 5, 6, 25},
    };
    for (const Case& c : cases) {
        _unit& g = add_unit(c.owner, T_SHIELD, c.x, c.y);
        EXPECT_EQ(basic_damage(&a, &b), c.damage) << c.what;
        // The generator is taken off both the unit list and the tile, since one left behind would
        // shield the next case or bring its generator down.
        g.exists = 0;
        worldmap.get_tile(c.x, c.y)->unit = -1;
    }
    // A generator doesn't shield itself.
    _unit& lone = fighter(1, T_SHIELD, 9, 9, 0, 20);
    EXPECT_EQ(basic_damage(&a, &lone), 25);
}

TEST_F(Damage, ShieldsAreWorkedOutFromTheMapNotFromTheScreen) {
    _unit& a = fighter(0, T_TANK, 0, 0, 45, 0);
    _unit& b = fighter(1, T_TANK, 5, 5, 0, 20);
    // Never drawn (off the screen), its flag still says down: it shields.
    _unit& g = add_unit(1, T_SHIELD, 5, 7);
    // The flag must start out down, or the halved damage below would not show that the model
    // ignores it.
    ASSERT_FALSE(g.shielding);
    EXPECT_EQ(basic_damage(&a, &b), 12);

    // Its flag says up from an old drawing, but another generator has come
    // within three tiles since: both are down.
    g.shielding = true;
    // The new generator is three tiles from the first, at (5, 7), and belongs to the other side.
    // It is five from the defender, so the full 25 comes from the first shield going down.
    _unit& other = add_unit(0, T_SHIELD, 5, 10);
    EXPECT_EQ(basic_damage(&a, &b), 25);
    EXPECT_FALSE(shield_up(g));
    EXPECT_FALSE(shield_up(other));
    EXPECT_TRUE(g.shielding); // the model's rules change no unit
}

TEST_F(Damage, TotalDamageScalesByHealthAndTerrain) {
    _unit& a = fighter(0, T_TANK, 0, 0, 50, 0);
    _unit& d = fighter(1, T_TANK, 5, 5, 0, 0); // basic damage 50
    struct Case {
        const char* what;
        float health;
        // Damage scales with health over 10, but not below a fifth: 50 at health 5 gives 25, and
        // at 2, 1 or 0 it stays at 10. The terrain under the target then takes off a tenth for
        // each point of defence, so a factory with 3 leaves 35.
        int code;
        float damage;
    } cases[] = {
        {"full health, plain land 0", 10, 0, 50},
        {"half health", 5, 0, 25},
        {"health 2: the floor", 2, 0, 10},
        {"health 1: the same", 1, 0, 10},
        {"health 0: the same", 0, 0, 10},
        {"forest: 80 %", 10, 2, 40},
        {"land 3: 90 %", 10, 3, 45},
        {"land 4: 60 %", 10, 4, 30},
        {"HQ: 60 %", 10, 400, 30},
        {"factory: 70 %", 10, 402, 35},
        {"sea 1: 90 %", 10, 201, 45},
    };
    for (const Case& c : cases) {
        a.health = c.health;
        paint(5, 5, c.code / 100, c.code % 100);
        EXPECT_FLOAT_EQ(total_damage(&a, &d), c.damage) << c.what;
    }
    // Aircraft take it all, whatever they fly over.
    a.health = 10;
    // The aircraft stands over forest, which would cut a ground unit's damage to 40.
    paint(6, 6, SET_LAND, 2);
    _unit& air = fighter(1, T_GUNSHIP, 6, 6, 0, 0);
    EXPECT_FLOAT_EQ(total_damage(&a, &air), 50);
    // Nothing to deal is nothing after terrain.
    a.attack[0] = 0;
    EXPECT_FLOAT_EQ(total_damage(&a, &d), 0);
}

TEST_F(Damage, ADirectHitAddsTheRandomTermAndNeverHeals) {
    _unit& a = fighter(0, T_TANK, 4, 4, 40, 0);
    _unit& d = fighter(1, T_TANK, 5, 4, 0, 38); // basic 2, total 2 on land 3 at 90 %
    d.health = 8;
    // Taken before the loop, as it draws no random number and stays the same for all seeds.
    const float total = total_damage(&a, &d);
    for (unsigned seed = 1; seed < 40; ++seed) {
        battleparams p;
        const int r = draws(seed, 1)[0];
        do_damage(&a, &d, &p, false);
        // Five is taken off the draw, so the random part runs from -5 to 4. With a total this
        // small, draws of 0 to 2 make the sum negative, and without the clamp the target would
        // gain health.
        float T = r + total - 5;
        if (T < 0) T = 0;
        // A hit clamped to nothing still gets its entry, unlike a blast of negative strength.
        ASSERT_EQ(p.healths[0].size(), 1u);
        EXPECT_FLOAT_EQ(entry(p, 0, 5, 4), 8 - T / 10) << seed;
        EXPECT_LE(entry(p, 0, 5, 4), 8.0f);
        EXPECT_TRUE(p.healths[1].empty());
    }
    // The damage lives in the record alone; the unit keeps its health until the result is applied.
    EXPECT_FLOAT_EQ(d.health, 8);
}

TEST_F(Damage, HitsReadTheBattlesListsForShooterAndTarget) {
    _unit& a = fighter(0, T_TANK, 4, 4, 60, 0);
    _unit& d = fighter(1, T_TANK, 5, 4, 0, 0);
    paint(5, 4, SET_LAND, 0); // no terrain defence
    battleparams p;
    // In the counter-attack the shooter fires with its health in the battle, not the one it
    // entered with: 60 at half health is 30. The target's loss comes off its entry of 9, so a draw
    // of 4 leaves 9 - 2.9 = 6.1.
    p.healths[1].push_back({_loc(4, 4), 5.0f}); // a at half health in list 1
    p.healths[1].push_back({_loc(5, 4), 9.0f}); // d already hit in list 1
    const int r = draws(11, 1)[0];
    do_damage(&a, &d, &p, true);
    EXPECT_FLOAT_EQ(entry(p, 1, 5, 4), 9 - (r + 30 - 5) / 10.0f);
    EXPECT_FLOAT_EQ(a.health, 10); // restored
    EXPECT_TRUE(p.healths[0].empty());

    // A unit already dead in the battle is not hit again.
    battleparams q;
    // The death is in list 0 and the first hit is for list 1, so the check for a dead target must
    // look back at the volley when list 1 has no entry.
    q.healths[0].push_back({_loc(5, 4), 0.0f});
    do_damage(&a, &d, &q, true);
    EXPECT_TRUE(q.healths[1].empty());
    do_damage(&a, &d, &q, false);
    EXPECT_FLOAT_EQ(entry(q, 0, 5, 4), 0.0f);
}

TEST_F(Damage, BlastsFallOffWithDistanceAndHitEveryoneOnTheGround) {
    // The radius counts steps across plus steps down, and the damage is divided by the distance
    // plus one: 60 becomes 30 next to the centre and 20 two tiles away.
    unitstats[T_ARTY].blastradius = 2;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) paint(x, y, SET_LAND, 0);
    _unit& a = fighter(0, T_ARTY, 6, 3, 60, 0);
    fighter(1, T_TANK, 6, 6, 0, 0);               // the centre: not hit by the blast
    fighter(1, T_TANK, 6, 7, 0, 0);               // distance 1
    fighter(0, T_TANK, 4, 6, 0, 0);               // distance 2, the shooter's own
    fighter(1, T_GUNSHIP, 7, 6, 0, 0);            // air: never
    fighter(1, T_TANK, 7, 8, 0, 0);               // distance 3: beyond
    _unit& dead = fighter(1, T_TANK, 5, 6, 0, 0); // killed, the tile still names it
    dead.kill();
    _unit& low = fighter(1, T_INFANTRY, 6, 5, 0, 0);
    // Even the lowest draw takes 2.5 from this health of 2, so its entry ends below zero: the
    // record isn't clamped at zero.
    low.health = 2;

    const float total = 60; // full health, no terrain defence
    // Visiting order: (6, 4) .. (6, 5) (5, 6) (7, 6) (4, 6) .. (6, 7) (6, 8):
    // hits on (6, 5), (4, 6), (6, 7) in row order.
    const std::vector<int> r = draws(3, 3);
    // Only units that are hit may use up a draw. If the centre, the aircraft or the dead unit took
    // one, the later values would shift and no longer match r.
    battleparams p;
    radial_damage(&a, 6, 6, &p, false);
    ASSERT_EQ(p.healths[0].size(), 3u);
    EXPECT_EQ(p.healths[0][0].first, _loc(6, 5));
    EXPECT_FLOAT_EQ(p.healths[0][0].second, 2 - (r[0] + total / 2 - 5) / 10);
    EXPECT_EQ(p.healths[0][1].first, _loc(4, 6));
    EXPECT_FLOAT_EQ(p.healths[0][1].second, 10 - (r[1] + total / 3 - 5) / 10);
    EXPECT_EQ(p.healths[0][2].first, _loc(6, 7));
    EXPECT_FLOAT_EQ(p.healths[0][2].second, 10 - (r[2] + total / 2 - 5) / 10);
    EXPECT_TRUE(p.treesburned.empty());
}

TEST_F(Damage, AWeakBlastRecordsNothingWhereItsTermIsNegative) {
    unitstats[T_TANK].blastradius = 1;
    _unit& a = fighter(0, T_TANK, 0, 0, 40, 0);
    // The target is one tile from the centre at (4, 3), so its share is 0.45. Draws of 0 to 4 make
    // the sum negative, and 5 is the first to leave a positive hit, of 0.45.
    fighter(1, T_TANK, 5, 3, 0, 39); // basic 1: 1 x 0.9 / 2 + 0..9 - 5
    battleparams p;
    int negatives = 0;
    for (unsigned seed = 1; seed < 60; ++seed) {
        const int r = draws(seed, 1)[0];
        // The record is used again for each seed, and an old entry would be taken as the health to
        // start from.
        p.clear();
        radial_damage(&a, 4, 3, &p, false);
        const bool negative = r + 0.45f - 5 < 0;
        negatives += negative;
        EXPECT_EQ(p.healths[0].size(), negative ? 0u : 1u) << seed;
    }
    // Makes sure the seeds reached the negative case at least once; without it the loop could pass
    // having tested only real hits.
    EXPECT_GT(negatives, 0);
}

TEST_F(Damage, FireSpreadsToUnburntForestWhereTheAttackLands) {
    unitstats[T_TANK].attacksburn = true;
    unitstats[T_TANK].blastradius = 1;
    paint(5, 5, SET_LAND, 2); // the target's forest
    paint(5, 4, SET_LAND, 2); // empty forest in the blast
    paint(6, 5, SET_LAND, 2);
    worldmap.get_tile(6, 5)->burning = true; // already burning
    paint(4, 5, SET_LAND, 20);               // burnt forest
    paint(5, 7, SET_LAND, 2);                // beyond the blast
    _unit& a = fighter(0, T_TANK, 5, 6, 50, 0);
    _unit& d = fighter(1, T_TANK, 5, 5, 0, 0);
    battleparams p;
    do_damage(&a, &d, &p, false);
    radial_damage(&a, 5, 5, &p, false);
    // The direct hit lists the target's own tile and the blast the tiles around its centre, so (5,
    // 5) appears once. The order is that of the two calls.
    EXPECT_EQ(p.treesburned, (std::vector<_loc>{{5, 5}, {5, 4}}));

    unitstats[T_TANK].attacksburn = false;
    p.clear();
    do_damage(&a, &d, &p, false);
    radial_damage(&a, 5, 5, &p, false);
    EXPECT_TRUE(p.treesburned.empty());
}

TEST_F(Damage, TheBattleResult) {
    unitstats[T_TANK].attackdelay = 2;
    unitstats[T_INFANTRY].attackdelay = 1;
    _unit& a = fighter(0, T_TANK, 3, 3, 45, 0);
    _unit& d = fighter(1, T_INFANTRY, 4, 3, 30, 20);
    d.attackdelay = 0;
    battleparams p;
    // A leftover entry from an earlier battle would be read as a unit's current health, so the
    // record is emptied before the volley.
    p.healths[1].push_back({_loc(9, 9), 1.0f}); // cleared first
    get_battlestats(&a, &d, &p);
    EXPECT_EQ(p.aloc, _loc(3, 3));
    EXPECT_EQ(p.dloc, _loc(4, 3));
    // The delays are those of the unit types. They are only written to the record here, and the
    // defender's own counter stays at 0.
    EXPECT_EQ(p.a_attackdelay, 2u);
    EXPECT_TRUE(p.counter);
    EXPECT_EQ(p.d_attackdelay, 1u);
    ASSERT_EQ(p.healths[0].size(), 1u);
    ASSERT_EQ(p.healths[1].size(), 1u);
    EXPECT_EQ(p.healths[0][0].first, _loc(4, 3));
    EXPECT_EQ(p.healths[1][0].first, _loc(3, 3));
    EXPECT_FLOAT_EQ(a.health, 10);
    EXPECT_FLOAT_EQ(d.health, 10);
    EXPECT_EQ(d.attackdelay, 0);
    EXPECT_FLOAT_EQ(p.get_health(1, _loc(3, 3)), p.healths[1][0].second);
    // A missing entry reads as health 0, the same as a dead unit, so in_healths is the way to tell
    // the two apart. A list number out of range counts as not found.
    EXPECT_FLOAT_EQ(p.get_health(1, _loc(4, 3)), 0);
    EXPECT_EQ(p.in_healths(2, _loc(3, 3)), -1);
}

TEST_F(Damage, WhenTheDefenderStrikesBack) {
    player[2].team = 0;
    struct Case {
        const char* what;
        int atype, dtype, downer;
        // A defender left with 0.1 health falls to any draw: the volley takes off at least 25 x
        // 0.9 - 5 = 17.5 tenths.
        float dhealth;
        int dcooldown;
        bool counter;
    } cases[] = {
        {"two direct attackers", T_TANK, T_TANK, 1, 10, 0, true},
        {"the defender is left dead", T_TANK, T_TANK, 1, 0.1f, 0, false},
        {"the defender's cooldown runs", T_TANK, T_TANK, 1, 10, 1, false},
        {"a team-mate never strikes back", T_TANK, T_TANK, 2, 10, 0, false},
        {"a ranged defender never does", T_TANK, T_ARTY, 1, 10, 0, false},
        {"nor one that can't attack", T_TANK, T_TRUCK, 1, 10, 0, false},
    };
    for (const Case& c : cases) {
        // Every case gets a new world, so no unit or type value from the last one remains. The
        // teams and hit masks must then be set again, before the battle.
        fresh_world(12, 12);
        player[2].team = 0;
        for (int t = 0; t < NUM_TEST_TYPES; ++t) unitstats[t].canhit = 7;
        unitstats[c.dtype].attackdelay = 3;
        _unit& a = fighter(0, c.atype, 3, 3, 45, 20);
        _unit& d = fighter(c.downer, c.dtype, 4, 3, 45, 20);
        d.health = c.dhealth;
        d.attackdelay = static_cast<int16_t>(c.dcooldown);
        battleparams p;
        get_battlestats(&a, &d, &p);
        EXPECT_EQ(p.counter, c.counter) << c.what;
        EXPECT_EQ(p.healths[1].empty(), !c.counter) << c.what;
        // Striking back starts the defender's delay anew at its type's 3; otherwise the cooldown
        // it came with is passed through unchanged.
        EXPECT_EQ(p.d_attackdelay, c.counter ? 3u : unsigned(c.dcooldown)) << c.what;
    }

    // A ranged attacker draws none.
    fresh_world(12, 12);
    for (int t = 0; t < NUM_TEST_TYPES; ++t) unitstats[t].canhit = 7;
    _unit& arty = fighter(0, T_ARTY, 2, 3, 45, 20);
    _unit& tank = fighter(1, T_TANK, 4, 3, 45, 20);
    battleparams p;
    get_battlestats(&arty, &tank, &p);
    EXPECT_FALSE(p.counter);
}

TEST_F(Damage, AnAttackerKilledByItsOwnBlastDrawsNoCounterAttack) {
    unitstats[T_TANK].blastradius = 1;
    // At this health the attacker fires at the floor of a fifth, 200 x 0.2 = 40. Its own tile is
    // one from the centre, so it takes at least 15 tenths and has only 5. The defender's equal
    // resist brings the hit on it down to a few tenths.
    _unit& a = fighter(0, T_TANK, 3, 3, 200, 0);
    _unit& d = fighter(1, T_TANK, 4, 3, 45, 200); // survives the volley
    a.health = 0.5f; // its own blast, at least 200 x 0.2 / 2 - 5, ends it
    paint(3, 3, SET_LAND, 0);
    d.health = 10;
    for (unsigned seed = 1; seed < 10; ++seed) {
        std::srand(seed);
        battleparams p;
        get_battlestats(&a, &d, &p);
        // Health below 0.01 counts as dead, so the tests compare with that and not with zero.
        EXPECT_LT(entry(p, 0, 3, 3), 0.01f);
        EXPECT_GE(entry(p, 0, 4, 3), 0.01f);
        EXPECT_FALSE(p.counter);
    }
}

TEST_F(Damage, TheCounterAttackBuildsOnTheVolleysDamage) {
    // The attacker's blast hits the attacker itself; the counter-attack then
    // lands on top of that.
    unitstats[T_TANK].blastradius = 1;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) paint(x, y, SET_LAND, 0);
    _unit& a = fighter(0, T_TANK, 3, 3, 40, 0);
    _unit& d = fighter(1, T_INFANTRY, 4, 3, 50, 0);
    for (unsigned seed = 1; seed < 20; ++seed) {
        // Draws: the volley's hit on d, the blast's hit on a, the counter's hit.
        const std::vector<int> r = draws(seed, 3);
        battleparams p;
        get_battlestats(&a, &d, &p);
        ASSERT_TRUE(p.counter);
        // With all three draws at 5, the blast leaves the attacker 10 - 2 = 8 and the volley
        // leaves the defender 10 - 4 = 6. It strikes back with 50 x 0.6 = 30, which takes 3 more
        // and leaves 5.
        const float after_volley = 10 - (r[1] + 40 / 2.0f - 5) / 10;
        EXPECT_FLOAT_EQ(entry(p, 0, 3, 3), after_volley);
        const float dh = 10 - (r[0] + 40 - 5) / 10.0f;
        const float counter = r[2] + 50 * (dh / 10) - 5;
        // Entries in list 1 hold the health left after both phases, not the counter-attack's
        // share, so the last entry for a tile can be applied as it is.
        EXPECT_FLOAT_EQ(entry(p, 1, 3, 3), after_volley - counter / 10) << seed;
    }
}

TEST_F(Damage, AUnitKilledInTheVolleyIsNotHitAgain) {
    unitstats[T_TANK].blastradius = 2;
    unitstats[T_INFANTRY].blastradius = 2;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) paint(x, y, SET_LAND, 0);
    // The volley takes at most 9 + 90 - 5 = 94 tenths, so the defender lives with 0.6 or more and
    // its blast does take place.
    _unit& a = fighter(0, T_TANK, 5, 5, 90, 0);
    _unit& d = fighter(1, T_INFANTRY, 6, 5, 90, 0);
    // Two from the defender, one from the attacker: in both blasts.
    _unit& by = fighter(1, T_WALKER, 5, 6, 0, 0);
    by.health = 0.5f;
    battleparams p;
    std::srand(1);
    get_battlestats(&a, &d, &p);
    ASSERT_TRUE(p.counter);
    EXPECT_LT(entry(p, 0, 5, 6), 0.01f);
    EXPECT_EQ(p.in_healths(1, _loc(5, 6)), -1);
    EXPECT_FLOAT_EQ(by.health, 0.5f);
}

TEST_F(Damage, AForestHitInBothPhasesIsListedTwice) {
    unitstats[T_TANK].attacksburn = true;
    unitstats[T_INFANTRY].attacksburn = true;
    // The counter-attack is centred on the attacker at (3, 3) and its blast reaches back to the
    // defender's own forest one tile away.
    unitstats[T_INFANTRY].blastradius = 1;
    paint(4, 3, SET_LAND, 2);
    _unit& a = fighter(0, T_TANK, 3, 3, 30, 0);
    _unit& d = fighter(1, T_INFANTRY, 4, 3, 30, 0);
    battleparams p;
    get_battlestats(&a, &d, &p);
    ASSERT_TRUE(p.counter);
    // The model doesn't set the tile alight, so it still looks unburnt in the second phase.
    // Whoever applies the list must accept the same place twice.
    EXPECT_EQ(p.treesburned, (std::vector<_loc>{{4, 3}, {4, 3}}));
}

// Runs without the fixture, since a record needs no world.
TEST(BattleParams, ANewRecordIsEmptyAndCopiesAreWhole) {
    battleparams p;
    EXPECT_TRUE(p.healths[0].empty());
    EXPECT_TRUE(p.healths[1].empty());
    EXPECT_TRUE(p.treesburned.empty());
    EXPECT_FALSE(p.counter);
    EXPECT_EQ(p.a_attackdelay, 0u);
    EXPECT_EQ(p.d_attackdelay, 0u);
    // A new record names no tile, so it can't be taken for a battle at (0, 0).
    EXPECT_EQ(p.aloc, _loc(-1, -1));
    EXPECT_EQ(p.dloc, _loc(-1, -1));
    EXPECT_TRUE(netparams.healths[0].empty());

    p.healths[0].push_back({_loc(1, 2), 3.5f});
    p.healths[1].push_back({_loc(2, 2), 4.5f});
    p.treesburned.push_back(_loc(1, 2));
    p.counter = true;
    const battleparams q = p;
    p.healths[0].clear();
    // The 0 here is an index, the first entry, and not a failure; a tile that isn't listed gives
    // -1.
    EXPECT_EQ(q.in_healths(0, _loc(1, 2)), 0);
    EXPECT_FLOAT_EQ(q.get_health(1, _loc(2, 2)), 4.5f);
    EXPECT_EQ(q.in_healths(0, _loc(2, 2)), -1);
    EXPECT_EQ(q.in_healths(-1, _loc(1, 2)), -1);
    EXPECT_EQ(q.treesburned.size(), 1u);
    EXPECT_TRUE(q.counter);
}
