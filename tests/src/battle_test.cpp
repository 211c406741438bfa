/*
 * Plays battles tick by tick through do_battle and the turning, volley and message code under it,
 * and checks health, cooldowns, deaths and shots at known ticks. Most tests place two units, build
 * an outcome with result() and hand it to as_joiner, so the numbers are fixed in advance instead
 * of computed; fight() then runs the battle to its end. Outgoing messages land in sent through the
 * netsends hook. The battle code works on globals, so the fixture sets them before each test and
 * puts the hooks and flags back afterwards.
 */
#include "battle.h"

#include "allegro_env.h"
#include "battleshot.h"
#include "camera.h"
#include "damage.h"
#include "fire.h"
#include "gamestate.h"
#include "netprotocol.h"
#include "networking.h"
#include "settings.h"
#include "units.h"
#include "world_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

std::vector<VxBytes> sent;

class Battle : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(12, 12);
        // These stats are what the tick and shot counts below rest on: particle 0 gives a volley
        // sized by health, and 2 is the cooldown that the tests expect after an attack.
        for (int t : {T_TANK, T_INFANTRY, T_ARTY}) {
            unitstats[t].attackparticle = 0;
            unitstats[t].attacksound = -1;
            unitstats[t].attackdelay = 2;
        }
        game = gamestate::getinstance();
        game->state = IN_BATTLE;
        global.battle_animation = 1;
        global.netgame = false;
        net.server = false;
        netparams.clear();
        sent.clear();
        // Keeps a copy of each message, so a test can count them and decode one later.
        netsends.to_all = [](VxBytes& m) { sent.push_back(m); };
        // The real handler is installed because the kill tests count deaths by the size of boom.
        unitevents.explode = init_explode;
        boom.clear();
        bshot.clear();
        // The view shows the whole fight: the camera is where the battle goes.
        XTILES = 10;
        YTILES = 10;
        worldmap.camera = _camera();
        reset_camera_travel();
        // A fixed seed makes the random parts, such as the scatter of shots, repeat from run to
        // run.
        std::srand(11);
    }
    // The hooks and flags outlive the fixture. Left as they are, a later test would still push
    // into sent or fight as part of a netgame.
    void TearDown() override {
        netsends = _netsends();
        unitevents = _unitevents();
        global.netgame = false;
        net.server = false;
        global.battle_animation = 0;
        netparams.clear();
        boom.clear();
        bshot.clear();
    }

    // A joiner's battle: the result is the host's, so every health is known.
    void as_joiner(const battleparams& p) {
        global.netgame = true;
        net.server = false;
        netparams = p;
    }

    // Ticks until do_battle gives 0; at most 500.
    int fight(_unit& a, _unit& d) {
        // Starts at 1 because the call that returns 0 is counted too: two unfinished calls and a
        // final one give 3. The limit stops a battle that never ends from hanging the run.
        int ticks = 1;
        while (do_battle(&a, &d) != 0 && ticks < 500) ++ticks;
        return ticks;
    }

    // Gives each test a log of its own, so log_has can't match a line left by an earlier test.
    TempDir dir;
};

// Builds an outcome for two placed units. healths[0] belongs to the attack and healths[1] to the
// counter-attack, and the values are the health left, not the damage: 6 takes a defender from 10
// to 6. Without a counter, ah is dropped. Mind the order of the arguments, defender's health
// first.
battleparams result(_unit& a, _unit& d, float dh, float ah, bool counter) {
    battleparams p;
    p.aloc = _loc(a.tilex, a.tiley);
    p.dloc = _loc(d.tilex, d.tiley);
    p.healths[0].push_back({p.dloc, dh});
    if (counter) p.healths[1].push_back({p.aloc, ah});
    p.counter = counter;
    p.a_attackdelay = 2;
    // Without a counter the defender's present cooldown is passed through, so a test must set
    // d.attackdelay before it calls result().
    p.d_attackdelay = counter ? 2 : d.attackdelay;
    return p;
}

} // namespace

