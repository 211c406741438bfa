#include "logic.h"

#include "ai.h"
#include "battle.h"
#include "buildings.h"
#include "camera.h"
#include "debuglog.h"
#include "draw.h"
#include "fire.h"
#include "map.h"
#include "menustates.h"
#include "minimap.h"
#include "mouse.h"
#include "moving.h"
#include "netchat.h"
#include "netplay.h"
#include "netwatch.h"
#include "networking.h"
#include "orders.h"
#include "orderscreens.h"
#include "particles.h"
#include "player.h"
#include "selection.h"
#include "settings.h"
#include "sidebar.h"
#include "sound.h"
#include "tables.h"
#include "teleport.h"
#include "turn.h"
#include "turntime.h"

#include <cstdio>
#include <cstdlib>

int player_in_turn() {
    return game ? game->pturn : -1;
}

bool hide_removed_units() {
    return game && game->state == TELEPORT_ANIMATION;
}

bool scrolling_view() {
    return game && game->state == SCROLLING;
}

void battle() {
    if (!game->attacker || !game->defender) {
        qfdebug("Error: a battle without an attacker and a defender.");
        game->state = NOTHING_HAPPENING;
        return;
    }
    if (do_battle(game->attacker, game->defender) == 0) game->state = NOTHING_HAPPENING;
}

void ai() {
    const int r = do_ai(game->pturn);
    if (r / 10 == 3) game->state = EXPLODING;
    if (r % 10 != 1) return;
    game->state = NOTHING_HAPPENING;
    if (issue(endturn_order(game->pturn)) == ORDER_ASKED) game->state = NET_WAITING_FOR_RESPONSE;
}

void windelay() {
    if (game->windelay > 0) {
        do_explodes();
        --game->windelay;
    } else {
        game->state = WINNER;
    }
}

// A unit off the map is an impossible state: nothing could draw, move or
// target it again.
static void check_unit_positions() {
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].playing) continue;
        for (int i = 0; i < MAX_ROSTER; ++i) {
            const _unit& u = player[p].unit[i];
            if (u.exists != 1) continue;
            if (worldmap.tile_in_bounds(u.tilex, u.tiley)) continue;
            char line[200];
            std::snprintf(line, sizeof line,
                          "HORRIBLE ERROR: Player %d, unit %d (%s) is somehow at location (%d, "
                          "%d)!",
                          p, i, unit_name(u.type).c_str(), u.tilex, u.tiley);
            qfdebug(line);
            std::exit(1);
        }
    }
}

const char* const UNANSWERED_ORDER =
    "The host is gone before it answered: your last order was not carried out.";

// A choice the player in turn was making when the host went: it could only
// end in an order to a host that is gone, or in a standby nobody else would
// hear of, so it ends. The menus stay his to close.
static void end_choice() {
    gamestate& g = *game;
    switch (g.state) {
    case UNIT_SELECTED:
        rearm_selection();
        break;
    case UNIT_UNLOADING:
    case UNIT_TELEPORTING:
    case MECHANIC_CAPPING:
        rearm_orders();
        break;
    case AI_TURN:
        // This machine's own computer player, deciding: it starts its turn
        // afresh once play resumes.
        if (ai_unit_busy()) return;
        do_ai(g.pturn, true);
        break;
    case NET_WAITING_FOR_RESPONSE:
        // The answer can only be among what the old host sent.
        if (host_messages_left()) return;
        g.netclient_response_wait_time = 0;
        g.netclient_multiple_actions = false;
        // A purchase or any order given as the host went is lost with it.
        if (player[g.pturn].controller == HUMAN) {
            qfdebug(UNANSWERED_ORDER);
            logic_netchat(UNANSWERED_ORDER);
        }
        break;
    default:
        return;
    }
    g.unitselected = nullptr;
    g.state = NOTHING_HAPPENING;
}

// Handler of NOTHING_HAPPENING while the host is lost: no order can be
// given; the old host's last messages are applied one a tick, as in play.
static void play_out_host_messages() {
    netplayer();
    defeated_player_check();
}

namespace {
int old_logicstate = 0;
int fade = 0;
} // namespace

// The fade to black of a game that is quit; 0 on the tick it ends.
static int fade_exit() {
    if (fade <= 23) {
        buffer_rectfill(0, 0, global.screen_width, global.screen_height, 0, fade * 10 / 255.0f);
        ++fade;
        return 1;
    }
    if (global.netgame) disconnect_everyone();
    buffer_clear_to_color(0);
    for (_player& p : player) p.reset();
    game->game_just_started = true;
    play_song(TITLE_THEME);
    return 0;
}

