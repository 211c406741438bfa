#include "draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::vector<drawthing> drawqueue;
gfx::Font normal, med, big, narrow;

// The commands of the frame last replayed, kept for redraw_last_frame. The
// two vectors trade places after each frame, so neither is reallocated once
// both have grown to a frame's size.
static std::vector<drawthing> last_frame;

// The frame on the screen, when it is last_frame shown with draw_all(true): the drawing state
// it was replayed in, and the layer's frame serial just after it was shown.
static bool shown = false;
static unsigned long long shown_serial = 0;
static gfx::Blender shown_blender = gfx::Blender::Alpha;
static bool shown_antialiasing = true;
// A frame equal to the one on the screen is not drawn again, except every tenth in a row (five
// times a second at 50 frames), so a window that was covered gets its picture back.
static const int MAX_FRAMES_SPARED = 9;
static int frames_spared = 0;
// How the last frame was drawn: -1 whole, else in that many parts.
static int parts_drawn = -1;

static const int WHITE = qf_rgb(255, 255, 255);

gfx::Rgba command_color(int color, float alpha) {
    // Clamped first: particles pass opacities up to 2.7, and a NaN must not
    // reach the integer conversion.
    float a = gfx::Rgba::unit(alpha);
    return gfx::Rgba(color, static_cast<int>(a * 255.0f));
}

static drawthing& push(drawcommand type) {
    drawqueue.emplace_back();
    drawqueue.back().type = type;
    return drawqueue.back();
}

static void push_sprite(drawcommand type, const gfx::Bitmap* b, int x, int y, float alpha) {
    drawthing& d = push(type);
    d.bmp = b;
    d.x = x;
    d.y = y;
    d.alpha = alpha;
}

void buffer_draw_sprite(const gfx::Bitmap* abitmap, int ax, int ay, float alpha) {
    push_sprite(DRAW_SPRITE, abitmap, ax, ay, alpha);
}

void buffer_draw_tinted_sprite(const gfx::Bitmap* abitmap, int ax, int ay, gfx::Rgba acolor,
                               float alpha) {
    push_sprite(DRAW_TINTED_SPRITE, abitmap, ax, ay, alpha);
    drawqueue.back().colors[0] = acolor;
}

void buffer_rotate_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aangle, float alpha) {
    push_sprite(ROTATE_SPRITE, abitmap, ax, ay, alpha);
    drawqueue.back().angle = static_cast<int16_t>(aangle);
}

void buffer_rotate_tinted_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aangle,
                                 gfx::Rgba acolor, float alpha) {
    push_sprite(ROTATE_TINTED_SPRITE, abitmap, ax, ay, alpha);
    drawqueue.back().angle = static_cast<int16_t>(aangle);
    drawqueue.back().colors[0] = acolor;
}

void buffer_stretch_sprite(const gfx::Bitmap* abitmap, int ax, int ay, int aw, int ah,
                           float alpha) {
    push_sprite(STRETCH_SPRITE, abitmap, ax, ay, alpha);
    drawqueue.back().w = aw;
    drawqueue.back().h = ah;
}

void buffer_blit_clipped(const gfx::Bitmap* abitmap, int ax, int ay, int sx, int sy, int aw, int ah,
                         float alpha) {
    push_sprite(BLIT_CLIPPED, abitmap, ax, ay, alpha);
    drawthing& d = drawqueue.back();
    d.cx = sx;
    d.cy = sy;
    d.w = aw;
    d.h = ah;
}

static drawthing& push_text(drawcommand type, gfx::Font& f, const std::string& text, int x, int y,
                            int color, float alpha) {
    drawthing& d = push(type);
    d.fnt = &f;
    d.str = text;
    d.x = x;
    d.y = y;
    d.color = color;
    d.alpha = alpha;
    return d;
}

void buffer_textout_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay, int acolor,
                       float alpha) {
    push_text(TEXTOUT_EX, afont, amessage, ax, ay, acolor, alpha);
}

void buffer_textout_centre_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                              int acolor, float alpha) {
    push_text(TEXTOUT_CENTRE_EX, afont, amessage, ax, ay, acolor, alpha);
}

