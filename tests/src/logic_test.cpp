/*
 * Plays the turn logic and the game screen one tick at a time and checks what comes out: the
 * state, the units and map tiles, the log, the draw queue and the network messages. The first
 * tests call the gamestate singleton directly; the later ones build on the GameScreen fixture,
 * with Play adding a second player who can't be wiped out easily, Orders adding the net mode and
 * recorded messages, and Pointing adding lookups in the draw queue. A test typically places units,
 * calls start() and then feeds mouse input by tile or pixel until the state it waits for is
 * reached. The game, players, map, options, path input and net mode are globals, so what a test
 * changes outside the fixture's world it puts back at its end.
 */
#include "logic.h"
#include "platform/input_sim.h"
#include "player.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

// Clears the flag of the whole table before setting the listed ones, so nobody from an earlier
// case stays in; an empty list leaves no one playing.
void set_playing(std::initializer_list<int> who) {
    for (auto& p : player) p.playing = false;
    for (int p : who) player[p].playing = true;
}

// The list of players doesn't own its numbers: they live as long as the array of cases it was
// written in. Go through the cases by reference and don't keep a copy of one beyond that array.
struct NextTurnCase {
    std::initializer_list<int> playing;
    int from;
    int expected;
};

// The search for the next player wraps round: with 0, 2 and 3 playing, the turn goes from 0 to 2
// and from 3 back to 0. A lone player 2 gets the turn again, and with nobody playing the search
// gives up, logs an error and settles on player 0.
TEST(GameState, NextTurnGoesToTheNextPlayingPlayerInCyclicOrder) {
    qf_test::TempDir dir; // for the log
    const NextTurnCase cases[] = {
        {{0, 1}, 0, 1},    {{0, 1}, 1, 0}, {{0, 2, 3}, 0, 2}, {{0, 2, 3}, 3, 0},
        {{1, 2, 3}, 3, 1}, {{2}, 2, 2},    {{}, 1, 0},
    };
    // The whole log is searched after each case, so the case with nobody playing stands last: a
    // case put after it could find the same error line again.
    for (const auto& c : cases) {
        set_playing(c.playing);
        gamestate* g = gamestate::getinstance();
        g->pturn = c.from;
        // These fields start with values next_turn() has to change, so that a call which did
        // nothing would fail the checks below.
        g->new_turn = false;
        g->state = UNIT_SELECTED;
        // A local unit is enough, as the selection has to be null again after next_turn();
        // otherwise the singleton would point at a unit that is gone when this round of the loop
        // ends.
        _unit u;
        g->unitselected = &u;
        g->next_turn();
        EXPECT_EQ(g->pturn, c.expected) << "from " << c.from;
        EXPECT_TRUE(g->new_turn);
        EXPECT_EQ(g->unitselected, nullptr);
        EXPECT_EQ(g->state, NOTHING_HAPPENING);
        const bool stuck =
            qf_test::read_file("qfdebug.txt")
                .find("Error: next_turn() is stuck in an infinite loop!  Setting pturn "
                      "to 0.\n") != std::string::npos;
        EXPECT_EQ(stuck, c.playing.size() == 0) << "from " << c.from;
    }
    // The player table outlives the test, so the flags set by the cases are taken back.
    set_playing({});
}

// With loaded_from_file set, reset() keeps player 2 in turn but still clears the state and the
// unload slot (1 becomes -1). The tech level is left alone by the reset.
TEST(GameState, ResetKeepsTheTurnOfALoadedGame) {
    gamestate* g = gamestate::getinstance();
    EXPECT_EQ(g, gamestate::getinstance());
    g->pturn = 2;
    g->state = IN_BATTLE;
    g->unload_slot = 1;
    g->techlevel = 3;
    g->loaded_from_file = true;
    g->reset();
    EXPECT_EQ(g->pturn, 2);
    EXPECT_EQ(g->state, NOTHING_HAPPENING);
    EXPECT_EQ(g->unload_slot, -1);
    EXPECT_EQ(g->techlevel, 3);
    // The same reset with the flag off: the turn that stayed at 2 a moment ago now goes to 0.
    g->loaded_from_file = false;
    g->reset();
    EXPECT_EQ(g->pturn, 0);
}

// The three options are first moved off their defaults, so the checks can't pass on values that
// were there before the reset.
TEST(GameOptions, ResetGivesTheDefaults) {
    gameoptions.show_damage = false;
    gameoptions.funding = 7;
    gameoptions.time = 100;
    gameoptions.reset();
    EXPECT_TRUE(gameoptions.show_damage);
    EXPECT_EQ(gameoptions.funding, 4000);
    EXPECT_EQ(gameoptions.time, NO_TIME_LIMIT);
}

} // namespace

// ---- The game screen, tick by tick ----

#include "damage.h"
#include "game_fixture.h"
#include "gamesaves.h"
#include "keys.h"
#include "menustates.h"
#include "moving.h"
#include "netwatch.h"
#include "orders.h"
#include "selection.h"
#include "teleport.h"

#include <functional>

namespace {

using qf_test::add_unit;
using qf_test::GameScreen;

TEST_F(GameScreen, TheFirstTickStartsTheGameAndTheTurnThenTheCameraReachesTheHQ) {
    // A seat other than 0, to show that the first tick sets the turn itself when a game has just
    // begun.
    game->pturn = 3;
    idle();
    EXPECT_EQ(game->pturn, 0);
    EXPECT_FALSE(game->game_just_started);
    EXPECT_FALSE(game->new_turn);
    EXPECT_EQ(player[0].cash, 4000); // one HQ
    EXPECT_TRUE(qf_test::log_has("New turn"));
    // The world's drawing learns of the game screen through its hooks.
    ASSERT_EQ(game->state, SCROLLING);
    // The hooks are checked before they are called, since calling an unset one would crash the
    // test program instead of failing this test.
    ASSERT_NE(view_is_scrolling, nullptr);
    EXPECT_TRUE(view_is_scrolling());
    ASSERT_NE(drawhooks.player_in_turn, nullptr);
    EXPECT_EQ(drawhooks.player_in_turn(), 0);
    EXPECT_FALSE(drawhooks.hide_removed_units());
    // The camera's ride takes a number of ticks; the scrolling hook has to turn false when the
    // state does, which the next check confirms.
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_FALSE(view_is_scrolling());
    EXPECT_EQ(status, STATUS_GAME);
}

// Player 1 keeps a factory, so that losing his units doesn't end the game.
class Play : public GameScreen {
protected:
    // The base set-up comes first because the factory is painted into the world it prepares.
    void SetUp() override {
        GameScreen::SetUp();
        qf_test::paint(6, 0, SET_BUILDING, B_FACTORY, 1);
    }
    _unit& unit(int owner, int type, int x, int y) { return add_unit(owner, type, x, y); }
    // One way out of the menu of the state: the in-game menu's right click,
    // the save menu's Cancel, the options screen's Back, the build menu's
    // close square at its panel's corner; any other state ticks once.
    void leave_menu() {
        // A click takes two ticks, one with the button down and one with it up at the same place.
        // The button is a bit mask: 1 is left, 2 is right, and 1 | 2 is both.
        auto press = [&](int x, int y, int b) {
            tick(x, y, b);
            tick(x, y, 0);
        };
        switch (game->state) {
        case IN_GENERAL_MENU:
            press(700, 20, 2);
            break;
        case SAVING_GAME:
            press(320, 418, 1); // at 800 by 600
            break;
        case IN_OPTIONS_MENU:
            press(60, 580, 1); // Back
            break;
        case IN_UNIT_BUILD_MENU:
            // This tick puts the menu into the draw queue, where the panel is then found by its
            // picture, number 35 of glb. The close square lies 19 right and 21 down of the panel's
            // corner, so a panel at (100, 80) is clicked at (119, 101).
            idle();
            for (const drawthing& d : drawqueue)
                if (qf_test::picture_index(glb, d.bmp) == 35) {
                    press(d.x + 19, d.y + 21, 1);
                    // Leaves at once: the ticks of the press refill the draw queue, so neither the
                    // loop nor d may be used after them.
                    return;
                }
            // Reached when the panel's picture isn't in the queue. The failure is recorded here,
            // but the calling test goes on with its own checks.
            ADD_FAILURE() << "no build menu shown";
            break;
        default:
            idle();
        }
    }
};

// One unit's whole order: select, draw a path, walk, attack, idle. The walk ends in UNIT_SELECTED
// and not in the idle state, because a unit that has moved may still attack from where it stands.
TEST_F(Play, SelectMoveArriveAttackBattleAndBackToIdle) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    _unit& enemy = unit(1, qf_test::T_INFANTRY, 4, 1);
    start();
    click(1, 1);
    ASSERT_EQ(game->state, UNIT_SELECTED);
    EXPECT_EQ(game->unitselected, &tank);
    // Moving the mouse over the tiles writes the path: from (1, 1) over (2, 1) to (3, 1) gives two
    // steps to the right in movelist.
    trace({{2, 1}, {3, 1}});
    EXPECT_EQ(movelist, (std::vector<int32_t>{DIR_RIGHT, DIR_RIGHT}));
    click(3, 1);
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_FALSE(tank.canmove);
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1); // off its tile while it walks
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    EXPECT_EQ(tank.tilex, 3);
    EXPECT_EQ(at(3, 1), &tank);
    EXPECT_EQ(game->unitselected, &tank);
    // Only a drop in health is checked further down, not an amount, so the test doesn't depend on
    // the damage figures.
    const float before = enemy.health;
    click(4, 1); // next to it after the walk: an attack without a path
    ASSERT_EQ(game->state, IN_BATTLE);
    EXPECT_EQ(game->attacker, &tank);
    EXPECT_EQ(game->defender, &enemy);
    EXPECT_EQ(game->unitselected, nullptr);
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_LT(enemy.health, before);
}

