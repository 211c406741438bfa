/*
 * Covers the steps between turns: repairs, income, derricks running dry, healing, cooldowns, fire,
 * defeat and the announcement of the next player. The first fixture calls single functions on a
 * small world; TurnStart mostly goes through init_logic, which runs the turn start for the player
 * in game->pturn. Steps depend on one another: income is added and capped before repairs are paid,
 * and a loaded game skips both once. The game state, the options, the particles and the queue of
 * explosions are shared globals, so the second fixture resets them around its tests.
 */
#include "turn.h"

#include "allegro_env.h"
#include "camera.h"
#include "drawing_fixture.h"
#include "fire.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "graphics.h"
#include "particles.h"
#include "screen_env.h"
#include "settings.h"
#include "sound_fixture.h"
#include "units.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Enough for functions that need just the world and a log; tests of the whole turn start use
// TurnStart.
class Turn : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(10, 10);
    }
    TempDir dir;
};

} // namespace

TEST_F(Turn, RepairsOnOwnBuildingsOfTheUnitsKindCostATenthOfThePricePerStep) {
    // One call heals up to 2 points, and each point costs a twentieth of the unit's price: 0.5 *
    // 1000 / 20 = 25 and 2 * 700 / 20 = 70. With 30 in hand the unit is still repaired; cash stops
    // at 0 and spent counts the whole 70.
    const struct {
        const char* what;
        int type, building, owner;
        float health;
        int price, cash;
        float health_after;
        int cash_after, spent;
    } cases[] = {
        {"ground on a factory", T_TANK, B_FACTORY, 0, 9.5f, 1000, 5000, 10.0f, 4975, 25},
        {"ground, two steps", T_TANK, B_FACTORY, 0, 4.0f, 700, 5000, 6.0f, 4930, 70},
        {"too little cash", T_TANK, B_FACTORY, 0, 4.0f, 700, 30, 6.0f, 0, 70},
        {"ground on the HQ", T_INFANTRY, B_HQ, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"ground on a derrick", T_INFANTRY, B_DERRICK, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"air on a factory", T_GUNSHIP, B_FACTORY, 0, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"air on an airfield", T_GUNSHIP, B_AIRFIELD, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"sea on a shipyard", T_CRUISER, B_SHIPYARD, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"ground on a shipyard", T_TANK, B_SHIPYARD, 0, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"someone else's factory", T_TANK, B_FACTORY, 1, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"full health", T_TANK, B_FACTORY, 0, 10.0f, 1000, 1000, 10.0f, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case keeps units and the spent total of the case before from adding
        // to this one.
        fresh_world(10, 10);
        paint(4, 4, SET_BUILDING, c.building, c.owner);
        _unit& u = add_unit(0, c.type, 4, 4);
        u.health = c.health;
        u.price = c.price;
        player[0].cash = c.cash;
        repair_units(0);
        EXPECT_FLOAT_EQ(u.health, c.health_after);
        EXPECT_EQ(player[0].cash, c.cash_after);
        EXPECT_EQ(player[0].stats.spent, c.spent);
    }
}

TEST_F(Turn, AUnitOffTheMapIsLoggedAndNotRepaired) {
    _unit& u = add_unit(0, T_TANK, 1, 1);
    // Changes the coordinate without moving the unit on the map; column 40 doesn't exist in a
    // world ten wide.
    u.tilex = 40;
    u.health = 3;
    repair_units(0);
    EXPECT_EQ(u.health, 3.0f);
    EXPECT_TRUE(log_has(
        "ERROR: In repair_units, get_tile() returned NULL for player 0 unit 0 (tile 40,1)"));
}

TEST_F(Turn, OneTeamLeftWhenEveryPlayingPlayerSharesATeam) {
    // Players who don't play are not counted, so with none left there is no second team to find.
    for (_player& p : player) p.playing = false;
    EXPECT_TRUE(one_team_left()) << "nobody plays";
    player[0].team = 1;
    player[1].team = 1;
    player[2].team = 2;
    // Teams 1, 1 and 2 are in play until player 2 drops out below; his team number remains but no
    // longer matters.
    for (int i = 0; i < 3; ++i) player[i].playing = true;
    EXPECT_FALSE(one_team_left());
    player[2].playing = false;
    EXPECT_TRUE(one_team_left());
}

TEST_F(Turn, AFailedDebugSaveIsLoggedAndPlayGoesOn) {
    // A plain file called saves makes it impossible to open anything beneath that path.
    write_file("saves", "a file where the folder should be");
    debug_savegame();
    // The save is written in the background, so its error can be looked for only once the writing
    // has ended.
    finish_background_saves();
    EXPECT_TRUE(log_has("Error writing to saves/gamedebug.sav: Not a directory"));
    EXPECT_TRUE(log_has("Error creating debug save file"));
    // The game screen says so once, in a line that fades.
    auto told = [] {
        // Draws the particles once and counts the queue entries that carry the message.
        drawqueue.clear();
        do_particles();
        int n = 0;
        for (const drawthing& d : drawqueue)
            n += d.str == "This turn was not saved: A file is in the way of the folder saves/";
        return n;
    };
    clear_particles();
    tell_failed_debug_save();
    // One message may take several draw entries, so the count is kept for comparison and not
    // expected to be 1.
    const int once = told();
    EXPECT_GT(once, 0);
    tell_failed_debug_save();
    // The first message is still fading, so a second one would raise the count.
    EXPECT_EQ(told(), once) << "told once";
    clear_particles();
}

TEST_F(Turn, IncomeBuildingsAreTheHQsAndDerricksOfThePlayer) {
    fresh_world(6, 4);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(1, 0, SET_BUILDING, B_DERRICK, 0);
    paint(2, 0, SET_BUILDING, B_DERRICK, 0);
    paint(5, 3, SET_BUILDING, B_DERRICK, 0); // the last tile counts
    paint(3, 0, SET_BUILDING, B_FACTORY, 0); // production earns nothing
    paint(4, 0, SET_BUILDING, B_AIRFIELD, 0);
    paint(0, 1, SET_BUILDING, B_SHIPYARD, 0);
    paint(0, 3, SET_BUILDING, B_HQ, 1);
    paint(1, 3, SET_BUILDING, B_DERRICK, -1); // neutral
    // The HQ, the two derricks beside it and the one at (5, 3), the last tile of this six by four
    // world.
    EXPECT_EQ(money_producing_buildings_owned(0), 4);
    EXPECT_EQ(money_producing_buildings_owned(1), 1);
    EXPECT_EQ(money_producing_buildings_owned(2), 0);
    // The neutral derrick at (1, 3) has owner -1, so a bare comparison of owners would count 1
    // here.
    EXPECT_EQ(money_producing_buildings_owned(-1), 0) << "neutral buildings belong to nobody";
}

// The turn start.

namespace {

// Sets up a human player's turn start with hooks and random numbers that give the same result on
// each run. The hooks and globals outlive a test, so TearDown puts back those that would disturb
// others.
class TurnStart : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        fresh_world(10, 10);
        // Healing goes by the unit's name, so renaming the walker turns it into the healer these
        // tests need.
        unitstats[T_WALKER].name = "Mechanic";
        game = gamestate::getinstance();
        game->loaded_from_file = false;
        game->reset();
        game->pturn = 0;
        game->cashturns = 0;
        game->state = NOTHING_HAPPENING;
        gameoptions.reset();
        global.netgame = false;
        global.screen_width = 800;
        global.screen_height = 600;
        // Lets a killed unit queue its explosion in boom, as in the game, where init_logic must
        // then deal with it.
        unitevents.explode = init_explode;
        // A fixed number in place of std::rand keeps the spread of fire the same on each run.
        fire_random = [] { return 3; };
        boom.clear();
        clear_particles();
        XTILES = 20;
        YTILES = 19;
        fill_world_sets(); // a human's turn start draws the map
    }
    void TearDown() override {
        unitevents = _unitevents();
        fire_random = std::rand;
        global.netgame = false;
        boom.clear();
        clear_particles();
        drawqueue.clear();
        empty_world_sets();
        unload_test_fonts();
    }

    // Gives pointers into p_effects, so use them before particles are added or cleared.
    std::vector<const _particle*> particles(particletype kind) const {
        std::vector<const _particle*> out;
        for (const _particle& p : p_effects)
            if (p.type == kind) out.push_back(&p);
        return out;
    }

    TempDir dir;
};

} // namespace