TEST_F(Battle, WithoutAnimationBothPhasesApplyInOneTickAfterTheScroll) {
    global.battle_animation = 0;
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    a.ready = 1;
    d.attackdelay = 1;
    // The 7.5 must have no effect: counter is false, so the attacker stays at 10.
    as_joiner(result(a, d, 6.0f, 7.5f, false));
    EXPECT_EQ(do_battle(&a, &d), 1) << "the result and the camera's arrival";
    EXPECT_EQ(d.health, 10.0f);
    EXPECT_EQ(do_battle(&a, &d), 1) << "both phases";
    EXPECT_EQ(d.health, 6.0f);
    EXPECT_EQ(a.health, 10.0f);
    EXPECT_EQ(a.attackdelay, 2);
    EXPECT_EQ(d.attackdelay, 1) << "no counter-attack: the defender's cooldown stays";
    EXPECT_EQ(do_battle(&a, &d), 0);
    EXPECT_EQ(a.ready, 0);
    EXPECT_TRUE(log_has("Skipping battle animation"));
    EXPECT_TRUE(bshot.empty()) << "no shots";

    global.battle_animation = 2; // anything but 1 skips
    a.ready = 1;
    as_joiner(result(a, d, 3.0f, 4.0f, true));
    // Again one tick for the result, one for both phases and one for the end, though this time the
    // counter-attack lowers the attacker as well.
    EXPECT_EQ(fight(a, d), 3);
    EXPECT_EQ(d.health, 3.0f);
    EXPECT_EQ(a.health, 4.0f);
}

TEST_F(Battle, AnAnimatedBattleFollowsTheVolleysTimeline) {
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    // Rotations count 256 steps to a full turn, with 0 east and 128 west. A real turn would take
    // more ticks and shift every tick number below.
    a.rotation = 0; // already facing each other
    d.rotation = 128;
    // Starting from 0, the 2 checked at the end can only come from the battle's own d_attackdelay.
    d.attackdelay = 0;
    as_joiner(result(a, d, 4.4f, 7.0f, true));
    std::vector<int> changes; // ticks on which a health changed
    float dh = d.health, ah = a.health;
    int tick = 0, status = 1;
    while (status != 0 && tick < 200) {
        ++tick;
        status = do_battle(&a, &d);
        if (tick == 3) {
            EXPECT_EQ(bshot.size(), 10u) << "ten shots at health 10";
        }
        if (tick == 3) {
            EXPECT_EQ(a.attackdelay, 2) << "the cooldown starts with the volley";
        }
        // The defender is down to 4.4 by now, which rounds to 4 shots; its old health of 10 would
        // have given ten.
        if (tick == 41) {
            EXPECT_EQ(bshot.size(), 4u) << "the defender fires by its new health";
        }
        // Comparing with the tick before records a change once, on the tick that applies it, which
        // is the last tick of a volley.
        if (d.health != dh || a.health != ah) changes.push_back(tick);
        dh = d.health;
        ah = a.health;
    }
    // Tick 1 the result and the camera, 2 the turning, 3..40 the volley of
    // 10 shots (3 x 9 + 10 + 1 ticks), 41..60 the counter-volley of 4, 61 the
    // end.
    EXPECT_EQ(changes, (std::vector<int>{40, 60}));
    // The counter-volley takes 3 x 3 + 10 + 1 = 20 ticks, by the same sum as the first, so it
    // fills 41 to 60 and the next call returns 0.
    EXPECT_EQ(tick, 61);
    EXPECT_FLOAT_EQ(d.health, 4.4f);
    EXPECT_FLOAT_EQ(a.health, 7.0f);
    EXPECT_EQ(d.attackdelay, 2);
}

TEST_F(Battle, TheBattleWaitsForTheCameraToReachTheAttacker) {
    // The larger map replaces the one from SetUp, so that the camera has somewhere to travel.
    // Units must be added after this.
    fresh_world(40, 40);
    global.battle_animation = 0;
    _unit& a = add_unit(0, T_TANK, 30, 30);
    _unit& d = add_unit(1, T_TANK, 31, 30);
    as_joiner(result(a, d, 5.0f, 0, false));
    int ticks = 0;
    while (d.health == 10.0f && ticks < 200) {
        do_battle(&a, &d);
        ++ticks;
    }
    // With the camera already in place the damage falls on the second tick, so more than two means
    // that the battle waited.
    EXPECT_GT(ticks, 2);
    // The attacker's column less half the view: 30 - 10 / 2 = 25.
    EXPECT_EQ(worldmap.camera.scrollx, 25);
    EXPECT_EQ(worldmap.camera.scrolly, 25);
    EXPECT_EQ(do_battle(&a, &d), 0);
}