// No path is traced here, so the game has to choose the tile to attack from. Attacker and defender
// are already set when the order is given, and the battle begins only after the walk has reached
// (3, 1).
TEST_F(Play, AClickOnADistantEnemyWalksToTheBestNeighbourThenFights) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    _unit& enemy = unit(1, qf_test::T_INFANTRY, 4, 1);
    start();
    click(1, 1);
    const float before = enemy.health;
    click(4, 1);
    ASSERT_EQ(game->state, UNIT_MOVING_AND_ATTACKING);
    EXPECT_EQ(game->attacker, &tank);
    EXPECT_EQ(game->defender, &enemy);
    ASSERT_TRUE(run_until(IN_BATTLE));
    EXPECT_EQ(tank.tilex, 3); // west of the target; its south is mountain
    EXPECT_EQ(tank.tiley, 1);
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_LT(enemy.health, before);
}

TEST_F(Play, AClickThatGivesNoOrderEndsTheSelection) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(0, qf_test::T_TANK, 1, 3); // at full health: no merge
    start();
    // The action is kept as a function because it has to run after the unit has been selected anew
    // for its case.
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"own tile", [&] { click(1, 1); }},
        {"own unit that can't merge", [&] { click(1, 3); }},
        {"right click", [&] { rclick(2, 1); }},
    };
    // The cases share one world, so an action that moved the tank would break the next case too:
    // its first click expects the tank on (1, 1).
    for (const Case& c : cases) {
        click(1, 1);
        ASSERT_EQ(game->state, UNIT_SELECTED) << c.what;
        c.act();
        EXPECT_EQ(game->state, NOTHING_HAPPENING) << c.what;
        EXPECT_EQ(game->unitselected, nullptr) << c.what;
        EXPECT_EQ(at(1, 1)->tilex, 1) << c.what;
    }
}

// What counts is the tile where the path ends, not just the tile clicked. The click is on c, which
// is damaged and could take a merge, but the path's one step ends on b, which is at full health.
// The order is dropped with both tanks in place and a still able to move.
TEST_F(Play, AWalkIsRefusedWhenItsPathWouldEndOnAUnitItCanNeitherBoardNorMergeWith) {
    _unit& a = unit(0, qf_test::T_TANK, 1, 1);
    _unit& b = unit(0, qf_test::T_TANK, 2, 1); // both at full health
    _unit& c = unit(0, qf_test::T_TANK, 7, 4); // damaged, out of reach
    c.health = 3;
    start();
    click(1, 1);
    trace({{1, 1}, {2, 1}}); // the path runs onto b's tile
    ASSERT_EQ(movelist, (std::vector<int32_t>{DIR_RIGHT}));
    click(7, 4);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(at(1, 1), &a);
    EXPECT_EQ(at(2, 1), &b);
    EXPECT_FLOAT_EQ(b.health, 10);
    EXPECT_TRUE(a.canmove);
}

// The capture on arrival is settled before the fight. Stopping on the HQ at (7, 0) puts player 1
// out of the game and removes his units, so the defender chosen with the click no longer exists
// when the battle would begin.
TEST_F(Play, AnApproachThatTakesTheDefendersLastHQStartsNoBattle) {
    qf_test::paint(6, 0, SET_LAND, 3); // player 1's factory goes: the HQ is all he has
    _unit& inf = unit(0, qf_test::T_INFANTRY, 5, 0);
    _unit& enemy = unit(1, qf_test::T_INFANTRY, 7, 1);
    start();
    click(5, 0);
    trace({{5, 0}, {6, 0}, {7, 0}});
    click(7, 1); // next to the path's end, which is the HQ
    ASSERT_EQ(game->state, UNIT_MOVING_AND_ATTACKING);
    bool fought = false;
    // Ticks by hand instead of with run_until(), because each tick has to be looked at: a battle
    // that came and went before the end would otherwise go unseen. The 400 keeps a game that gets
    // stuck from hanging the test.
    for (int i = 0; i < 400 && game->state != ONE_TEAM_LEFT; ++i) {
        idle();
        fought |= game->state == IN_BATTLE;
    }
    EXPECT_FALSE(fought);
    EXPECT_EQ(game->state, ONE_TEAM_LEFT);
    EXPECT_EQ(at(7, 0), &inf);
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(enemy.exists, 0);
}

// Whoever orders it, a walk starts one way: the unit selected, marked as
// moved, its steps to play in UNIT_MOVING.
TEST_F(Play, AWalkStartsTheSameForEveryCaller) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 0);
    start();
    start_walk(tank, {DIR_RIGHT, DIR_DOWN});
    EXPECT_EQ(game->unitselected, &tank);
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_FALSE(tank.canmove);
    EXPECT_EQ(tank.get_movelist(), (std::vector<int32_t>{DIR_RIGHT, DIR_DOWN}));
    EXPECT_EQ(tank.tilex, 1); // it walks tick by tick from here

    // The order with its own steps, whatever the path input holds.
    _unit& inf = unit(0, qf_test::T_INFANTRY, 5, 5);
    // The walk begun above is abandoned: state and selection are set by hand so that the next
    // order starts from an idle screen.
    tank.canmove = true;
    game->state = NOTHING_HAPPENING;
    game->unitselected = &inf;
    // Six steps up from row 5 would end on row -1, off the map. The order for one step left
    // succeeds all the same, which shows that the steps passed in are used and not these.
    movelist = {DIR_UP, DIR_UP, DIR_UP, DIR_UP, DIR_UP, DIR_UP};
    EXPECT_TRUE(move_unit(&inf, {DIR_LEFT}));
    EXPECT_EQ(inf.get_movelist(), std::vector<int32_t>{DIR_LEFT});
    // The very steps that were ignored as path input are refused when they are passed as the order
    // itself.
    EXPECT_FALSE(move_unit(&inf, {DIR_UP, DIR_UP, DIR_UP, DIR_UP, DIR_UP, DIR_UP}));
}

