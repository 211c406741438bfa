#include "mainloop.h"
#include "mainloop_internal.h"

#include "debugdump.h"
#include "draw.h"
#include "keys.h"
#include "logic.h"
#include "mainmenu.h"
#include "mapedit.h"
#include "mouse.h"
#include "netscreens.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "screens.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"
#include "winner.h"

#include <cerrno>

std::atomic<bool> quit_requested{false};

void close_button_handler() {
    quit_requested.store(true);
}

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void quit_signal_handler(int) {
    quit_requested.store(true);
}

namespace {

struct screen_table {
    screen_function screen[NUM_GAME_STATUSES];
};

constexpr screen_table make_screen_table() {
    screen_table t{};
    t.screen[STATUS_MENU] = menu;
    t.screen[STATUS_GAME] = logic;
    t.screen[STATUS_MAPEDIT] = mapedit;
    t.screen[STATUS_WINNER] = show_winner;
    t.screen[STATUS_INTRO] = intro;
    t.screen[STATUS_HELP] = helpscreen;
    t.screen[STATUS_NETWORK] = network;
    t.screen[STATUS_CREDITS] = credits;
    return t;
}

screen_table screens = make_screen_table();

} // namespace

screen_function (&screen_functions)[NUM_GAME_STATUSES] = screens.screen;

static screen_function screen_of(int32_t status) {
    if (status < 0 || status >= NUM_GAME_STATUSES) return nullptr;
    return screen_functions[status];
}

// Tables sent by a host replace this machine's own; they stay for the
// network game and are read back from the settings file once the front end
// is reached again.
static bool tables_from_network = false;

static void reload_tables() {
    load_army_settings();
    load_unit_settings();
}

void game_tick() {
    check_mouse_stuff();
    check_closing_keys();
    if (global.sound) {
        update_sound();
        ensure_music_is_playing();
    }
    drawqueue.clear();
    if (input::key_down(input::K_LCONTROL) && input::key_down(input::K_B))
        global.gamestatus = STATUS_QUIT;

    const int32_t status = global.gamestatus;
    if (screen_function screen = screen_of(status)) {
        const int32_t next = screen();
        global.gamestatus = next;
        if (status == STATUS_NETWORK && next == STATUS_GAME) tables_from_network = true;
        if (next == STATUS_MENU && (status == STATUS_NETWORK || tables_from_network)) {
            reload_tables();
            tables_from_network = false;
        }
    }
    // After the result is stored, so a screen's result can't overwrite it.
    if (quit_requested.load()) global.gamestatus = STATUS_QUIT;
}

int run_ticks(std::atomic<int32_t>& pending, const std::function<void()>& tick) {
    int ran = 0;
    while (pending.load() > 0 && global.gamestatus != STATUS_QUIT) {
        const int32_t at_start = pending.load();
        tick();
        ++ran;
        const int32_t now = pending.fetch_sub(1) - 1;
        // A tick arrived while this one ran: draw a frame now.
        if (now >= at_start) break;
        if (now > MAX_BACKLOG) pending.store(0);
    }
    return ran;
}

void wait_for_tick() {
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
}

void wait_for_pending_tick() {
    // A reset of the counter leaves the posts of the ticks it dropped behind:
    // ending the wait on one of those would draw a frame with no tick run, and
    // with F12 held (a reset every frame) hardly any tick would run at all.
    while (counter.load() <= 0) wait_for_tick();
}

static void developer_keys() {
    if (input::key_down(input::K_LCONTROL) && input::key_down(input::K_D) &&
        global.gamestatus == STATUS_GAME) {
        save_debug_info();
        save_pathmap_info();
        save_unitmap_info();
        save_ownermap_info();
    }
    if (input::key_down(input::K_F12)) {
        gfx::save_screenshot("screenshot.png");
        counter.store(0);
    }
}

void main_loop() {
    while (global.gamestatus != STATUS_QUIT) {
        wait_for_pending_tick();
        run_ticks(counter, game_tick);
        if (!drawqueue.empty()) draw_all(true);
        developer_keys();
    }
}
