// The small world the fuzzers of the in-game message handlers play on: the
// shipped unit and army tables and pictures (data/, which the build makes)
// and tests/fixtures/maps/skirmish.map (10 by 8,
// three players with land, sea and air units, teleporters, factories and
// forest), with a truck and a lander loaded, loaded once and put back before
// every input.
//
// An input is a sequence of messages, each a length byte and that many bytes
// (an identifier byte, mapped as the protocol fuzzers map it, and the rest;
// compressed kinds are compressed here). After each message the action it
// started (a walk, a battle, a teleport, explosions) is played out tick by
// tick as the game screen would before it reads the next one; one that never
// ends is a finding, as is a unit in play off the map (the game ends on one)
// and a message this machine sends that its peer's reader refuses.
#pragma once

#include "allegro_env.h"
#include "battle.h"
#include "battleshot.h"
#include "damage.h"
#include "debuglog.h"
#include "draw.h"
#include "fire.h"
#include "fuzz/net/fuzz_driver.h"
#include "game_fuzz.h"
#include "gamestate.h"
#include "graphics.h"
#include "logic.h"
#include "map.h"
#include "mapfile.h"
#include "moving.h"
#include "netplay.h"
#include "networking.h"
#include "particles.h"
#include "player.h"
#include "settings.h"
#include "startup.h"
#include "tables.h"
#include "teleport.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace netplay_fuzz {

struct world {
    _map map;
    _player players[NUM_PLAYERS];
};

inline world& saved() {
    static world w;
    return w;
}

// The peer's reader must take what this machine sends.
inline void check_sent(net_direction dir, VxBytes& msg) {
    VxBytes again;
    if (!net_reread::reread(dir, msg, world_bounds(), again)) {
        std::fprintf(stderr, "sent a message its peer refuses: %s\n", net_refusal().c_str());
        abort();
    }
}

inline _unit& unit_on(int x, int y) {
    const int ref = worldmap.get_tile(x, y)->unit;
    if (ref < 0) abort();
    return player[ref_owner(ref)].unit[ref_slot(ref)];
}

// cargo aboard the transport on (x, y)
inline void load_aboard(int x, int y, int cargo) {
    _unit& t = unit_on(x, y);
    _unit c;
    c.create(cargo, x, y, t.owner, MAX_ROSTER - 1);
    if (t.load_unit(c) < 0) abort();
    worldmap.get_tile(x, y)->set_unit(t.owner, t.number);
}

// Once, from the repository root; the log then goes to a scratch folder.
// host: this machine hosts, players 1 and 2 join; else it is player 1's
// joiner.
inline void set_up(bool host) {
    qf_test::start_allegro_headless();
    set_config_file("data/quillfront.ini");
    load_army_settings();
    load_unit_settings();
    if (!load_graphics().empty()) abort();
    if (!load_map("skirmish", "tests/fixtures/maps/skirmish.map", true)) abort();
    load_aboard(7, 1, unit_type("Infantry")); // the APC
    load_aboard(1, 6, unit_type("Tank"));     // the Lander
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        _player& pl = player[p];
        pl.team = p + 1;
        pl.cash = 60000;
        pl.name = "P" + std::to_string(p);
        const int own = host ? 0 : 1;
        pl.controller = p == own ? HUMAN : NET;
        for (_unit& u : pl.unit)
            if (u.exists == 1) {
                u.ready = 1;
                u.canmove = true;
            }
    }
    global.netgame = true;
    global.sound = false;
    global.battle_animation = 1;
    global.scroll_divider = global.AI_scroll_divider = 1;
    XTILES = 20;
    YTILES = 18;
    net.server = host;
    net.client_pnum = 1;
    for (int k = 0; k < 3; ++k) net.clientthread[k] = k;
    install_game_hooks();
    netsends.to_all = [](VxBytes& m) { check_sent(FROM_HOST, m); };
    netsends.to_one = [](int, VxBytes& m) { check_sent(FROM_HOST, m); };
    netsends.to_host = [](VxBytes& m) { check_sent(FROM_JOINER, m); };
    saved().map = worldmap;
    for (int p = 0; p < NUM_PLAYERS; ++p) saved().players[p] = player[p];
    game = gamestate::getinstance();
    game_fuzz::enter_scratch_folder();
}

inline void reset_world() {
    qfdebug("-CLEAR-");
    std::srand(1);
    worldmap = saved().map;
    for (int p = 0; p < NUM_PLAYERS; ++p) player[p] = saved().players[p];
    discard_explosions();
    p_effects.clear();
    bshot.clear();
    reset_battle();
    netparams.clear();
    drawqueue.clear();
    game->loaded_from_file = false;
    game->reset();
    game->new_turn = false;
    game->techlevel = 3;
    game->pturn = 1;
    game->unitselected = nullptr;
}

// A unit in play off the map ends the game with exit code 1.
inline void check_units() {
    for (const _player& p : player)
        for (const _unit& u : p.unit)
            if (u.exists == 1 && !worldmap.tile_in_bounds(u.tilex, u.tiley)) abort();
}

// Plays out the action a message started, one game tick a step, until the
// game waits for the next message.
inline void settle() {
    for (int tick = 0; tick < 20000; ++tick) {
        drawqueue.clear();
        switch (game->state) {
        case NOTHING_HAPPENING:
        case NET_WAITING_FOR_RESPONSE:
            game->new_turn = false;
            check_units();
            return;
        case UNIT_MOVING:
            unit_moving();
            break;
        case UNIT_MOVING_AND_ATTACKING:
            unit_moving_and_attacking();
            break;
        case IN_BATTLE:
            battle();
            break;
        case TELEPORT_ANIMATION:
            teleport_animation(nullptr, -1, -1);
            break;
        case EXPLODING:
            if (do_explodes()) game->state = NOTHING_HAPPENING;
            break;
        default:
            // Waiting for the player (a transport kept selected) or a screen
            // of its own: the player goes back to the map.
            game->unitselected = nullptr;
            game->state = NOTHING_HAPPENING;
            break;
        }
        if (game->state == NOTHING_HAPPENING && check_explodes()) game->state = EXPLODING;
        do_particles();
        check_units();
    }
    std::fprintf(stderr, "state %d never ends\n", int(game->state));
    abort();
}

// What a target fuzzes: which machine this is, the identifiers its messages
// take, and what it does with one message and its selector byte.
struct side {
    bool host;
    std::vector<int> ids;
    void (*handle)(uint8_t selector, const VxBytes& msg);
};
extern const side SIDE; // each target's own

inline void run(const uint8_t* data, size_t size, const std::vector<int>& ids,
                void (*handle)(uint8_t, const VxBytes&)) {
    reset_world();
    size_t i = 0;
    while (i < size) {
        const size_t n = std::min<size_t>(data[i], size - i - 1);
        const uint8_t* chunk = data + i + 1;
        i += 1 + n;
        if (n < 2) continue;
        const VxBytes msg = net_fuzz::message_of(chunk + 1, n - 1, ids);
        handle(chunk[0], msg);
        settle();
    }
}

} // namespace netplay_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    netplay_fuzz::set_up(netplay_fuzz::SIDE.host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    netplay_fuzz::run(data, size, netplay_fuzz::SIDE.ids, netplay_fuzz::SIDE.handle);
    return 0;
}
