/*
 * Checks fire and explosions on a small world whose random numbers and network are replaced by
 * hooks. update_burning is one fire step over the map; sync_burning runs that step on a host and
 * sends the results, or takes them in message by message on a joiner. Units that die are queued in
 * boom, and do_explodes plays that queue tick by tick. All of this works on globals, so SetUp
 * resets the map, queues, camera and hooks before each test and TearDown puts the hooks back.
 */
#include "fire.h"

#include "allegro_env.h"
#include "camera.h"
#include "draw.h"
#include "drawing_fixture.h"
#include "gamestate.h"
#include "graphics.h"
#include "netprotocol.h"
#include "networking.h"
#include "particles.h"
#include "settings.h"
#include "units.h"
#include "world_fixture.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace qf_test;

namespace {

// The fire's random numbers, as the test scripts them; 3 once the script is
// out (never spreads, burns out only after 8 steps).
std::deque<int> script;
int draws = 0;
int scripted() {
    ++draws;
    if (script.empty()) return 3;
    const int r = script.front();
    script.pop_front();
    return r;
}
int always_zero() {
    ++draws;
    return 0;
}

// Outgoing broadcasts are recorded here, and host messages are taken from the front of from_host.
// Both live outside the fixture because the hooks that use them capture nothing.
std::vector<VxBytes> sent;
std::deque<VxBytes> from_host;

class Fire : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(12, 12);
        game = gamestate::getinstance();
        game->state = NOTHING_HAPPENING;
        unitevents.explode = init_explode;
        fire_random = scripted;
        script.clear();
        draws = 0;
        sent.clear();
        from_host.clear();
        netsends.to_all = [](VxBytes& m) { sent.push_back(m); };
        netreceives.from_host = [](VxBytes& m) {
            if (from_host.empty()) return false;
            m = from_host.front();
            from_host.pop_front();
            return true;
        };
        global.netgame = false;
        net.server = false;
        boom.clear();
        clear_particles();
        drawqueue.clear();
        XTILES = 10;
        YTILES = 10;
        worldmap.camera = _camera();
        reset_camera_travel();
    }
    void TearDown() override {
        unitevents = _unitevents();
        fire_random = std::rand;
        netsends = _netsends();
        netreceives = _netreceives();
        // Messages that sync_burning set aside for later would otherwise turn up in the next test.
        clear_held_host_messages();
        global.netgame = false;
        net.server = false;
        boom.clear();
        explode1.destroy();
        clear_particles();
        drawqueue.clear();
    }

    _tile* tile(int x, int y) { return worldmap.get_tile(x, y); }
    // With burnedfor at 0 the fire can't spread in the next step; tests that want it to spread at
    // once pass 1.
    void ignite(int x, int y, int burnedfor = 0) {
        tile(x, y)->burning = true;
        tile(x, y)->burnedfor = static_cast<int16_t>(burnedfor);
    }
    _unit& tank(int owner, int x, int y, float health = 10) {
        _unit& u = add_unit(owner, T_TANK, x, y);
        u.resist[ATTACK_FIRE] = 0;
        u.health = health;
        return u;
    }

    TempDir dir;
};

// The readers expect a message without its leading id byte. Working on a copy keeps the recorded
// message whole.
VxBytes body_of(VxBytes m) {
    m.removeFront(1);
    return m;
}

} // namespace

TEST_F(Fire, AUnitOnTheFireLosesSevenAndAHalfOneNextToItOneAndAHalf) {
    paint(5, 5, SET_LAND, 2);
    ignite(5, 5);
    _unit& on = tank(0, 5, 5);
    _unit& west = tank(1, 4, 5);
    _unit& south = tank(1, 5, 6);
    _unit& corner = tank(1, 6, 6);
    update_burning();
    EXPECT_FLOAT_EQ(on.health, 2.5f);
    EXPECT_FLOAT_EQ(west.health, 8.5f);
    EXPECT_FLOAT_EQ(south.health, 8.5f);
    EXPECT_FLOAT_EQ(corner.health, 10.0f);
}