TEST_F(Battle, TheLocalBattleTakesTheDamageModelsResult) {
    global.battle_animation = 0;
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    battleparams expected;
    std::srand(21);
    get_battlestats(&a, &d, &expected);
    // The same seed again, so the damage model inside do_battle draws the same numbers as the
    // direct call above. This holds only while do_battle uses no random number before it asks for
    // the result.
    std::srand(21);
    fight(a, d);
    ASSERT_EQ(expected.healths[0].size(), 1u);
    EXPECT_FLOAT_EQ(d.health, expected.healths[0][0].second);
    EXPECT_TRUE(sent.empty()) << "a hot-seat battle sends nothing";
}

TEST_F(Battle, TheHostSendsTheResultOnceOnTheFirstTick) {
    global.netgame = true;
    net.server = true;
    global.battle_animation = 0;
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    do_battle(&a, &d);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].getByte(0), NET_BATTLEDATA);
    fight(a, d);
    EXPECT_EQ(sent.size(), 1u);
    // A copy, because removeFront changes the bytes. The first byte is the message type, which
    // read_battledata doesn't expect.
    VxBytes body = sent[0];
    body.removeFront(1);
    net_battledata b;
    ASSERT_TRUE(read_battledata(body, world_bounds(), b));
    EXPECT_EQ(b.attacker.x, 5);
    EXPECT_EQ(b.defender.x, 6);
    ASSERT_EQ(b.healths[0].size(), 1u);
    // The health sent must be the one the host applied itself, or the two sides would drift apart.
    EXPECT_FLOAT_EQ(b.healths[0][0].health, d.health);
}

TEST_F(Battle, UnitsTurnTheShorterWayRoundAndAlwaysArriveHeadless) {
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 5, 4); // north of the attacker: facing 192
    const struct {
        int from;
        std::vector<int> path;
    } cases[] = {
        {200, {195, 194, 193}},
        {180, {185, 190, 191}},
        {40, {35, 30}},
        {1000, {227, 222}}, // out of range: taken within 0..255 first
    };
    for (const auto& c : cases) {
        a.rotation = c.from;
        // 64 is south, where the attacker stands, so the defender is already in place and the loop
        // measures the attacker's turn alone.
        d.rotation = 64;
        std::vector<int> path;
        // An angle is kept only while the turn is unfinished. From 180 that gives 185 and 190; the
        // next call finds 190 within one step of 192 and returns true. From 1000, which wraps to
        // 232, the way down to 192 is shorter, so it starts 227, 222.
        for (int i = 0; i < 200 && !rotate_units(&a, &d, 5); ++i) path.push_back(a.rotation);
        if (c.from == 40 || c.from == 1000)
            EXPECT_GT(path.size(), 2u) << c.from;
        else
            EXPECT_EQ(path, std::vector<int>(c.path.begin(), c.path.begin() + long(path.size())));
        EXPECT_LE(std::abs(a.rotation - 192), 5) << c.from;
        EXPECT_GE(a.rotation, 0);
        EXPECT_LT(a.rotation, 256);
        EXPECT_EQ(a.direction, DIR_UP) << "the muzzle follows the new facing";
    }

    // 250 toward 10 goes over 255: 255, 4 (not 260), 9, then done. A ranged
    // attacker, so only it turns.
    _unit& arty = add_unit(0, T_ARTY, 0, 5);
    _unit& far = add_unit(1, T_TANK, 11, 8); // atan2(3, 11) is 10 steps
    arty.rotation = 250;
    std::vector<int> path;
    for (int i = 0; i < 200 && !rotate_units(&arty, &far, 5); ++i) path.push_back(arty.rotation);
    EXPECT_EQ(path, (std::vector<int>{255, 4, 9}));
    // The exact angle is about 10.85 steps, cut to 10. From 9 that is within a step of 1, so the
    // call reports the turn finished and leaves the rotation alone.
    EXPECT_TRUE(rotate_units(&arty, &far, 1));
    EXPECT_EQ(arty.rotation, 9);
}

