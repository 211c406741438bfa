/*
 * Turns shapes and text into masks of coverage from 0 to 1 and composites colours and pictures
 * through them onto a float canvas, with PNG reading and writing at the ends. Shape builders make
 * point lists, an Xform places them, Mask::polys converts them to coverage, and Canvas::fill asks
 * a Paint for the colour at each covered pixel. Canvas pixels are stored multiplied by their
 * alpha, while Rgba values passed in or out are not, so get divides and the writers multiply. Text
 * shares one FreeType face, which font_open must load before text or text_width have any effect.
 */
#include "tools/paint/canvas.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace paint {

static float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Channels are given as 0..255 but alpha as 0..1: 128 becomes about 0.502. Nothing is clamped
// here.
Rgba rgb(int r, int g, int b, float a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// t = 0 gives x and t = 1 gives y, alpha included. t is not limited, so a value outside 0..1 runs
// past the two colours; the gradients clamp it first.
Rgba mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

Rgba shade(Rgba c, float f) {
    if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
    float t = clamp01(f - 1);
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

Rgba with_alpha(Rgba c, float a) {
    return {c.r, c.g, c.b, a};
}

// The product applies the right-hand transform first and this one second, so order matters. The
// layout is x' = a*x + c*y + e and y' = b*x + d*y + f.
Xform Xform::operator*(const Xform& o) const {
    Xform r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.e = a * o.e + c * o.f + e;
    r.f = b * o.e + d * o.f + f;
    return r;
}

Xform Xform::translate(float x, float y) {
    return {1, 0, 0, 1, x, y};
}
Xform Xform::scale(float sx, float sy) {
    return {sx, 0, 0, sy, 0, 0};
}
// Takes radians. As y grows downward in pictures, a positive angle turns clockwise on screen.
Xform Xform::rotate(float r) {
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}
// Read from right to left: moves the centre to the origin, turns, and moves it back.
Xform Xform::rotate_about(float r, float cx, float cy) {
    return translate(cx, cy) * rotate(r) * translate(-cx, -cy);
}

Poly rect_poly(float x, float y, float w, float h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// The radius is cut to half the shorter side, so that corners cannot overlap: 10 by 4 with r = 5
// uses 2. Each corner is a quarter arc of 7 points; starting at the top right and going round
// clockwise lets the arcs join by straight sides.
Poly round_rect_poly(float x, float y, float w, float h, float r) {
    r = std::min(r, std::min(w, h) / 2);
    if (r <= 0) return rect_poly(x, y, w, h);
    Poly p;
    const int n = 6;
    const float cx[4] = {x + w - r, x + w - r, x + r, x + r};
    const float cy[4] = {y + r, y + h - r, y + h - r, y + r};
    for (int k = 0; k < 4; k++) {
        float a0 = -PI / 2 + k * PI / 2;
        for (int i = 0; i <= n; i++) {
            float a = a0 + (PI / 2) * i / n;
            p.push_back({cx[k] + r * std::cos(a), cy[k] + r * std::sin(a)});
        }
    }
    return p;
}

Poly ellipse_poly(float cx, float cy, float rx, float ry, int segments) {
    // Larger ellipses get more segments so that they still look round: a radius of 20 gives 50,
    // and small ones get at least 12.
    if (segments <= 0) segments = std::max(12, int(std::max(rx, ry) * 2.5f));
    Poly p;
    for (int i = 0; i < segments; i++) {
        float a = 2 * PI * i / segments;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

// The first corner lies at angle rot, measured from the right, so -PI / 2 puts a corner at the
// top.
Poly regular_poly(float cx, float cy, float r, int n, float rot) {
    Poly p;
    for (int i = 0; i < n; i++) {
        float a = rot + 2 * PI * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// Alternates outer and inner points at steps of PI / n, beginning with an outer one at angle rot;
// n = 5 gives 10 points.
Poly star_poly(float cx, float cy, float ro, float ri, int n, float rot) {
    Poly p;
    for (int i = 0; i < 2 * n; i++) {
        float a = rot + PI * i / n;
        float r = (i % 2) ? ri : ro;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// Reads as empty outside the mask, which lets blur, dilated and shifted sample past the borders.
float Mask::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return at(x, y);
}

// Scan conversion with 8 sub-scanlines per row and exact horizontal span
// coverage, nonzero winding over all edges of all polygons given.
Mask& Mask::polys(const std::vector<Poly>& ps, const Xform& t) {
    struct Edge {
        float x0, y0, x1, y1;
        int dir;
    };
    // Edges are stored top to bottom, with dir keeping the original direction for the winding
    // count. Polygons of the same direction in one call merge where they overlap, while opposite
    // directions cancel and leave a hole.
    std::vector<Edge> edges;
    float miny = 1e9f, maxy = -1e9f, minx = 1e9f, maxx = -1e9f;
    for (const Poly& p : ps) {
        if (p.size() < 3) continue;
        for (size_t i = 0; i < p.size(); i++) {
            Vec a = t(p[i]), b = t(p[(i + 1) % p.size()]);
            miny = std::min(miny, a.y);
            maxy = std::max(maxy, a.y);
            minx = std::min(minx, a.x);
            maxx = std::max(maxx, a.x);
            // A horizontal edge has no height to cross a sub-scanline and would divide by zero
            // below. Its point has already been counted in the bounds.
            if (a.y == b.y) continue;
            if (a.y < b.y)
                edges.push_back({a.x, a.y, b.x, b.y, 1});
            else
                edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    }
    if (edges.empty()) return *this;
    // The bounds are clipped to the mask, which also keeps every index below inside acc and the
    // mask.
    int y0 = std::max(0, int(std::floor(miny)));
    int y1 = std::min(h_, int(std::ceil(maxy)) + 1);
    int x0 = std::max(0, int(std::floor(minx)));
    int x1 = std::min(w_, int(std::ceil(maxx)) + 1);
    if (x0 >= x1) return *this;
    const int SS = 8;
    std::vector<float> acc(size_t(x1 - x0) + 1);
    std::vector<std::pair<float, int>> xs;
    for (int y = y0; y < y1; y++) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        bool any = false;
        for (int j = 0; j < SS; j++) {
            // Samples at the middle of each eighth of a row: for row 3 the first is at 3.0625.
            float sy = y + (j + 0.5f) / SS;
            xs.clear();
            for (const Edge& e : edges) {
                // The top end is included and the bottom end is not, so a corner shared by two
                // edges running on in the same direction is counted once. Counting it twice would
                // upset the winding.
                if (sy < e.y0 || sy >= e.y1) continue;
                float x = e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                xs.push_back({x, e.dir});
            }
            if (xs.size() < 2) continue;
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            // Between two neighbouring crossings the winding is constant, and the span is inside
            // where it is not zero. Crossings left of the mask still count; just the span itself
            // is clipped.
            for (size_t k = 0; k + 1 < xs.size(); k++) {
                wind += xs[k].second;
                if (wind == 0) continue;
                float xa = std::max(xs[k].first, float(x0)),
                      xb = std::min(xs[k + 1].first, float(x1));
                if (xb <= xa) continue;
                any = true;
                int pa = int(xa), pb = int(xb);
                // Adds the exact width covered in each pixel, an eighth per sub-scanline. A span
                // from 2.25 to 4.5 adds 0.75/8 to pixel 2, 1/8 to pixel 3 and 0.5/8 to pixel 4.
                if (pa == pb) {
                    acc[pa - x0] += (xb - xa) / SS;
                } else {
                    acc[pa - x0] += (pa + 1 - xa) / SS;
                    for (int px = pa + 1; px < pb; px++) acc[px - x0] += 1.0f / SS;
                    if (pb < x1) acc[pb - x0] += (xb - pb) / SS;
                }
            }
        }
        if (!any) continue;
        for (int x = x0; x < x1; x++) {
            // Keeps the larger of old and new coverage, so drawing a shape again does not thicken
            // its soft edges. Separate calls are therefore not added up: two halves of a pixel
            // drawn in two calls leave 0.5, but 1 when passed together with the same direction.
            float v = std::min(1.0f, acc[x - x0]);
            float& d = at(x, y);
            if (v > d) d = v;
        }
    }
    return *this;
}

Mask& Mask::poly(const Poly& p, const Xform& t) {
    return polys({p}, t);
}
Mask& Mask::rect(float x, float y, float w, float h, const Xform& t) {
    return poly(rect_poly(x, y, w, h), t);
}
Mask& Mask::round_rect(float x, float y, float w, float h, float r, const Xform& t) {
    return poly(round_rect_poly(x, y, w, h, r), t);
}
Mask& Mask::ellipse(float cx, float cy, float rx, float ry, const Xform& t) {
    // The root of the determinant is the mean scale of the transform, so the segment count suits
    // the size on the mask: radius 10 at scale 4 gives 100 segments.
    float s = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    int seg = std::max(12, int(std::max(rx, ry) * s * 2.5f));
    return poly(ellipse_poly(cx, cy, rx, ry, seg), t);
}

Mask& Mask::line(Vec p, Vec q, float width, const Xform& t, bool round) {
    float dx = q.x - p.x, dy = q.y - p.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // Too short to have a direction, and dividing by the length would fail. With round ends a dot
    // remains, otherwise nothing is drawn.
    if (len < 1e-6f) {
        if (round) circle(p.x, p.y, width / 2, t);
        return *this;
    }
    // Offset of half the width at right angles to the line. From 0,0 to 10,0 with width 4 it is
    // 0,2, so the body reaches from y = -2 to 2. Without round the ends are cut flat at p and q.
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    poly({{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}},
         t);
    if (round) {
        circle(p.x, p.y, width / 2, t);
        circle(q.x, q.y, width / 2, t);
    }
    return *this;
}

// Round ends on each piece fill the gaps at the bends. Closing needs more than two points, since
// with two it would just repeat the same piece.
Mask& Mask::polyline(const Poly& p, float width, const Xform& t, bool closed) {
    for (size_t i = 0; i + 1 < p.size(); i++) line(p[i], p[i + 1], width, t, true);
    if (closed && p.size() > 2) line(p.back(), p.front(), width, t, true);
    return *this;
}

// The three combining methods go cell by cell through the storage, so both masks must have the
// same size.
Mask& Mask::unite(const Mask& o) {
    for (size_t i = 0; i < c_.size(); i++) c_[i] = std::max(c_[i], o.c_[i]);
    return *this;
}
// Multiplies instead of taking the smaller value, so two half-covered cells give 0.25.
Mask& Mask::intersect(const Mask& o) {
    for (size_t i = 0; i < c_.size(); i++) c_[i] *= o.c_[i];
    return *this;
}
Mask& Mask::subtract(const Mask& o) {
    for (size_t i = 0; i < c_.size(); i++) c_[i] *= 1 - o.c_[i];
    return *this;
}
Mask& Mask::invert() {
    for (float& v : c_) v = 1 - v;
    return *this;
}
Mask& Mask::scale_by(float f) {
    for (float& v : c_) v = clamp01(v * f);
    return *this;
}

// A box blur in two steps, along rows into tmp and then along columns back. With radius 1 a single
// full cell becomes a 3 by 3 block of 1/9 each. Repeated passes come close to a Gaussian blur.
Mask& Mask::blur(int radius, int passes) {
    if (radius <= 0) return *this;
    // Needed because a cell's neighbours must still hold their old values while it is summed.
    std::vector<float> tmp(c_.size());
    for (int p = 0; p < passes; p++) {
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++) {
                float s = 0;
                for (int k = -radius; k <= radius; k++) s += get(x + k, y);
                // The divisor stays the full window even at the border, where cells outside count
                // as 0, so coverage fades toward the edges of the mask.
                tmp[size_t(y) * w_ + x] = s / (2 * radius + 1);
            }
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++) {
                float s = 0;
                for (int k = -radius; k <= radius; k++) {
                    int yy = y + k;
                    if (yy >= 0 && yy < h_) s += tmp[size_t(yy) * w_ + x];
                }
                c_[size_t(y) * w_ + x] = s / (2 * radius + 1);
            }
    }
    return *this;
}

// Grows the shape by giving each cell the largest weighted value around it. The result is a new
// mask, so cells already grown do not spread further.
Mask Mask::dilated(float radius) const {
    Mask out(w_, h_);
    int r = int(std::ceil(radius + 0.5f));
    struct Tap {
        int dx, dy;
        float w;
    };
    std::vector<Tap> taps;
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            // The weight falls from 1 to 0 over one pixel around the radius, for a soft rim: with
            // radius 2 a cell at distance 1 weighs 1, at 2 it weighs 0.5 and from 2.5 on 0.
            float wgt = clamp01(radius + 0.5f - std::sqrt(float(dx * dx + dy * dy)));
            if (wgt > 0) taps.push_back({dx, dy, wgt});
        }
    // Only the neighbourhood of what is covered can change.
    int x0 = w_, y0 = h_, x1 = -1, y1 = -1;
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++)
            if (at(x, y) > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // x1 is still -1 when nothing is covered, and the empty mask is the answer.
    if (x1 < 0) return out;
    for (int y = std::max(0, y0 - r); y <= std::min(h_ - 1, y1 + r); y++)
        for (int x = std::max(0, x0 - r); x <= std::min(w_ - 1, x1 + r); x++) {
            float m = 0;
            for (const Tap& t : taps) m = std::max(m, get(x + t.dx, y + t.dy) * t.w);
            out.at(x, y) = m;
        }
    return out;
}

// Positive offsets move the content right and down. Cells left behind become 0, and what passes
// the border is lost.
Mask Mask::shifted(int dx, int dy) const {
    Mask out(w_, h_);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) out.at(x, y) = get(x - dx, y - dy);
    return out;
}

Paint solid(Rgba c) {
    return [c](float, float) { return c; };
}

Paint linear(Vec p0, Rgba c0, Vec p1, Rgba c1) {
    float dx = p1.x - p0.x, dy = p1.y - p0.y;
    float l2 = dx * dx + dy * dy;
    // Avoids dividing by zero when both points coincide; the paint is then practically c0
    // everywhere.
    if (l2 < 1e-9f) l2 = 1;
    return [=](float x, float y) {
        // Position along the line from p0 to p1, held at the end colours beyond them. From 0,0 to
        // 10,0 the point 2.5,y gives 25 / 100 = 0.25 for whatever y.
        float t = clamp01(((x - p0.x) * dx + (y - p0.y) * dy) / l2);
        return mix(c0, c1, t);
    };
}

// Runs from inner at the centre to outer at the radius and stays outer beyond it. The radius must
// be above 0, as it divides the distance.
Paint radial(Vec c, float radius, Rgba inner, Rgba outer) {
    return [=](float x, float y) {
        float d = std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / radius;
        return mix(inner, outer, clamp01(d));
    };
}

// Replaces the pixels instead of blending, so clearing to a transparent colour really empties the
// canvas.
void Canvas::clear(Rgba c) {
    for (size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = c.r * c.a;
        px_[i + 1] = c.g * c.a;
        px_[i + 2] = c.b * c.a;
        px_[i + 3] = c.a;
    }
}

void Canvas::fill(const Mask& m, const Paint& p, float opacity) {
    int w = std::min(w_, m.w()), h = std::min(h_, m.h());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float cov = m.at(x, y) * opacity;
            if (cov <= 0) continue;
            Rgba s = p(x + 0.5f, y + 0.5f);
            float a = clamp01(s.a * cov);
            float* d = &px_[(size_t(y) * w_ + x) * 4];
            d[0] = s.r * a + d[0] * (1 - a);
            d[1] = s.g * a + d[1] * (1 - a);
            d[2] = s.b * a + d[2] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
}

void Canvas::erase(const Mask& m) {
    for (int y = 0; y < std::min(h_, m.h()); y++)
        for (int x = 0; x < std::min(w_, m.w()); x++) {
            float k = 1 - m.at(x, y);
            float* d = &px_[(size_t(y) * w_ + x) * 4];
            // Scaling colour along with alpha keeps the stored form consistent, so what remains of
            // a half-erased pixel keeps its hue.
            for (int i = 0; i < 4; i++) d[i] *= k;
        }
}

// Places the source's top left corner at dx,dy and skips what falls outside. The source is already
// multiplied by its alpha, so opacity scales all four values alike.
void Canvas::draw(const Canvas& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.h_; y++) {
        int ty = y + dy;
        if (ty < 0 || ty >= h_) continue;
        for (int x = 0; x < src.w_; x++) {
            int tx = x + dx;
            if (tx < 0 || tx >= w_) continue;
            const float* s = &src.px_[(size_t(y) * src.w_ + x) * 4];
            float* d = &px_[(size_t(ty) * w_ + tx) * 4];
            float a = s[3] * opacity;
            for (int i = 0; i < 4; i++) d[i] = s[i] * opacity + d[i] * (1 - a);
        }
    }
}

void Canvas::draw_scaled(const Canvas& src, float ox, float oy, float sc) {
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            // Works backward from each target pixel to a source position, so no target pixel is
            // missed when enlarging. The halves convert between pixel corners and centres: with sc
            // = 2 and ox = 0, target x = 3 gives 3.5 / 2 - 0.5 = 1.25.
            float sx = (x + 0.5f - ox) / sc - 0.5f, sy = (y + 0.5f - oy) / sc - 0.5f;
            if (sx < -1 || sy < -1 || sx > src.w_ || sy > src.h_) continue;
            int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            float fx = sx - ix, fy = sy - iy;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; k++) {
                int xx = ix + (k & 1), yy = iy + (k >> 1);
                // Bit 0 of k picks the column and bit 1 the row of the four nearest source pixels.
                // At 1.25 pixel 1 weighs 0.75 and pixel 2 weighs 0.25.
                float wgt = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy);
                // Neighbours outside the source add nothing and their weight is not made up, so
                // the border of the picture fades out softly.
                if (xx < 0 || yy < 0 || xx >= src.w_ || yy >= src.h_) continue;
                const float* s = &src.px_[(size_t(yy) * src.w_ + xx) * 4];
                for (int i = 0; i < 4; i++) acc[i] += s[i] * wgt;
            }
            float* d = &px_[(size_t(y) * w_ + x) * 4];
            for (int i = 0; i < 4; i++) d[i] = acc[i] + d[i] * (1 - acc[3]);
        }
}

