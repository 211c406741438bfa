#include "screens.h"

#include "bitmapdat.h"
#include "button.h"
#include "draw.h"
#include "graphics.h"
#include "keys.h"
#include "mouse.h"
#include "platform/colour.h"
#include "platform/input.h"
#include "settings.h"

static const int WHITE = qf_rgb(255, 255, 255);

int32_t intro() {
    // Never reset: the intro plays once per run.
    static float alpha = 0.0f;
    static const float aspeed = 0.02f;
    static bool fadein = true;
    static int32_t time = 0;

    // One branch per tick: fading in and fading out as two separate tests
    // would let the last fade-in tick start the fade-out too.
    if (fadein) {
        if (alpha < 1.0f) {
            alpha += aspeed;
            if (alpha > 1.0f) alpha = 1.0f;
        } else if (++time > 40) {
            fadein = false;
        }
    } else {
        if (alpha <= 0.0f) return STATUS_MENU;
        alpha -= aspeed;
        if (alpha < 0.0f) alpha = 0.0f;
    }
    glb.draw_fullscreen(44, alpha);
    return STATUS_INTRO;
}

int32_t helpscreen() {
    static _button next;
    static bool first = true;
    static int16_t n = 0;
    static _closing_key esc(input::K_ESC);

    if (first) {
        const float sx = global.screen_width / 800.0f;
        const float sy = global.screen_height / 600.0f;
        n = 0;
        // The same bottom-right corner of the page at any resolution.
        next.init(static_cast<int>(689 * sx), static_cast<int>(551 * sy),
                  static_cast<int>(101 * sx), static_cast<int>(39 * sy), "", 6, WHITE);
        esc.reset();
        first = false;
    }
    // Esc leaves from any page, back to the title menu that opened the help.
    if (esc.pressed()) {
        first = true;
        return STATUS_MENU;
    }
    glb.draw_fullscreen(45 + n, 1.0f);
    next.check();
    if (next.clicked()) {
        if (++n > 3) {
            first = true;
            return STATUS_MENU;
        }
    }
    draw_mouse(0);
    return STATUS_HELP;
}

namespace {

struct credit_row {
    const char* role;
    const char* name;
};

struct credit_block {
    const char* heading;
    const char* lines[4];
};

const credit_row CREDIT_ROWS[4] = {
    {"Design and programming", "The Quillfront team"},
    {"Graphics", "The Quillfront team"},
    {"Sound and music", "The Quillfront team"},
    {"Testing", "Our players"},
};

const char* const MUSIC_HEADING = "Music";

const credit_block MUSIC_BLOCKS[5] = {
    {"Title theme",
     {"\"Ink and Iron\"", "Written for Quillfront", "by the Quillfront team",
      "Plays at the title screen"}},
    {"Menu theme",
     {"\"Quiet Front\"", "Written for Quillfront", "by the Quillfront team", "Plays in the menus"}},
    {"Crimson theme",
     {"\"Red Dawn March\"", "Written for Quillfront", "by the Quillfront team",
      "Plays in the Crimson army's turns"}},
    {"Cobalt theme",
     {"\"Blue Tide\"", "Written for Quillfront", "by the Quillfront team",
      "Plays in the Cobalt army's turns"}},
    {"Pine and victory themes",
     {"\"Evergreen\" and \"Last Flag\"", "Written for Quillfront", "by the Quillfront team",
      "Play in Pine's turns and at the end"}},
};

// Heading positions of the five blocks in the 800 by 600 layout; the detail
// lines stand 20 pixels further right, 15 apart.
const int BLOCK_X[5] = {30, 430, 30, 430, 30};
const int BLOCK_Y[5] = {270, 270, 350, 350, 430};

} // namespace

int32_t credits() {
    static _button done;
    static bool first = true;

    const int ox = (global.screen_width - 800) / 2;
    const int oy = (global.screen_height - 600) / 2;
    if (first) {
        // Fixed to the screen's bottom-left corner, not to the page.
        done.init(10, global.screen_height - 30, 100, 20, "Back", 0, WHITE);
        first = false;
    }
    glb.draw_fullscreen(32, 1.0f);

    buffer_textout_centre_ex(big, "Credits", 400 + ox, 40 + oy, WHITE, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const int y = 100 + 30 * i + oy;
        buffer_textout_right_ex(big, CREDIT_ROWS[i].role, 490 + ox, y, WHITE, 1.0f);
        buffer_textout_ex(big, CREDIT_ROWS[i].name, 510 + ox, y, WHITE, 1.0f);
    }
    buffer_textout_ex(normal, MUSIC_HEADING, 5 + ox, 250 + oy, WHITE, 1.0f);
    for (int b = 0; b < 5; ++b) {
        buffer_textout_ex(normal, MUSIC_BLOCKS[b].heading, BLOCK_X[b] + ox, BLOCK_Y[b] + oy, WHITE,
                          1.0f);
        for (int l = 0; l < 4; ++l)
            buffer_textout_ex(normal, MUSIC_BLOCKS[b].lines[l], BLOCK_X[b] + 20 + ox,
                              BLOCK_Y[b] + 15 * (l + 1) + oy, WHITE, 1.0f);
    }

    done.check();
    if (done.clicked()) {
        first = true;
        return STATUS_MENU;
    }
    draw_mouse(0);
    return STATUS_CREDITS;
}
