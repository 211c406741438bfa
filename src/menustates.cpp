/*
 * Runs the menus that cover the game; a handler leaves its menu by writing the next state into
 * `game`. The in-game menu hands its command word to one function that picks the follow-up state.
 * Save and options lead back to the in-game menu, while the help page tells its caller that it
 * closed and leaves the state alone.
 */
#include "menustates.h"

#include "buildmenu.h"
#include "camera.h"
#include "gamemenu.h"
#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "map.h"
#include "merge.h"
#include "mouse.h"
#include "netplay.h"
#include "netwatch.h"
#include "networking.h"
#include "options.h"
#include "orders.h"
#include "platform/input.h"
#include "settings.h"
#include "sidebar.h"

namespace {
const int HELP_PAGE = 53; // of glb
} // namespace

void general_menu() {
    act_on_menu_command(do_generalmenu());
}

void act_on_menu_command(const std::string& cmd) {
    gamestate& g = *game;
    if (cmd == "Quit") {
        if (global.netgame) disconnect_everyone();
        g.state = BACK_TO_MAIN_MENU;
    } else if (cmd == "Options") {
        g.state = IN_OPTIONS_MENU;
    } else if (cmd == "Help") {
        g.state = IN_HELP_SCREEN;
    } else if (cmd == "Save") {
        g.state = SAVING_GAME;
    } else if (cmd == "Surrender") {
        const issued r = issue(surrender_order(g.pturn, global.surrenderval));
        // An order that still needs an answer holds the game in the waiting state; any other
        // result lets play go on.
        g.state = r == ORDER_ASKED ? NET_WAITING_FOR_RESPONSE : NOTHING_HAPPENING;
    } else if (cmd == "Cancel") {
        g.state = NOTHING_HAPPENING;
    }
}

void saving_game() {
    if (do_savemenu() == 0) game->state = IN_GENERAL_MENU;
}

void options_menu() {
    if (do_gameoptions(true) != 0) return;
    // The screen size may have changed.
    do_sidebar(game->pturn, nullptr, true, true);
    avoid_map_gaps();
    game->state = IN_GENERAL_MENU;
}

void build_menu() {
    gamestate& g = *game;
    const int r = do_unitmenu(g.build_menu_factory_type, g.build_menu_factory_tile.x,
                              g.build_menu_factory_tile.y, g.pturn);
    // 0 keeps the build menu open. Of the results that close it, 1 makes a joiner wait for a
    // response.
    if (r == 0) return;
    g.state = r == 1 && is_joiner() ? NET_WAITING_FOR_RESPONSE : NOTHING_HAPPENING;
}

bool help_screen() {
    static _closing_key esc(input::K_ESC);
    static bool open = false;
    if (!open) {
        esc.reset();
        open = true;
    }
    glb.draw_fullscreen(HELP_PAGE, 1.0f);
    // Asked on its own line: inside the || below, a click would skip the call for that tick.
    const bool esc_pressed = esc.pressed();
    if (mouse_clicked() || esc_pressed) open = false;
    return !open;
}