// A damage of 75 is 7.5 health. Below 75 the resistance is subtracted: (75 - 50) / 10 = 2.5 and
// (75 - 74) / 10 = 0.1. From 75 up the expected loss is 750 / resist in whole tenths: 750 / 75 =
// 10 gives 1.0, and 750 / 100 = 7.5 is cut to 7 and gives 0.7. So the loss jumps up between 74 and
// 75.
TEST_F(Fire, ResistanceBelowTheDamageTakesTheExcessAndAboveItAFractionOfTen) {
    const struct {
        int resist;
        float loss;
    } cases[] = {{0, 7.5f}, {50, 2.5f}, {74, 0.1f}, {75, 1.0f}, {100, 0.7f}};
    for (const auto& c : cases) {
        _unit& u = tank(0, 1, 1);
        u.resist[ATTACK_FIRE] = static_cast<int16_t>(c.resist);
        do_firedamage(&u, 75);
        EXPECT_NEAR(u.health, 10.0f - c.loss, 1e-5) << c.resist;
        player[0].clear_units();
    }
}

TEST_F(Fire, AircraftOverAFireLoseNothing) {
    ignite(3, 3);
    _unit& gunship = add_unit(0, T_GUNSHIP, 3, 3);
    _unit& next = add_unit(0, T_GUNSHIP, 4, 3);
    gunship.resist[ATTACK_FIRE] = next.resist[ATTACK_FIRE] = 0;
    update_burning();
    EXPECT_EQ(gunship.health, 10.0f);
    EXPECT_EQ(next.health, 10.0f);
}

TEST_F(Fire, AUnitAtHalfHealthNextToAFireDiesExplodesAndCountsAsLost) {
    ignite(3, 3);
    _unit& u = tank(2, 3, 4, 0.5f);
    update_burning();
    EXPECT_FALSE(u.exists);
    EXPECT_EQ(player[2].stats.lost, 1);
    ASSERT_EQ(boom.size(), 1u);
    EXPECT_EQ(boom[0].tx, 3);
    EXPECT_EQ(boom[0].ty, 4);
    EXPECT_FALSE(boom[0].notaunit_oilderrick);
    EXPECT_EQ(any_unit_here(3, 4), unit_ref(2, u.number)) << "the tile keeps it until it explodes";
    // A second fire step doesn't hurt (or count) the dead unit again.
    update_burning();
    EXPECT_EQ(player[2].stats.lost, 1);
    EXPECT_EQ(boom.size(), 1u);
}

// A step scans the map from the top left, so (1, 0) and (0, 1) come after (0, 0), but (4, 5) and
// (5, 4) come before (5, 5). A tile lit ahead of the scan is still visited in the same step and
// does its damage there; one lit behind it waits for the next step.
TEST_F(Fire, ANewFireEastOrSouthBurnsInTheSameStepWestOrNorthOnlyInTheNext) {
    fire_random = always_zero;
    for (auto xy : {std::pair<int, int>{0, 0}, {1, 0}, {0, 1}}) paint(xy.first, xy.second, 0, 2);
    ignite(0, 0);
    _unit& east = tank(0, 1, 0);
    update_burning();
    EXPECT_FALSE(tile(1, 0)->burning) << "a fire never spreads in its first step";
    EXPECT_FLOAT_EQ(east.health, 8.5f);

    // Back to full health, so the last check sees this step alone: 1.5 from the neighbour, then
    // 7.5 once the tile itself burns, leaving 1.0.
    east.health = 10;
    update_burning();
    ASSERT_TRUE(tile(1, 0)->burning);
    ASSERT_TRUE(tile(0, 1)->burning);
    EXPECT_EQ(tile(1, 0)->burnedfor, 1) << "handled later in the same scan";
    EXPECT_EQ(tile(0, 1)->burnedfor, 1);
    EXPECT_FLOAT_EQ(east.health, 10.0f - 1.5f - 7.5f);

    // The other way round: a fire at (5, 5) spreads west and north, tiles the
    // scan has already passed.
    fresh_world(12, 12);
    for (auto xy : {std::pair<int, int>{5, 5}, {4, 5}, {5, 4}}) paint(xy.first, xy.second, 0, 2);
    ignite(5, 5, 1);
    _unit& west = tank(0, 4, 5);
    update_burning();
    ASSERT_TRUE(tile(4, 5)->burning);
    ASSERT_TRUE(tile(5, 4)->burning);
    EXPECT_EQ(tile(4, 5)->burnedfor, 0);
    EXPECT_EQ(tile(5, 4)->burnedfor, 0);
    EXPECT_FLOAT_EQ(west.health, 8.5f);
}

