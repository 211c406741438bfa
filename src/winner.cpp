/*
 * Plays the end-of-game sequence, one tick per call, over a freshly drawn map. show_winner sets up
 * the shared state w on its first call, lets a joiner poll for the host's statistics and hands on
 * to timeline, where w.time selects the phase. The fades run on fixed tick counts up to 220; there
 * reveal_step holds the clock until it has gone through the slots, and stats_step then stays until
 * Enter. Leaving resets the players and sets w.first again for the next game.
 */
#include "winner.h"

#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "networking.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sidebar.h"
#include "sound.h"

#include <cstdlib>
#include <string>

namespace {
const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int LOSER = 19; // of glb
const int REVEAL_SOUNDS[3] = {13, 9, 17};
const int WIN_SOUND = 18;

// Kept between ticks. left is the x of slot 0's square, current the slot last revealed, and delay
// the ticks until the next.
struct {
    bool first = true;
    int winningteam = -1;
    int current = -1;
    int left = 0;
    int delay = 0;
    int time = 0;
    bool gotstats = false;
} w;

int square_x(int p) {
    return w.left + 100 * p;
}

// The map is redrawn each tick, so the darkening does not add up.
void dim() {
    buffer_rectfill(0, 0, global.screen_width, global.screen_height, BLACK, 0.75f);
}

void game_over(int y, float alpha) {
    buffer_textout_centre_ex(big, "Game Over", global.screen_width / 2, y, WHITE, alpha);
}

void square(int p, int y, float alpha) {
    buffer_rectfill(square_x(p), y, square_x(p) + 83, y + 83, player[p].tintcolor, alpha);
}

void portrait(int p, int x, int y, float alpha) {
    if (currentcharacter[p]) buffer_draw_sprite(&currentcharacter[p]->getpicture(), x, y, alpha);
}

void name(int p, int y) {
    if (global.netgame)
        buffer_textout_centre_ex(med, player[p].name, square_x(p) + 40, y + 85, WHITE, 1.0f);
}

// The order of the five values must match the indexes take_stats reads.
void send_stats() {
    net_stats s;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        const _uselessstats& st = player[p].stats;
        const int32_t v[5] = {st.raised, st.spent, st.produced, st.killed, st.lost};
        for (int k = 0; k < 5; ++k) s.values[p][k] = v[k];
    }
    VxBytes m = msg_stats(s);
    send_to_all(m);
}

// Called each tick until gotstats is set, looking at one message a time. A different or unreadable
// message leaves the joiner's own figures standing, and the wait goes on.
void take_stats() {
    VxBytes m;
    if (!get_host_message(m)) return;
    if (m.size() == 0 || m.getByte(0) != NET_STATS) return;
    net_stats s;
    if (!read_stats(net_body::after_id(m), s)) {
        log_bad_message(NET_STATS);
        return;
    }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        _uselessstats& st = player[p].stats;
        st.raised = s.values[p][0];
        st.spent = s.values[p][1];
        st.produced = s.values[p][2];
        st.killed = s.values[p][3];
        st.lost = s.values[p][4];
    }
    w.gotstats = true;
}

void reveal_step(int y) {
    dim();
    game_over(50, 1.0f);
    for (int p = 0; p < NUM_PLAYERS; ++p)
        if (player[p].everplaying) square(p, y, 1.0f);
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].everplaying) continue;
        if (p <= w.current && player[p].team != w.winningteam) {
            glb.draw(LOSER, square_x(p) + 2, y + 2, 1.0f);
        } else {
            portrait(p, square_x(p) + 2, y + 2, 1.0f);
            name(p, y);
        }
    }
    // Each slot takes 26 ticks: one sets delay to 25, then 25 count it down. Drawing comes before
    // this, so a loser's picture changes on the tick after his sound.
    if (w.delay == 0 && w.current <= 3) {
        w.delay = 25;
        ++w.current;
        // current may just have become 4, so the range test must come before player[w.current].
        if (w.current <= 3 && player[w.current].everplaying &&
            player[w.current].team != w.winningteam)
            play_sound(REVEAL_SOUNDS[std::rand() % 3]);
    } else if (w.current <= 3) {
        --w.delay;
    }
    if (w.current == 4) w.time = 221;
}

