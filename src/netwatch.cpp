#include "netwatch.h"

#include "buildings.h"
#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "lobbyproto.h"
#include "map.h"
#include "mouse.h"
#include "netchat.h"
#include "netmigration.h"
#include "netplay.h"
#include "networking.h"
#include "particles.h"
#include "player.h"
#include "reach.h"
#include "settings.h"
#include "sidebar.h"
#include "turntime.h"

namespace {
const int WHITE = qf_rgb(255, 255, 255);
const int NET_ICON = 41;         // of glb
const int WAIT_ICON = 50;        // of glb
const uint32_t WAIT_LIMIT = 500; // ticks, ten seconds

// The host's player has a menu open or a choice under way: netplayer waits.
bool player_busy(int s) {
    return s == IN_GENERAL_MENU || s == IN_OPTIONS_MENU || s == IN_HELP_SCREEN ||
           s == SAVING_GAME || s == IN_UNIT_BUILD_MENU || s == UNIT_SELECTED ||
           s == UNIT_UNLOADING || s == UNIT_TELEPORTING || s == MECHANIC_CAPPING;
}

struct pulse {
    float opacity;
    float step;
    float top;
    void next() {
        opacity += step;
        if (opacity >= top) {
            opacity = top;
            step = -step;
        } else if (opacity <= 0) {
            opacity = 0;
            step = -step;
        }
    }
};
pulse wait_pulse{0.0f, 0.01f, 0.75f};
pulse net_pulse{0.0f, 0.04f, 1.0f};

// A joiner's link to its host has ended; the migration follows.
bool host_gone = false;

// Joiners whose silence the host judged, this machine's link working: out
// of the game once no full-screen menu holds that back.
bool judged_out[3] = {};
// How long each game connection had been silent at its last look while
// open: one silent for half the limit when it ended ended by silence.
uint64_t quiet_ms[NET_GAME_SLOTS] = {};
// The migration screen runs over the map.
bool attempting_reconnect = false;
enum reconnect_result { RECONNECT_LOST = -1, RECONNECT_WORKING = 0, RECONNECT_RESUMED = 1 };
} // namespace

void drop_joiner(int j) {
    if (j < 0 || j > 2) return;
    qfdebug("In logic loop, client");
    qfdebug(std::to_string(j));
    qfdebug("on thread");
    qfdebug(std::to_string(net.clientthread[j]));
    qfdebug("is no longer connected.");
    net.clientthread[j] = -1;
    judged_out[j] = false;
    forget_held_orders(j);
    const std::string line = "(Player " + std::to_string(j + 2) + " was disconnected)";
    broadcast_chat_message(line);
    logic_netchat(line);
    qfdebug("Removing disconnected player's stuff...");
    const int gone = j + 1;
    if (player[gone].playing) {
        player[gone].playing = false;
        transform_buildings(gone, -1);
        if (game->pturn == gone) pass_turn();
        game->state = PLAYER_DEFEATED;
        destroy_player_units(gone);
    }
    qfdebug("Notifying other clients of the disconnect.");
    VxBytes m = msg_playergone(gone);
    send_to_all(m);
}

bool host_lost() {
    return host_gone;
}

void forget_lost_host() {
    stop_migration();
    host_gone = false;
}

namespace {
void note_quiet_links() {
    for (int t = 0; t < NET_GAME_SLOTS && t < int(net.engine->getMaxConnections()); ++t)
        if (net.engine->isOpen(t)) quiet_ms[t] = net.engine->getSilentMs(t);
}

bool ended_by_silence(int thread) {
    return thread >= 0 && thread < NET_GAME_SLOTS && quiet_ms[thread] >= SILENCE_LIMIT_MS / 2;
}
} // namespace

