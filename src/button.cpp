/*
 * Draws push buttons and turns the mouse's held bits into hits and clicks. The type chosen in init
 * decides the font in measure, the hit area in mouseover and the look in draw, so a new type has
 * to be fitted into each of them. check draws and keeps the fade and the sound flag; clicked and
 * rclicked keep an armed flag each between calls, so they have to be polled regularly: a press
 * that starts and ends between two calls goes unseen.
 */
#include "button.h"

#include "bitmapdat.h"
#include "draw.h"
#include "graphics.h"
#include "mouse.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/input.h"
#include "sound.h"

static const int WHITE = qf_rgb(255, 255, 255);
static const int BLACK = qf_rgb(0, 0, 0);
static const int PRESS_SOUND = 4; // "05_click.wav"
// Type 1's text fades between this and opaque: black at 0.6 on white still
// reads at 5.7:1, where 0.5 gave 3.95.
static const float FADED = 0.6f;

// click, rclick and sound are left out, so they start at their defaults of false; a field added to
// the struct has to be listed here and in operator=.
_button::_button(const _button& o)
    : type(o.type), textw(o.textw), texth(o.texth), texta(o.texta), text(o.text),
      clickable(o.clickable), x(o.x), y(o.y), w(o.w), h(o.h), color(o.color), picture(o.picture) {}

_button& _button::operator=(const _button& o) {
    type = o.type;
    textw = o.textw;
    texth = o.texth;
    texta = o.texta;
    text = o.text;
    clickable = o.clickable;
    x = o.x;
    y = o.y;
    w = o.w;
    h = o.h;
    color = o.color;
    picture = o.picture;
    click = rclick = sound = false;
    return *this;
}

// Types that aren't listed keep their old text sizes. Type 1 sets its own width from the text,
// overriding the one given to init, and its fade starts over on each rename.
void _button::measure() {
    gfx::Font* f = nullptr;
    if (type == 0)
        f = &normal;
    else if (type == 1)
        f = &big;
    else if (type == 5)
        f = &med;
    if (!f) return;
    textw = f->width(text);
    texth = f->height(text);
    texta = type == 1 ? FADED : 1.0f;
    if (type == 1) w = static_cast<short>(textw + 5);
}

void _button::init(int ix, int iy, int iw, int ih, const std::string& itext, gfx::Bitmap* ipicture,
                   int itype, int icolor) {
    x = static_cast<short>(ix);
    y = static_cast<short>(iy);
    w = static_cast<short>(iw);
    h = static_cast<short>(ih);
    type = itype;
    text = itext;
    measure();
    picture = ipicture;
    color = icolor;
    click = rclick = sound = false;
    clickable = true;
}

void _button::init(int ix, int iy, int iw, int ih, const std::string& itext, int itype,
                   int icolor) {
    init(ix, iy, iw, ih, itext, nullptr, itype, icolor);
}

void _button::init(int ix, int iy, int iw, int ih, int itype) {
    init(ix, iy, iw, ih, "", nullptr, itype, BLACK);
}

void _button::rename(const std::string& newtext) {
    text = newtext;
    measure();
}

// The hexagons of types 3 and 4 have pointed left and right ends; their
// slanted edges are compared strictly, the straight ones inclusively.
static bool in_hexagon3(int rx, int ry) {
    // rx and ry count from the button's corner, not its centre. At rx = 30 the edges lie s1 * 30 =
    // 50 above and below the middle line at 100, so about 50 to 150 is inside; at 60 the full
    // height is.
    const double s1 = 1.6666666666666667, s2 = 1.5873015873015872;
    if (rx > 60 && rx < 175) return ry >= 0 && ry <= 200;
    if (rx >= 0 && rx <= 60)
        return (ry >= 0 && ry < 100 && ry > 100 - s1 * rx) ||
               (ry >= 100 && ry <= 200 && ry - 100 < s1 * rx);
    if (rx >= 175 && rx <= 230)
        return (ry >= 0 && ry < 100 && ry > s2 * (rx - 172)) ||
               (ry >= 100 && ry <= 200 && ry - 100 < 100 - s1 * (rx - 175));
    return false;
}

static bool in_hexagon4(int rx, int ry) {
    // The same scheme on a smaller shape: at rx = 10 the slant allows 18.4 either side of 56, so
    // ry 38 to 74 hits.
    const double s = 1.8387096774193548;
    if (rx > 31 && rx < 100) return ry >= 0 && ry <= 115;
    if (rx >= 0 && rx <= 31)
        return (ry >= 0 && ry < 56 && ry > 56 - s * rx) ||
               (ry >= 56 && ry <= 113 && ry - 56 < s * rx);
    if (rx >= 100 && rx <= 165)
        return (ry >= 0 && ry < 56 && ry > s * (rx - 100)) ||
               (ry >= 56 && ry <= 113 && ry - 56 < 56 - s * (rx - 100));
    return false;
}

bool _button::mouseover() const {
    const int rx = input::mouse_x() - x, ry = input::mouse_y() - y;
    if (type == 3) return in_hexagon3(rx, ry);
    if (type == 4) return in_hexagon4(rx, ry);
    // Both ends count, so a width of 120 covers 121 columns; types 3 and 4 above ignore w and h.
    return rx >= 0 && rx <= w && ry >= 0 && ry <= h;
}