TEST_F(Fire, SpreadsOnlyToForestOneChanceInFourDrawnPerForestNeighbour) {
    paint(5, 4, SET_LAND, 2);
    paint(5, 6, SET_LAND, 2);
    ignite(5, 5, 1);
    script = {1, 4, 3}; // north: 1 (no), south: 4 (yes), then the burn-out draw
    update_burning();
    EXPECT_FALSE(tile(5, 4)->burning);
    EXPECT_TRUE(tile(5, 6)->burning);
    EXPECT_FALSE(tile(4, 5)->burning) << "not forest";
    EXPECT_FALSE(tile(6, 5)->burning);
}

TEST_F(Fire, ATileBurnsOutIntoBurntForestAfterFiveToEightStepsAndNeverSpreadsWithoutForest) {
    for (int r = 0; r < 4; ++r) {
        fresh_world(12, 12);
        // A derrick burns although it isn't forest, and leaves the same burnt ground. The gunship
        // above must keep its place on the tile when the type changes.
        paint(6, 6, SET_BUILDING, B_DERRICK, 1);
        ignite(6, 6);
        _unit& gunship = add_unit(0, T_GUNSHIP, 6, 6);
        int steps = 0;
        while (tile(6, 6)->burning && steps < 20) {
            // With no forest around, the script only has to feed the burn-out draw; r from 0 to 3
            // gives 5 to 8 steps.
            script = {r};
            update_burning();
            ++steps;
        }
        EXPECT_EQ(steps, 5 + r) << r;
        EXPECT_TRUE(tile(6, 6)->same_type(SET_LAND, 20));
        EXPECT_EQ(tile(6, 6)->burnedfor, -1);
        EXPECT_EQ(tile(6, 6)->owner, 1) << "the owner stays";
        EXPECT_EQ(tile(6, 6)->unit_here(), unit_ref(0, gunship.number));
        int burning = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) burning += tile(x, y)->burning;
        EXPECT_EQ(burning, 0);
    }
}

TEST_F(Fire, TheHostSendsEachHealthAsItHappensThenTheTilesThenTheEnd) {
    global.netgame = true;
    net.server = true;
    ignite(2, 2);
    tank(0, 2, 2);
    tank(1, 3, 2, 1.0f);
    EXPECT_TRUE(sync_burning());
    ASSERT_EQ(sent.size(), 4u);
    std::vector<int> ids;
    for (const VxBytes& m : sent) ids.push_back(m.getByte(0));
    // 26 is a unit's health, 25 the tiles and 27 the end mark. The healths go out during the step
    // and the tiles after it, which is why the burning tile below already has burnedfor 1.
    EXPECT_EQ(ids, (std::vector<int>{26, 26, 25, 27}));
    net_unithealth h;
    ASSERT_TRUE(read_unithealth(body_of(sent[1]), world_bounds(), h));
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 2);
    EXPECT_EQ(h.health, 0.0f) << "a killing blow goes as 0, not below";
    std::vector<net_tilerecord> tiles;
    ASSERT_TRUE(read_updatingtiles(body_of(sent[2]), 144, tiles));
    EXPECT_TRUE(tiles[2 * 12 + 2].burning);
    EXPECT_EQ(tiles[2 * 12 + 2].burnedfor, 1);
}

