/*
 * Runs the front end one tick at a time. menu() calls the screen that its static menunum selects
 * and stores the result there, so a choice made in one tick takes effect in the next. The title
 * screen, do_first(), rebuilds its buttons if it was left since the last pass, draws the picture,
 * particles, buttons and notice, and then lets decide() turn a click or key into the next value.
 * Values that name no screen here are passed to the caller as game statuses.
 */
#include "mainmenu.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "graphics.h"
#include "hotseat.h"
#include "keys.h"
#include "loadgame.h"
#include "mouse.h"
#include "options.h"
#include "particles.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Title-menu buttons, in this order.
enum {
    // The order matters: do_first() checks B_HOTSEAT to B_HOWTOPLAY in one loop and B_NETWORK
    // separately, so a button that is always shown belongs before B_NETWORK.
    B_HOTSEAT,
    B_LOADGAME,
    B_QUIT,
    B_OPTIONS,
    B_MAPEDITOR,
    B_CREDITS,
    B_HOWTOPLAY,
    B_NETWORK,
    NUM_TITLE_BUTTONS
};

_button start[NUM_TITLE_BUTTONS];
// Set again whenever the title is left, so the next visit lays the buttons out for the current
// screen size.
bool first = true;
bool firstloop = false; // the first pass after a rebuild: its steps are logged
short icondelay = 0;
// The map editor and the lobby leave for this menu on Esc, and the key is
// still down when it opens: only a press that began here quits.
_closing_key quit_key(input::K_ESC);
std::string notice;

const char* const VERSION = "1.2.00";

void build_title(int xadjust, int yadjust) {
    qfdebug("  init main menu...");
    firstloop = true;
    static const int army[NUM_PLAYERS] = {0, 1, 2, 0};
    static const int variant[NUM_PLAYERS] = {0, 0, 0, 2};
    // Players 0 and 3 share army 0 and differ only in the colour variant, 0 against 2.
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].number = army[i];
        player[i].tintcolor = player_color(army[i], variant[i]);
    }
    const int white = qf_rgb(255, 255, 255);
    const int w = global.screen_width, h = global.screen_height;
    start[B_HOTSEAT].init(xadjust + 381, yadjust + 96, 0, 0, "Hotseat", 3, white);
    start[B_LOADGAME].init(xadjust + 583, yadjust + 81, 0, 0, "Load Game", 4, white);
    start[B_QUIT].init(xadjust + 581, yadjust + 402, 0, 0, "Quit", 4, white);
    start[B_OPTIONS].init(xadjust + 556, yadjust + 199, 0, 0, "Options", 3, white);
    start[B_MAPEDITOR].init(xadjust + 305, yadjust + 240, 0, 0, "Map Editor", 4, white);
    // The two corner buttons follow the screen's edges, while the others move with the centred
    // picture.
    start[B_CREDITS].init(10, h - 30, 100, 20, "Credits", 5, white);
    start[B_HOWTOPLAY].init(w - 110, h - 30, 100, 20, "How to Play", 5, white);
    start[B_NETWORK].init(xadjust + 380, yadjust + 299, 0, 0, "Network Game", 3, white);
    icondelay = 0;
    quit_key.reset();
    first = false;
    clear_particles();
    qfdebug("  ...finished init main menu");
}

int32_t decide() {
    if (start[B_HOTSEAT].clicked()) {
        // Clears what an earlier choice of the network button may have left set.
        global.netgame = false;
        return MENU_HOTSEAT;
    }
    if (start[B_LOADGAME].clicked()) {
        global.netgame = false;
        return MENU_LOADGAME;
    }
    if (quit_key.pressed() || start[B_QUIT].clicked()) return STATUS_QUIT;
    if (start[B_OPTIONS].clicked()) return MENU_OPTIONS;
    if (start[B_MAPEDITOR].clicked()) return STATUS_MAPEDIT;
    if (start[B_CREDITS].clicked()) return STATUS_CREDITS;
    if (start[B_HOWTOPLAY].clicked()) return STATUS_HELP;
    // Without networking the button is neither drawn nor polled.
    if (global.networking && start[B_NETWORK].clicked()) {
        global.netgame = true;
        return STATUS_NETWORK;
    }
    return MENU_TITLE;
}

