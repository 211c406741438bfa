// Bitmaps of the drawing layer.
//
// A bitmap keeps its pixels on the CPU (RGBA, 8 bits each, rows top to bottom) and makes its
// OpenGL texture only when it is first drawn with a screen up, so bitmaps can be loaded, built,
// drawn into (render_to) and inspected without a window. A texture made for one screen is
// made again after setup_screen replaces it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colour.h"

namespace gfx {

class Bitmap {
public:
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel& o) const {
            return r == o.r && g == o.g && b == o.b && a == o.a;
        }
    };

    Bitmap() = default; // invalid: size 0, draws nothing
    // w x h filled with c; an invalid bitmap when either side is below 1.
    Bitmap(int w, int h, Rgba c);
    ~Bitmap();
    Bitmap(Bitmap&& o) noexcept;
    Bitmap& operator=(Bitmap&& o) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Loads a PNG through loadpng (Allegro must be installed; no screen is needed). On failure
    // the bitmap is invalid (size 0) and false is returned.
    bool load_png(const std::string& path);
    // Frees the pixels and the texture; the bitmap is invalid afterwards.
    void destroy();

    bool valid() const { return w_ > 0 && h_ > 0; }
    int width() const { return w_; }
    int height() const { return h_; }
    // The CPU copy; (0, 0, 0, 0) outside the bitmap.
    Pixel pixel(int x, int y) const;
    const std::vector<std::uint8_t>& pixels() const { return px_; }

    // Drawing onto the current target (see gfx.h). An invalid bitmap draws nothing.
    // opacity scales the bitmap's alpha (clamped to 0..1).
    void blit(float x, float y, float opacity = 1.0f) const;
    // Tinted: rgb = texel.rgb * (1 - tint.a) + tint.rgb * tint.a, a = texel.a * opacity.
    void blit_tinted(float x, float y, Rgba tint, float opacity = 1.0f) const;
    // The bitmap's centre lands on (cx, cy); radians, positive turns clockwise on screen.
    void blit_rotated(float cx, float cy, float angle, float opacity = 1.0f) const;
    void blit_rotated_tinted(float cx, float cy, float angle, Rgba tint,
                             float opacity = 1.0f) const;
    // Scaled to w x h with its top-left at (x, y).
    void blit_stretched(float x, float y, float w, float h, float opacity = 1.0f) const;
    // The source rectangle (sx, sy, sw, sh), cut to the bitmap, lands with its top-left at
    // (x, y); a part cut off on the left or top shifts what is left accordingly.
    void blit_region(float x, float y, int sx, int sy, int sw, int sh, float opacity = 1.0f) const;

private:
    friend struct BitmapAccess; // the layer's drawing code
    int w_ = 0, h_ = 0;
    std::vector<std::uint8_t> px_;
    mutable unsigned tex_ = 0;     // GL texture name, 0 when none
    mutable unsigned tex_gen_ = 0; // the screen the texture belongs to
    mutable bool dirty_ = true;    // the CPU copy changed since the upload
    mutable int filter_ = -1;      // the texture's filter as last set
};

} // namespace gfx