bool network_checks() {
    if (!net.engine) return false;
    note_quiet_links();
    tidy_reach();
    if (!net.server) {
        if (!host_gone) {
            if (!host_link_ended()) return false;
            // Stopped since this tick's watch: the host gave this machine up,
            // and the next watch leaves the game.
            if (stalled_since_last_tick()) return false;
            if (ended_by_silence(net.thread)) {
                const VxReachProbe::Result r = own_link_verdict();
                if (r == VxReachProbe::PENDING) return false;
                if (r == VxReachProbe::UNANSWERED) {
                    cut_off();
                    return false;
                }
            }
            host_gone = true;
            qfdebug("Lost the host's link in game state " + std::to_string(int(game->state)));
            host_link_lost(ended_by_silence(net.thread));
        }
        keep_host_leftovers();
        keep_host_chat_leftovers();
        listen_for_joiners();
        // The migration screen comes once the game is still and every
        // message of the old host is applied: a walk, battle or teleport
        // under way ends first, a menu when its player closes it.
        return game->state == NOTHING_HAPPENING && !host_messages_left();
    }
    greet_late_joiners();
    if (player_busy(game->state)) hold_joiner_orders();
    const int slots = static_cast<int>(net.engine->getMaxConnections());
    // Joiners who went silent are taken out only once this machine knows its
    // own link works: a host cut off takes nobody out, and isn't the last one
    // standing.
    bool silent[3] = {};
    bool any_silent = false;
    for (int j = 0; j < 3; ++j) {
        const int t = net.clientthread[j];
        silent[j] =
            !judged_out[j] && t >= 0 && t < slots && !net.engine->isOpen(t) && ended_by_silence(t);
        any_silent = any_silent || silent[j];
    }
    if (any_silent && !stalled_since_last_tick()) {
        const VxReachProbe::Result r = own_link_verdict();
        if (r == VxReachProbe::PENDING) return false;
        if (r == VxReachProbe::UNANSWERED) {
            cut_off();
            return false;
        }
        // He is out for good: should his link come back, he learns so at
        // once, even while a menu here holds back taking his player out.
        for (int j = 0; j < 3; ++j) {
            if (!silent[j]) continue;
            judged_out[j] = true;
            listen_for_straggler(j + 1);
        }
    }
    // Taking a joiner's player out changes the game screen's state: it waits
    // until a full-screen menu is closed.
    if (game->state == IN_OPTIONS_MENU || game->state == IN_HELP_SCREEN) return false;
    for (int i = 0; i < slots; ++i) {
        if (net.engine->isConnected(i)) continue;
        // Seen closed after this machine was stopped: the joiners gave it up,
        // and the next watch leaves the game.
        if (stalled_since_last_tick()) return false;
        for (int j = 0; j < 3; ++j) {
            if (net.clientthread[j] != i) continue;
            // A link seen closed may be a machine whose own link half failed,
            // and which asks once it is back: it is told too.
            listen_for_straggler(j + 1);
            drop_joiner(j);
        }
    }
    return false;
}

static reconnect_result reconnect_step() {
    do_sidebar(game->pturn, nullptr, true, false);
    do_particles();
    const int r = reconnect();
    draw_mouse(0);
    if (r == 0) return RECONNECT_WORKING;
    host_gone = false;
    if (r == -1 && left_out_of_game()) cut_off();
    if (r == -1) return RECONNECT_LOST;
    qfdebug("The migration is over, the game goes on");
    return RECONNECT_RESUMED;
}

void next_host_notice() {
    const int s = game->state;
    if (!host_lost() || !hosting_next()) return;
    if (s != IN_GENERAL_MENU && s != IN_OPTIONS_MENU && s != IN_HELP_SCREEN && s != SAVING_GAME &&
        s != IN_UNIT_BUILD_MENU)
        return;
    const char* text = "The host is gone and you host next: the others wait until you close "
                       "this menu.";
    const int w = normal.width(text);
    const int x = global.screen_width / 2;
    buffer_rectfill(x - w / 2 - 6, 2, x + w / 2 + 6, 20, qf_rgb(128, 0, 0), 0.85f);
    buffer_textout_centre_ex(normal, text, x, 4, WHITE, 1.0f);
}

namespace {
struct left_behind_notice {
    bool shown = false;
    bool first = true;
    bool cut_off = false; // this machine's link failed; else it stopped
    int seconds = 0;
    _button leave;
};
left_behind_notice behind;
} // namespace

void cut_off() {
    behind = left_behind_notice();
    behind.shown = true;
    behind.cut_off = true;
    qfdebug("This machine's link failed; the game went on without it");
    disconnect_everyone();
    stop_watching_links();
}

void left_behind(uint64_t stalled_ms) {
    behind = left_behind_notice();
    behind.shown = true;
    behind.seconds = int(stalled_ms / 1000);
    qfdebug("This machine stopped for " + std::to_string(stalled_ms) +
            " ms; the game went on without it");
    // Peers that haven't given us up yet learn it from the close.
    disconnect_everyone();
    stop_watching_links();
}

bool is_left_behind() {
    return behind.shown;
}

void forget_left_behind() {
    behind = left_behind_notice();
}

static bool left_behind_step() {
    const int w = global.screen_width, h = global.screen_height;
    if (behind.first) {
        const int bw = w * 180 / 800;
        behind.leave.init((w - bw) / 2, h * 450 / 600, bw, h * 40 / 600, "Exit to Netplay Menu", 0,
                          WHITE);
        behind.first = false;
    }
    do_sidebar(game->pturn, nullptr, true, false);
    do_particles();
    buffer_rectfill(0, 0, w, h, 0, 0.65f);
    behind.leave.check();
    behind.leave.draw();
    buffer_textout_centre_ex(big, "The game went on without you", w / 2, h * 100 / 600, WHITE,
                             1.0f);
    const std::string why =
        behind.cut_off ? std::string("This machine's network link failed, so the other players "
                                     "carried on without it.")
                       : "This machine stopped answering for " + std::to_string(behind.seconds) +
                             " seconds, so the other players carried on without it.";
    buffer_textout_centre_ex(normal, why, w / 2, h * 200 / 600, WHITE, 1.0f);
    draw_mouse(0);
    if (!behind.leave.clicked()) return false;
    behind = left_behind_notice();
    return true;
}