int32_t logic() {
    gamestate& g = *game;
    if (g.game_just_started) {
        g.reset();
        old_logicstate = 0;
        g.game_just_started = false;
        start_network_watch();
        reset_camera_travel();
        do_ai(g.pturn, true);
    }
    if (g.new_turn) {
        qfdebug("New turn");
        init_logic();
        // A computer turn cut short (won, quit, given up) never carries over.
        do_ai(g.pturn, true);
        if (!global.netgame) debug_savegame();
        g.new_turn = false;
        // A choice left half made when the last turn ended is not picked up.
        rearm_selection();
        rearm_orders();
    }
    tell_failed_debug_save();
    check_unit_positions();
    if (g.state != old_logicstate) {
        old_logicstate = g.state;
        update_cities();
    }
    if (g.state == NOTHING_HAPPENING && one_team_left()) {
        g.state = ONE_TEAM_LEFT;
        g.windelay = 40;
    }

    bool show_mouse = false;
    bool draw_sidebar = false;
    bool enable_sidebar = true;
    const bool on_map = g.state != IN_OPTIONS_MENU && g.state != IN_HELP_SCREEN;
    if (on_map) worldmap.draw(true);
    if (global.netgame) {
        int32_t status;
        if (!network_tick(status)) {
            // The network screens take over; the next game starts afresh.
            if (status == STATUS_NETWORK) {
                g.game_just_started = true;
                g.new_turn = true;
            }
            return status;
        }
        if (host_lost()) end_choice();
    }
    if (on_map) {
        draw_sidebar = true;
        // With the host gone no order can be given.
        enable_sidebar = !sidebar_draw_only(g.state, ai_unit_busy()) && !host_lost();
        if (global.netgame && g.state != BACK_TO_MAIN_MENU && g.state != FADE_EXIT)
            logic_netchat("");
    }
    turn_time_limit();
    if (g.state == NOTHING_HAPPENING) {
        if (check_explodes()) {
            g.state = EXPLODING;
        } else if (!player[g.pturn].playing) {
            g.next_turn();
            g.state = EXPLODING;
        }
    }
    mousetype = 0;

    switch (g.state) {
    case NOTHING_HAPPENING:
        if (host_lost()) {
            play_out_host_messages();
            show_mouse = true;
            break;
        }
        --g.time;
        nothing_happening();
        defeated_player_check();
        minimap.check();
        show_mouse = true;
        break;
    case AI_TURN:
        ai();
        defeated_player_check();
        show_mouse = true;
        break;
    case IN_BATTLE:
        battle();
        break;
    case UNIT_SELECTED:
        --g.time;
        unit_selected();
        show_mouse = true;
        break;
    case UNIT_MOVING:
        unit_moving();
        show_mouse = true;
        break;
    case UNIT_MOVING_AND_ATTACKING:
        unit_moving_and_attacking();
        show_mouse = true;
        break;
    case SAVING_GAME:
        saving_game();
        show_mouse = true;
        break;
    case IN_GENERAL_MENU:
        general_menu();
        show_mouse = true;
        break;
    case IN_UNIT_BUILD_MENU:
        --g.time;
        build_menu();
        show_mouse = true;
        break;
    case MECHANIC_CAPPING:
        mechanic_capping();
        show_mouse = true;
        break;
    case UNIT_UNLOADING:
        --g.time;
        unit_unloading();
        show_mouse = true;
        break;
    case UNIT_TELEPORTING:
        unit_teleporting();
        show_mouse = true;
        break;
    case TELEPORT_ANIMATION:
        teleport_animation(nullptr, -1, -1);
        break;
    case SCROLLING:
        if (scroll_to_hq(g.pturn) == 1) g.state = NOTHING_HAPPENING;
        break;
    case ONE_TEAM_LEFT:
        do_particles();
        windelay();
        stop_music();
        break;
    case BACK_TO_MAIN_MENU:
        fade = 0;
        g.state = FADE_EXIT;
        break;
    case WINNER:
        do_sidebar(g.pturn, nullptr, true, false);
        return STATUS_WINNER;
    case FADE_EXIT:
        if (fade_exit() == 0) return STATUS_MENU;
        break;
    case TIME_UP_INDICATOR:
        time_up();
        break;
    case EXPLODING:
        if (do_explodes()) g.state = NOTHING_HAPPENING;
        break;
    case PLAYER_DEFEATED:
        g.state = NOTHING_HAPPENING;
        break;
    case IN_OPTIONS_MENU:
        options_menu();
        break;
    case NET_WAITING_FOR_RESPONSE:
        net_waiting();
        show_mouse = true;
        break;
    case START_TURN_SYNC:
        if (sync_burning()) g.state = NOTHING_HAPPENING;
        break;
    case IN_HELP_SCREEN:
        if (help_screen()) g.state = IN_GENERAL_MENU;
        break;
    default:
        qfdebug("ERROR: Hit unhandled game state in logic loop");
        qfdebug(std::to_string(static_cast<int>(g.state)));
        break;
    }

    if (draw_sidebar) {
        const bool human = player[g.pturn].controller == HUMAN;
        do_sidebar(g.pturn, human ? g.unitselected : nullptr, !enable_sidebar, false);
    }
    if (g.state != IN_UNIT_BUILD_MENU && g.state != IN_OPTIONS_MENU && g.state != IN_HELP_SCREEN)
        do_particles();
    if (global.netgame) next_host_notice();
    if (show_mouse) draw_mouse(mousetype);
    return STATUS_GAME;
}