Mask Canvas::alpha_mask() const {
    Mask m(w_, h_);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) m.at(x, y) = px_[(size_t(y) * w_ + x) * 4 + 3];
    return m;
}

void Canvas::outline(Rgba c, float width) {
    // The grown alpha is taken before any pixel changes, so the outline does not feed on itself.
    Mask d = alpha_mask().dilated(width);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            float* p = &px_[(size_t(y) * w_ + x) * 4];
            float ua = d.at(x, y) * c.a;
            // Goes underneath what is there: opaque pixels stay as they are, and half-transparent
            // edges let half of the outline colour through.
            float k = 1 - p[3];
            p[0] += c.r * ua * k;
            p[1] += c.g * ua * k;
            p[2] += c.b * ua * k;
            p[3] += ua * k;
        }
}

void Canvas::shadow(int dx, int dy, int blur, float opacity) {
    Mask d = alpha_mask().shifted(dx, dy);
    d.blur(blur);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            float* p = &px_[(size_t(y) * w_ + x) * 4];
            float ua = d.at(x, y) * opacity;
            // Black multiplied by alpha is zero, so adding a black shadow beneath the picture
            // changes alpha alone.
            p[3] += ua * (1 - p[3]);
        }
}

// Hands f each pixel's colour without the alpha factor, plus its position, and stores the clamped
// result. f may change alpha as well.
void Canvas::map(const std::function<Rgba(Rgba, int, int)>& f) {
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            float* p = &px_[(size_t(y) * w_ + x) * 4];
            Rgba s = get(x, y);
            Rgba r = f(s, x, y);
            float a = clamp01(r.a);
            p[0] = clamp01(r.r) * a;
            p[1] = clamp01(r.g) * a;
            p[2] = clamp01(r.b) * a;
            p[3] = a;
        }
}

