// The draw queue: during a tick, screens, widgets and effects append drawing
// commands with the producers below and draw nothing; after the pass's ticks
// the main loop replays the queue as one frame (`draw_all`). Later commands
// paint over earlier ones; there are no layers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/gfx.h"

// The numbering is fixed: 0 to 29 in this order.
enum drawcommand {
    DRAW_SPRITE,
    DRAW_TINTED_SPRITE,
    ROTATE_SPRITE,
    ROTATE_TINTED_SPRITE,
    STRETCH_SPRITE,
    BLIT_CLIPPED,
    TEXTOUT_EX,
    TEXTOUT_CENTRE_EX,
    CLIPPED_TEXTOUT_EX,
    MULTILINE_TEXTOUT_EX,
    CIRCLEFILL,
    ADDITIVE_CIRCLEFILL,
    CIRCLEFILL_GRADIENT,
    RECT,
    RECTFILL,
    RECTFILL_GRADIENT,
    RECTROUNDED,
    DISCFILL,
    MENUBACK,
    PUTPIXEL,
    MAPBLIP,
    HLINE,
    VLINE,
    LINESTRIP,
    CLEAR_TO_COLOR,
    SET_BLENDER_NORMAL,
    SET_BLENDER_ADDITIVE,
    TEXTOUT_RIGHT_EX,
    CLIPBOX_TEXTOUT_EX,
    SET_ANTIALIASING,
    NUM_DRAWCOMMANDS
};

// One queued command. Colours are packed qf_rgb values with a separate
// opacity; the replay turns them into a colour with alpha byte = opacity x
// 255, truncated. Angles count 255 steps a full turn.
struct drawthing {
    drawcommand type = CLEAR_TO_COLOR;
    int16_t angle = 0;
    int32_t x = 0, y = 0; // for SET_ANTIALIASING, x is 1 (on) or 0 (off)
    int32_t w = 0, h = 0; // also the clip width or box, or the wrap width
    int32_t color = 0;
    int32_t cx = 0, cy = 0; // clip origin, or a ring's inner and outer radius
    float alpha = 0.0f;
    float r = 0.0f; // circle radius or corner roundness
    gfx::Rgba colors[4];
    std::string str;
    // Not owned: the bitmap sets and the fonts outlive every frame, and
    // destroying a set empties the queue. The replay skips a missing or
    // invalid picture.
    const gfx::Bitmap* bmp = nullptr;
    gfx::Font* fnt = nullptr;
    // A line strip is copied in, so its owner may change or drop it at once.
    gfx::LineStrip l;
};

extern std::vector<drawthing> drawqueue;

// The three fonts, all from "data/rock.ttf"; loaded at start-up.
extern gfx::Font normal, med, big;
// `normal` set narrower, for the sidebar's figures too wide for their
// columns; loaded with the three. Where it isn't loaded, `normal` serves.
extern gfx::Font narrow;

// The colour of a command colour and opacity: alpha byte = opacity x 255,
// truncated toward zero, after clamping the opacity to 0..1.
gfx::Rgba command_color(int color, float alpha);

void buffer_draw_sprite(const gfx::Bitmap* abitmap, int ax, int ay, float alpha);
void buffer_draw_tinted_sprite(const gfx::Bitmap* abitmap, int ax, int ay, gfx::Rgba acolor,
                               float alpha);
// (ax, ay) is where the picture's centre lands.
void buffer_rotate_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aangle, float alpha);
void buffer_rotate_tinted_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aangle,
                                 gfx::Rgba acolor, float alpha);
void buffer_stretch_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aw, int ah, float alpha);
// The part of the picture from (sx, sy), aw by ah, lands at (ax, ay).
void buffer_blit_clipped(const gfx::Bitmap* abitmap, int ax, int ay, int sx, int sy, int aw, int ah,
                         float alpha);

// Texts: y is the top of the text.
void buffer_textout_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay, int acolor,
                       float alpha);