TEST_F(Fire, AJoinerAppliesHealthsAndTilesKeepsOtherMessagesAndLeavesOnTheEndMark) {
    global.netgame = true;
    _unit& a = tank(0, 1, 1);
    _unit& b = tank(1, 2, 1);
    // The host's state: (4, 4) burning, (5, 4) a derrick of player 2.
    _map host = worldmap;
    // A copy of the map plays the host, so the joiner's own map still has to learn both changes
    // from the message.
    host.get_tile(4, 4)->burning = true;
    host.get_tile(4, 4)->burnedfor = 3;
    host.get_tile(5, 4)->change_type(SET_BUILDING, B_DERRICK);
    host.get_tile(5, 4)->change_owner(2);
    std::vector<net_tilerecord> tiles;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const _tile* t = host.get_tile(x, y);
            tiles.push_back({t->burning, t->burnedfor, t->set, t->number, t->owner});
        }
    // This message isn't part of the sync but arrives in the middle of it; the joiner must neither
    // act on it nor lose it.
    VxBytes move;
    move.appendByte(NET_MOVEUNIT);
    move.appendByte(1);
    from_host = {msg_unithealth({1, 1, 4.0f}), msg_unithealth({2, 1, 0.0f}),
                 msg_updatingtiles(tiles), move, msg_finishedsync()};

    game->state = START_TURN_SYNC;
    std::vector<bool> done;
    for (int tick = 0; tick < 6; ++tick) done.push_back(sync_burning());
    // One message is handled per call: two healths, the tiles, the move set aside, then the end
    // mark gives true. The sixth call finds nothing waiting and is false again.
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_FLOAT_EQ(a.health, 4.0f);
    EXPECT_FALSE(b.exists);
    EXPECT_EQ(player[1].stats.lost, 1);
    EXPECT_TRUE(tile(4, 4)->burning);
    EXPECT_EQ(tile(4, 4)->burnedfor, 3);
    EXPECT_TRUE(tile(5, 4)->is_building(B_DERRICK));
    EXPECT_EQ(tile(5, 4)->owner, 2);
    EXPECT_EQ(game->state, START_TURN_SYNC);
    EXPECT_TRUE(sent.empty()) << "a joiner sends nothing";

    VxBytes kept;
    ASSERT_TRUE(get_host_message(kept)) << "33 waits for the message handler";
    EXPECT_EQ(kept.getByte(0), NET_MOVEUNIT);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_FALSE(get_host_message(kept));
}

TEST_F(Fire, ATileOfTheHostThatIsNotBurningIsNotBurningHereWhateverItsCount) {
    std::vector<net_tilerecord> tiles(144);
    tiles[0].burnedfor = 4;
    ignite(0, 0, 2);
    // The record says not burning but has a count of 4. The count is dropped for -1, and the fire
    // lit here goes out.
    ASSERT_TRUE(get_tiledata(body_of(msg_updatingtiles(tiles))));
    EXPECT_FALSE(tile(0, 0)->burning);
    EXPECT_EQ(tile(0, 0)->burnedfor, -1);
}