// Undoes the multiplication by alpha. Almost empty pixels return transparent black, since dividing
// by such an alpha would fail or blow up rounding errors. Unlike Mask::get, the position must lie
// inside the canvas.
Rgba Canvas::get(int x, int y) const {
    const float* p = &px_[(size_t(y) * w_ + x) * 4];
    if (p[3] <= 1e-6f) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// PNG stores colour not multiplied by alpha, hence the way through get. Adding 0.5 rounds to the
// nearest level: 0.5 becomes 128.
bool Canvas::save_png(const std::string& path) const {
    std::vector<uint8_t> rgba(size_t(w_) * h_ * 4);
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            Rgba c = get(x, y);
            uint8_t* p = &rgba[(size_t(y) * w_ + x) * 4];
            p[0] = uint8_t(clamp01(c.r) * 255 + 0.5f);
            p[1] = uint8_t(clamp01(c.g) * 255 + 0.5f);
            p[2] = uint8_t(clamp01(c.b) * 255 + 0.5f);
            p[3] = uint8_t(clamp01(c.a) * 255 + 0.5f);
        }
    return files::write_png(path, w_, h_, rgba).ok();
}

bool Canvas::load_png(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Set between the two read calls, this makes libpng deliver 8-bit RGBA whatever the file
    // holds.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    // The canvas takes the size of the picture. It changes only after a full read, so a failed
    // load leaves the old content in place.
    w_ = int(img.width);
    h_ = int(img.height);
    px_.assign(size_t(w_) * h_ * 4, 0.0f);
    for (size_t i = 0; i < size_t(w_) * h_; i++) {
        float a = buf[i * 4 + 3] / 255.0f;
        for (int k = 0; k < 3; k++) px_[i * 4 + k] = buf[i * 4 + k] / 255.0f * a;
        px_[i * 4 + 3] = a;
    }
    return true;
}