TEST_F(Battle, TheDefenderTurnsOnlyAgainstADirectAttack) {
    _unit& arty = add_unit(0, T_ARTY, 2, 2);
    _unit& tank = add_unit(0, T_TANK, 3, 5);
    _unit& d = add_unit(1, T_TANK, 2, 5); // south of the artillery, west of the tank
    // Neither shooter lies in direction 100, so a turn of the defender would show.
    d.rotation = 100;
    for (int i = 0; i < 100 && !rotate_units(&arty, &d, 5); ++i) {
    }
    EXPECT_EQ(d.rotation, 100);
    EXPECT_LE(std::abs(arty.rotation - 64), 5);
    // Against the neighbouring tank both turn: the defender east to 0, going down from 100, and
    // the tank west to 128.
    for (int i = 0; i < 100 && !rotate_units(&tank, &d, 5); ++i) {
    }
    EXPECT_LE(std::abs(d.rotation - 0), 5);
    EXPECT_LE(std::abs(tank.rotation - 128), 5);
}

TEST_F(Battle, AVolleyHasAShotPerRoundedPointOfHealthThreeTicksApart) {
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    a.direction = DIR_RIGHT;
    // Health is rounded with halves going up, but a living shooter fires at least once, so 0.4
    // still gives 1. Particle 7 fires a single shot even at full health.
    const struct {
        float health;
        int particle;
        size_t shots;
    } cases[] = {{0.4f, 0, 1},   {4.4f, 0, 4},  {4.5f, 0, 5},
                 {10.0f, 0, 10}, {10.0f, 7, 1}, {0.0f, 0, 0}};
    for (const auto& c : cases) {
        a.health = c.health;
        unitstats[T_TANK].attackparticle = static_cast<int16_t>(c.particle);
        // The first call creates the volley and also runs its first tick. Shot i is given a delay
        // of 3 x i, so shot 1 now has 2 left and shot 9 has 26.
        const bool over = battle_attack(&a, &d);
        ASSERT_EQ(bshot.size(), c.shots) << c.health;
        EXPECT_EQ(over, c.shots == 0) << "a shooter at 0 fires nothing and is done at once";
        // The first tick of the volley has passed: shot 0 flies, the others wait.
        for (size_t i = 1; i < bshot.size(); ++i) EXPECT_EQ(bshot[i].delay, int(3 * i) - 1);
        // Each case is flown to its end, so that the next one starts from an empty list and gets a
        // volley of its own.
        while (!over && !battle_attack(&a, &d)) {
        }
        EXPECT_TRUE(bshot.empty());
    }
}

TEST_F(Battle, BlastingShellsScatterOverTheTargetTile) {
    unitstats[T_ARTY].attackparticle = 2;
    unitstats[T_ARTY].blastradius = 1;
    _unit& a = add_unit(0, T_ARTY, 2, 5);
    _unit& d = add_unit(1, T_TANK, 5, 5);
    a.direction = DIR_RIGHT;
    battle_attack(&a, &d);
    ASSERT_EQ(bshot.size(), 10u);
    bool scattered = false;
    for (const _battleshot& s : bshot) {
        // Tile 5 has its centre at 5 x 32 + 16 = 176, so targets run from 155 to 196, a few pixels
        // past the tile's own 160 to 191.
        EXPECT_GE(s.targetx, 5 * 32 + 16 - 21);
        EXPECT_LE(s.targetx, 5 * 32 + 16 + 20);
        EXPECT_GE(s.targety, 5 * 32 + 16 - 21);
        EXPECT_LE(s.targety, 5 * 32 + 16 + 20);
        // Ten shots at the exact centre would pass the range checks too, so at least one has to
        // miss it.
        scattered |= s.targetx != 5 * 32 + 16;
        // Only a waiting shot is still at the muzzle, 24 pixels into tile 2; the 3 allows for the
        // random offset of its start.
        if (s.delay > 0) {
            EXPECT_LE(std::abs(s.x - (2 * 32 + 24)), 3) << "from the east muzzle";
        }
    }
    EXPECT_TRUE(scattered);
    while (!battle_attack(&a, &d)) {
    }
}

