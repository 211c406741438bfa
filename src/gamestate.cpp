/*
 * Builds the game record on first request and gives it and the options their starting values.
 * Passing the turn only moves pturn, drops the selection and raises new_turn; the turn-start work
 * is left to the code that reads that flag.
 */
#include "gamestate.h"

#include "debuglog.h"
#include "player.h"

gamestate* game = nullptr;
_ingameoptions gameoptions;
int32_t mousetype = 0;

gamestate::gamestate() {
    reset();
}

gamestate* gamestate::getinstance() {
    static gamestate instance;
    return &instance;
}

void gamestate::reset() {
    new_turn = true;
    typingchat = false;
    netclient_multiple_actions = false;
    netclient_response_wait_time = 0;
    state = NOTHING_HAPPENING;
    attacker = nullptr;
    defender = nullptr;
    build_menu_factory_tile = _loc();
    build_menu_factory_type = -1;
    old_mouse_location = _loc();
    unload_slot = -1;
    windelay = 0;
    if (!loaded_from_file) pturn = 0;
}

void gamestate::next_turn() {
    pturn = (pturn + 1) % NUM_PLAYERS;
    int advances = 0;
    while (!player[pturn].playing) {
        pturn = (pturn + 1) % NUM_PLAYERS;
        // With no slot playing the loop would never end, so the eleventh step inside it logs an
        // error and settles on slot 0, playing or not.
        if (++advances == 11) {
            qfdebug("Error: next_turn() is stuck in an infinite loop!  Setting pturn to 0.");
            pturn = 0;
            break;
        }
    }
    new_turn = true;
    unitselected = nullptr;
    state = NOTHING_HAPPENING;
}

void _ingameoptions::reset() {
    show_damage = true;
    funding = 4000;
    time = NO_TIME_LIMIT;
}
