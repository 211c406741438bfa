// Internals shared by the drawing layer's sources; not for the game.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/gfx.h"

namespace gfx {

// The layer's drawing code reaches into bitmaps through this.
struct BitmapAccess {
    static std::vector<std::uint8_t>& px(Bitmap& b) { return b.px_; }
    static void mark_dirty(Bitmap& b);
    // Binds the bitmap's texture (uploading it when needed) and sets its filter. Returns
    // false when there is no screen or the bitmap is invalid.
    static bool bind(const Bitmap& b, bool linear);
};

namespace detail {

struct State {
    bool screen = false;
    int sw = 0, sh = 0;
    unsigned gen = 0;         // counts screens set up: textures of an older one are gone
    Bitmap* target = nullptr; // nullptr: the screen
    bool clip = false;
    int clip_x = 0, clip_y = 0, clip_w = 0, clip_h = 0;
    Blender blender = Blender::Alpha;
    bool aa = true;
    // The screen's canvas: an offscreen frame buffer that keeps its pixels from one frame to
    // the next (0 when GL offers none; the back buffer is drawn on then).
    unsigned canvas_fbo = 0;
    unsigned frame_tex = 0; // copy of the frame last presented
    bool frame_valid = false;
    bool limit = false; // drawing to the screen is further cut to limit_box
    struct {
        int x, y, w, h;
    } limit_box{};
    unsigned long long serial = 0; // see frame_serial
};
State& st();

// What is shown, or what drawing the same commands would show, may have changed.
inline void changed() {
    ++st().serial;
}

// True when drawing should go to OpenGL now (the screen is the target and it is up).
inline bool gl_target() {
    return st().target == nullptr && st().screen;
}

// OpenGL helpers (a screen must be up). Every drawing on the screen starts with one of them
// or clears, and moves the frame serial.
void gl_colour(Rgba c);
void gl_untextured();
enum class TexEnv { Modulate, Tint };
void gl_textured(TexEnv env, Rgba tint);
void gl_delete_texture(unsigned tex, unsigned gen);

// The CPU target: a bitmap's pixels with the clip box in force.
struct Canvas {
    std::uint8_t* px = nullptr;
    int w = 0, h = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // clip: x0 <= x < x1, y0 <= y < y1
};
// The target bitmap as a canvas; false when the target is the screen or invalid.
bool cpu_canvas(Canvas& c);

// Blends one colour into a pixel with the current blender (inside the clip box only).
void cpu_blend(const Canvas& c, int x, int y, float r, float g, float b, float a);
void cpu_fill_rect(const Canvas& c, float x, float y, float w, float h, Rgba col, bool blend);

// Bitmap drawing on the CPU: dest pixel centre (px + 0.5, py + 0.5) maps to source
// coordinates u = a*X + b*Y + c, v = d*X + e*Y + f; the bounding box limits the pixels tried.
struct Affine {
    double a, b, c, d, e, f;
};
void cpu_draw_bitmap(const Canvas& dst, const Bitmap& src, const Affine& inv, int sx, int sy,
                     int sw, int sh, float bx0, float by0, float bx1, float by1, bool tinted,
                     Rgba tint, float opacity);

} // namespace detail

inline void BitmapAccess::mark_dirty(Bitmap& b) {
    b.dirty_ = true;
    detail::changed();
}

} // namespace gfx