TEST_F(TurnStart, IncomeIsEveryHQAndHeldDerrickTimesTheFundingWithTheCapBeforeRepairs) {
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(3, 3, SET_BUILDING, B_DERRICK, -1);
    paint(4, 4, SET_BUILDING, B_DERRICK, 1);
    paint(6, 6, SET_BUILDING, B_DERRICK, 0); // nobody holds it: neutral before income
    add_unit(0, T_INFANTRY, 3, 3);
    add_unit(0, T_INFANTRY, 4, 4);
    player[0].cash = 100;
    init_logic();
    // Three buildings pay 4000 each: the HQ and the derricks at (3, 3) and (4, 4), which the
    // infantry on them takes over before the money is counted.
    EXPECT_EQ(player[0].cash, 100 + 12000);
    EXPECT_EQ(player[0].stats.raised, 12000);
    EXPECT_EQ(particles(P_CASH).size(), 3u);
    bool at_hq = false;
    for (const _particle* p : particles(P_CASH)) at_hq |= p->x == 10 && p->y == 0;
    EXPECT_TRUE(at_hq) << "the money sign of (0, 0) sits at (10, 0)";

    // Near the cap: cut to 1,000,000, then the repair is paid.
    paint(1, 0, SET_BUILDING, B_FACTORY, 0);
    _unit& tank = add_unit(0, T_TANK, 1, 0);
    tank.health = 9.5f;
    tank.price = 1000;
    // 995,000 + 12,000 is cut to 1,000,000 and then 25 is paid, leaving 999,975. If the repair
    // came first, the cap would swallow its cost and the result would be a round million.
    player[0].cash = 1000000 - 5000;
    init_logic();
    EXPECT_EQ(player[0].cash, 1000000 - 25);
    EXPECT_EQ(tank.health, 10.0f);

    // Counts as high as a save may give them stay at the largest, not wrap.
    player[0].stats.raised = INT32_MAX - 100;
    player[0].stats.spent = INT32_MAX;
    // The tank is damaged again so that a repair is due; otherwise spent would not be touched and
    // its limit not tested.
    tank.health = 9.5f;
    init_logic();
    EXPECT_EQ(player[0].stats.raised, INT32_MAX);
    EXPECT_EQ(player[0].stats.spent, INT32_MAX);
}

