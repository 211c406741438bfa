// A small vector painter for the game's pictures: antialiased polygons and
// shapes gathered into coverage masks, painted with colours or gradients
// onto RGBA canvases, text through FreeType, PNG output through libpng.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace paint {

constexpr float PI = 3.14159265358979f;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // straight alpha, 0..1
};

Rgba rgb(int r, int g, int b, float a = 1.0f);
Rgba mix(Rgba x, Rgba y, float t);
Rgba shade(Rgba c, float f); // f < 1 darkens, f > 1 lightens toward white
Rgba with_alpha(Rgba c, float a);

struct Vec {
    float x = 0, y = 0;
};

// Affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Xform {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Vec operator()(Vec p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Xform operator*(const Xform& o) const; // this after o
    static Xform translate(float x, float y);
    static Xform scale(float sx, float sy);
    static Xform rotate(float radians);
    static Xform rotate_about(float radians, float cx, float cy);
};

using Poly = std::vector<Vec>;

Poly rect_poly(float x, float y, float w, float h);
Poly round_rect_poly(float x, float y, float w, float h, float r);
Poly ellipse_poly(float cx, float cy, float rx, float ry, int segments = 0);
Poly regular_poly(float cx, float cy, float r, int n, float rot = 0);
Poly star_poly(float cx, float cy, float r_out, float r_in, int n, float rot = 0);

// Coverage, 0..1 per pixel. Shapes added to a mask are united (maximum).
class Mask {
public:
    Mask(int w, int h) : w_(w), h_(h), c_(size_t(w) * h, 0.0f) {}
    int w() const { return w_; }
    int h() const { return h_; }
    float at(int x, int y) const { return c_[size_t(y) * w_ + x]; }
    float& at(int x, int y) { return c_[size_t(y) * w_ + x]; }
    float get(int x, int y) const; // 0 outside

    Mask& poly(const Poly& p, const Xform& t = Xform());
    Mask& polys(const std::vector<Poly>& ps, const Xform& t = Xform()); // nonzero over all
    Mask& rect(float x, float y, float w, float h, const Xform& t = Xform());
    Mask& round_rect(float x, float y, float w, float h, float r, const Xform& t = Xform());
    Mask& ellipse(float cx, float cy, float rx, float ry, const Xform& t = Xform());
    Mask& circle(float cx, float cy, float r, const Xform& t = Xform()) {
        return ellipse(cx, cy, r, r, t);
    }
    Mask& line(Vec p, Vec q, float width, const Xform& t = Xform(), bool round = true);
    Mask& polyline(const Poly& p, float width, const Xform& t = Xform(), bool closed = false);

    Mask& unite(const Mask& o);
    Mask& intersect(const Mask& o);
    Mask& subtract(const Mask& o);
    Mask& invert();
    Mask& scale_by(float f);
    Mask& blur(int radius, int passes = 2);
    Mask dilated(float radius) const;
    Mask shifted(int dx, int dy) const;

private:
    int w_, h_;
    std::vector<float> c_;
};

using Paint = std::function<Rgba(float x, float y)>;
Paint solid(Rgba c);
Paint linear(Vec p0, Rgba c0, Vec p1, Rgba c1);
Paint radial(Vec centre, float radius, Rgba inner, Rgba outer);

// Premultiplied RGBA canvas.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h * 4, 0.0f) {}
    int w() const { return w_; }
    int h() const { return h_; }

    void clear(Rgba c = Rgba());
    void fill(const Mask& m, const Paint& p, float opacity = 1.0f);
    void fill(const Mask& m, Rgba c, float opacity = 1.0f) { fill(m, solid(c), opacity); }
    void erase(const Mask& m); // destination-out
    void draw(const Canvas& src, int dx, int dy, float opacity = 1.0f);
    void draw_scaled(const Canvas& src, float x, float y, float scale); // bilinear
    // Dark rim of the given width around everything drawn, behind it.
    void outline(Rgba c, float width);
    void shadow(int dx, int dy, int blur, float opacity);
    // Per-pixel colour change with the pixel's position: f(straight colour, x, y).
    void map(const std::function<Rgba(Rgba, int, int)>& f);
    Mask alpha_mask() const;

    Rgba get(int x, int y) const; // straight
    bool save_png(const std::string& path) const;
    bool load_png(const std::string& path); // replaces size and content

private:
    int w_, h_;
    std::vector<float> px_;
};

// Deterministic value noise in 0..1.
float noise2(float x, float y, uint32_t seed);
float fbm(float x, float y, uint32_t seed, int octaves = 4);
float hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0);

// Text through FreeType. Coordinates: x is the left edge (or centre/right by
// align), y the baseline.
enum class Align { LEFT, CENTRE, RIGHT };
bool font_open(const std::string& path);
float text_width(const std::string& s, float px);
void text(Mask& m, const std::string& s, float px, float x, float y, Align align = Align::LEFT);
// Lines wrapped to width; returns the y of the baseline after the last line.
float text_wrapped(Mask& m, const std::string& s, float px, float x, float y, float width,
                   float line_height);

} // namespace paint