// On a dark band above the bottom buttons, one line of the notice a row.
void draw_notice() {
    const int w = global.screen_width, h = global.screen_height;
    int lines = 1;
    for (char c : notice) lines += c == '\n';
    // With a height of 600 and two lines, top is 523: the rows start at 523 and 539, and the band
    // ends at 559, above the buttons at 570.
    const int top = h - 45 - 16 * lines;
    buffer_rectfill(0, top - 4, w, h - 41, qf_rgb(0, 0, 0), 0.75f);
    size_t from = 0;
    for (int row = 0; row < lines; ++row) {
        // The last line has no newline after it, so find() gives npos, which min() cuts to the
        // text's end.
        const size_t to = std::min(notice.find('\n', from), notice.size());
        buffer_textout_centre_ex(normal, notice.substr(from, to - from), w / 2, top + 16 * row,
                                 qf_rgb(255, 255, 255), 1.0f);
        from = to + 1;
    }
}

} // namespace

// Replaces any earlier notice; the text stays up until the player leaves the title, and an empty
// one draws no band.
void show_title_notice(const std::string& text) {
    notice = text;
}

int32_t do_first() {
    // Centres an 800 by 600 layout: a 1024 by 768 screen gives offsets 112 and 84.
    const int xadjust = (global.screen_width - 800) / 2;
    const int yadjust = (global.screen_height - 600) / 2;
    if (first) build_title(xadjust, yadjust);

    if (icondelay > 0) {
        --icondelay;
    } else {
        // Keeps the particle's position at least 50 pixels from the edges; both screen sides must
        // exceed 100, or the remainder has no valid range.
        create_particle(std::rand() % (global.screen_width - 100) + 50,
                        std::rand() % (global.screen_height - 100) + 50, P_LOGO);
        // The next 25 ticks only count down, so a logo appears every 26th tick.
        icondelay = 25;
    }
    if (firstloop) qfdebug("---First loop through main menu---");

    glb.draw_fullscreen(32, 1.0f);
    do_particles();
    if (firstloop) qfdebug("   Successfully drew particles");
    // The title picture carries the buttons' labels.
    glb.draw(39, xadjust, yadjust, 1.0f);
    for (int i = B_HOTSEAT; i <= B_HOWTOPLAY; ++i) start[i].check();
    buffer_textout_ex(normal, VERSION, 5, 5, qf_rgb(255, 255, 255), 0.7f);
    if (global.networking) start[B_NETWORK].check();

    if (!notice.empty()) draw_notice();

    const int32_t next = decide();
    if (next != MENU_TITLE) {
        first = true;
        notice.clear();
        return next;
    }
    draw_mouse(0);
    if (firstloop) {
        qfdebug("---Successfully finished first loop of main menu---");
        firstloop = false;
    }
    return MENU_TITLE;
}

int32_t menu() {
    static int32_t menunum = MENU_TITLE;
    // Two calls count down to 0, the third starts the song, and -1 then keeps it from starting
    // here again.
    static int startsongin = 2;
    if (startsongin == 0) {
        play_song(TITLE_THEME);
        startsongin = -1;
    } else if (startsongin > 0) {
        --startsongin;
    }
    switch (menunum) {
    case MENU_TITLE:
        menunum = do_first();
        return STATUS_MENU;
    case MENU_HOTSEAT:
        menunum = do_load();
        return STATUS_MENU;
    case MENU_OPTIONS:
        menunum = do_gameoptions(false);
        return STATUS_MENU;
    case MENU_LOADGAME:
        menunum = do_gameload();
        return STATUS_MENU;
    case STATUS_QUIT:
        return STATUS_QUIT;
    default: {
        // Copied before the reset, so the caller gets the status and the next visit opens on the
        // title.
        const int32_t status = menunum;
        menunum = MENU_TITLE;
        return status;
    }
    }
}
