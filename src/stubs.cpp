#include "stubs.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "mouse.h"
#include "netprotocol.h"
#include "settings.h"
#include "tables.h"

int32_t menu() {
    static _button help, credits, quit;
    static bool first = true;
    const int white = qf_rgb(255, 255, 255);
    if (first) {
        const int x = global.screen_width / 2 - 60;
        const int y = global.screen_height / 2;
        help.init(x, y, 120, 24, "Help", 0, white);
        credits.init(x, y + 34, 120, 24, "Credits", 0, white);
        quit.init(x, y + 68, 120, 24, "Quit", 0, white);
        first = false;
    }
    buffer_clear_to_color(qf_rgb(16, 24, 40));
    buffer_textout_centre_ex(big, "Quillfront", global.screen_width / 2,
                             global.screen_height / 2 - 80, white, 1.0f);
    help.check();
    credits.check();
    quit.check();
    int32_t next = 0;
    if (help.clicked()) next = 6;
    if (credits.clicked()) next = 9;
    if (quit.clicked()) next = -1;
    draw_mouse(0);
    return next;
}

int32_t logic() {
    return 0;
}

int32_t mapedit() {
    return 0;
}

int32_t show_winner() {
    return 0;
}

int32_t net_serverconnect() {
    return NET_QUIT;
}

int32_t net_lobby() {
    return NET_QUIT;
}

int32_t net_hostgame() {
    return NET_QUIT;
}

int32_t net_connect_to_host() {
    return NET_QUIT;
}

int32_t net_joingame() {
    return NET_QUIT;
}

void get_connected_beaches() {}

void get_teleports() {}

bool save_game_to_file(const std::string&, const std::string& path) {
    qfdebug("Error writing to " + path);
    return false;
}
