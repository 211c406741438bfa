// Drawing on a bitmap's CPU copy: the target of render_to.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx_internal.h"

namespace gfx::detail {

// Describes the current target for the cpu_ functions below: its pixels, its size and the
// half-open box x0..x1, y0..y1 that may be drawn on. False, with c untouched, when there is no
// valid target.
bool cpu_canvas(Canvas& c) {
    State& s = st();
    if (!s.target || !s.target->valid()) return false;
    Bitmap& b = *s.target;
    c.px = BitmapAccess::px(b).data();
    c.w = b.width();
    c.h = b.height();
    c.x0 = 0;
    c.y0 = 0;
    c.x1 = c.w;
    c.y1 = c.h;
    if (s.clip) {
        c.x0 = std::max(c.x0, s.clip_x);
        c.y0 = std::max(c.y0, s.clip_y);
        // The clip rectangle is cut to the bitmap: on one 100 wide, a clip at -10 of width 30
        // leaves 0 to 20. A negative size counts as 0 and leaves nothing to draw.
        c.x1 = std::min(c.x1, s.clip_x + std::max(s.clip_w, 0));
        c.y1 = std::min(c.y1, s.clip_y + std::max(s.clip_h, 0));
    }
    // The caller writes through the raw pointer afterwards, which gives the bitmap itself no sign
    // of a change.
    BitmapAccess::mark_dirty(b);
    return true;
}

static inline std::uint8_t to_byte(float v) {
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    // Rounds to nearest, so 0.5 gives 128 and not 127.
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Blends one unpremultiplied colour onto one pixel. Pixels outside the canvas box are dropped
// here, so callers may pass any position.
void cpu_blend(const Canvas& c, int x, int y, float r, float g, float b, float a) {
    if (x < c.x0 || x >= c.x1 || y < c.y0 || y >= c.y1) return;
    // Written as a negation so that a NaN alpha is dropped along with zero and below.
    if (!(a > 0.0f)) return;
    if (a > 1.0f) a = 1.0f;
    std::uint8_t* p = c.px + (static_cast<size_t>(y) * c.w + x) * 4;
    float dr = p[0] / 255.0f, dg = p[1] / 255.0f, db = p[2] / 255.0f, da = p[3] / 255.0f;
    if (st().blender == Blender::Additive) {
        p[0] = to_byte(dr + r * a);
        p[1] = to_byte(dg + g * a);
        p[2] = to_byte(db + b * a);
        p[3] = to_byte(da + a);
        return;
    }
    // "Over" on unpremultiplied colours, so that a picture drawn into a transparent bitmap
    // keeps its colours and alpha instead of being darkened by the empty background.
    float oa = a + da * (1.0f - a);
    if (oa <= 0.0f) return;
    float k = da * (1.0f - a);
    // Dividing by the resulting alpha takes the weights back out. Red at alpha 0.5 over an empty
    // pixel has oa = 0.5 and k = 0, so red comes out as 0.5 / 0.5 = 1 and the pixel holds full red
    // at alpha 128.
    p[0] = to_byte((r * a + dr * k) / oa);
    p[1] = to_byte((g * a + dg * k) / oa);
    p[2] = to_byte((b * a + db * k) / oa);
    p[3] = to_byte(oa);
}

// Pixels whose centres lie in [lo, hi).
static inline void span(float lo, float hi, int& first, int& end) {
    // From 1.2 to 3.6 this gives first 1 and end 4: the centres 1.5, 2.5 and 3.5 lie inside.
    // Rectangles that share an edge therefore neither overlap nor leave a gap.
    first = static_cast<int>(std::ceil(lo - 0.5f));
    end = static_cast<int>(std::ceil(hi - 0.5f));
}

void cpu_fill_rect(const Canvas& c, float x, float y, float w, float h, Rgba col, bool blend) {
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    int px0, px1, py0, py1;
    span(x, x + w, px0, px1);
    span(y, y + h, py0, py1);
    // The memcpy path below has no bounds test of its own and relies on this clipping.
    px0 = std::max(px0, c.x0);
    py0 = std::max(py0, c.y0);
    px1 = std::min(px1, c.x1);
    py1 = std::min(py1, c.y1);
    if (blend) {
        for (int py = py0; py < py1; ++py)
            for (int px = px0; px < px1; ++px) cpu_blend(c, px, py, col.r, col.g, col.b, col.a);
        return;
    }
    // Without blending the colour replaces the pixel, alpha included, so the bytes are worked out
    // once for the whole rectangle.
    std::uint8_t v[4] = {to_byte(col.r), to_byte(col.g), to_byte(col.b), to_byte(col.a)};
    for (int py = py0; py < py1; ++py)
        for (int px = px0; px < px1; ++px)
            std::memcpy(c.px + (static_cast<size_t>(py) * c.w + px) * 4, v, 4);
}

static inline void texel(const std::uint8_t* px, int w, int x, int y, float out[4]) {
    const std::uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
    out[0] = p[0] / 255.0f;
    out[1] = p[1] / 255.0f;
    out[2] = p[2] / 255.0f;
    out[3] = p[3] / 255.0f;
}

// Walks the destination pixels in the box bx0..bx1, by0..by1 and maps each centre through m back
// into the source, so m goes from destination to source. The source rectangle has to lie within
// src, since texel reads without a check.
void cpu_draw_bitmap(const Canvas& dst, const Bitmap& src, const Affine& m, int sx, int sy, int sw,
                     int sh, float bx0, float by0, float bx1, float by1, bool tinted, Rgba tint,
                     float opacity) {
    opacity = Rgba::unit(opacity);
    if (sw <= 0 || sh <= 0 || opacity <= 0.0f) return;
    // Drawing a bitmap into itself reads the pixels as they were before the draw.
    std::vector<std::uint8_t> copy;
    const std::uint8_t* spx = src.pixels().data();
    if (spx == dst.px) {
        copy = src.pixels();
        spx = copy.data();
    }
    const int stride = src.width();
    const bool linear = st().aa;
    int px0 = std::max(dst.x0, static_cast<int>(std::floor(bx0)));
    int py0 = std::max(dst.y0, static_cast<int>(std::floor(by0)));
    // One pixel of slack; the test on u and v below decides which pixels are really covered.
    int px1 = std::min(dst.x1, static_cast<int>(std::ceil(bx1)) + 1);
    int py1 = std::min(dst.y1, static_cast<int>(std::ceil(by1)) + 1);
    for (int py = py0; py < py1; ++py) {
        for (int px = px0; px < px1; ++px) {
            double X = px + 0.5, Y = py + 0.5;
            double u = m.a * X + m.b * Y + m.c;
            double v = m.d * X + m.e * Y + m.f;
            if (u < sx || v < sy || u >= sx + sw || v >= sy + sh) continue;
            float t[4];
            if (linear) {
                // Texel centres at k + 0.5, clamped to the source rectangle's edge.
                double fu = u - 0.5, fv = v - 0.5;
                int iu = static_cast<int>(std::floor(fu)), iv = static_cast<int>(std::floor(fv));
                float au = static_cast<float>(fu - iu), av = static_cast<float>(fv - iv);
                // Keeps neighbouring pictures of a shared sheet from bleeding in. With sx = 0 and
                // u = 0.25, iu is -1 and both columns clamp to 0, so the edge texel repeats; u =
                // 1.25 mixes a quarter of column 0 with three quarters of column 1.
                int u0 = std::clamp(iu, sx, sx + sw - 1), u1 = std::clamp(iu + 1, sx, sx + sw - 1);
                int v0 = std::clamp(iv, sy, sy + sh - 1), v1 = std::clamp(iv + 1, sy, sy + sh - 1);
                float t00[4], t10[4], t01[4], t11[4];
                texel(spx, stride, u0, v0, t00);
                texel(spx, stride, u1, v0, t10);
                texel(spx, stride, u0, v1, t01);
                texel(spx, stride, u1, v1, t11);
                for (int k = 0; k < 4; ++k) {
                    float top = t00[k] + (t10[k] - t00[k]) * au;
                    float bot = t01[k] + (t11[k] - t01[k]) * au;
                    t[k] = top + (bot - top) * av;
                }
            } else {
                texel(spx, stride, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)),
                      t);
            }
            if (tinted) {
                // Moves the colour towards the tint by tint.a and leaves the texel's own alpha
                // alone, so the shape stays the same.
                t[0] = t[0] * (1.0f - tint.a) + tint.r * tint.a;
                t[1] = t[1] * (1.0f - tint.a) + tint.g * tint.a;
                t[2] = t[2] * (1.0f - tint.a) + tint.b * tint.a;
            }
            cpu_blend(dst, px, py, t[0], t[1], t[2], t[3] * opacity);
        }
    }
}

} // namespace gfx::detail
