/*
 * Runs the in-game menu and the save-slot panel as small state machines: one call draws the panel,
 * tests its buttons and returns either the player's choice or a sign that the panel stays open.
 * What has to last between calls, such as which page shows, whether the quit question is up and
 * where the buttons stand, is held in statics inside the two functions. The main page and the
 * surrender page share two button objects, so changing page means placing those buttons anew.
 * Saving asks for a title through a replaceable function and then hands over to the save writer.
 */
#include "gamemenu.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "map.h"
#include "mouse.h"
#include "networking.h"
#include "particles.h"
#include "platform/colour.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "textbox.h"
#include "ticks.h"

#include <cstdio>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int GREY = qf_rgb(128, 128, 128);
// The questions' box, as the saved games' Delete asks.
const int QUESTION_BOX = qf_rgb(20, 24, 30);

// The panels stand in the middle of the map's part of the screen.
int panel_x() {
    // 100 is half of the panel's width of 200, so X + 100 is the centre line that the titles and
    // the question use.
    return (global.screen_width - SIDEBAR_WIDTH) / 2 - 100;
}
// `up` is half of the panel's height: 160 for the menu, which is 320 high, and 170 for the save
// panel, which is 340 high.
int panel_y(int up) {
    return (global.screen_height - BOTTOMBAR_HEIGHT) / 2 - up;
}

// What leaving costs, under the question: a joiner's player is taken out by
// the host; a host's joiners choose a new host, the computer playing his side.
const char* quit_consequence() {
    if (!global.netgame) return QUIT_LOST;
    return is_host() ? QUIT_HOSTED : QUIT_JOINED;
}

// The box edits a copy of the initial title, and whatever it leaves there is the answer, the
// cancel mark included.
std::string text_box_title(int x, int y, const std::string& initial) {
    std::string name = initial;
    text_box(x, y, 161, 35, name, static_cast<int>(SAVE_TITLE_MAX), false, "Name your saved game");
    return name;
}

} // namespace

const char* const QUIT_QUESTION = "Quit this game?";
const char* const QUIT_LOST = "What is not saved is lost.";
const char* const QUIT_JOINED = "The others play on without you.";
const char* const QUIT_HOSTED = "Another player hosts the game; the computer plays your side.";

std::string (*ask_save_title)(int x, int y, const std::string& initial) = text_box_title;

