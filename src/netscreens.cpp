/*
 * Keeps the network state between calls, steps it through a table of screens and turns the two end
 * states into a game start or an exit.
 */
#include "netscreens.h"

#include "gamestate.h"
#include "lobbyscreens.h"
#include "mapscan.h"
#include "networkclient.h"
#include "networkhost.h"
#include "particles.h"
#include "settings.h"
#include "sound.h"

// Indexed by state, so the order must follow netids: NET_HOST, 2, picks net_hostgame.
network_screen network_screens[NET_CLIENT + 1] = {
    net_serverconnect, net_lobby, net_hostgame, net_connect_to_host, net_joingame,
};

int32_t network() {
    static int netstatus = NET_FIRST;
    if (netstatus >= NET_FIRST && netstatus <= NET_CLIENT) {
        // A returned NET_PLAY or NET_QUIT takes effect on the next call; this one still answers 7.
        netstatus = network_screens[netstatus]();
        return 7;
    }
    if (netstatus == NET_PLAY) {
        gamestate* g = gamestate::getinstance();
        g->game_just_started = true;
        g->loaded_from_file = false;
        global.netgame = true;
        get_connected_beaches();
        get_teleports();
        clear_particles();
        netstatus = NET_FIRST;
        return 1;
    }
    if (netstatus == NET_QUIT) {
        netstatus = NET_FIRST;
        play_song(TITLE_THEME);
        return 0;
    }
    return 7;
}