TEST_F(Play, MoveUnitTakesOnlyAPathOnTheMap) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 0);
    start();
    game->unitselected = &tank;
    // From (1, 0) these steps lead to (2, 0) and then to (2, -1), above the top row. The refusal
    // has to leave the unit on its tile, still able to move, with the state unchanged.
    movelist = {DIR_RIGHT, DIR_UP};
    EXPECT_FALSE(move_unit(&tank));
    EXPECT_EQ(at(1, 0), &tank);
    EXPECT_TRUE(tank.canmove);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_TRUE(qf_test::log_has("Error: move_unit() refused a path that leaves the map."));

    // 7 is no direction. It is logged and skipped while the steps around it still count: right
    // from (1, 0) to (2, 0), then down to (2, 1).
    movelist = {DIR_RIGHT, 7, DIR_DOWN};
    EXPECT_EQ(movelist_result(tank), _loc(2, 1));
    EXPECT_TRUE(qf_test::log_has("Error in movelist_result.  Movelist entry is 7"));
    // The selection and the path input are globals, so they are emptied before the test's unit
    // goes.
    game->unitselected = nullptr;
    movelist.clear();
}

// The release of the left button orders the walk and the release of the right one would end a
// selection. When both come in one tick the walk has to win, and the unit arrives still selected.
TEST_F(Play, ARightClickInTheTickOfAMoveOrderIsIgnored) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    start();
    click(1, 1);
    trace({{2, 1}});
    tick(px(2), py(1), 1 | 2);
    tick(px(2), py(1), 0); // both buttons released in one tick
    EXPECT_EQ(game->state, UNIT_MOVING);
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    EXPECT_EQ(at(2, 1), &tank);
}

// The health of the two is added, 5 + 4 = 9, and one unit is left: the tile the walk began on is
// empty and the player's count is 1. The result is looked up by its tile, so the test doesn't say
// which of the two units goes on.
TEST_F(Play, AWalkEndingOnADamagedUnitOfItsKindMerges) {
    _unit& a = unit(0, qf_test::T_TANK, 1, 1);
    _unit& b = unit(0, qf_test::T_TANK, 2, 1);
    a.health = 5;
    b.health = 4;
    start();
    click(1, 1);
    click(2, 1);
    EXPECT_EQ(game->state, UNIT_MOVING);
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    _unit* merged = at(2, 1);
    ASSERT_NE(merged, nullptr);
    EXPECT_FLOAT_EQ(merged->health, 9);
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1);
    EXPECT_EQ(player[0].units_in_play(), 1);
}

// Boarding ends the selection, unlike a plain walk, since the unit that walked is now inside the
// truck: its own entry no longer exists and the truck counts one passenger.
TEST_F(Play, AWalkOntoATransportLoadsAndTheUnloadPutsTheUnitDown) {
    _unit& inf = unit(0, qf_test::T_INFANTRY, 1, 1);
    _unit& truck = unit(0, qf_test::T_TRUCK, 2, 1);
    start();
    click(1, 1);
    click(2, 1);
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_EQ(at(2, 1), &truck);
    EXPECT_EQ(inf.exists, 0);
    EXPECT_EQ(truck.units_loaded(), 1);

    // Sets up the unloading by hand: the truck, the slot of its passenger and the state. A click
    // on a tile that isn't next to the truck leaves the state waiting for another one.
    game->unitselected = &truck;
    game->unload_slot = 0;
    game->state = UNIT_UNLOADING;
    click(5, 5); // not next to the truck: nothing
    EXPECT_EQ(game->state, UNIT_UNLOADING);
    click(3, 1);
    EXPECT_EQ(game->state, UNIT_SELECTED);
    EXPECT_EQ(game->unitselected, &truck);
    // The passenger is looked up by its tile and not through inf, as nothing here promises that it
    // gets its old entry back.
    ASSERT_NE(at(3, 1), nullptr);
    EXPECT_EQ(at(3, 1)->type, qf_test::T_INFANTRY);
    EXPECT_EQ(truck.units_loaded(), 0);
}

// The unit is out of the game for part of the animation and has to be back at its end, on the
// destination and without its turn. The enemy standing there counts as a kill for player 0 and a
// loss for player 1.
TEST_F(Play, ATeleportDestroysWhatStandsOnTheDestinationAndLeavesTheUnitNotReady) {
    qf_test::paint(1, 3, SET_SPECIAL, S_TELEPORTER);
    qf_test::paint(6, 4, SET_SPECIAL, S_TELEPORTER);
    _unit& tank = unit(0, qf_test::T_TANK, 1, 3);
    _unit& victim = unit(1, qf_test::T_INFANTRY, 6, 4);
    start();
    game->unitselected = &tank;
    game->state = UNIT_TELEPORTING;
    click(1, 3); // its own teleporter is no destination
    EXPECT_EQ(game->state, UNIT_TELEPORTING);
    click(6, 4);
    // The animation is checked after one more tick than the click itself takes.
    idle();
    EXPECT_EQ(game->state, TELEPORT_ANIMATION);
    EXPECT_EQ(game->unitselected, nullptr);
    bool hidden = false;
    for (int i = 0; i < 400 && game->state == TELEPORT_ANIMATION; ++i) {
        idle();
        hidden |= tank.exists == 0;
        // The tick above may have been the animation's last, so the hook is asked only while the
        // state still holds.
        if (game->state == TELEPORT_ANIMATION) {
            EXPECT_TRUE(drawhooks.hide_removed_units());
        }
    }
    EXPECT_TRUE(hidden);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(at(6, 4), &tank);
    EXPECT_EQ(tank.exists, 1);
    EXPECT_EQ(tank.ready, 0);
    EXPECT_EQ(victim.exists, 0);
    EXPECT_EQ(player[0].stats.killed, 1);
    EXPECT_EQ(player[1].stats.lost, 1);
}