std::string do_generalmenu() {
    static bool first = true;
    static bool surrendering = false;
    static _button save, option, help, quit, cancel;
    static _button surrender[6]; // players 0..n-1, nobody at n, the computer at n + 1
    // The screen size the buttons were placed for: the options screen, which
    // returns here, may change it.
    static int placed_w = 0, placed_h = 0;

    const int X = panel_x();
    const int Y = panel_y(160);
    gamestate& g = *game;
    // The clamp keeps the list inside surrender[6]: with four players nobody is at index 4 and the
    // computer at index 5, the last one.
    const int n = std::min(std::max(worldmap.get_num_players(), 0), NUM_PLAYERS);
    const bool human = player[g.pturn].controller == HUMAN;

    // Closing by Cancel or from the surrender page sets `first`, because that page moves and
    // relabels surrender[0] and cancel. Placing them here also drops back to the main page, since
    // those positions are only right there.
    if (first || placed_w != global.screen_width || placed_h != global.screen_height) {
        save.init(X + 50, Y + 50, 100, 20, "Save Game", 0, WHITE);
        option.init(X + 50, Y + 90, 100, 20, "Game Options", 0, WHITE);
        help.init(X + 50, Y + 130, 100, 20, "Help", 0, WHITE);
        surrender[0].init(X + 50, Y + 170, 100, 20, "Surrender", 0, WHITE);
        quit.init(X + 50, Y + 210, 100, 20, "Quit to Menu", 0, WHITE);
        cancel.init(X + 50, Y + 270, 100, 20, "Return to Game", 0, WHITE);
        placed_w = global.screen_width;
        placed_h = global.screen_height;
        first = false;
        surrendering = false;
    }

    // Opponents still in the game: only they can be surrendered to.
    auto opponent = [&](int i) { return i != g.pturn && player[i].playing; };

    // A menu another screen closed (a player taken out, the game's end)
    // opens again without its question.
    static unsigned long seen = 0;
    // The question counts as left over when more than one tick has passed since the last call.
    // With `seen` at 40, a call at 41 keeps it, while one at 43 finds 41 < 43 and drops it.
    static bool asking = false;
    static _button leave, stay;
    static _closing_key esc(input::K_ESC);
    if (seen + 1 < closing_keys_tick()) asking = false;
    seen = closing_keys_tick();
    const bool esc_pressed = esc.pressed();

    if (!surrendering) {
        buffer_rectrounded(X, Y, X + 200, Y + 320, GREY, 0.85f, 10);
        buffer_textout_centre_ex(big, "Options", X + 100, Y + 10, BLACK, 0.9f);
        if (asking) {
            // The menu stays behind the question, out of reach.
            for (_button* b : {&save, &quit, &option, &help, &cancel, &surrender[0]})
                if (b != &save || !global.netgame) b->draw();
            const int bw = std::max(280, normal.width(quit_consequence()) + 30);
            const int bx = X + 100 - bw / 2, by = Y + 120;
            buffer_rectrounded(bx, by, bx + bw, by + 80, QUESTION_BOX, 0.9f, 6.0f);
            buffer_textout_centre_ex(med, QUIT_QUESTION, X + 100, by + 8, WHITE, 1.0f);
            buffer_textout_centre_ex(normal, quit_consequence(), X + 100, by + 28, WHITE, 1.0f);
            leave.check();
            stay.check();
            if (leave.clicked()) {
                asking = false;
                return "Quit";
            }
            // The call returns straight after this, so the right click or Esc that closes the
            // question can't also close the menu in the same tick.
            if (stay.clicked() || mouse_rclicked() || esc_pressed) asking = false;
            return "-";
        }
        if (!global.netgame) save.check();
        quit.check();
        option.check();
        help.check();
        cancel.check();
        // On a computer player's turn the button is drawn disabled, and the click test further
        // down asks for `human` again before it opens the surrender page.
        if (human)
            surrender[0].check();
        else
            surrender[0].draw_disabled();

        if (quit.clicked()) {
            // Its Quit stands left of where Quit to Menu was clicked, so a
            // second click there leaves nothing.
            const int by = Y + 120;
            leave.init(X - 20, by + 50, 80, 20, "Quit", 5, WHITE);
            stay.init(X + 140, by + 50, 80, 20, "Cancel", 5, WHITE);
            asking = true;
            return "-";
        }
        if (option.clicked()) return "Options";
        if (human && surrender[0].clicked()) {
            // A button's row follows the player's index, so a player who is left out leaves a gap.
            // With n = 4 nobody stands at Y + 170 and the computer at Y + 220, clear of Don't
            // Surrender at Y + 270.
            for (int i = 0; i < n; ++i) {
                if (!opponent(i)) continue;
                char text[64];
                if (global.netgame)
                    std::snprintf(text, sizeof text, "Surrender to %s", player[i].name.c_str());
                else
                    std::snprintf(text, sizeof text, "Surrender to Player %d", i + 1);
                surrender[i].init(X - 10, Y + 50 + 30 * i, 220, 20, text, 0, WHITE);
            }
            surrender[n].init(X - 10, Y + 50 + 30 * n, 220, 20, "Surrender", 0, WHITE);
            if (!global.netgame)
                surrender[n + 1].init(X - 10, Y + 100 + 30 * n, 220, 20, "Give Control to AI", 0,
                                      WHITE);
            cancel.init(X + 30, Y + 270, 140, 20, "Don't Surrender", 0, WHITE);
            surrendering = true;
        }
        if (help.clicked()) return "Help";
        if (!global.netgame && save.clicked()) return "Save";
        // A click on Surrender earlier in this tick has already set `surrendering`; the test keeps
        // an Esc in the same tick from closing the page just opened.
        if (cancel.clicked() || mouse_rclicked() || (esc_pressed && !surrendering)) {
            first = true;
            return "Cancel";
        }
        return "-";
    }

    buffer_rectrounded(X - 40, Y, X + 240, Y + 320, GREY, 0.85f, 10);
    buffer_textout_centre_ex(big, "Surrender", X + 100, Y + 10, BLACK, 0.9f);
    // Queued before its button, so that the colour lies behind the button's text.
    auto backdrop = [](const _button& b, int color, float alpha) {
        buffer_rectrounded(b.x, b.y, b.x + b.w, b.y + b.h, color, alpha, 2);
    };
    for (int i = 0; i < n; ++i) {
        if (!opponent(i)) continue;
        backdrop(surrender[i], player[i].tintcolor, 1.0f);
        surrender[i].check();
        if (surrender[i].clicked()) {
            global.surrenderval = static_cast<int16_t>(i);
            first = true;
            return "Surrender";
        }
    }
    backdrop(surrender[n], WHITE, 0.3f);
    surrender[n].check();
    if (surrender[n].clicked()) {
        global.surrenderval = -1;
        first = true;
        return "Surrender";
    }
    if (!global.netgame) {
        surrender[n + 1].check();
        if (surrender[n + 1].clicked()) {
            // Only the controller changes. "Cancel" then closes the menu as if nothing had been
            // chosen, and the player's units and cash stay as they are.
            player[g.pturn].controller = AI;
            first = true;
            return "Cancel";
        }
    }
    cancel.check();
    // `first` stays false here, so the two shared buttons are put back by hand, label and place,
    // before the main page shows again on the next tick.
    if (cancel.clicked() || esc_pressed) {
        surrender[0].init(X + 50, Y + 170, 100, 20, "Surrender", 0, WHITE);
        cancel.init(X + 50, Y + 270, 100, 20, "Return to Game", 0, WHITE);
        surrendering = false;
    }
    return "-";
}