int outline_colour(int c) {
    const auto channel = [](int v) {
        const double u = v / 255.0;
        return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
    };
    const double l =
        0.2126 * channel(qf_getr(c)) + 0.7152 * channel(qf_getg(c)) + 0.0722 * channel(qf_getb(c));
    // Contrast ratios (l + 0.05) / 0.05 against black and 1.05 / (l + 0.05)
    // against white.
    return (l + 0.05) * (l + 0.05) >= 0.05 * 1.05 ? qf_rgb(0, 0, 0) : qf_rgb(255, 255, 255);
}

static void outline(drawcommand type, gfx::Font& f, const std::string& text, int x, int y,
                    int color, float alpha) {
    const int o = outline_colour(color);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) push_text(type, f, text, x + dx, y + dy, o, alpha);
}

static void outlined(drawcommand type, gfx::Font& f, const std::string& text, int x, int y,
                     int color, float alpha) {
    outline(type, f, text, x, y, color, alpha);
    push_text(type, f, text, x, y, color, alpha);
}

void buffer_outline_centre(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                           int acolor, float alpha) {
    outline(TEXTOUT_CENTRE_EX, afont, amessage, ax, ay, acolor, alpha);
}

void buffer_textout_outlined(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                             int acolor, float alpha) {
    outlined(TEXTOUT_EX, afont, amessage, ax, ay, acolor, alpha);
}

void buffer_textout_right_ex(gfx::Font& afont, const std::string& amessage, int ax, int ay,
                             int acolor, float alpha) {
    push_text(TEXTOUT_RIGHT_EX, afont, amessage, ax, ay, acolor, alpha);
}

void clipped_textout_ex(gfx::Font& f, const std::string& text, int x, int y, int l, int c,
                        float alpha) {
    push_text(CLIPPED_TEXTOUT_EX, f, text, x, y, c, alpha).w = l;
}

void multiline_textout_ex(gfx::Font& f, const std::string& text, int x, int y, int l, int c,
                          float alpha) {
    push_text(MULTILINE_TEXTOUT_EX, f, text, x, y, c, alpha).w = l;
}

void clipbox_textout_ex(gfx::Font& f, const std::string& text, int textx, int texty, int clipx,
                        int clipy, int clipw, int cliph, int color, float alpha) {
    drawthing& d = push_text(CLIPBOX_TEXTOUT_EX, f, text, textx, texty, color, alpha);
    d.cx = clipx;
    d.cy = clipy;
    d.w = clipw;
    d.h = cliph;
}

static void push_circle(drawcommand type, int x, int y, float r, int color, float alpha) {
    drawthing& d = push(type);
    d.x = x;
    d.y = y;
    d.r = r;
    d.color = color;
    d.alpha = alpha;
}

void buffer_circlefill(int ax, int ay, float ar, int acolor, float alpha) {
    push_circle(CIRCLEFILL, ax, ay, ar, acolor, alpha);
}

void buffer_additive_circlefill(int ax, int ay, float ar, int acolor, float alpha) {
    push_circle(ADDITIVE_CIRCLEFILL, ax, ay, ar, acolor, alpha);
}

void buffer_circlefill_gradient(int ax, int ay, float ar, gfx::Rgba inner, gfx::Rgba outer) {
    drawthing& d = push(CIRCLEFILL_GRADIENT);
    d.x = ax;
    d.y = ay;
    d.r = ar;
    d.colors[0] = inner;
    d.colors[1] = outer;
}

static drawthing& push_box(drawcommand type, int ax, int ay, int bx, int by) {
    drawthing& d = push(type);
    d.x = ax;
    d.y = ay;
    d.w = bx - ax < 0 ? 0 : bx - ax;
    d.h = by - ay < 0 ? 0 : by - ay;
    return d;
}