// The order's rule sends a unit only to another teleporter; the teleport
// itself starts only on a teleporter, and a refused one leaves all as it was.
TEST_F(Play, ATeleportGoesOnlyToAnotherTeleporter) {
    qf_test::paint(1, 3, SET_SPECIAL, S_TELEPORTER);
    qf_test::paint(6, 4, SET_SPECIAL, S_TELEPORTER);
    _unit& tank = unit(0, qf_test::T_TANK, 1, 3);
    start();
    const struct {
        const char* what;
        int x, y;
        bool destination;
    } cases[] = {
        {"another teleporter", 6, 4, true},   {"its own teleporter", 1, 3, false},
        {"plain land", 2, 3, false},          {"off the map", -1, 4, false},
        {"past the map's edge", 8, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(teleport_destination(tank, c.x, c.y), c.destination);
        // Skips the teleporter tiles, where the animation may start. Begun here, the one to (6, 4)
        // would carry the tank off (1, 3), where the other cases expect it; it is started after
        // the loop instead.
        if (is_teleporter(c.x, c.y)) continue;
        EXPECT_FALSE(start_teleport_animation(tank, c.x, c.y));
        idle();
        EXPECT_EQ(game->state, NOTHING_HAPPENING);
        EXPECT_EQ(at(1, 3), &tank);
        EXPECT_EQ(tank.ready, 1);
    }
    ASSERT_TRUE(start_teleport_animation(tank, 6, 4));
    EXPECT_EQ(game->state, TELEPORT_ANIMATION);
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_EQ(at(6, 4), &tank);
    EXPECT_EQ(tank.ready, 0);
}

// At 1024 by 768, on a map wider than the view: "Select Destination" stands
// centred on the map view, and the view travels to the destination nearest
// the unit when none shows, or stays where a destination is in sight.
TEST_F(Play, TheDestinationsPromptIsCentredOnTheViewAndTheViewFindsADestination) {
    // A larger screen whose map view is 27 by 24 tiles. These are globals; game_screen_sizes() at
    // the end of the test sets the sizes again for the tests that follow.
    global.screen_width = 1024;
    global.screen_height = 768;
    XTILES = 27;
    YTILES = 24;
    // In the first case (45, 3) is 44 columns from the unit and (47, 10) is 46, and the farther
    // one is listed first, so taking the first in the list would fail. In the second, (20, 8) lies
    // inside the 27 by 24 tiles that show from the start, so the view has no reason to move.
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> teleporters; // the unit stands on the first
        int destx, desty;                             // the nearest other one
        bool travels;
    } cases[] = {
        {"out of sight", {{1, 3}, {47, 10}, {45, 3}}, 45, 3, true},
        {"in sight", {{1, 3}, {20, 8}, {45, 3}}, 20, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new world replaces the fixture's, so what a game needs is set up again here: the
        // number of unit types, the two players, and a base for each of them. Painting comes
        // before new_game_on_screen(), which starts the game on the finished map.
        qf_test::fresh_world(50, 12);
        NUM_UNITS = qf_test::NUM_GAME_TYPES;
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            player[i].playing = player[i].everplaying = i < 2;
            player[i].controller = HUMAN;
        }
        qf_test::paint(0, 5, SET_BUILDING, B_HQ, 0);
        qf_test::paint(49, 0, SET_BUILDING, B_HQ, 1);
        qf_test::paint(48, 0, SET_BUILDING, B_FACTORY, 1);
        for (const auto& [x, y] : c.teleporters) qf_test::paint(x, y, SET_SPECIAL, S_TELEPORTER);
        _unit& tank = unit(0, qf_test::T_TANK, 1, 3);
        qf_test::new_game_on_screen();
        start();
        // The later check for a journey compares the scroll with 0, so it means something only if
        // the view starts there.
        ASSERT_EQ(worldmap.camera.scrollx, 0);
        game->unitselected = &tank;
        game->state = UNIT_TELEPORTING;
        idle();
        const drawthing* prompt = nullptr;
        for (const drawthing& d : drawqueue)
            if (d.str == "Select Destination") prompt = &d;
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->type, TEXTOUT_CENTRE_EX);
        // The text is drawn centred on x, so its left edge is x - w / 2. Both edges are checked
        // against the map view, which is the screen less the sidebar.
        EXPECT_EQ(prompt->x, (1024 - SIDEBAR_WIDTH) / 2);
        const int w = prompt->fnt->width(prompt->str);
        EXPECT_GE(prompt->x - w / 2, 0);
        EXPECT_LE(prompt->x - w / 2 + w, 1024 - SIDEBAR_WIDTH);

        // In view means inside the 27 by 24 tiles from the scroll position, with no part-tile
        // offset left. To show column 45 the scroll has to be at least 19, since 18 + 27 = 45 is
        // the first column outside.
        const auto in_view = [&] {
            const _camera& cam = worldmap.camera;
            return c.destx >= cam.scrollx && c.destx < cam.scrollx + XTILES &&
                   c.desty >= cam.scrolly && c.desty < cam.scrolly + YTILES && cam.offsetx == 0 &&
                   cam.offsety == 0;
        };
        // Until the view has come to rest.
        for (int i = 0, x = -99, y = -99; i < 400; ++i) {
            // The view is at rest when the destination shows and the scroll is the same as one
            // tick before. The starting -99 matches no scroll position, so at least one tick runs
            // even if the destination is in sight at once.
            const _camera& cam = worldmap.camera;
            if (in_view() && cam.scrollx == x && cam.scrolly == y) break;
            x = cam.scrollx;
            y = cam.scrolly;
            idle();
        }
        EXPECT_TRUE(in_view());
        EXPECT_EQ(worldmap.camera.scrollx != 0, c.travels);
        EXPECT_EQ(game->state, UNIT_TELEPORTING);
        click(c.destx, c.desty);
        idle();
        EXPECT_EQ(game->state, TELEPORT_ANIMATION);
        // Allows twice the 400 ticks that other loops here use as their limit.
        ASSERT_TRUE(run_until(NOTHING_HAPPENING, 800));
        EXPECT_EQ(at(c.destx, c.desty), &tank);
    }
    qf_test::game_screen_sizes();
}

// Tried in order on one selection: an infantryman next to the Mechanic, a diagonal tile, then the
// tank beside it. The first two leave the state waiting for another click. The last changes the
// tank's owner and uses up the Mechanic.
TEST_F(Play, AMechanicTakesOverAnAdjacentEnemyVehicleOnly) {
    _unit* mech = &unit(0, qf_test::T_MECHANIC, 1, 2);
    unit(1, qf_test::T_TANK, 2, 2);
    unit(1, qf_test::T_INFANTRY, 1, 1); // infantry can't be taken over
    start();
    game->unitselected = mech;
    game->state = MECHANIC_CAPPING;
    click(1, 1);
    EXPECT_EQ(game->state, MECHANIC_CAPPING);
    click(2, 3); // diagonal
    EXPECT_EQ(game->state, MECHANIC_CAPPING);
    click(2, 2);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(game->unitselected, nullptr);
    ASSERT_NE(at(2, 2), nullptr);
    EXPECT_EQ(at(2, 2)->owner, 0);
    EXPECT_EQ(at(2, 2)->type, qf_test::T_TANK);
    EXPECT_EQ(at(1, 2), nullptr); // the Mechanic is gone
}

// Two ways a walk can end. The infantryman takes the factory at (6, 0) and stays selected; the
// artillery is finished after its move, so its walk goes straight to the idle state with ready at
// 0.
TEST_F(Play, ACapturingUnitTakesTheBuildingItStopsOnAndARangedUnitLosesItsTurn) {
    _unit& inf = unit(0, qf_test::T_INFANTRY, 5, 0);
    _unit& arty = unit(0, qf_test::T_ARTY, 1, 2);
    unit(1, qf_test::T_TANK, 7, 5); // player 1 stays in the game
    start();
    click(5, 0);
    click(6, 0);
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    EXPECT_EQ(worldmap.get_tile(6, 0)->owner, 0);
    EXPECT_EQ(game->unitselected, &inf);
    // Ends the infantryman's selection first, so that the click on the artillery selects it and
    // isn't taken as an order for him.
    rclick(0, 0);
    click(1, 2);
    ASSERT_EQ(game->state, UNIT_SELECTED);
    click(2, 2);
    ASSERT_EQ(game->state, UNIT_MOVING);
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_EQ(at(2, 2), &arty);
    EXPECT_EQ(arty.ready, 0);
    EXPECT_EQ(game->unitselected, nullptr);
}

TEST_F(Play, ATimeOutOnTheTickAMoveIsOrderedLetsTheWalkFinishAndPassesTheTurnOnce) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    gameoptions.time = 5000;
    start();
    click(1, 1);
    trace({{2, 1}, {3, 1}});
    // The click is taken apart into its ticks so that the clock can be set to 1 between press and
    // release. The tick of the release then both runs out of time and orders the walk.
    hover(3, 1);
    tick(px(3), py(1), 1);
    game->time = 1;
    tick(px(3), py(1), 0); // counts the last tick and orders the move
    EXPECT_EQ(game->time, 0);
    EXPECT_EQ(game->state, UNIT_MOVING);
    // The walk goes first: the indicator appears only when the unit has arrived, and the turn is
    // still player 0's at that moment.
    ASSERT_TRUE(run_until(TIME_UP_INDICATOR));
    EXPECT_EQ(at(3, 1), &tank);
    EXPECT_EQ(game->pturn, 0);
    // The loop adds 50 ticks to the one already seen, and the last of them, the 51st, passes the
    // turn. The limit of 100 ends the loop if the indicator should stay.
    int shown = 1; // the tick that ran out of time shows it first
    while (game->state == TIME_UP_INDICATOR && shown < 100) {
        ++shown;
        idle();
    }
    EXPECT_EQ(shown, 51);
    EXPECT_EQ(game->pturn, 1);
    EXPECT_TRUE(game->new_turn);
    // One tick has to begin the new turn before waiting for the idle state. A turn started twice
    // would have paid player 1 8000 instead of 4000.
    idle();
    ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    EXPECT_EQ(player[1].cash, 4000); // one turn start: the HQ's income once
    EXPECT_EQ(game->time, 5000);     // the new turn's full time
}

