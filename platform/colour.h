// Colours of the drawing layer.
//
// The game packs a colour into an int itself, in one fixed layout, so that a colour made
// before the screen is up (or in a test without one) means the same thing as one made after:
// Allegro's makecol would follow the screen's colour depth.
#pragma once

// 0x00RRGGBB; each component is clamped to 0..255 first.
constexpr int qf_clamp_byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
constexpr int qf_rgb(int r, int g, int b) {
    return (qf_clamp_byte(r) << 16) | (qf_clamp_byte(g) << 8) | qf_clamp_byte(b);
}
constexpr int qf_getr(int c) {
    return (c >> 16) & 0xff;
}
constexpr int qf_getg(int c) {
    return (c >> 8) & 0xff;
}
constexpr int qf_getb(int c) {
    return c & 0xff;
}

namespace gfx {

// A colour as the layer draws it: four floats 0..1. Every component is clamped into 0..1 on
// construction, so opacities above 1 (particles reach 2.7) draw as opaque, never wrap.
struct Rgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr Rgba() = default;
    constexpr Rgba(float red, float green, float blue, float alpha = 1.0f)
        : r(unit(red)), g(unit(green)), b(unit(blue)), a(unit(alpha)) {}
    // A packed qf_rgb colour and an alpha byte (0..255, alpha = byte / 255).
    constexpr Rgba(int packed, int alpha_byte)
        : r(qf_getr(packed) / 255.0f), g(qf_getg(packed) / 255.0f), b(qf_getb(packed) / 255.0f),
          a(unit(alpha_byte / 255.0f)) {}

    constexpr bool operator==(const Rgba& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    constexpr bool operator!=(const Rgba& o) const { return !(*this == o); }

    // NaN compares false both ways and lands on 0.
    static constexpr float unit(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }
};

} // namespace gfx