void buffer_rect(int ax, int ay, int bx, int by, int acolor, float alpha) {
    drawthing& d = push_box(RECT, ax, ay, bx, by);
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_rectfill(int ax, int ay, int bx, int by, int acolor, float alpha) {
    drawthing& d = push_box(RECTFILL, ax, ay, bx, by);
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_rectfill_gradient(int ax, int ay, int bx, int by, int tl, int tr, int br, int bl) {
    drawthing& d = push_box(RECTFILL_GRADIENT, ax, ay, bx, by);
    d.colors[0] = gfx::Rgba(tl, 255);
    d.colors[1] = gfx::Rgba(tr, 255);
    d.colors[2] = gfx::Rgba(br, 255);
    d.colors[3] = gfx::Rgba(bl, 255);
}

void buffer_rectrounded(int ax, int ay, int bx, int by, int acolor, float alpha, float roundness) {
    drawthing& d = push_box(RECTROUNDED, ax, ay, bx, by);
    d.color = acolor;
    d.alpha = alpha;
    d.r = roundness;
}

void buffer_discfill(int ax, int ay, int innerradius, int outerradius, int acolor, float alpha) {
    drawthing& d = push(DISCFILL);
    d.x = ax;
    d.y = ay;
    d.cx = innerradius;
    d.cy = outerradius;
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_menuback(int ax, int ay, int bx, int by, int acolor1, int acolor2, int acolor3,
                     float alpha) {
    drawthing& d = push_box(MENUBACK, ax, ay, bx, by);
    d.colors[0] = command_color(acolor1, alpha);
    d.colors[1] = command_color(acolor2, alpha);
    d.colors[2] = command_color(acolor3, alpha);
    d.alpha = alpha;
}

void buffer_putpixel(int ax, int ay, int acolor, float alpha) {
    drawthing& d = push(PUTPIXEL);
    d.x = ax;
    d.y = ay;
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_mapblip(int ax, int ay, int acolor, float alpha) {
    drawthing& d = push(MAPBLIP);
    d.x = ax;
    d.y = ay;
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_hline(int ax, int ay, int bx, int acolor, float alpha) {
    drawthing& d = push(HLINE);
    d.x = bx < ax ? bx : ax;
    d.y = ay;
    d.w = bx < ax ? ax - bx : bx - ax;
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_vline(int ax, int ay, int by, int acolor, float alpha) {
    drawthing& d = push(VLINE);
    d.x = ax;
    d.y = by < ay ? by : ay;
    d.h = by < ay ? ay - by : by - ay;
    d.color = acolor;
    d.alpha = alpha;
}

void buffer_linestrip(const gfx::LineStrip* al, gfx::Rgba startcolor, gfx::Rgba endcolor) {
    drawthing& d = push(LINESTRIP);
    if (al) d.l = *al;
    d.colors[0] = startcolor;
    d.colors[1] = endcolor;
}

void buffer_clear_to_color(int acolor) {
    push(CLEAR_TO_COLOR).color = acolor;
}

void set_normal_blender() {
    push(SET_BLENDER_NORMAL);
}

void set_additive_blender() {
    push(SET_BLENDER_ADDITIVE);
}

void enable_antialiasing() {
    push(SET_ANTIALIASING).x = 1;
}

void disable_antialiasing() {
    push(SET_ANTIALIASING).x = 0;
}

// ---- Replay ---------------------------------------------------------------

// Queue angles count 255 steps a turn (unit rotations elsewhere count 256).
static const double TURN_STEPS = 255.0;
static const double TWO_PI = 6.283185307179586;

static float radians(int16_t angle) {
    return static_cast<float>(angle * TWO_PI / TURN_STEPS);
}

static bool has_picture(const drawthing& d) {
    return d.bmp && d.bmp->valid();
}

static bool is_text(const drawthing& d) {
    switch (d.type) {
    case TEXTOUT_EX:
    case TEXTOUT_CENTRE_EX:
    case TEXTOUT_RIGHT_EX:
    case CLIPPED_TEXTOUT_EX:
    case CLIPBOX_TEXTOUT_EX:
    case MULTILINE_TEXTOUT_EX:
        return true;
    default:
        return false;
    }
}

// Where a text command's font prints: the left edge, and the bottom row of the first line box
// (texts are queued with their top).
static float text_left(const drawthing& d) {
    if (d.type == TEXTOUT_CENTRE_EX) return static_cast<float>(d.x - d.fnt->width(d.str) / 2);
    if (d.type == TEXTOUT_RIGHT_EX) return static_cast<float>(d.x - d.fnt->width(d.str));
    return static_cast<float>(d.x);
}
static float text_bottom(const drawthing& d) {
    if (d.type == MULTILINE_TEXTOUT_EX) return static_cast<float>(d.y + d.fnt->height("htpl") - 1);
    return static_cast<float>(d.y + d.fnt->height(d.str) - 1);
}

static void replay(const drawthing& d) {
    const float x = static_cast<float>(d.x), y = static_cast<float>(d.y);
    const float w = static_cast<float>(d.w), h = static_cast<float>(d.h);

    switch (d.type) {
    case DRAW_SPRITE:
        if (has_picture(d)) d.bmp->blit(x, y, d.alpha);
        return;
    case DRAW_TINTED_SPRITE:
        if (has_picture(d)) d.bmp->blit_tinted(x, y, d.colors[0], d.alpha);
        return;
    case ROTATE_SPRITE:
        if (has_picture(d)) d.bmp->blit_rotated(x, y, radians(d.angle), d.alpha);
        return;
    case ROTATE_TINTED_SPRITE:
        if (has_picture(d))
            d.bmp->blit_rotated_tinted(x, y, radians(d.angle), d.colors[0], d.alpha);
        return;
    case STRETCH_SPRITE:
        if (has_picture(d)) d.bmp->blit_stretched(x, y, w, h, d.alpha);
        return;
    case BLIT_CLIPPED:
        if (has_picture(d)) d.bmp->blit_region(x, y, d.cx, d.cy, d.w, d.h, d.alpha);
        return;
    default:
        break;
    }

    const gfx::Rgba c = command_color(d.color, d.alpha);
    if (is_text(d)) {
        if (!d.fnt) return;
        d.fnt->set_colour(c);
        if (d.type == MULTILINE_TEXTOUT_EX) {
            d.fnt->print_wrapped(d.str, x, text_bottom(d), d.w);
            return;
        }
        if (d.type == CLIPPED_TEXTOUT_EX)
            gfx::set_clip(d.x, d.y, d.w, d.fnt->height(d.str) + 5);
        else if (d.type == CLIPBOX_TEXTOUT_EX)
            gfx::set_clip(d.cx, d.cy, d.w, d.h);
        d.fnt->print(d.str, text_left(d), text_bottom(d));
        if (d.type == CLIPPED_TEXTOUT_EX || d.type == CLIPBOX_TEXTOUT_EX) gfx::disable_clip();
        return;
    }
    switch (d.type) {
    case CIRCLEFILL:
        gfx::circle_fill(x, y, d.r, c);
        return;
    case ADDITIVE_CIRCLEFILL:
        // Leaves the alpha blender in force, whatever was set before.
        gfx::set_blender(gfx::Blender::Additive);
        gfx::circle_fill(x, y, d.r, c);
        gfx::set_blender(gfx::Blender::Alpha);
        return;
    case CIRCLEFILL_GRADIENT:
        gfx::disk_gradient(x, y, d.r, d.colors[0], d.colors[1]);
        return;
    case RECT:
        gfx::rect_outline(x, y, w, h, c, 1.0f);
        return;
    case RECTFILL:
        gfx::rect_fill(x, y, w, h, c);
        return;
    case RECTFILL_GRADIENT:
        gfx::rect_gradient(x, y, w, h, d.colors[0], d.colors[1], d.colors[2], d.colors[3]);
        return;
    case RECTROUNDED:
        gfx::rounded_rect_fill(x, y, w, h, d.r, c);
        return;
    case DISCFILL:
        gfx::ring(x, y, static_cast<float>(d.cx), static_cast<float>(d.cy), c);
        return;
    case MENUBACK:
        gfx::rect_fill(x, y, w, h, d.colors[1]);
        gfx::rect_outline(x, y, w, h, d.colors[0], 1.0f);
        gfx::rect_outline(x + 1, y + 1, w - 2, h - 2, d.colors[2], 1.0f);
        return;
    case PUTPIXEL:
        gfx::point(x, y, c);
        return;
    case MAPBLIP: {
        const gfx::Rgba white = command_color(WHITE, d.alpha);
        gfx::point(x + 1, y + 1, white);
        gfx::point(x + 3, y + 3, white);
        gfx::point(x + 2, y + 2, c);
        return;
    }
    case HLINE:
        gfx::line(x, y, x + w, y, c);
        return;
    case VLINE:
        gfx::line(x, y, x, y + h, c);
        return;
    case LINESTRIP:
        d.l.draw(d.colors[0], d.colors[1]);
        return;
    case CLEAR_TO_COLOR:
        gfx::fill_canvas(c);
        return;
    case SET_BLENDER_NORMAL:
        gfx::set_blender(gfx::Blender::Alpha);
        return;
    case SET_BLENDER_ADDITIVE:
        gfx::set_blender(gfx::Blender::Additive);
        return;
    case SET_ANTIALIASING:
        gfx::set_antialiasing(d.x > 0);
        return;
    default:
        return; // a kind outside the list draws nothing
    }
}

static bool same_strip(const gfx::LineStrip& a, const gfx::LineStrip& b) {
    if (a.size() != b.size() || a.line_width() != b.line_width()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (a.points()[i].x != b.points()[i].x || a.points()[i].y != b.points()[i].y) return false;
    return true;
}

static bool same_command(const drawthing& a, const drawthing& b) {
    if (a.type != b.type || a.angle != b.angle || a.x != b.x || a.y != b.y || a.w != b.w ||
        a.h != b.h || a.color != b.color || a.cx != b.cx || a.cy != b.cy || a.alpha != b.alpha ||
        a.r != b.r || a.bmp != b.bmp || a.fnt != b.fnt || a.str != b.str)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(a.colors[i] == b.colors[i])) return false;
    return same_strip(a.l, b.l);
}

static bool same_frame(const std::vector<drawthing>& a, const std::vector<drawthing>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_command(a[i], b[i])) return false;
    return true;
}

// The queue would draw exactly the frame on the screen: the same commands, replayed in the
// same blender and antialiasing, with no picture, font or screen changed since it was shown.
static bool shows_queue() {
    return shown && gfx::still_shown(shown_serial) && gfx::blender() == shown_blender &&
           gfx::antialiasing() == shown_antialiasing && same_frame(drawqueue, last_frame);
}

static void replay_all(const std::vector<drawthing>& q) {
    gfx::fill_canvas(gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    for (size_t i = 0; i < q.size(); ++i) replay(q[i]);
}

// ---- Drawing only what changed ---------------------------------------------
// When the canvas still holds the frame shown last, a frame whose commands differ from it in a
// few places (a glowing building, a unit's step, a text, the mouse) is drawn again only within
// boxes around the commands that differ, old and new. The two frames' commands are paired in
// order, equal with equal, each pair drawn in the same blender and antialiasing; the rest are
// the changed ones. Outside the boxes the changed commands touch nothing, so every pixel there
// is drawn by the same commands in the same order and state as before, and is what it was.
// Within a box only the commands that reach it are replayed, cut to it.

namespace {

struct box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x0 <= x < x1, y0 <= y < y1
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
};

box join(const box& a, const box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const box& a, const box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Room around a command's shape for antialiased edges and linearly sampled pictures.
const int REACH_MARGIN = 2;
// Parts are drawn one by one; more than this are joined.
const size_t MAX_PARTS = 16;
// More changed places than this, once the overlapping ones are joined, are drawn whole.
const size_t MAX_PLACES = 64;
// How far ahead a frame's commands are searched for the other frame's next one, when
// commands were added or dropped (the minimap's blinking marks: one for each unit).
const size_t LOOKAHEAD = 512;

// Whole pixels, held to a range that a box's sums can't overflow; NaN reaches the far end.
const float FAR = 1e8f;
int floor_px(float v) {
    return !(v >= -FAR) ? -static_cast<int>(FAR)
           : v > FAR    ? static_cast<int>(FAR)
                        : static_cast<int>(std::floor(v));
}
int ceil_px(float v) {
    return !(v <= FAR) ? static_cast<int>(FAR)
           : v < -FAR  ? -static_cast<int>(FAR)
                       : static_cast<int>(std::ceil(v));
}

box around(float x0, float y0, float x1, float y1) {
    return {std::min(floor_px(x0), floor_px(x1)) - REACH_MARGIN,
            std::min(floor_px(y0), floor_px(y1)) - REACH_MARGIN,
            std::max(ceil_px(x0), ceil_px(x1)) + REACH_MARGIN,
            std::max(ceil_px(y0), ceil_px(y1)) + REACH_MARGIN};
}

box around_centre(float cx, float cy, float r) {
    r = std::fabs(r);
    return around(cx - r, cy - r, cx + r, cy + r);
}

box around_ink(const gfx::Font::Ink& ink) {
    if (ink.x1 <= ink.x0 || ink.y1 <= ink.y0) return box();
    return around(static_cast<float>(ink.x0), static_cast<float>(ink.y0),
                  static_cast<float>(ink.x1), static_cast<float>(ink.y1));
}

bool is_state_change(const drawthing& d) {
    return d.type == SET_BLENDER_NORMAL || d.type == SET_BLENDER_ADDITIVE ||
           d.type == SET_ANTIALIASING;
}

// The pixels a command can touch; false for the ones whose reach is not worked out here
// (clears). State changes reach nothing.
bool reach(const drawthing& d, box& b) {
    b = box();
    const float x = static_cast<float>(d.x), y = static_cast<float>(d.y);
    const float w = static_cast<float>(d.w), h = static_cast<float>(d.h);
    const bool picture = has_picture(d);
    if (is_text(d)) {
        if (!d.fnt) return true;
        if (d.type == MULTILINE_TEXTOUT_EX)
            b = around_ink(d.fnt->ink_wrapped(d.str, x, text_bottom(d), d.w));
        else
            b = around_ink(d.fnt->ink(d.str, text_left(d), text_bottom(d)));
        return true;
    }
    switch (d.type) {
    case DRAW_SPRITE:
    case DRAW_TINTED_SPRITE:
        if (picture) b = around(x, y, x + d.bmp->width(), y + d.bmp->height());
        return true;
    case ROTATE_SPRITE:
    case ROTATE_TINTED_SPRITE:
        if (picture)
            b = around_centre(x, y,
                              0.5f * std::hypot(static_cast<float>(d.bmp->width()),
                                                static_cast<float>(d.bmp->height())));
        return true;
    case STRETCH_SPRITE:
    case BLIT_CLIPPED:
        if (picture) b = around(x, y, x + w, y + h);
        return true;
    case RECT:
    case RECTFILL:
    case RECTFILL_GRADIENT:
    case RECTROUNDED:
    case MENUBACK:
        b = around(x, y, x + w, y + h);
        return true;
    case CIRCLEFILL:
    case ADDITIVE_CIRCLEFILL:
    case CIRCLEFILL_GRADIENT:
        b = around_centre(x, y, d.r);
        return true;
    case DISCFILL:
        b = around_centre(x, y, static_cast<float>(std::max(std::abs(d.cx), std::abs(d.cy))));
        return true;
    case PUTPIXEL:
        b = around(x, y, x + 2, y + 2);
        return true;
    case MAPBLIP:
        b = around(x + 1, y + 1, x + 5, y + 5);
        return true;
    case HLINE:
        b = around(x, y, x + w + 1, y + 1);
        return true;
    case VLINE:
        b = around(x, y, x + 1, y + h + 1);
        return true;
    case LINESTRIP:
        for (const gfx::LineStrip::Pt& p : d.l.points())
            b = join(b, around_centre(p.x, p.y, d.l.line_width() + 1));
        return true;
    case SET_BLENDER_NORMAL:
    case SET_BLENDER_ADDITIVE:
    case SET_ANTIALIASING:
        return true;
    default:
        return false;
    }
}

// The drawing state a command leaves.
struct draw_state {
    gfx::Blender blender;
    bool antialiasing;
    bool operator==(const draw_state& o) const {
        return blender == o.blender && antialiasing == o.antialiasing;
    }
    void after(const drawthing& d) {
        if (d.type == SET_BLENDER_NORMAL || d.type == ADDITIVE_CIRCLEFILL)
            blender = gfx::Blender::Alpha;
        else if (d.type == SET_BLENDER_ADDITIVE)
            blender = gfx::Blender::Additive;
        else if (d.type == SET_ANTIALIASING)
            antialiasing = d.x > 0;
    }
};

// Joins b, cut to the screen, into the places, with every place it overlaps, until it
// overlaps none.
void add_place(std::vector<box>& places, box b) {
    b = {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, gfx::screen_width()),
         std::min(b.y1, gfx::screen_height())};
    if (b.empty()) return;
    for (size_t i = 0; i < places.size();)
        if (overlap(places[i], b)) {
            b = join(b, places[i]);
            places[i] = places.back();
            places.pop_back();
            i = 0;
        } else {
            ++i;
        }
    places.push_back(b);
}

// Past half the screen, one whole pass costs less than the parts.
bool small_enough(const std::vector<box>& parts) {
    long area = 0;
    for (const box& b : parts) area += b.area();
    return area * 2 < static_cast<long>(gfx::screen_width()) * gfx::screen_height();
}

// Where the queue's frame differs from last_frame's, as at most MAX_PARTS boxes on the
// screen; false when the queue is best drawn whole.
bool changed_parts(std::vector<box>& parts) {
    parts.clear();
    const drawthing* old_frame = last_frame.data();
    const drawthing* new_frame = drawqueue.data();
    const size_t n_old = last_frame.size(), n_new = drawqueue.size();
    // Both frames start from the state the old one was drawn in.
    draw_state state[2] = {{shown_blender, shown_antialiasing},
                           {shown_blender, shown_antialiasing}};
    // A command of one frame left without a partner: drawn again where it reaches.
    auto unpaired = [&](const drawthing& d, int frame) {
        box b;
        if (!reach(d, b)) return false;
        state[frame].after(d);
        add_place(parts, b);
        return parts.size() <= MAX_PLACES && small_enough(parts);
    };
    size_t i = 0, j = 0;
    while (i < n_old || j < n_new) {
        if (i < n_old && j < n_new && same_command(old_frame[i], new_frame[j])) {
            // Drawn in different states, equal commands are a changed pair.
            if (state[0] == state[1]) {
                state[0].after(old_frame[i++]);
                state[1].after(new_frame[j++]);
            } else if (!unpaired(old_frame[i++], 0) || !unpaired(new_frame[j++], 1)) {
                return false;
            }
            continue;
        }
        // Unless the next two pair up (one command changed in place), the nearest place
        // where the frames meet again: `dropped` old commands or `added` new ones ahead.
        size_t dropped = 0, added = 0;
        if (i < n_old && j < n_new &&
            !(i + 1 < n_old && j + 1 < n_new && same_command(old_frame[i + 1], new_frame[j + 1])))
            for (size_t k = 1; k <= LOOKAHEAD && (i + k < n_old || j + k < n_new); ++k) {
                if (i + k < n_old && same_command(old_frame[i + k], new_frame[j])) {
                    dropped = k;
                    break;
                }
                if (j + k < n_new && same_command(old_frame[i], new_frame[j + k])) {
                    added = k;
                    break;
                }
            }
        if (dropped == 0 && added == 0) dropped = added = 1;
        for (; dropped > 0 && i < n_old; --dropped)
            if (!unpaired(old_frame[i++], 0)) return false;
        for (; added > 0 && j < n_new; --added)
            if (!unpaired(new_frame[j++], 1)) return false;
    }
    if (!(state[0] == state[1])) return false;

    // Too many: the two whose join adds least become one, and again.
    while (parts.size() > MAX_PARTS) {
        size_t bi = 0, bj = 1;
        long best = -1;
        for (size_t a = 0; a < parts.size(); ++a)
            for (size_t b = a + 1; b < parts.size(); ++b) {
                const long grow =
                    join(parts[a], parts[b]).area() - parts[a].area() - parts[b].area();
                if (best < 0 || grow < best) best = grow, bi = a, bj = b;
            }
        parts[bi] = join(parts[bi], parts[bj]);
        parts.erase(parts.begin() + static_cast<long>(bj));
        // A join that now overlaps another part takes it in, so no pixel is drawn twice.
        const box joined = parts[bi];
        parts.erase(parts.begin() + static_cast<long>(bi));
        add_place(parts, joined);
    }
    return small_enough(parts);
}

} // namespace

// The canvas holds the frame on the screen, drawn from last_frame in the state in force now.
static bool canvas_shows_last_frame() {
    return shown && gfx::canvas_kept() && gfx::still_shown(shown_serial) &&
           gfx::blender() == shown_blender && gfx::antialiasing() == shown_antialiasing;
}

// Replays the queue within each part: the commands that reach it, and every change of state.
// A command passed over leaves what replaying it would leave besides its pixels.
static void replay_parts(const std::vector<box>& parts) {
    const gfx::Blender blender = gfx::blender();
    const bool antialiasing = gfx::antialiasing();
    static std::vector<box> reaches;
    static std::vector<char> bounded;
    reaches.resize(drawqueue.size());
    bounded.resize(drawqueue.size());
    for (size_t k = 0; k < drawqueue.size(); ++k)
        bounded[k] = !is_state_change(drawqueue[k]) && reach(drawqueue[k], reaches[k]);
    for (const box& b : parts) {
        gfx::set_blender(blender);
        gfx::set_antialiasing(antialiasing);
        gfx::limit_drawing(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
        gfx::fill_canvas(gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
        for (size_t k = 0; k < drawqueue.size(); ++k) {
            const drawthing& d = drawqueue[k];
            if (!bounded[k] || overlap(reaches[k], b)) {
                replay(d);
            } else if (d.type == ADDITIVE_CIRCLEFILL) {
                gfx::set_blender(gfx::Blender::Alpha);
            } else if (is_text(d) && d.fnt) {
                d.fnt->set_colour(command_color(d.color, d.alpha));
            }
        }
    }
    gfx::unlimit_drawing();
}

int last_frame_parts() {
    return parts_drawn;
}

void draw_all(bool refreshcanvas) {
    // Drawing it again would leave the screen, the fonts and the drawing state as they are.
    if (refreshcanvas && frames_spared < MAX_FRAMES_SPARED && shows_queue()) {
        ++frames_spared;
        drawqueue.clear();
        return;
    }
    const gfx::Blender blender = gfx::blender();
    const bool antialiasing = gfx::antialiasing();
    static std::vector<box> parts;
    if (refreshcanvas && canvas_shows_last_frame() && changed_parts(parts)) {
        replay_parts(parts);
        parts_drawn = static_cast<int>(parts.size());
    } else {
        replay_all(drawqueue);
        parts_drawn = -1;
    }
    normal.set_colour(gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    if (last_frame.capacity() < drawqueue.capacity()) last_frame.reserve(drawqueue.capacity());
    last_frame.swap(drawqueue);
    drawqueue.clear();
    shown = refreshcanvas;
    if (!refreshcanvas) return;
    gfx::present();
    shown_serial = gfx::frame_serial();
    shown_blender = blender;
    shown_antialiasing = antialiasing;
    frames_spared = 0;
}

void redraw_last_frame() {
    replay_all(last_frame);
}

void forget_queued_pictures() {
    drawqueue.clear();
    last_frame.clear();
    shown = false;
}

void forget_picture(const gfx::Bitmap* pic) {
    auto draws_it = [pic](const drawthing& d) { return d.bmp == pic; };
    drawqueue.erase(std::remove_if(drawqueue.begin(), drawqueue.end(), draws_it), drawqueue.end());
    if (std::any_of(last_frame.begin(), last_frame.end(), draws_it)) {
        last_frame.clear();
        shown = false;
    }
}