TEST_F(Battle, KillsCountForTheShootersOwnerUnlessHisOwnUnitDies) {
    global.battle_animation = 0;
    player[2].team = player[0].team; // an ally of the attacker
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    _unit& ally = add_unit(2, T_TANK, 6, 6);
    _unit& own = add_unit(0, T_TANK, 7, 5);
    battleparams p = result(a, d, 0.0f, 0, false);
    // Death doesn't need a health of exactly 0: a negative value and a tiny remainder such as
    // 0.005 both kill.
    p.healths[0].push_back({_loc(6, 6), -0.5f});
    p.healths[0].push_back({_loc(7, 5), 0.005f});
    p.healths[0].push_back({_loc(8, 8), 3.0f}); // nobody there
    as_joiner(p);
    fight(a, d);
    EXPECT_FALSE(d.exists);
    EXPECT_FALSE(ally.exists);
    EXPECT_FALSE(own.exists);
    // The count goes by owner, not by team: the ally adds to it, while the attacker's own unit is
    // only a loss.
    EXPECT_EQ(player[0].stats.killed, 2) << "the enemy and the ally";
    EXPECT_EQ(player[1].stats.lost, 1);
    EXPECT_EQ(player[2].stats.lost, 1);
    EXPECT_EQ(player[0].stats.lost, 1);
    EXPECT_EQ(boom.size(), 3u);
    EXPECT_NE(log_text().find("Error: no unit on a radialhealths-specified tile\n8\n8\n"),
              std::string::npos);
}

TEST_F(Battle, AUnitKilledInTheFirstPhaseIsNotKilledOrCountedAgain) {
    global.battle_animation = 0;
    unitstats[T_TANK].blastradius = 1;
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    _unit& other = add_unit(1, T_TANK, 6, 6);
    // The defender survives with 4, so there is a counter-attack whose list can name the dead unit
    // a second time.
    battleparams p = result(a, d, 4.0f, 6.0f, true);
    p.healths[0].push_back({_loc(6, 6), 0.0f});
    p.healths[1].push_back({_loc(6, 6), 0.0f}); // its tile still names it
    as_joiner(p);
    fight(a, d);
    EXPECT_FALSE(other.exists);
    EXPECT_EQ(player[1].stats.lost, 1);
    EXPECT_EQ(player[0].stats.killed, 1);
    EXPECT_EQ(boom.size(), 1u);
    // The second entry still finds the dead unit through its tile and passes over it, which
    // differs from a tile where nobody stands.
    EXPECT_FALSE(log_has("Error: no unit on a radialhealths-specified tile"));
}

TEST_F(Battle, ForestCatchesFireWhenTheBattleEndsAndTilesOffTheMapAreLogged) {
    global.battle_animation = 0;
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    battleparams p = result(a, d, 5.0f, 0, false);
    // Column 12 is one past the edge of a map 12 wide. The bad entry must not stop those after it,
    // and naming (6, 5) twice must do no harm.
    p.treesburned = {_loc(6, 5), _loc(12, 3), _loc(6, 5), _loc(1, 1)};
    as_joiner(p);
    EXPECT_EQ(do_battle(&a, &d), 1);
    EXPECT_EQ(do_battle(&a, &d), 1);
    EXPECT_FALSE(worldmap.get_tile(6, 5)->burning) << "only when the battle ends";
    EXPECT_EQ(do_battle(&a, &d), 0);
    EXPECT_TRUE(worldmap.get_tile(6, 5)->burning);
    EXPECT_EQ(worldmap.get_tile(6, 5)->burnedfor, 0);
    EXPECT_TRUE(worldmap.get_tile(1, 1)->burning);
    EXPECT_NE(log_text().find("Error: treesburned location not on the map\n12\n3\n"),
              std::string::npos);
}