// Scrambles the bits so that close inputs give unrelated outputs. Each step can be undone, so
// different inputs never collide; overflow wraps as unsigned arithmetic defines.
static uint32_t mixbits(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Nesting the calls makes the order of the arguments matter, so a,b and b,a differ. The low 24
// bits fit a float exactly, which keeps the result at 0 or above and below 1.
float hash01(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = mixbits(a * 0x9e3779b9u + mixbits(b * 0x85ebca6bu + mixbits(c + 0x27d4eb2fu)));
    return (h & 0xffffff) / float(0x1000000);
}

float noise2(float x, float y, uint32_t seed) {
    // floor and not a plain cast, which would round negative positions toward zero and make the
    // cells on both sides of 0 share a corner.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    auto h = [&](int a, int b) { return hash01(uint32_t(a), uint32_t(b), seed); };
    // Eases the blend so that its slope is 0 at the grid points and cells join without creases: a
    // fraction of 0.25 becomes 0.15625, while 0.5 stays 0.5.
    float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    float v0 = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * ux;
    float v1 = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * ux;
    return v0 + (v1 - v0) * uy;
}

// Adds layers of noise, each about twice as fine and half as strong, with a seed of its own.
// Dividing by the summed strengths, 0.875 for three octaves, keeps the range of noise2. At least
// one octave is needed.
float fbm(float x, float y, uint32_t seed, int octaves) {
    float s = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; o++) {
        s += noise2(x, y, seed + o * 101) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return s / norm;
}

namespace {
// Created by the first font_open and kept for later ones; ft_face is the single font that
// measuring and drawing use.
FT_Library ft_lib = nullptr;
FT_Face ft_face = nullptr;

// Decodes UTF-8 to code points. The first byte tells how many follow, each adding 6 bits: 0xC3
// 0xA9 gives (3 << 6) | 0x29 = 0xE9. A sequence cut short by the end of the string yields the bits
// read so far.
std::vector<uint32_t> utf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp = c;
        int n = 0;
        if (c >= 0xf0) {
            cp = c & 7;
            n = 3;
        } else if (c >= 0xe0) {
            cp = c & 15;
            n = 2;
        } else if (c >= 0xc0) {
            cp = c & 31;
            n = 1;
        }
        i++;
        for (int k = 0; k < n && i < s.size(); k++, i++) cp = (cp << 6) | (s[i] & 63);
        out.push_back(cp);
    }
    return out;
}