int32_t do_savemenu() {
    static bool first = true;
    static _button slot[NUM_SAVE_SLOTS + 1]; // the slots, then Cancel
    const int X = panel_x();
    const int Y = panel_y(170);
    const int cancel = NUM_SAVE_SLOTS;

    // The titles are read from the files once per opening rather than on each tick. The mouse is
    // put on the fifth slot, which covers Y + 140 to Y + 160.
    if (first) {
        input::place_mouse(X + 100, Y + 145);
        for (int i = 0; i < NUM_SAVE_SLOTS; ++i)
            slot[i].init(X + 30, Y + 40 + 25 * i, 140, 20, saved_game_title(save_slot_path(i)), 0,
                         WHITE);
        slot[cancel].init(X + 30, Y + 290, 140, 20, "Cancel", 0, WHITE);
        first = false;
    }

    buffer_rectrounded(X, Y, X + 200, Y + 340, GREY, 0.85f, 10);
    buffer_textout_centre_ex(normal, "Choose a save slot", X + 100, Y + 23, BLACK, 1.0f);
    for (int i = 0; i <= cancel; ++i) {
        slot[i].check();
        if (!slot[i].clicked()) continue;
        if (i == cancel) {
            first = true;
            return 0;
        }
        const std::string old = slot[i].get_text();
        const std::string title = ask_save_title(X + 20, Y + 100, old == UNTITLED_SAVE ? "" : old);
        if (title == TEXT_BOX_CANCEL) {
            first = true;
            return 0;
        }
        // Typing and writing took their time: no backlog of ticks follows.
        counter.store(0);
        const files::Result saved = save_game_to_file(title, save_slot_path(i));
        // `first` stays false after a failure: the panel remains as it is, the labels still match
        // the untouched files, and the mouse isn't moved again.
        if (!saved) {
            const char* const failed = "Error saving game!";
            qfdebug(failed);
            create_particle(X + 100 - normal.width(failed) / 2, Y + 170, P_FADETEXT, WHITE, failed);
            const std::string why = save_failure_line("The game", saved, save_slot_path(i));
            create_particle(X + 100 - big.width(why) / 2, Y + 210, P_FADETEXT, WHITE, why);
            return 1;
        }
        // Makes the next opening read the titles again, which is how the new one comes to be
        // shown.
        first = true;
        return 0;
    }
    return 1;
}