TEST_F(Play, TheTimeLeftIsShownAndMovesDownWhileTheMouseIsNearTheTop) {
    gameoptions.time = 500;
    start();
    // Finds the box by the beginning of its text, since the time behind it changes with each tick;
    // -1 means that no box was drawn.
    auto box_y = [] {
        for (const drawthing& d : drawqueue)
            if (d.str.rfind("Time Left: ", 0) == 0) return d.y;
        return -1;
    };
    // With the mouse at height 100 the box gives way to 468 at the bottom; at height 240 it sits
    // at the top again.
    tick(600, 100, 0);
    EXPECT_EQ(box_y(), 468);
    tick(600, 240, 0);
    EXPECT_EQ(box_y(), 0);
    gameoptions.time = NO_TIME_LIMIT;
    idle();
    EXPECT_EQ(box_y(), -1);
    EXPECT_EQ(game->time, -1); // set to 0, then the idle tick counts
}

TEST_F(Play, EndTurnDuringAWalkWaitsForTheUnit) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    start();
    click(1, 1);
    trace({{2, 1}, {3, 1}});
    click(3, 1);
    ASSERT_EQ(game->state, UNIT_MOVING);
    // Pressed and released with a tick after each, so that the second round is a fresh press and
    // not a key held down. Neither may pass the turn while the unit is on its way.
    for (int i = 0; i < 2; ++i) {
        input::sim::press(input::K_SPACE);
        idle();
        input::sim::release(input::K_SPACE);
        idle();
    }
    EXPECT_EQ(game->pturn, 0);
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    EXPECT_EQ(at(3, 1), &tank);
}

TEST_F(Play, QuittingFadesForTwentyFourTicksThenLeavesForTheMenus) {
    unit(0, qf_test::T_TANK, 1, 1);
    start();
    game->state = BACK_TO_MAIN_MENU;
    idle();
    ASSERT_EQ(game->state, FADE_EXIT);
    // The black veil over the whole 800 by 600 screen gets darker by 10 / 255 a tick, from 0 at k
    // = 0 to 230 / 255, about 0.9, at k = 23. The tick after that reports the change to the menus.
    for (int k = 0; k < 24; ++k) {
        ASSERT_EQ(idle(), STATUS_GAME);
        const drawthing* veil = nullptr;
        for (const drawthing& d : drawqueue)
            if (d.type == RECTFILL && d.x == 0 && d.y == 0 && d.w == 800 && d.h == 600) veil = &d;
        ASSERT_NE(veil, nullptr) << k;
        EXPECT_FLOAT_EQ(veil->alpha, k * 10 / 255.0f);
    }
    EXPECT_EQ(idle(), STATUS_MENU);
    // Leaving has to make the next game begin as a new one, with none of this game's players still
    // in it.
    EXPECT_TRUE(game->game_just_started);
    EXPECT_FALSE(player[0].playing);
}

TEST_F(Play, TheLastTeamStandingSeesTheWinnerScreenOnTheFortySecondTick) {
    unit(0, qf_test::T_TANK, 1, 1);
    start();
    // Taken out by hand. The next tick, the first of the forty-two, notices that one team is left.
    player[1].playing = false;
    idle();
    ASSERT_EQ(game->state, ONE_TEAM_LEFT);
    for (int t = 2; t <= 40; ++t) {
        ASSERT_EQ(idle(), STATUS_GAME);
        EXPECT_EQ(game->state, ONE_TEAM_LEFT) << t;
    }
    EXPECT_EQ(idle(), STATUS_GAME); // the 41st
    EXPECT_EQ(game->state, WINNER);
    // The state turns to WINNER on the 41st tick, but that tick still reports the game; the screen
    // changes with the return value of the one after.
    EXPECT_EQ(idle(), STATUS_WINNER);
}

TEST_F(Play, AnIdlePlayerWhoStoppedPlayingPassesTheTurn) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_TANK, 5, 5);
    // A third player keeps two in the game once player 0 is out, so that the turn passes on
    // instead of the game ending with one team left.
    player[2].playing = player[2].everplaying = true;
    qf_test::paint(3, 5, SET_BUILDING, B_FACTORY, 2);
    start();
    player[0].playing = false;
    idle();
    EXPECT_EQ(game->pturn, 1);
}

TEST_F(Play, AnUnknownStateIsLoggedAndDrawsNoCursor) {
    start();
    // Within what the enumeration holds (0..31), past its last state.
    game->state = static_cast<logicstates>(30);
    idle();
    EXPECT_TRUE(qf_test::log_has("ERROR: Hit unhandled game state in logic loop"));
    EXPECT_TRUE(qf_test::log_has("30"));
    for (const drawthing& d : drawqueue)
        EXPECT_NE(qf_test::picture_index(::mouse, d.bmp), 0) << "the cursor";
    // The game state is a singleton, so the unknown state is taken out again before anything else
    // ticks it.
    game->state = NOTHING_HAPPENING;
}

TEST_F(Play, AUnitOffTheMapEndsTheProgram) {
    _unit& tank = unit(0, qf_test::T_TANK, 1, 1);
    start();
    // The map is 8 tiles wide, columns 0 to 7, so 8 is the first one outside.
    tank.tilex = 8;
    // The turn's save is written before the fork: the child has no writer
    // thread, and the address sanitizer would count what it held as leaked.
    finish_background_saves();
    EXPECT_EXIT(idle(), testing::ExitedWithCode(1), "");
    // The program's exit happened in the child process; here the tank still stands at column 8,
    // and another tick would end the test program itself.
    tank.tilex = 1;
}

TEST_F(Play, NearestTileToPrefersTheCheapestFreeNeighbourWithinReach) {
    _unit& tank = unit(0, qf_test::T_TANK, 3, 4);
    game->unitselected = &tank;
    // The path map is filled once from the tank's tile and not again, though the test goes on to
    // change the world. Free tiles and move points are therefore looked at when nearest_tile_to()
    // is called.
    worldmap.create_limited_pathmap(0, 1, 3, 4, 6);
    EXPECT_EQ(nearest_tile_to({3, 3}),
              _loc(3, 4).x == 3 ? _loc(2, 3) : _loc()); // tank stands south
    // With the west side (2, 3) now taken by another tank, the answer moves to the east side of
    // the target, (4, 3).
    unit(0, qf_test::T_TANK, 2, 3);
    EXPECT_EQ(nearest_tile_to({3, 3}), _loc(4, 3));
    // Without move points no neighbour is within reach, and a default _loc is the answer for none.
    tank.move = 0; // nothing within its move points
    EXPECT_EQ(nearest_tile_to({3, 3}), _loc());
    game->unitselected = nullptr;
}

// ---- The messages of the orders ----

using qf_test::sent;
using Bytes = std::vector<int>;

class Orders : public Play {
protected:
    // The game starts hot-seat (a network turn start waits for the host's
    // fire data); the machine then plays as mode says.
    void start_as(qf_test::netmode mode) {
        start();
        qf_test::set_netmode(mode);
        // Drops whatever start() may have sent, so that the lists compared later hold just the
        // messages of the orders under test.
        sent().clear();
    }
    // Also checks the direction while collecting: a message that went the wrong way fails the test
    // even if its bytes are right.
    std::vector<Bytes> sent_bytes(bool to_host) {
        std::vector<Bytes> out;
        for (const qf_test::Sent& m : sent()) {
            EXPECT_EQ(m.to_host, to_host);
            out.push_back(m.bytes);
        }
        return out;
    }
};

// A move is sent as the unit's tile, the number of steps and the steps: 1, 1, 2, right, down takes
// the unit on (1, 1) to (2, 2). The host walks at once and tells the others. The joiner changes
// nothing on its own map, drops the selection and waits.
TEST_F(Orders, AMoveIsPlayedAndAnnouncedByTheHostAndRequestedByAJoiner) {
    unit(0, qf_test::T_TANK, 1, 1);
    _unit& second = unit(0, qf_test::T_TANK, 1, 4);
    start_as(qf_test::HOST);
    click(1, 1);
    trace({{1, 1}, {2, 1}, {2, 2}});
    click(2, 2);
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_EQ(sent_bytes(false),
              (std::vector<Bytes>{{NET_MOVEUNIT, 1, 1, 2, DIR_RIGHT, DIR_DOWN}}));
    ASSERT_TRUE(run_until(UNIT_SELECTED));
    rclick(0, 0);

    qf_test::set_netmode(qf_test::JOINER);
    sent().clear();
    click(1, 4);
    trace({{1, 4}, {1, 3}});
    click(1, 3);
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_EQ(game->unitselected, nullptr);
    EXPECT_EQ(at(1, 4), &second); // the walk waits for the host
    EXPECT_EQ(sent_bytes(true), (std::vector<Bytes>{{NET_CLIENT_MOVEUNIT, 1, 4, 1, DIR_UP}}));
}

