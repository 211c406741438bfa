#include "mouse.h"

#include "bitmapdat.h"
#include "debuglog.h"
#include "graphics.h"
#include "platform/input.h"

#include <string>

static bool clicked = false;
static bool rclicked = false;
static int tick_buttons = 0;

// Every press and release a tick sees goes to the log with the place: the
// trace of what the player did, and what a test that drives the program
// waits for before its next step.
static void log_edge(const char* edge) {
    qfdebug(std::string("Mouse ") + edge + " at " + std::to_string(input::mouse_x()) + ", " +
            std::to_string(input::mouse_y()));
}

void check_mouse_stuff() {
    static bool mousedown = false, mouserdown = false;
    const int b = tick_buttons = input::mouse_buttons_held();
    clicked = false;
    rclicked = false;
    if (b & 1) {
        if (!mousedown) log_edge("left down");
        mousedown = true;
    } else if (mousedown) {
        mousedown = false;
        clicked = true;
        log_edge("left up");
    }
    if (b & 2) {
        if (!mouserdown) log_edge("right down");
        mouserdown = true;
    } else if (mouserdown) {
        mouserdown = false;
        rclicked = true;
        log_edge("right up");
    }
}

int mouse_buttons() {
    return tick_buttons;
}

void take_mouse_buttons() {
    tick_buttons = input::mouse_buttons_held();
}

bool mouse_clicked() {
    return clicked;
}

bool mouse_rclicked() {
    return rclicked;
}

void draw_mouse(int frame) {
    mouse.draw(frame, input::mouse_x(), input::mouse_y(), 0.9f);
}