TEST_F(TurnStart, ADerrickPaysItsLifetimeAndExplodesIntoLandAtTheTurnStartAfterTheLast) {
    game->cashturns = 3;
    paint(2, 2, SET_BUILDING, B_DERRICK, 0);
    _unit& holder = add_unit(0, T_INFANTRY, 2, 2);
    std::vector<int> paid;
    for (int turn = 1; turn <= 5; ++turn) {
        const int before = player[0].cash;
        // Emptied so that the check in turn 4 sees just the explosion queued by that turn start.
        boom.clear();
        init_logic();
        paid.push_back(player[0].cash - before);
        // With a lifetime of 3 the derrick blows up at the fourth turn start, but it still pays
        // then, because income is counted first. The fifth brings nothing.
        if (turn == 4) {
            ASSERT_EQ(boom.size(), 1u);
            EXPECT_TRUE(boom[0].notaunit_oilderrick);
            EXPECT_EQ(boom[0].tx, 2);
        }
    }
    EXPECT_EQ(paid, (std::vector<int>{4000, 4000, 4000, 4000, 0}));
    // The tile is turned into land, but its coordinates and the unit on it must survive the
    // change.
    const _tile* t = worldmap.get_tile(2, 2);
    EXPECT_TRUE(t->same_type(SET_LAND, 3));
    EXPECT_EQ(t->owner, -1);
    EXPECT_EQ(t->x, 2);
    EXPECT_EQ(t->y, 2);
    EXPECT_EQ(t->unit_here(), unit_ref(0, holder.number)) << "the unit stays on it";

    fresh_world(10, 10);
    game->cashturns = 0;
    paint(2, 2, SET_BUILDING, B_DERRICK, 0);
    add_unit(0, T_INFANTRY, 2, 2);
    for (int turn = 0; turn < 10; ++turn) init_logic();
    EXPECT_TRUE(worldmap.get_tile(2, 2)->is_building(B_DERRICK)) << "0: it never runs dry";
    // The count of turns goes on even without a limit, so a lifetime of 0 has to be treated apart
    // from the comparison with that count.
    EXPECT_EQ(worldmap.get_tile(2, 2)->turnsused, 10);
}