TEST_F(Fire, BadSyncMessagesAreLoggedAppliedNotAtAllAndTheScreenGoesIdle) {
    _unit& u = tank(0, 1, 1);
    ignite(3, 3, 2);
    std::vector<net_tilerecord> small(143), right(144);
    // In right, tile (0, 0) burns and (3, 3) doesn't, while here it's the other way round, so a
    // partly applied message would show on one of the two.
    right[0] = {true, 1, 0, 2, -1};
    struct Case {
        const char* what;
        bool tiles;
        VxBytes body;
        const char* log;
    } cases[] = {
        {"tiles for a smaller map", true, body_of(msg_updatingtiles(small)),
         "NET ERROR: Refused 25: tiles that don't fit the map"},
        {"tiles cut short", true,
         [&] {
             VxBytes b = body_of(msg_updatingtiles(right));
             VxBytes cut;
             cut.append(b, 0, long(b.size()) - 4);
             return cut;
         }(),
         "NET ERROR: Refused 25: doesn't inflate within 12500 bytes"},
        {"health on an empty tile", false, body_of(msg_unithealth({5, 6, 3.0f})),
         "NET ERROR: Received unit health, but no unit on that tile!\n5\n6"},
        {"health off the map", false, body_of(msg_unithealth({200, 1, 3.0f})),
         "NET ERROR: Refused 26: names a tile off the map"},
        {"health above 10", false, body_of(msg_unithealth({1, 1, 11.0f})),
         "NET ERROR: Refused 26: a health outside 0..10"},
        {"health cut short", false,
         [] {
             VxBytes b;
             b.appendByte(1);
             b.appendByte(1);
             b.appendByte(0x40);
             return b;
         }(),
         "NET ERROR: Refused 26: too short"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty log and the sync state again, since the one before left its own
        // line and an idle screen.
        write_file("qfdebug.txt", "");
        game->state = START_TURN_SYNC;
        EXPECT_FALSE(c.tiles ? get_tiledata(c.body) : get_unithealth(c.body));
        EXPECT_TRUE(log_has(c.log));
        EXPECT_EQ(game->state, NOTHING_HAPPENING);
        EXPECT_EQ(u.health, 10.0f);
        EXPECT_TRUE(tile(3, 3)->burning);
        EXPECT_FALSE(tile(0, 0)->burning);
    }
}

// kill leaves the tile naming the unit until its explosion plays, so finding a unit there isn't
// enough to accept the 5.0. The last check also shows that kill alone doesn't count a loss,
// whereas a death in a fire step does.
TEST_F(Fire, HealthForADeadUnitStillNamedByItsTileIsRefused) {
    _unit& u = tank(0, 1, 1);
    u.kill();
    EXPECT_FALSE(get_unithealth(body_of(msg_unithealth({1, 1, 5.0f}))));
    EXPECT_EQ(u.health, 0.0f);
    EXPECT_EQ(player[0].stats.lost, 0);
}

// Explosions.

TEST_F(Fire, CheckExplodesIsFalseDuringExplosionsAndBattlesAndEmptiesAPlayedQueue) {
    init_explode(1, 1);
    for (logicstates s : {EXPLODING, IN_BATTLE}) {
        game->state = s;
        EXPECT_FALSE(check_explodes()) << s;
        EXPECT_EQ(boom.size(), 1u);
    }
    game->state = NOTHING_HAPPENING;
    EXPECT_TRUE(check_explodes());
    // Marks the explosion as played; with nothing left to play, the next check also empties the
    // queue.
    boom[0].exists = 0;
    EXPECT_FALSE(check_explodes());
    EXPECT_TRUE(boom.empty());
}

namespace {

// Finds the first sprite whose picture belongs to explode1; pictures from other sets give a
// negative index and are passed over. A result of -1 means that no explosion was drawn.
int drawn_explode_frame() {
    for (const drawthing& d : of_type(DRAW_SPRITE))
        if (picture_index(explode1, d.bmp) >= 0) return picture_index(explode1, d.bmp);
    return -1;
}

} // namespace

// The frame grows by 1.5 a tick and its whole part picks the picture: ticks 1, 2 and 3 give 1.5,
// 3.0 and 4.5, so pictures 1, 3 and 4. Tick 19 shows 28 from 28.5, and tick 20 reaches 30, past
// the last picture.
TEST_F(Fire, AUnitExplosionShowsItsFramesForNineteenTicksAndEndsOnTheTwentieth) {
    fill_set(explode1, 30, 4, 4);
    _unit& u = tank(1, 3, 4);
    u.kill();
    std::vector<int> frames;
    int ticks = 0;
    bool ended = false;
    while (!ended && ticks < 40) {
        drawqueue.clear();
        ended = do_explodes();
        ++ticks;
        if (!ended) frames.push_back(drawn_explode_frame());
        if (ticks == 1) {
            EXPECT_EQ(tile(3, 4)->unit_here(), -1) << "the tile lets go once it plays";
        }
    }
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(frames, (std::vector<int>{1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 24,
                                        25, 27, 28}));
    EXPECT_EQ(boom[0].exists, 0);
    EXPECT_TRUE(do_explodes()) << "nothing left to play";
}

TEST_F(Fire, ADerrickExplosionRaisesDustAndEndsOnTheTwentyFirstTick) {
    init_deadoilderrick(2, 2);
    // Starts at 1 because the loop counts only calls that return false, and the call that ends the
    // explosion returns true.
    int ticks = 1;
    // Cleared after the explosion is queued, so the sum counts what playing it adds: 15 + 2 * 21 =
    // 57.
    clear_particles();
    while (!do_explodes()) ++ticks;
    EXPECT_EQ(ticks, 21);
    EXPECT_EQ(p_effects.size(), 15u + 2u * 21u);
}

// do_explodes returns true when one explosion ends, even with others still queued, so each full
// loop here plays a single one. The view is 10 tiles wide, so the camera has to travel to (30, 30)
// first but not to (2, 2).
TEST_F(Fire, ExplosionsPlayOneAfterAnotherEachOnceTheCameraIsThere) {
    fresh_world(40, 40);
    _unit& near = tank(0, 2, 2);
    _unit& far = tank(1, 30, 30);
    _unit& last = tank(1, 31, 30);
    near.kill();
    far.kill();
    last.kill();
    int ticks = 0;
    while (!do_explodes()) ++ticks;
    EXPECT_EQ(ticks, 19) << "the camera already shows (2, 2)";
    EXPECT_EQ(boom[1].exists, 1);
    EXPECT_EQ(boom[2].exists, 1);
    int travel = 0;
    while (boom[1].frame == 0 && travel < 100) {
        do_explodes();
        ++travel;
    }
    EXPECT_GT(travel, 1) << "the frames wait for the camera";
    // 30 - 10 / 2 = 25 puts the tile in the middle of the view.
    EXPECT_EQ(worldmap.camera.scrollx, 25);
    EXPECT_EQ(tile(31, 30)->unit_here(), unit_ref(1, last.number)) << "not yet played";
    while (!do_explodes()) {
    }
    EXPECT_EQ(boom[2].frame, 0.0f);
    while (!do_explodes()) {
    }
    EXPECT_EQ(boom[2].exists, 0);
    EXPECT_EQ(tile(31, 30)->unit_here(), -1);
}

// The queue can be emptied between two calls of do_explodes, so progress on the old explosion must
// not carry over to a new one. The ghost's explosion never gets its turn, so discarding it must
// itself take the unit off its tile.
TEST_F(Fire, ATurnStartEmptyingTheQueueUnderAPlayingExplosionStartsTheNextOneAfresh) {
    _unit& u = tank(0, 1, 1);
    _unit& ghost = tank(0, 2, 1);
    u.kill();
    ghost.kill();
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(do_explodes());
    discard_explosions();
    EXPECT_TRUE(boom.empty());
    EXPECT_EQ(tile(2, 1)->unit_here(), -1) << "no ghost left on the tile of a discarded explosion";
    EXPECT_TRUE(do_explodes()) << "nothing pending any more";

    init_deadoilderrick(3, 3);
    int ticks = 1;
    while (!do_explodes()) ++ticks;
    EXPECT_EQ(ticks, 21) << "played from its first frame";

    // Emptied and refilled while one plays: the new one starts from frame 0.
    _unit& v = tank(1, 4, 4);
    v.kill();
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(do_explodes());
    discard_explosions();
    // The new entries take the front of the queue, where the interrupted one was. After one tick
    // the first must be at 1.5, not at 9.0, which is five old ticks (7.5) plus 1.5.
    init_deadoilderrick(5, 5);
    init_deadoilderrick(6, 6);
    ASSERT_FALSE(do_explodes());
    EXPECT_FLOAT_EQ(boom[0].frame, 1.5f);
}