bool _button::mousedown() const {
    return mouseover() && (mouse_buttons() & 1);
}

bool _button::rmousedown() const {
    return mouseover() && (mouse_buttons() & 2);
}

// A click is a release over the button after it was seen held over it;
// leaving while held doesn't cancel, releasing outside does.
static bool click_edge(const _button& b, bool& armed, bool down, int bit) {
    if (!b.clickable) return false;
    if (armed) {
        // Traced over three ticks: held over the button arms it, still held returns false,
        // released over it returns true once and disarms.
        if (!down && b.mouseover()) {
            armed = false;
            return true;
        }
        // Reads the raw bit, since down is also false when the pointer has merely left with the
        // button still held.
        if (!(mouse_buttons() & bit) && !b.mouseover()) armed = false;
        return false;
    }
    if (down) armed = true;
    return false;
}

bool _button::clicked() {
    return click_edge(*this, click, mousedown(), 1);
}

bool _button::rclicked() {
    return click_edge(*this, rclick, rmousedown(), 2);
}

static void queue_glb(int i, int x, int y) {
    if (gfx::Bitmap* p = glb.bmp(i)) buffer_draw_sprite(p, x, y, 1.0f);
}

void _button::draw() const {
    // A valid picture replaces the look of the type, hover and press effects included.
    if (picture && picture->valid()) {
        buffer_blit_clipped(picture, x, y, 0, 0, w, h, 1.0f);
        return;
    }
    const bool pressed = mousedown() || rmousedown();
    const bool hovered = !pressed && mouseover();
    switch (type) {
    case 0:
        buffer_rectrounded(x, y, x + w, y + h, WHITE, hovered || pressed ? 0.7f : 0.4f, 2.0f);
        if (pressed)
            buffer_textout_ex(normal, text, x + w / 2 - textw / 2 + 1, y + h / 2 - 4, BLACK, 1.0f);
        else
            buffer_textout_ex(normal, text, x + w / 2 - textw / 2, y + (h - texth) / 2, BLACK,
                              1.0f);
        break;
    case 1: {
        // The label's ink stands in the middle of the button, whatever
        // blanks the text begins or ends with.
        const gfx::Font::Ink k = big.ink(text, 0.0f, static_cast<float>(big.height(text) - 1));
        // With w = 100 and ink from 3 to 43, lx is x + 30 - 3, so the ink itself runs from x + 30
        // to x + 70.
        const int lx = x + (w - (k.x1 - k.x0)) / 2 - k.x0;
        const int ly = y + (h - (k.y1 - k.y0)) / 2 - k.y0;
        buffer_textout_ex(big, text, k.x1 > k.x0 ? lx : x, k.y1 > k.y0 ? ly : y, color, texta);
        break;
    }
    case 2:
        buffer_rectfill(x, y, x + w, y + h, color, 1.0f);
        break;
    case 3:
        if (hovered || pressed) queue_glb(33, x, y);
        break;
    case 4:
        if (hovered || pressed) queue_glb(34, x, y);
        break;
    case 5:
        buffer_rectrounded(x, y, x + w, y + h, hovered ? qf_rgb(192, 192, 192) : WHITE, 0.9f, 2.0f);
        if (pressed)
            buffer_textout_ex(med, text, x + w / 2 - textw / 2 + 1, y + h / 2 - 8, BLACK, 1.0f);
        else
            buffer_textout_ex(med, text, x + w / 2 - textw / 2, y + (h - texth) / 2, BLACK, 1.0f);
        break;
    case 6:
        if (hovered || pressed) buffer_rectfill(x, y, x + w, y + h, color, pressed ? 0.5f : 0.3f);
        break;
    default:
        break;
    }
}

void frame_button(const _button& b) {
    buffer_rect(b.x - 3, b.y - 3, b.x + b.w + 3, b.y + b.h + 3, BLACK, 1.0f);
    buffer_rect(b.x, b.y, b.x + b.w, b.y + b.h, BLACK, 1.0f);
}

void _button::draw_disabled() const {
    if (picture && picture->valid()) {
        buffer_draw_tinted_sprite(picture, x, y, gfx::Rgba(0.5f, 0.5f, 0.5f, 0.5f), 1.0f);
        return;
    }
    buffer_rectrounded(x, y, x + w, y + h, qf_rgb(128, 128, 128), 0.4f, 2.0f);
    buffer_textout_ex(normal, text, x + w / 2 - textw / 2, y + h / 2 - 5, qf_rgb(64, 64, 64), 1.0f);
}

// Drawing comes first, so a change of opacity shows on the next draw. From 0.6 to 1 takes about
// eight ticks of 0.05.
void _button::check() {
    draw();
    if (type == 1) {
        // Summed in double and stored as float, so the fade can end a step
        // past either end.
        if (mouseover()) {
            if (texta < 1.0f) texta = static_cast<float>(texta + 0.05);
        } else if (texta > FADED) {
            texta = static_cast<float>(texta - 0.05);
        }
    }
    // A button that isn't clickable still draws and fades, but makes no sound.
    if (!clickable) return;
    if (mousedown() || rmousedown()) {
        if (!sound) play_sound(PRESS_SOUND);
        sound = true;
    } else {
        // Also reached when the pointer leaves with the button held, so coming back plays the
        // sound again.
        sound = false;
    }
}