TEST_F(TurnStart, MechanicsHealTheirTeamsNeighboursOnTheMapAndCooldownsRunDown) {
    // Puts players 0 and 1 in one team, so that north may be healed although another player owns
    // it.
    player[1].team = player[0].team;
    _unit& mech = add_unit(0, T_WALKER, 1, 1);
    _unit& west = add_unit(0, T_TANK, 0, 1);
    _unit& north = add_unit(1, T_TANK, 1, 0); // a team-mate's
    _unit& east = add_unit(2, T_TANK, 2, 1);  // an enemy
    _unit& edge_mech = add_unit(0, T_WALKER, 9, 5);
    _unit& between = add_unit(0, T_TANK, 8, 5);
    // A second healer on the other side of the tank at (8, 5).
    add_unit(0, T_WALKER, 7, 5);
    west.health = 9.0f;
    north.health = 3.0f;
    east.health = 5.0f;
    between.health = 4.0f;
    edge_mech.health = 2.0f;
    mech.attackdelay = 2;
    west.attackdelay = 0;
    north.attackdelay = 2;
    init_logic();
    EXPECT_EQ(west.health, 10.0f) << "at most 10";
    EXPECT_EQ(north.health, 5.0f);
    EXPECT_EQ(east.health, 5.0f) << "enemies aren't healed";
    // Each healer gives 2 points, so two of them make 4 + 2 + 2 = 8.
    EXPECT_EQ(between.health, 8.0f) << "healed by both";
    EXPECT_EQ(edge_mech.health, 2.0f) << "nobody heals it, and (10, 5) is skipped";
    // One sign for each healing and not for each unit: west, north and twice for the tank between
    // the two healers.
    EXPECT_EQ(particles(P_REPAIR).size(), 4u);
    EXPECT_EQ(mech.attackdelay, 1);
    // A cooldown that has run out stays at 0 and doesn't go negative.
    EXPECT_EQ(west.attackdelay, 0);
    EXPECT_EQ(north.attackdelay, 2) << "only the player in turn's cooldowns";
    EXPECT_EQ(player[0].cash, 0) << "healing is free";
}

TEST_F(TurnStart, ReadinessTimeStateAndTheFireStep) {
    _unit& mine = add_unit(0, T_TANK, 1, 1);
    _unit& theirs = add_unit(1, T_TANK, 5, 5);
    // Both units are marked as done, to show that the turn start readies the other player's unit
    // as well.
    mine.ready = theirs.ready = 0;
    gameoptions.time = 1500;
    worldmap.get_tile(8, 8)->burning = true;
    worldmap.get_tile(8, 8)->burnedfor = 0;
    game->new_turn = true;
    game->unload_slot = 1;
    init_logic();
    EXPECT_EQ(mine.ready, 1);
    EXPECT_EQ(theirs.ready, 1) << "every playing player's units";
    EXPECT_EQ(game->time, 1500);
    EXPECT_EQ(game->state, SCROLLING) << "a human's turn start";
    EXPECT_FALSE(game->new_turn);
    EXPECT_EQ(game->unload_slot, 0);
    EXPECT_EQ(worldmap.get_tile(8, 8)->burnedfor, 1) << "the fire step ran";

    player[0].controller = AI;
    game->state = NOTHING_HAPPENING;
    init_logic();
    EXPECT_EQ(game->state, NOTHING_HAPPENING) << "a computer player with units";
    // Without units a computer player takes the same state as a human, as the check below shows.
    player[0].clear_units();
    init_logic();
    EXPECT_EQ(game->state, SCROLLING) << "a computer player without units";

    global.netgame = true;
    // The earlier turn starts have already advanced the fire, so the count is noted and must stay
    // as it is in a network game.
    const int burned = worldmap.get_tile(8, 8)->burnedfor;
    for (int c : {HUMAN, AI}) {
        player[0].controller = c;
        // The units were cleared above; with this one the computer player has something to move
        // and must still wait for the sync.
        add_unit(0, T_TANK, 2, 2);
        game->state = NOTHING_HAPPENING;
        init_logic();
        EXPECT_EQ(game->state, START_TURN_SYNC) << c;
        EXPECT_EQ(worldmap.get_tile(8, 8)->burnedfor, burned) << "the fire step comes in the sync";
    }
}

TEST_F(TurnStart, ALoadedGameSkipsIncomeUpkeepAndFireOnceAndTakesItsSavedTime) {
    // The HQ would pay and the factory would repair the tank, so unchanged cash and health show
    // that both steps were skipped.
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(1, 1, SET_BUILDING, B_FACTORY, 0);
    _unit& u = add_unit(0, T_TANK, 1, 1);
    u.health = 5.0f;
    u.ready = 0;
    u.attackdelay = 2;
    worldmap.get_tile(8, 8)->burning = true;
    gameoptions.time = 1500;
    game->loaded_from_file = true;
    game->loaded_time = 321;
    init_logic();
    EXPECT_EQ(player[0].cash, 0);
    EXPECT_EQ(u.health, 5.0f);
    EXPECT_EQ(u.ready, 0);
    EXPECT_EQ(u.attackdelay, 2);
    // The tile is burning but its count hasn't started, which the fire step would have changed.
    EXPECT_EQ(worldmap.get_tile(8, 8)->burnedfor, -1);
    EXPECT_EQ(game->time, 321);
    // The flag clears itself, so the skipping lasts for a single turn start.
    EXPECT_FALSE(game->loaded_from_file);
    init_logic();
    EXPECT_EQ(u.health, 7.0f) << "the next turn start is a whole one";
    // The HQ pays 4000, and 200 of it goes to the repair from 5 to 7.
    EXPECT_EQ(player[0].cash, 4000 - 200);
    EXPECT_EQ(game->time, 1500);
}