// Both orders go out together, before the tank has moved on this machine. The attack therefore
// names (3, 1), where the two steps will end, and not (1, 1); netclient_multiple_actions marks
// that a second order belongs to the first.
TEST_F(Orders, AJoinersWalkThenAttackSendsTheMoveThenTheAttackFromItsEnd) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_INFANTRY, 4, 1);
    start_as(qf_test::JOINER);
    click(1, 1);
    click(4, 1);
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_TRUE(game->netclient_multiple_actions);
    EXPECT_EQ(sent_bytes(true),
              (std::vector<Bytes>{{NET_CLIENT_MOVEUNIT, 1, 1, 2, DIR_RIGHT, DIR_RIGHT},
                                  {NET_CLIENT_ATTACK, 3, 1, 4, 1}}));
}

TEST_F(Orders, AJoinersAttackFromWhereItStands) {
    _unit& tank = unit(0, qf_test::T_TANK, 3, 1);
    unit(1, qf_test::T_INFANTRY, 4, 1);
    start_as(qf_test::JOINER);
    // A tank that has used its move can still attack its neighbour, so one message goes out, from
    // its own tile, and the mark for several actions stays off.
    tank.canmove = false;
    click(3, 1);
    click(4, 1);
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_FALSE(game->netclient_multiple_actions);
    EXPECT_EQ(sent_bytes(true), (std::vector<Bytes>{{NET_CLIENT_ATTACK, 3, 1, 4, 1}}));
}

// One order given in one net mode, with the message it has to send and the state it has to leave
// behind.
struct OrderCase {
    const char* what;
    qf_test::netmode mode;
    Bytes expected;
    logicstates after;
};

// The host carries out each order and announces it; the joiner sends a request and waits. For the
// teleport and the takeover the host's message has one number more in front of the target than the
// request. The world is rebuilt for each case, since the host's orders change it.
TEST_F(Orders, UnloadTeleportAndTakeoverMessages) {
    const OrderCase unloads[] = {
        {"host unload", qf_test::HOST, {NET_UNLOAD, 2, 1, 0, 3, 1}, UNIT_SELECTED},
        {"joiner unload",
         qf_test::JOINER,
         {NET_CLIENT_UNLOAD, 2, 1, 0, 3, 1},
         NET_WAITING_FOR_RESPONSE},
    };
    for (const OrderCase& c : unloads) {
        SCOPED_TRACE(c.what);
        build_world();
        _unit& truck = unit(0, qf_test::T_TRUCK, 2, 1);
        truck.load_unit(unit(0, qf_test::T_INFANTRY, 5, 5));
        // The passenger was put on the map only to be loaded. Its tile and its entry, the second
        // after the truck's, are emptied so that it exists inside the truck alone.
        worldmap.get_tile(5, 5)->unit = -1;
        player[0].unit[1] = _unit();
        start_as(c.mode);
        game->unitselected = &truck;
        game->unload_slot = 0;
        game->state = UNIT_UNLOADING;
        click(3, 1);
        EXPECT_EQ(game->state, c.after);
        EXPECT_EQ(sent_bytes(c.mode == qf_test::JOINER), (std::vector<Bytes>{c.expected}));
        // Back to hot-seat before the next case, because start_as() has to start the game in that
        // mode.
        qf_test::set_netmode(qf_test::HOT_SEAT);
    }
    const OrderCase teleports[] = {
        {"host teleport", qf_test::HOST, {NET_TELEPORT, 0, 0, 6, 4}, TELEPORT_ANIMATION},
        {"joiner teleport",
         qf_test::JOINER,
         {NET_CLIENT_TELEPORT, 0, 6, 4},
         NET_WAITING_FOR_RESPONSE},
    };
    for (const OrderCase& c : teleports) {
        SCOPED_TRACE(c.what);
        build_world();
        qf_test::paint(1, 3, SET_SPECIAL, S_TELEPORTER);
        qf_test::paint(6, 4, SET_SPECIAL, S_TELEPORTER);
        _unit& tank = unit(0, qf_test::T_TANK, 1, 3);
        start_as(c.mode);
        game->unitselected = &tank;
        game->state = UNIT_TELEPORTING;
        click(6, 4);
        idle();
        EXPECT_EQ(game->state, c.after);
        EXPECT_EQ(sent_bytes(c.mode == qf_test::JOINER), (std::vector<Bytes>{c.expected}));
        qf_test::set_netmode(qf_test::HOT_SEAT);
        // Lets the host's animation run to its end before the next world is built. The result
        // isn't checked, as the joiner's case has no animation to finish.
        run_until(NOTHING_HAPPENING);
    }
    const OrderCase takeovers[] = {
        {"host takeover", qf_test::HOST, {NET_MECHANIC_CAPTURE, 0, 0, 2, 2}, NOTHING_HAPPENING},
        {"joiner takeover",
         qf_test::JOINER,
         {NET_CLIENT_MECHCAP, 0, 2, 2},
         NET_WAITING_FOR_RESPONSE},
    };
    for (const OrderCase& c : takeovers) {
        SCOPED_TRACE(c.what);
        build_world();
        _unit& mech = unit(0, qf_test::T_MECHANIC, 1, 2);
        unit(1, qf_test::T_TANK, 2, 2);
        // Leaves player 1 a unit of his own after the other tank has been taken over.
        unit(1, qf_test::T_TANK, 7, 5);
        start_as(c.mode);
        game->unitselected = &mech;
        game->state = MECHANIC_CAPPING;
        click(2, 2);
        EXPECT_EQ(game->state, c.after);
        EXPECT_EQ(sent_bytes(c.mode == qf_test::JOINER), (std::vector<Bytes>{c.expected}));
        qf_test::set_netmode(qf_test::HOT_SEAT);
    }
}

TEST_F(Orders, AComputerTurnEndsOnTheHostWithTheNewTurnAndOnAJoinerWithARequest) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_TANK, 5, 5);
    start_as(qf_test::HOST);
    player[0].controller = AI;
    idle(); // idle hands the turn to the computer
    EXPECT_EQ(game->state, AI_TURN);
    // With nothing ready and nothing to build, the turn is only its pauses.
    for (_unit& u : player[0].unit) u.ready = 0;
    for (int i = 0; i < 200 && game->pturn == 0; ++i) idle();
    EXPECT_EQ(game->pturn, 1);
    EXPECT_EQ(sent_bytes(false), (std::vector<Bytes>{{NET_NEWTURN, 1}}));

    qf_test::set_netmode(qf_test::JOINER);
    sent().clear();
    // Puts player 0's computer turn back by hand, this time for a joiner. It ends in a request,
    // and the turn number stays at 0 because passing the turn is up to the host.
    game->pturn = 0;
    game->new_turn = false;
    game->state = AI_TURN;
    for (int i = 0; i < 200 && game->state == AI_TURN; ++i) idle();
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_EQ(game->pturn, 0);
    EXPECT_EQ(sent_bytes(true), (std::vector<Bytes>{{NET_CLIENT_ENDTURN}}));
    player[0].controller = HUMAN;
}

TEST_F(Orders, OnlyTheHostEndsATurnOnTime) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_TANK, 5, 5);
    gameoptions.time = 100;
    start_as(qf_test::JOINER);
    // The time is already up, yet five ticks on a joiner change nothing. The host shows the
    // indicator on its first tick.
    game->time = 0;
    for (int i = 0; i < 5; ++i) idle();
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(game->pturn, 0);

    qf_test::set_netmode(qf_test::HOST);
    idle();
    ASSERT_EQ(game->state, TIME_UP_INDICATOR);
    // Nothing is announced while the indicator shows; the message goes out when the turn really
    // passes.
    EXPECT_TRUE(sent().empty());
    run_until(NOTHING_HAPPENING);
    EXPECT_EQ(game->pturn, 1);
    EXPECT_EQ(sent_bytes(false), (std::vector<Bytes>{{NET_NEWTURN, 1}}));
    qf_test::set_netmode(qf_test::HOT_SEAT);
}