void set_size(float px) {
    // FreeType wants 1/64 points, and at 72 dpi a point is a pixel, so 12 pixels are passed as
    // 768. The width of 0 means the same as the height.
    FT_Set_Char_Size(ft_face, 0, FT_F26Dot6(px * 64), 72, 72);
}
} // namespace

bool font_open(const std::string& path) {
    if (!ft_lib && FT_Init_FreeType(&ft_lib) != 0) return false;
    // The old font is released before the new one is opened, so a failed call does not keep it.
    if (ft_face) FT_Done_Face(ft_face);
    ft_face = nullptr;
    return FT_New_Face(ft_lib, path.c_str(), 0, &ft_face) == 0;
}

// Must add up kerning and advances as text does, or centred and right-aligned text would be off.
// Without a font it is 0.
float text_width(const std::string& s, float px) {
    if (!ft_face) return 0;
    set_size(px);
    float w = 0;
    FT_UInt prev = 0;
    for (uint32_t cp : utf8(s)) {
        FT_UInt gi = FT_Get_Char_Index(ft_face, cp);
        // Index 0 stands for a missing glyph, or for the start of the string, and takes no
        // kerning.
        if (prev && gi) {
            FT_Vector k;
            FT_Get_Kerning(ft_face, prev, gi, FT_KERNING_DEFAULT, &k);
            w += k.x / 64.0f;
        }
        if (FT_Load_Glyph(ft_face, gi, FT_LOAD_DEFAULT) == 0)
            w += ft_face->glyph->advance.x / 64.0f;
        prev = gi;
    }
    return w;
}