void buffer_textout_centre_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                              int acolor, float alpha);
void buffer_textout_right_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                             int acolor, float alpha);
// The same with a one-pixel outline all round in black or white, whichever
// stands out more from the text's colour (`outline_colour`): a text in any
// tint then reads against whatever lies behind it. The outline's eight
// copies come first, at the text's opacity.
void buffer_textout_outlined(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                             int acolor, float alpha);
// Only the outline of such a text, centred, for lines set so close that one
// line's outline would cover the next line's text.
void buffer_outline_centre(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                           int acolor, float alpha);
// Black or white: the one with the higher contrast ratio to c by relative
// luminance.
int outline_colour(int c);
// Clipped to l pixels of width from x.
void clipped_textout_ex(gfx::Font& f, const std::string& text, int x, int y, int l, int c,
                        float alpha);
// Word-wrapped at a line width of l pixels.
void multiline_textout_ex(gfx::Font& f, const std::string& text, int x, int y, int l, int c,
                          float alpha);
void clipbox_textout_ex(gfx::Font& f, const std::string& text, int textx, int texty, int clipx,
                        int clipy, int clipw, int cliph, int color, float alpha);

void buffer_circlefill(int ax, int ay, float ar, int acolor, float alpha);
void buffer_additive_circlefill(int ax, int ay, float ar, int acolor, float alpha);
void buffer_circlefill_gradient(int ax, int ay, float ar, gfx::Rgba inner, gfx::Rgba outer);

// Rectangles run from (ax, ay) to the far edge (bx, by): width bx - ax, with
// no +1; a second corner left of or above the first gives size 0.
void buffer_rect(int ax, int ay, int bx, int by, int acolor, float alpha);
void buffer_rectfill(int ax, int ay, int bx, int by, int acolor, float alpha);
// Opaque corner colours: top-left, top-right, bottom-right, bottom-left.
void buffer_rectfill_gradient(int ax, int ay, int bx, int by, int tl, int tr, int br, int bl);
void buffer_rectrounded(int ax, int ay, int bx, int by, int acolor, float alpha, float roundness);
void buffer_discfill(int ax, int ay, int innerradius, int outerradius, int acolor, float alpha);
void buffer_menuback(int ax, int ay, int bx, int by, int acolor1, int acolor2, int acolor3,
                     float alpha);

void buffer_putpixel(int ax, int ay, int acolor, float alpha);
void buffer_mapblip(int ax, int ay, int acolor, float alpha);
// Lines are stored from the smaller coordinate.
void buffer_hline(int ax, int ay, int bx, int acolor, float alpha);
void buffer_vline(int ax, int ay, int by, int acolor, float alpha);
// Shaded from startcolor at the newest point to endcolor at the oldest.
void buffer_linestrip(const gfx::LineStrip* al, gfx::Rgba startcolor, gfx::Rgba endcolor);

void buffer_clear_to_color(int acolor);
void set_normal_blender();
void set_additive_blender();
void enable_antialiasing();
void disable_antialiasing();

// Clears the canvas to opaque black, replays and empties the queue, and shows
// the frame when refreshcanvas is set. The font `normal` is white afterwards.
// A frame to be shown that equals the one on the screen (the same commands in
// the same drawing state, no picture, font or screen changed since) is only
// emptied, but at least every tenth such frame is drawn and shown all the same.
// Where the canvas keeps the frame shown last (gfx::canvas_kept), a frame to be shown that
// differs from it only in some of its shapes is drawn again only where those reach.
void draw_all(bool refreshcanvas);
// How the last frame replayed was drawn: -1 whole, else in that many parts (none when what
// changed is off the screen).
int last_frame_parts();

// Paints the frame last replayed again (without showing it), for the
// blocking dialogs that draw over it: the back buffer's contents are
// undefined once a frame has been shown.
void redraw_last_frame();

// Empties the queue and forgets the last frame; called before pictures that
// commands may point to are destroyed.
void forget_queued_pictures();
// Drops the queued commands that draw pic, and the last frame if it drew it:
// called before a picture owned outside the bitmap sets is destroyed or
// redrawn.
void forget_picture(const gfx::Bitmap* pic);
