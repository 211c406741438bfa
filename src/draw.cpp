#include "draw.h"

#include <algorithm>

std::vector<drawthing> drawqueue;
gfx::Font normal, med, big;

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

static void print_at_top(const drawthing& d, float x) {
    d.fnt->print(d.str, x, static_cast<float>(d.y + d.fnt->height(d.str) - 1));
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
    switch (d.type) {
    case TEXTOUT_EX:
    case TEXTOUT_CENTRE_EX:
    case TEXTOUT_RIGHT_EX:
    case CLIPPED_TEXTOUT_EX:
    case CLIPBOX_TEXTOUT_EX:
    case MULTILINE_TEXTOUT_EX: {
        if (!d.fnt) return;
        d.fnt->set_colour(c);
        if (d.type == TEXTOUT_EX) {
            print_at_top(d, x);
        } else if (d.type == TEXTOUT_CENTRE_EX) {
            print_at_top(d, static_cast<float>(d.x - d.fnt->width(d.str) / 2));
        } else if (d.type == TEXTOUT_RIGHT_EX) {
            print_at_top(d, static_cast<float>(d.x - d.fnt->width(d.str)));
        } else if (d.type == CLIPPED_TEXTOUT_EX) {
            gfx::set_clip(d.x, d.y, d.w, d.fnt->height(d.str) + 5);
            print_at_top(d, x);
            gfx::disable_clip();
        } else if (d.type == CLIPBOX_TEXTOUT_EX) {
            gfx::set_clip(d.cx, d.cy, d.w, d.h);
            print_at_top(d, x);
            gfx::disable_clip();
        } else {
            const int line = d.fnt->height("htpl");
            d.fnt->print_wrapped(d.str, x, static_cast<float>(d.y + line - 1), d.w);
        }
        return;
    }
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

void draw_all(bool refreshcanvas) {
    // Drawing it again would leave the screen, the fonts and the drawing state as they are.
    if (refreshcanvas && frames_spared < MAX_FRAMES_SPARED && shows_queue()) {
        ++frames_spared;
        drawqueue.clear();
        return;
    }
    const gfx::Blender blender = gfx::blender();
    const bool antialiasing = gfx::antialiasing();
    replay_all(drawqueue);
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
