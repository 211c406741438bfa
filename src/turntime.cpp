/*
 * Draws the turn clock and ends a turn whose time is up. The clock isn't counted down here:
 * turn_time_limit shows it and, at 0, switches to TIME_UP_INDICATOR, where time_up runs its own
 * countdown and then calls pass_turn.
 */
#include "turntime.h"

#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "netplay.h"
#include "networking.h"
#include "options.h"
#include "platform/input.h"
#include "settings.h"
#include "sound.h"

#include <cstdio>
#include <cstring>

namespace {
const int WHITE = qf_rgb(255, 255, 255);
const int TIME_UP_SOUND = 13;

bool counting_state(int s) {
    return s == NOTHING_HAPPENING || s == UNIT_SELECTED || s == UNIT_UNLOADING ||
           s == IN_UNIT_BUILD_MENU;
}

struct {
    bool first = true;
    int t = 0;
} timeup;
} // namespace

void pass_turn() {
    game->next_turn();
    if (is_host()) {
        VxBytes m = msg_newturn(game->pturn);
        send_to_all(m);
    }
}

void turn_time_limit() {
    gamestate& g = *game;
    if (gameoptions.time == NO_TIME_LIMIT) {
        g.time = 0;
        return;
    }
    const int s = g.state;
    if (s == TIME_UP_INDICATOR || s == AI_TURN || s == IN_OPTIONS_MENU || s == IN_HELP_SCREEN)
        return;
    char text[48];
    // 50 units make a second, rounded down: 149 shows 2s, and 49 already shows 0s.
    std::snprintf(text, sizeof text, "Time Left: %-1ds", g.time / 50);
    // The box is as wide as the text in 8-pixel glyphs.
    const int w = 8 * static_cast<int>(std::strlen(text));
    // The box goes to the bottom while the mouse is in the upper part.
    const int y = input::mouse_y() <= 239 ? 468 : 0;
    const int x = 318 - w / 2;
    buffer_rectfill(x, y, x + w + 4, y + 12, qf_rgb(64, 64, 64), 0.75f);
    buffer_textout_centre_ex(normal, text, 320, y, WHITE, 1.0f);
    // An expired clock is tested again on each call, so the turn ends once a counting state
    // returns.
    if (g.time > 0 || !counting_state(s) || is_joiner()) return;
    g.state = TIME_UP_INDICATOR;
    timeup.first = true;
}

void time_up() {
    if (timeup.first) {
        timeup.t = 50;
        timeup.first = false;
        play_sound(TIME_UP_SOUND);
    }
    buffer_textout_centre_ex(big, "TIME UP", 320, 200, WHITE, 1.0f);
    // t falls from 50 to 49 on the first call.
    if (--timeup.t < 0) {
        timeup.first = true;
        pass_turn();
    }
}