TEST_F(Orders, AJoinerGivesUpWaitingOnTheFiveHundredAndFirstTick) {
    start_as(qf_test::JOINER);
    game->state = NET_WAITING_FOR_RESPONSE;
    game->netclient_multiple_actions = true;
    // The state is set directly and not by an order, so the counter and the mark for several
    // actions get their starting values here.
    game->netclient_response_wait_time = 0;
    // The counter goes up by one a tick and may reach 500, the 10 seconds of the log line at 20 ms
    // a tick. The tick after that gives up, clears the counter and the mark and returns to the
    // idle state.
    for (int i = 0; i < 500; ++i) idle();
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_EQ(game->netclient_response_wait_time, 500u);
    idle();
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(game->netclient_response_wait_time, 0u);
    EXPECT_FALSE(game->netclient_multiple_actions);
    EXPECT_TRUE(qf_test::log_has("Error: We've been waiting for a response from the host for 10 "
                                 "seconds now.  Assuming something went wrong."));
    qf_test::set_netmode(qf_test::HOT_SEAT);
}

// ---- What the idle state and a selection show ----

class Pointing : public Play {
protected:
    // The last text queued with these words: the one on top.
    const drawthing* text(const std::string& str) {
        // The result points into the draw queue, so it is good only until the next tick refills
        // it; null means that the text wasn't drawn.
        const drawthing* found = nullptr;
        for (const drawthing& d : drawqueue)
            if (d.str == str) found = &d;
        return found;
    }
    // The last picture from the mouse set counts, as it is drawn over the ones before it; -1 means
    // that no cursor was drawn.
    int cursor_frame() {
        int frame = -1;
        for (const drawthing& d : drawqueue) {
            const int i = qf_test::picture_index(::mouse, d.bmp);
            if (i >= 0) frame = i;
        }
        return frame;
    }
};

TEST_F(Pointing, TheRightButtonPreviewsAUnitsReachOrShowsUnitsTranslucent) {
    _unit& enemy = unit(1, qf_test::T_TANK, 4, 4);
    start();
    // The button is held, not clicked: the effect depends on what lies under the mouse in each
    // tick and ends with the release.
    tick(px(6), py(4), 2); // over empty ground
    EXPECT_TRUE(translucent_units);
    tick(px(4), py(4), 2); // over a unit of any player: its reach
    EXPECT_FALSE(translucent_units);
    // A step value within the unit's move points shows that its reach was worked out, and this for
    // an enemy's unit and with nothing selected.
    EXPECT_LE(worldmap.get_tile(3, 4)->step, enemy.move);
    tick(px(6), py(4), 0);
    EXPECT_FALSE(translucent_units);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
}

TEST_F(Pointing, AnOwnEmptyFactoryShowsItsCursorAndAClickOpensItsBuildMenu) {
    _unit& tired = unit(0, qf_test::T_TANK, 2, 2);
    start();
    tired.ready = 0;
    click(2, 2); // not ready: ignored
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    // The cursor changes to picture 1 over the factory at (1, 5) and back to 0 on the tile beside
    // it.
    hover(1, 5);
    EXPECT_EQ(cursor_frame(), 1);
    hover(2, 5);
    EXPECT_EQ(cursor_frame(), 0);
    hover(1, 5);
    tick(px(1), py(5), 1);
    tick(px(1), py(5), 0);
    EXPECT_EQ(game->state, IN_UNIT_BUILD_MENU);
    EXPECT_EQ(game->build_menu_factory_type, B_FACTORY);
    // The factory is kept as a tile, the mouse position as pixels.
    EXPECT_EQ(game->build_menu_factory_tile, _loc(1, 5));
    EXPECT_EQ(game->old_mouse_location, _loc(px(1), py(5)));
    leave_menu(); // closed without an order
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
}

// The Esc that closes the build menu is spent there: held on, it opens no
// in-game menu; a fresh press does, and on the help page Esc goes back to
// that menu.
TEST_F(Pointing, EscClosesTheBuildMenuAndOpensNothingElseWhileHeld) {
    start();
    // A failed ASSERT leaves only this function and not the test, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE, which stops the test as well.
    auto open_factory = [&] {
        hover(1, 5);
        tick(px(1), py(5), 1);
        tick(px(1), py(5), 0);
        ASSERT_EQ(game->state, IN_UNIT_BUILD_MENU);
        idle(); // its first tick
    };
    ASSERT_NO_FATAL_FAILURE(open_factory());
    tick(300, 300, 2);
    tick(300, 300, 0);
    EXPECT_EQ(game->state, NOTHING_HAPPENING) << "the right click closes it";

    ASSERT_NO_FATAL_FAILURE(open_factory());
    input::sim::press(input::K_ESC);
    // The key stays down through five ticks. The first closes the menu, and the rest must not take
    // the same press as a new one. check_closing_keys() runs ahead of each tick, so the tick sees
    // the keys as they are now.
    for (int i = 0; i < 5; ++i) {
        check_closing_keys();
        idle();
        EXPECT_EQ(game->state, NOTHING_HAPPENING) << "tick " << i;
    }
    input::sim::release(input::K_ESC);
    // The release has to be noticed in a round of its own; without it the next press would look
    // like the old one still held.
    check_closing_keys();
    idle();
    input::sim::press(input::K_ESC);
    check_closing_keys();
    idle();
    EXPECT_EQ(game->state, IN_GENERAL_MENU) << "a fresh Esc opens the in-game menu";
    input::sim::release(input::K_ESC);

    game->state = IN_HELP_SCREEN;
    idle();
    input::sim::press(input::K_ESC);
    check_closing_keys();
    idle();
    EXPECT_EQ(game->state, IN_GENERAL_MENU) << "Esc on the help page";
    input::sim::release(input::K_ESC);
    check_closing_keys();
    leave_menu();
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
}

TEST_F(Pointing, AMergeableUnitIsLabelledAndAnEnemyInRangeShowsTheDamage) {
    _unit& a = unit(0, qf_test::T_TANK, 1, 1);
    unit(0, qf_test::T_TANK, 2, 1).health = 4;
    unit(1, qf_test::T_INFANTRY, 1, 2);
    // Both tanks are damaged, so they can merge. The infantryman on (1, 2) stands right next to
    // the tank and can be attacked without a walk.
    a.health = 5;
    start();
    click(1, 1);
    hover(1, 1);
    hover(2, 1);
    ASSERT_NE(text("MERGE"), nullptr);
    // The word is queued twice, first the shadow and then the white text. text() returns the last
    // one, so this is the place of the white text, 15 pixels into the tile both ways.
    EXPECT_EQ(text("MERGE")->x, px(2) + 15); // white over a black shadow
    EXPECT_EQ(text("MERGE")->y, py(1) + 15);
    hover(1, 2);
    const drawthing* label = nullptr;
    for (const drawthing& d : drawqueue)
        if (d.type == TEXTOUT_EX && d.str.size() > 1 && d.str.back() == '%') label = &d;
    ASSERT_NE(label, nullptr);
    // The fraction is cut off, not rounded: a damage of 37.9 has to read "37.0%".
    const int whole = static_cast<int>(total_damage(&a, at(1, 2)));
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d.0%%", whole);
    EXPECT_EQ(label->str, expected);
    gameoptions.show_damage = false;
    hover(1, 2);
    for (const drawthing& d : drawqueue) EXPECT_NE(d.str.back(), '%');
}

// ---- Menus and icons ----