// A joiner's reading of the host's result.

TEST_F(Battle, AJoinerTakesTheResultAndItsTwoUnits) {
    _unit& a = add_unit(0, T_TANK, 5, 5);
    _unit& d = add_unit(1, T_TANK, 6, 5);
    net_battledata b;
    b.attacker = {5, 5};
    b.defender = {6, 5};
    b.counter = true;
    b.a_attackdelay = 2;
    b.d_attackdelay = 3;
    b.healths[0] = {{6, 5, 3.5f}};
    b.healths[1] = {{5, 5, 8.0f}};
    b.ignite = {{6, 5}};
    VxBytes m = msg_battledata(b);
    m.removeFront(1);
    ASSERT_TRUE(get_battledata(m));
    EXPECT_EQ(game->attacker, &a);
    EXPECT_EQ(game->defender, &d);
    EXPECT_EQ(netparams.aloc, _loc(5, 5));
    EXPECT_EQ(netparams.dloc, _loc(6, 5));
    EXPECT_TRUE(netparams.counter);
    EXPECT_EQ(netparams.a_attackdelay, 2u);
    EXPECT_EQ(netparams.d_attackdelay, 3u);
    ASSERT_EQ(netparams.healths[0].size(), 1u);
    EXPECT_FLOAT_EQ(netparams.healths[0][0].second, 3.5f);
    ASSERT_EQ(netparams.treesburned.size(), 1u);
    EXPECT_EQ(game->state, IN_BATTLE);

    // get_battledata has already filled netparams, so as_joiner isn't needed; turning on netgame
    // is enough to make do_battle use them.
    global.netgame = true;
    global.battle_animation = 0;
    fight(a, d);
    EXPECT_FLOAT_EQ(d.health, 3.5f);
    EXPECT_FLOAT_EQ(a.health, 8.0f);
}

TEST_F(Battle, AResultThatCantBePlayedWholeIsRefusedAndChangesNothing) {
    _unit& a = add_unit(0, T_TANK, 5, 5);
    add_unit(1, T_TANK, 6, 5);
    _unit& dead = add_unit(1, T_TANK, 7, 5);
    dead.kill();
    auto body = [](net_tile at, net_tile dt) {
        net_battledata b;
        b.attacker = at;
        b.defender = dt;
        b.healths[0] = {{dt.x, dt.y, 1.0f}};
        VxBytes m = msg_battledata(b);
        m.removeFront(1);
        return m;
    };
    VxBytes good = body({5, 5}, {6, 5});
    VxBytes inner = good;
    inner.decompress();
    // Drops the last byte of the unpacked contents and packs them again, so the stream itself
    // opens and only the data inside it falls short.
    VxBytes cut;
    cut.append(inner, 0, long(inner.size()) - 1);
    cut.compress(9);
    struct Case {
        const char* what;
        VxBytes body;
    } cases[] = {
        {"no attacker", body({4, 4}, {6, 5})},     {"no defender", body({5, 5}, {8, 8})},
        {"a dead defender", body({5, 5}, {7, 5})}, {"off the map", body({5, 5}, {200, 5})},
        {"shorter than its counts", cut},          {"not a stream", VxBytes()},
    };
    // Its address marks the two pointers, so a refused message that still touched them would be
    // noticed.
    _unit sentinel;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        netparams.clear();
        netparams.aloc = _loc(1, 1);
        game->state = IN_BATTLE;
        game->attacker = game->defender = &sentinel;
        // Emptied for each case, so that each has to log its own error.
        write_file("qfdebug.txt", "");
        EXPECT_FALSE(get_battledata(c.body));
        // The state is the one thing that does change: with no battle to play, the game must leave
        // IN_BATTLE.
        EXPECT_EQ(game->state, NOTHING_HAPPENING);
        EXPECT_EQ(game->attacker, &sentinel);
        EXPECT_EQ(netparams.aloc, _loc(1, 1));
        EXPECT_NE(log_text().find("NET ERROR: Received battle data"), std::string::npos);
    }
    EXPECT_EQ(a.health, 10.0f);
}