void stats_step(int y) {
    // The sound plays once: the first tick leaves time at 222, and later ones go down to 221 and
    // back, so the clock stays there.
    if (w.time == 221)
        play_sound(WIN_SOUND);
    else
        --w.time;
    dim();
    game_over(50, 1.0f);
    const char* labels[5] = {"Money Raised  :", "Money Spent   :", "Units Created :",
                             "Enemies Killed:", "Units Lost    :"};
    // The squares are centred on the screen: the labels keep their distance
    // to them as at 800 pixels, where they start at x = 100.
    const int label_x = 100 + (global.screen_width - 800) / 2;
    for (int k = 0; k < 5; ++k)
        buffer_textout_ex(normal, labels[k], label_x, y + 120 + 20 * k, WHITE, 1.0f);
    int winners = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].everplaying) continue;
        const _uselessstats& st = player[p].stats;
        const std::string values[5] = {"$" + std::to_string(st.raised),
                                       "$" + std::to_string(st.spent), std::to_string(st.produced),
                                       std::to_string(st.killed), std::to_string(st.lost)};
        for (int k = 0; k < 5; ++k)
            buffer_textout_centre_ex(normal, values[k], square_x(p) + 40, y + 120 + 20 * k, WHITE,
                                     1.0f);
        square(p, y, 1.0f);
        if (player[p].team != w.winningteam) {
            glb.draw(LOSER, square_x(p) + 2, y + 2, 1.0f);
        } else {
            ++winners;
            buffer_rectrounded(square_x(p) - 1, y - 1, square_x(p) + 84, y + 84, WHITE, 1.0f, 2.0f);
            portrait(p, square_x(p) + 2, y + 2, 1.0f);
            name(p, y);
        }
    }
    buffer_textout_centre_ex(big, winners == 1 ? "The Winner!" : "The Winners!",
                             global.screen_width / 2, y + 250, WHITE, 1.0f);
    buffer_textout_centre_ex(med, "Press Enter", global.screen_width / 2,
                             global.screen_height * 7 / 8, WHITE, 1.0f);
    ++w.time;
}

void timeline(int y) {
    const int sw = global.screen_width, sh = global.screen_height;
    if (w.time == 0) {
        stop_music();
        play_song(VICTORY_THEME);
        if (is_host()) send_stats();
        // Half the 100-pixel pitch per player centres the row. At 800 pixels with players in slots
        // 0 and 1, left goes from 410 to 310 and the squares span 310 to 493.
        for (const _player& p : player)
            if (p.everplaying) w.left -= 50;
        w.delay = 0;
        w.current = -1;
        w.time = 1;
    } else if (w.time < 60) {
        game_over(sh / 2, w.time / 60.0f);
        ++w.time;
    } else if (w.time < 128) {
        // s falls from 68 to 1, so the darkening grows from 0 to just under the 0.75 of dim, which
        // the next phase uses.
        const float s = 128.0f - w.time;
        buffer_rectfill(0, 0, sw, sh, BLACK, (1.0f - s / 68.0f) * 0.75f);
        game_over(sh / 2, 1.0f);
        ++w.time;
    } else if (w.time < 188) {
        // Counted up first, so the last tick has s at 0 and full opacity; the squares start 354
        // pixels lower.
        ++w.time;
        const int s = 188 - w.time;
        const float a = (w.time - 128) / 60.0f;
        dim();
        game_over(sh / 2, 1.0f);
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            if (!player[p].everplaying) continue;
            square(p, y + 6 * s, a);
            portrait(p, square_x(p) + 2, y + 5 + 6 * s, a);
        }
    } else if (w.time < 220) {
        const int k = w.time - 188;
        const int step = (sh / 2 - 50) / 32;
        // k runs from 0 to 31: the title fades to 0.1 at 9, is invisible from 10 to 22 and is back
        // at 0.9 by 31.
        const float alpha = k <= 9 ? 1.0f - k / 10.0f : k >= 23 ? (k - 22) / 10.0f : 0.0f;
        dim();
        game_over(sh / 2 - k * step, alpha);
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            if (!player[p].everplaying) continue;
            square(p, y, 1.0f);
            portrait(p, square_x(p) + 2, y + 2, 1.0f);
            name(p, y);
        }
        ++w.time;
    } else if (w.time == 220) {
        reveal_step(y);
    } else {
        stats_step(y);
    }
}
} // namespace

int32_t show_winner() {
    worldmap.draw(true);
    do_sidebar(game->pturn, nullptr, true, false);
    if (w.first) {
        w.gotstats = false;
        w.time = 0;
        w.delay = 0;
        w.current = -1;
        w.left = global.screen_width / 2 + 10;
        // The first player still playing decides the winning team; with none it stays -1.
        for (const _player& p : player)
            if (p.playing) {
                w.winningteam = p.team;
                break;
            }
        w.first = false;
    }
    if (is_joiner() && !w.gotstats) take_stats();
    // Runs before the key test, so a host sends its statistics even if Enter is already held on
    // the first tick.
    timeline(global.screen_height / 6);
    if (input::key_down(input::K_ENTER)) {
        w.first = true;
        play_song(TITLE_THEME);
        w.time = 0;
        for (_player& p : player) p.reset();
        w.winningteam = -1;
        return global.netgame ? STATUS_NETWORK : STATUS_MENU;
    }
    return STATUS_WINNER;
}