TEST_F(Play, TheMenuStatesAndWhatTheyDraw) {
    start();
    struct Case {
        logicstates state;
        logicstates next;
        bool map_drawn;
    };
    // Each menu left its own way.
    const Case cases[] = {
        {SAVING_GAME, IN_GENERAL_MENU, true},       {IN_OPTIONS_MENU, IN_GENERAL_MENU, false},
        {IN_GENERAL_MENU, NOTHING_HAPPENING, true}, {IN_UNIT_BUILD_MENU, NOTHING_HAPPENING, true},
        {PLAYER_DEFEATED, NOTHING_HAPPENING, true},
    };
    // The pictures checked are those of the last tick of leave_menu(), the one that leaves. The
    // options screen covers everything, so no land tile is drawn under it; the others lie over the
    // map.
    for (const Case& c : cases) {
        game->state = c.state;
        leave_menu();
        EXPECT_EQ(game->state, c.next) << c.state;
        bool tiles = false;
        for (const drawthing& d : drawqueue) tiles |= qf_test::picture_index(land, d.bmp) >= 0;
        EXPECT_EQ(tiles, c.map_drawn) << c.state;
    }
    game->state = IN_HELP_SCREEN;
    idle();
    EXPECT_EQ(game->state, IN_HELP_SCREEN);
    ASSERT_FALSE(drawqueue.empty());
    EXPECT_EQ(qf_test::picture_index(glb, drawqueue.front().bmp), 53);
    EXPECT_EQ(drawqueue.size(), 1u); // the page alone
    tick(100, 100, 1);
    tick(100, 100, 0);
    EXPECT_EQ(game->state, IN_GENERAL_MENU);
}

TEST_F(Play, AnotherMachinesTurnShowsThePulsingWaitIcon) {
    unit(1, qf_test::T_TANK, 5, 5);
    start();
    // Player 1 becomes a player on another machine, in turn while this one hosts, which is when
    // the icon shows.
    qf_test::set_netmode(qf_test::HOST);
    player[1].controller = NET;
    game->pturn = 1;
    std::vector<float> seen;
    // The icon, picture 50 of glb, stands 80 pixels from the right edge of the map view. It has to
    // appear once in each of the three ticks, with its opacity going up by 0.01 a tick.
    for (int i = 0; i < 3; ++i) {
        idle();
        for (const drawthing& d : drawqueue)
            if (qf_test::picture_index(glb, d.bmp) == 50 && d.x == XTILES * MAP_TILE_SIZE - 80 &&
                d.y == 0)
                seen.push_back(d.alpha);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_NEAR(seen[2] - seen[1], 0.01f, 1e-4);
    player[1].controller = HUMAN;
    qf_test::set_netmode(qf_test::HOT_SEAT);
}

TEST_F(Orders, TheGeneralMenusCommands) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_TANK, 5, 5);
    start();
    struct Case {
        const char* command;
        logicstates next;
    };
    const Case cases[] = {
        {"-", IN_GENERAL_MENU},      {"Options", IN_OPTIONS_MENU},  {"Help", IN_HELP_SCREEN},
        {"Save", SAVING_GAME},       {"Cancel", NOTHING_HAPPENING}, {"Nonsense", IN_GENERAL_MENU},
        {"Quit", BACK_TO_MAIN_MENU},
    };
    // The state is set anew for each command, because most of them leave the menu. The separator
    // "-" and an unknown word keep it open, and in hot-seat play none of them sends a message.
    for (const Case& c : cases) {
        game->state = IN_GENERAL_MENU;
        act_on_menu_command(c.command);
        EXPECT_EQ(game->state, c.next) << c.command;
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(Orders, ASurrenderIsCarriedOutAndAnnouncedByTheHostAndRequestedByAJoiner) {
    unit(0, qf_test::T_TANK, 1, 1);
    unit(1, qf_test::T_TANK, 5, 5);
    // With a third player in the game the surrender of one doesn't end it, so the state afterwards
    // is the idle one.
    player[2].playing = player[2].everplaying = true;
    qf_test::paint(3, 5, SET_BUILDING, B_FACTORY, 2);
    start_as(qf_test::JOINER);
    // The value is sent as one byte, so -1 arrives as 255.
    global.surrenderval = -1;
    game->state = IN_GENERAL_MENU;
    act_on_menu_command("Surrender");
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_TRUE(player[0].playing);
    EXPECT_EQ(sent_bytes(true), (std::vector<Bytes>{{NET_CLIENT_SURRENDER, 255}}));

    qf_test::set_netmode(qf_test::HOST);
    sent().clear();
    // The host surrenders to player 1: the message names the player who gives up, 0, and then the
    // victor, 1, who receives the factory at (1, 5).
    global.surrenderval = 1;
    game->state = IN_GENERAL_MENU;
    act_on_menu_command("Surrender");
    EXPECT_EQ(sent_bytes(false), (std::vector<Bytes>{{NET_PLAYER_SURRENDER, 0, 1}}));
    EXPECT_FALSE(player[0].playing);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_EQ(worldmap.get_tile(1, 5)->owner, 1); // the factory went to the victor
    qf_test::set_netmode(qf_test::HOT_SEAT);
    global.surrenderval = 0;
}

TEST_F(Orders, AJoinerWhoDroppedOutIsTakenOutOfTheGameByTheHost) {
    unit(0, qf_test::T_TANK, 1, 1);
    _unit& theirs = unit(1, qf_test::T_TANK, 5, 5);
    player[2].playing = player[2].everplaying = true;
    qf_test::paint(3, 5, SET_BUILDING, B_FACTORY, 2);
    start_as(qf_test::HOST);
    // It is the lost player's own turn, so taking him out also has to pass the turn on, to player
    // 2. That message goes out ahead of the notice that he is gone.
    game->pturn = 1;
    // Client slot 0 belongs to player 1 here; the 3 is the thread number that the log has to name.
    net.clientthread[0] = 3;
    drop_joiner(0);
    EXPECT_EQ(net.clientthread[0], -1);
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(theirs.exists, 0);
    EXPECT_EQ(game->pturn, 2);
    EXPECT_EQ(game->state, PLAYER_DEFEATED);
    // His factory is left without an owner, and the HQ at (7, 0) turns into a derrick.
    EXPECT_EQ(worldmap.get_tile(6, 0)->owner, -1);
    EXPECT_EQ(worldmap.get_tile(7, 0)->building_type(), B_DERRICK);
    EXPECT_EQ(sent_bytes(false), (std::vector<Bytes>{{NET_NEWTURN, 2}, {NET_PLAYERGONE, 1}}));
    for (const char* line :
         {"In logic loop, client", "0", "on thread", "3", "is no longer connected.",
          "Removing disconnected player's stuff...", "Notifying other clients of the disconnect."})
        EXPECT_TRUE(qf_test::log_has(line)) << line;

    sent().clear();
    // The slot is filled again, but player 1 is already out and the turn isn't his, so no second
    // new turn is announced.
    net.clientthread[0] = 3; // a player already out: only the lines and the notice
    drop_joiner(0);
    EXPECT_EQ(sent_bytes(false), (std::vector<Bytes>{{NET_PLAYERGONE, 1}}));
    qf_test::set_netmode(qf_test::HOT_SEAT);
    net.clientthread[0] = -1;
}

} // namespace

TEST_F(Orders, AnOrderTheHostWentWithoutAnsweringIsToldLost) {
    // The network is brought up before net.init(), and the game is started as a joiner after both.
    // With the host link ended, a single tick has to give up the wait and tell the player.
    ASSERT_TRUE(init_networking());
    ASSERT_TRUE(net.init(false));
    start_as(qf_test::JOINER); // its host link, slot 0, has ended
    player[1].controller = NET;
    net.hostnum = 1; // with nobody after it: the screen that follows only leaves
    net.client_pnum = 0;
    game->state = NET_WAITING_FOR_RESPONSE; // a purchase sent
    idle();
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_TRUE(qf_test::log_has(
        "The host is gone before it answered: your last order was not carried out."));
    // The lost host, the connection, the host's number and player 1's controller outlive the test,
    // so they are put back one by one before the mode returns to hot-seat.
    forget_lost_host();
    net.unload();
    net.hostnum = 0;
    player[1].controller = HUMAN;
    qf_test::set_netmode(qf_test::HOT_SEAT);
}
