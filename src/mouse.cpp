#include "mouse.h"

#include "bitmapdat.h"
#include "graphics.h"

#include <allegro.h>

static bool clicked = false;
static bool rclicked = false;

void check_mouse_stuff() {
    static bool mousedown = false, mouserdown = false;
    const int b = mouse_b;
    clicked = false;
    rclicked = false;
    if (b & 1) {
        mousedown = true;
    } else if (mousedown) {
        mousedown = false;
        clicked = true;
    }
    if (b & 2) {
        mouserdown = true;
    } else if (mouserdown) {
        mouserdown = false;
        rclicked = true;
    }
}

bool mouse_clicked() {
    return clicked;
}

bool mouse_rclicked() {
    return rclicked;
}

void draw_mouse(int frame) {
    mouse.draw(frame, mouse_x, mouse_y, 0.9f);
}
