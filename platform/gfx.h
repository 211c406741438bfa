// The 2D drawing layer: the window, the canvas and its primitives, drawn with OpenGL through
// AllegroGL. Bitmaps are in bitmap.h, fonts in font.h.
//
// Coordinates are screen pixels, y down. A rectangle (x, y, w, h) covers the pixels
// x <= px < x + w and y <= py < y + h. Everything runs on the main thread.
//
// Drawing goes to the current target: the screen's back buffer, or a bitmap chosen with
// render_to. Drawing into a bitmap is done on the bitmap's CPU copy of its pixels, so it needs
// no window (bitmaps built before the screen is up, and headless tests, work the same way).
#pragma once

#include <string>
#include <vector>

#include "platform/colour.h"

namespace gfx {

class Bitmap;

// ---- Set-up -------------------------------------------------------------------------------

// Allegro (with its own system driver), keyboard, mouse, timer and AllegroGL. False when any
// of them fails.
bool setup_program();

// Opens a window (or the full screen) of w x h with an OpenGL canvas: colour depth bits,
// depth buffer bits, double buffered, hardware rendering suggested but not required; refresh
// 0 is the default rate. The canvas starts with a pixel projection (y down), point size 2,
// the alpha blender, antialiasing on and no clipping; the system mouse cursor is hidden over
// the window (the game draws its own). False when the mode can't be set; a previous screen is
// gone then too. Calling it again replaces the screen: textures are uploaded again on their
// next use.
bool setup_screen(int w, int h, bool fullscreen, int colour_depth = 32, int z_depth = 8,
                  int refresh = 0);
// Back to text mode (no screen).
void close_screen();
bool screen_up();
int screen_width(); // 0 when no screen is up
int screen_height();

// ---- Canvas -------------------------------------------------------------------------------

// Fills the target (within the clip box) with c, writing colour and alpha, no blending.
void fill_canvas(Rgba c);
// Shows the canvas, keeping a copy of the frame for save_screenshot. Where GL has frame
// buffer objects the screen's canvas is one of its own, which keeps its pixels from frame to
// frame and is copied to the window here (see canvas_kept); elsewhere it is the back buffer,
// whose contents are undefined after the swap.
void present();
// Writes the frame last shown by present as a 24-bit PNG of the window's size (the canvas's
// alpha is not saved), whole or not at all (files.h). False when nothing was presented yet or
// the file can't be written.
bool save_screenshot(const std::string& path);
// True when a screen is up whose canvas keeps what was drawn on it, through present, until it
// is drawn over: a caller that knows what changed since may draw only that part again.
bool canvas_kept();

// Every present, every drawing on the screen, every screen set up or closed, and every change
// to a bitmap's pixels or to a font moves this count. Read right after present, it lets a
// caller that is about to draw the very same frame again (with the same blender and
// antialiasing in force) know whether the screen still shows that frame and the same drawing
// would still come out the same.
unsigned long long frame_serial();
// True when the screen is up, drawing goes to it, and frame_serial() is still `serial`.
bool still_shown(unsigned long long serial);

// Clip box in target pixels; drawing outside it is dropped. Stays until changed.
void set_clip(int x, int y, int w, int h);
void disable_clip();
// Drawing to the screen is further cut to this box, with any clip box inside it, until
// unlimit_drawing (or a new screen): for drawing again only part of a kept canvas.
void limit_drawing(int x, int y, int w, int h);
void unlimit_drawing();

// Alpha: out = src * src.a + dst * (1 - src.a). Additive: out = dst + src * src.a.
// The blender stays in force until changed, for the screen and bitmaps alike.
enum class Blender { Alpha, Additive };
void set_blender(Blender b);
Blender blender();

// Antialiasing on: bitmaps drawn scaled or rotated are sampled linearly; off: nearest texel.
// Stays until changed.
void set_antialiasing(bool on);
bool antialiasing();

// Makes the bitmap the target: later drawing writes its colour and alpha on its CPU copy and
// is uploaded on its next draw. Clipping is switched off. The bitmap must outlive its time as
// the target; an invalid bitmap takes no drawing.
void render_to(Bitmap& target);
// Back to the screen (clipping off).
void render_to_screen();

// ---- Primitives ---------------------------------------------------------------------------

void rect_fill(float x, float y, float w, float h, Rgba c);
// Outline lying inside the rectangle, line_width pixels thick.
void rect_outline(float x, float y, float w, float h, Rgba c, float line_width = 1.0f);
// Shaded from the four corner colours: top-left, top-right, bottom-right, bottom-left.
void rect_gradient(float x, float y, float w, float h, Rgba tl, Rgba tr, Rgba br, Rgba bl);
// Corners rounded with radius `roundness` (at most half the shorter side).
void rounded_rect_fill(float x, float y, float w, float h, float roundness, Rgba c);
void rounded_rect_outline(float x, float y, float w, float h, float roundness, Rgba c,
                          float line_width = 1.0f);
// Circles are drawn with CIRCLE_SEGMENTS segments, centred on (cx, cy).
constexpr int CIRCLE_SEGMENTS = 32;
void circle_fill(float cx, float cy, float r, Rgba c);
// The ring between the two radii.
void ring(float cx, float cy, float inner_r, float outer_r, Rgba c);
// A disk shaded from `centre` at the middle to `rim` at radius r.
void disk_gradient(float cx, float cy, float r, Rgba centre, Rgba rim);
// A 2x2-pixel point covering (x, y) to (x + 1, y + 1).
void point(float x, float y, Rgba c);
// A 1-pixel line; both end pixels are drawn.
void line(float x1, float y1, float x2, float y2, Rgba c);

// A polyline whose newest point is at the front (a trail). It is a plain value: copying
// copies its points.
class LineStrip {
public:
    struct Pt {
        float x, y;
    };
    explicit LineStrip(float line_width = 1.0f) : width_(line_width) {}
    void add_to_front(float x, float y);
    void drop_back(); // removes the oldest point; nothing when empty
    void clear() { pts_.clear(); }
    int size() const { return static_cast<int>(pts_.size()); }
    const std::vector<Pt>& points() const { return pts_; } // front (newest) first
    float line_width() const { return width_; }
    // Shaded from `front` at the newest point to `back` at the oldest; fewer than two points
    // draw nothing. Each point's pixel is drawn once.
    void draw(Rgba front, Rgba back) const;

private:
    std::vector<Pt> pts_;
    float width_;
};

} // namespace gfx
