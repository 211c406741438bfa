// The game-state record of a game in progress, the options of the game in
// play, and the passing of the turn: what every rule and screen of a game
// reads, below the game screen that runs them.
#pragma once

#include "structs.h"

#include <cstdint>

struct _unit;

// The states of the game screen; the numbers are part of saved behaviour
// (the network handler and the computer player set them too).
enum logicstates {
    NOTHING_HAPPENING = 0,
    AI_TURN = 1,
    IN_BATTLE = 2,
    UNIT_SELECTED = 3,
    UNIT_MOVING = 4,
    UNIT_MOVING_AND_ATTACKING = 5,
    SAVING_GAME = 6,
    IN_GENERAL_MENU = 7,
    IN_UNIT_BUILD_MENU = 8,
    MECHANIC_CAPPING = 9,
    UNIT_UNLOADING = 10,
    UNIT_TELEPORTING = 11,
    TELEPORT_ANIMATION = 12,
    SCROLLING = 13,
    ONE_TEAM_LEFT = 14,
    BACK_TO_MAIN_MENU = 15,
    WINNER = 16,
    FADE_EXIT = 17,
    TIME_UP_INDICATOR = 18,
    EXPLODING = 19,
    PLAYER_DEFEATED = 20,
    IN_OPTIONS_MENU = 21,
    NET_WAITING_FOR_RESPONSE = 22,
    START_TURN_SYNC = 23,
    IN_HELP_SCREEN = 24,
    NUM_LOGICSTATES = 25
};

// The turn time option's value for no limit.
const int32_t NO_TIME_LIMIT = -999;

// Exactly one exists: gamestate::getinstance builds it on first use and
// start-up stores it in `game`.
class gamestate {
public:
    bool game_just_started = true;
    bool loaded_from_file = false; // reset keeps pturn; the turn start takes loaded_time
    bool new_turn = true;
    bool typingchat = false;
    bool netclient_multiple_actions = false;
    uint32_t netclient_response_wait_time = 0;
    logicstates state = NOTHING_HAPPENING;
    _unit* attacker = nullptr;
    _unit* defender = nullptr;
    _loc build_menu_factory_tile;
    int32_t build_menu_factory_type = -1;
    _loc old_mouse_location; // pixels
    int32_t unload_slot = -1;
    int32_t windelay = 0;
    int32_t pturn = 0;
    int32_t loaded_time = -1;
    int32_t time = 0; // turn time left, ticks
    int32_t theplayer = 0;
    int32_t techlevel = -1;
    int32_t cashturns = 0; // derrick lifetime in turns, 0 unlimited
    _unit* unitselected = nullptr;

    static gamestate* getinstance();
    // Back to the start of a game; the loaded-game fields, the options of
    // the set-up and the selected unit stay.
    void reset();
    // Passes the turn to the next playing player and flags its turn start.
    void next_turn();

private:
    gamestate();
};

extern gamestate* game;

// Funds per building as the set-up screens offer them, in steps of 1000.
const int32_t FUNDING_MIN = 1000;
const int32_t FUNDING_MAX = 10000;

struct _ingameoptions {
    bool show_damage = true;
    int32_t funding = 4000;       // funds per income building and turn
    int32_t time = NO_TIME_LIMIT; // turn time limit in ticks
    void reset();
};

extern _ingameoptions gameoptions;

// Frame of the mouse cursor this tick: 0 normal, 1 over an own empty
// production building.
extern int32_t mousetype;