// y is the baseline, and x the left end, the middle or the right end according to align. Coverage
// is merged into the mask; the colour comes later from Canvas::fill.
void text(Mask& m, const std::string& s, float px, float x, float y, Align align) {
    if (!ft_face) return;
    float w = text_width(s, px);
    if (align == Align::CENTRE) x -= w / 2;
    if (align == Align::RIGHT) x -= w;
    set_size(px);
    float pen = x;
    FT_UInt prev = 0;
    for (uint32_t cp : utf8(s)) {
        FT_UInt gi = FT_Get_Char_Index(ft_face, cp);
        if (prev && gi) {
            FT_Vector k;
            FT_Get_Kerning(ft_face, prev, gi, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.0f;
        }
        prev = gi;
        if (FT_Load_Glyph(ft_face, gi, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot g = ft_face->glyph;
        // Glyphs land on whole pixels, but pen keeps its fraction so that rounding errors do not
        // pile up along the line. bitmap_top counts upward from the baseline, hence the minus.
        int ox = int(std::lround(pen)) + g->bitmap_left;
        int oy = int(std::lround(y)) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; r++)
            for (unsigned c = 0; c < g->bitmap.width; c++) {
                int tx = ox + int(c), ty = oy + int(r);
                if (tx < 0 || ty < 0 || tx >= m.w() || ty >= m.h()) continue;
                // Rows lie pitch bytes apart, which can be more than the width.
                float v = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.0f;
                // Taking the larger value keeps overlapping glyphs from erasing one another.
                if (v > m.at(tx, ty)) m.at(tx, ty) = v;
            }
        pen += g->advance.x / 64.0f;
    }
}

// Fills lines word by word and returns the baseline for the line after the last one, so a caller
// can continue there. Runs of spaces shrink to one.
float text_wrapped(Mask& m, const std::string& s, float px, float x, float y, float width,
                   float lh) {
    std::string line, word;
    auto flush_line = [&]() {
        text(m, line, px, x, y);
        y += lh;
        line.clear();
    };
    // Goes one step past the end with a made-up space, so the last word is handled like the
    // others. Working on bytes is fine for UTF-8, as no byte of a longer sequence equals a space
    // or newline.
    for (size_t i = 0; i <= s.size(); i++) {
        char c = i < s.size() ? s[i] : ' ';
        if (c == '\n' || c == ' ') {
            if (!word.empty()) {
                std::string trial = line.empty() ? word : line + " " + word;
                // A word wider than the whole width is not split but gets a line of its own;
                // without the test for an empty line it would first put out a blank one.
                if (!line.empty() && text_width(trial, px) > width) {
                    flush_line();
                    line = word;
                } else {
                    line = trial;
                }
                word.clear();
            }
            // Done even when the line is empty, so two newlines in a row leave a blank line.
            if (c == '\n') flush_line();
        } else {
            word += c;
        }
    }
    if (!line.empty()) flush_line();
    return y;
}

} // namespace paint
