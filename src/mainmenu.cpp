#include "mainmenu.h"

#include "button.h"
#include "draw.h"
#include "mouse.h"
#include "platform/colour.h"
#include "settings.h"

int32_t menu() {
    static _button help, credits, quit, network;
    static bool first = true;
    const int white = qf_rgb(255, 255, 255);
    if (first) {
        const int x = global.screen_width / 2 - 60;
        const int y = global.screen_height / 2;
        help.init(x, y, 120, 24, "Help", 0, white);
        credits.init(x, y + 34, 120, 24, "Credits", 0, white);
        quit.init(x, y + 68, 120, 24, "Quit", 0, white);
        network.init(x, y + 102, 120, 24, "Network Game", 0, white);
        first = false;
    }
    buffer_clear_to_color(qf_rgb(16, 24, 40));
    buffer_textout_centre_ex(big, "Quillfront", global.screen_width / 2,
                             global.screen_height / 2 - 80, white, 1.0f);
    help.check();
    credits.check();
    quit.check();
    // Without networking there is no network play to offer.
    if (global.networking) network.check();
    int32_t next = STATUS_MENU;
    if (help.clicked()) next = STATUS_HELP;
    if (credits.clicked()) next = STATUS_CREDITS;
    if (quit.clicked()) next = STATUS_QUIT;
    if (global.networking && network.clicked()) {
        global.netgame = true;
        next = STATUS_NETWORK;
    }
    draw_mouse(0);
    return next;
}