void net_waiting() {
    gamestate& g = *game;
    // A wait begins: what the host said of the last one is over.
    if (++g.netclient_response_wait_time == 1) forget_host_busy();
    draw_net_icon(XTILES * MAP_TILE_SIZE - 80, 0);
    netplayer();
    if (g.state == NET_WAITING_FOR_RESPONSE) {
        // A host that said it holds the order is alive and busy: its
        // player's menu may stay open for long. A silent one is given up.
        if (host_says_busy()) {
            const char* text = "The host's player is in a menu: your order is played when he "
                               "is back.";
            const int w = normal.width(text);
            const int x = XTILES * MAP_TILE_SIZE / 2;
            buffer_rectfill(x - w / 2 - 4, 18, x + w / 2 + 4, 32, qf_rgb(64, 64, 64), 0.75f);
            buffer_textout_centre_ex(normal, text, x, 19, WHITE, 1.0f);
            return;
        }
        if (g.netclient_response_wait_time <= WAIT_LIMIT) return;
        const std::string line = "Error: We've been waiting for a response from the host for 10 "
                                 "seconds now.  Assuming something went wrong.";
        qfdebug(line);
        logic_netchat(line);
        g.state = NOTHING_HAPPENING;
    }
    g.netclient_response_wait_time = 0;
    // A refused or abandoned move leaves no attack to follow it.
    if (g.state == NOTHING_HAPPENING) g.netclient_multiple_actions = false;
}

void disconnect_everyone() {
    if (!net.engine) return;
    if (net.server) {
        for (int j = 0; j < 3; ++j)
            if (clientconnected(j)) net.engine->disconnectHost(net.clientthread[j]);
    } else if (net.thread >= 0 && net.thread < NET_GAME_SLOTS) {
        net.engine->disconnectHost(net.thread);
    }
    // A joiner listening as the next host stops.
    forget_lost_host();
}

void draw_wait_icon(int x, int y) {
    wait_pulse.next();
    glb.draw(WAIT_ICON, x, y, wait_pulse.opacity);
}

void draw_net_icon(int x, int y) {
    net_pulse.next();
    glb.draw(NET_ICON, x, y, net_pulse.opacity);
}

void start_network_watch() {
    attempting_reconnect = false;
    forget_reach();
    for (bool& j : judged_out) j = false;
    for (uint64_t& q : quiet_ms) q = 0;
    forget_lost_host();
    for (int k = 0; k < 3; ++k) forget_held_orders(k);
    forget_host_busy();
    forget_left_behind();
    stop_watching_links();
}

bool network_tick(int32_t& status) {
    gamestate& g = *game;
    status = STATUS_GAME;
    const bool over = g.state == BACK_TO_MAIN_MENU || g.state == FADE_EXIT ||
                      g.state == ONE_TEAM_LEFT || g.state == WINNER;
    const bool full_screen_menu = g.state == IN_OPTIONS_MENU || g.state == IN_HELP_SCREEN;
    // While the game runs every machine shows it is alive and watches the
    // others; one that was stopped too long finds the game gone on without
    // it, and leaves it.
    if (is_left_behind() || over) {
        stop_watching_links();
    } else {
        const uint64_t stalled = keep_links_alive();
        if (stalled >= LEFT_BEHIND_MS) left_behind(stalled);
    }
    if (is_left_behind()) {
        if (full_screen_menu) worldmap.draw(true);
        if (!left_behind_step()) return false;
        attempting_reconnect = false;
        status = STATUS_NETWORK;
        return false;
    }
    if (attempting_reconnect && !full_screen_menu) {
        const int r = reconnect_step();
        if (r == RECONNECT_WORKING) return false;
        attempting_reconnect = false;
        // Left out of a game the old host plays on: its notice first.
        if (r == RECONNECT_LOST && is_left_behind()) return false;
        // The network screens take over.
        if (r == RECONNECT_LOST) {
            status = STATUS_NETWORK;
            return false;
        }
        g.state = NOTHING_HAPPENING;
    }
    // The host's link is watched in every state, the full-screen menus
    // included; a game that is over or being left isn't carried on.
    if (!over && network_checks()) {
        attempting_reconnect = true;
        return false;
    }
    return true;
}