TEST_F(TurnStart, ThePlayerIsAnnouncedInHisTintAndHisArmysSongPlays) {
    SoundRig sound;
    ASSERT_TRUE(sound.start());
    const struct {
        int army, song;
    } cases[] = {{0, CRIMSON_THEME}, {1, COBALT_THEME}, {2, PINE_THEME}};
    for (const auto& c : cases) {
        // The song follows the army number and the announcement the player in turn, so changing
        // the number leaves the text at "Player 2".
        player[1].number = c.army;
        // The tint differs in each case, so a colour left from the case before would be noticed.
        player[1].tintcolor = qf_rgb(10, 20, 30 + c.army);
        game->pturn = 1;
        clear_particles();
        init_logic();
        EXPECT_EQ(sound.song(), c.song) << c.army;
        const auto texts = particles(P_FADETEXT);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "Player 2");
        EXPECT_EQ(texts[0]->color, player[1].tintcolor);
        // Centred in the map view, without the sidebar: half the remaining width minus half the
        // width of the text.
        EXPECT_EQ(texts[0]->x, (800 - SIDEBAR_WIDTH) / 2 - normal.width("Player 2") / 2);
        EXPECT_EQ(texts[0]->y, 300);
    }
    // No song belongs to army 5, so the error is logged and the old song must not go on playing.
    player[1].number = 5;
    init_logic();
    EXPECT_TRUE(log_has("Error: Bad song index (5)"));
    EXPECT_EQ(sound.song(), -1) << "the music stopped and nothing started";
}

TEST_F(TurnStart, PendingExplosionsAreDroppedWithoutLeavingGhostsOnTheirTiles) {
    _unit& u = add_unit(1, T_TANK, 4, 4);
    u.kill();
    // Shows that a killed unit is still named by its tile until its explosion is dealt with.
    // Dropping the explosion must therefore also clear the tile, or a ghost would block it.
    ASSERT_EQ(any_unit_here(4, 4), unit_ref(1, u.number));
    init_logic();
    EXPECT_TRUE(boom.empty());
    EXPECT_EQ(any_unit_here(4, 4), -1);
}

TEST_F(TurnStart, BeatenPlayersLeaveTheirBuildingsNeutralAndTheTurnPasses) {
    paint(0, 0, SET_BUILDING, B_HQ, 1);
    paint(1, 0, SET_BUILDING, B_FACTORY, 1);
    paint(2, 0, SET_BUILDING, B_FACTORY, 2); // free: player 2 can still build
    add_unit(0, T_TANK, 5, 5);
    add_unit(3, T_TANK, 6, 6);
    // A unit on the factory keeps player 1 from building. With no units of his own either he is
    // beaten, while player 2, also without units, goes on because his factory is free.
    _unit& blocker = add_unit(0, T_TANK, 1, 0); // on player 1's only factory, done
    blocker.ready = 0;
    game->pturn = 1;
    defeated_player_check();
    EXPECT_FALSE(player[1].playing);
    EXPECT_TRUE(player[2].playing);
    // A beaten player's HQ becomes a neutral derrick, so nobody can capture it as a second HQ; the
    // factory keeps its kind and just loses its owner.
    EXPECT_TRUE(worldmap.get_tile(0, 0)->is_building(B_DERRICK));
    EXPECT_EQ(worldmap.get_tile(0, 0)->owner, -1);
    EXPECT_EQ(worldmap.get_tile(1, 0)->owner, -1);
    EXPECT_EQ(game->pturn, 2) << "he was in turn";
    EXPECT_EQ(game->state, PLAYER_DEFEATED);
}

TEST_F(TurnStart, ACameraTravelCutShortByTheTurnStartIsForgotten) {
    // The world must be larger than the view of 10 by 10 tiles, or the camera could not travel.
    fresh_world(40, 40);
    XTILES = 10;
    YTILES = 10;
    scroll_to_location(30, 30); // fixes a travel's target, then the turn passes
    init_logic();
    // Back at the origin, where (5, 5) is already the middle of the view. The new travel ends at
    // once with 0 ticks; with the old target still kept the camera would set off towards (30, 30).
    worldmap.camera = _camera();
    int ticks = 0;
    while (!scroll_to_location(5, 5) && ticks < 200) ++ticks;
    EXPECT_EQ(worldmap.camera.scrollx, 0) << "the new travel keeps its own target";
    EXPECT_EQ(ticks, 0);
}
