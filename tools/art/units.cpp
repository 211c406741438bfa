// Unit sprites (32x32, every facing the same drawing turned) and the large
// 100x100 unit pictures of the sidebar and the build menu. Each unit is drawn
// top-down in its own space: origin at its centre, facing +x, about 28 units
// long. Light, unsaturated bodies take the team tint; gun metal and tracks
// stay dark so the silhouettes read on any terrain.
#include <functional>
#include <map>

#include "tools/art/art.h"

namespace art {

namespace {

// The state a drawing function needs for one picture. The defaults describe a healthy unit on its
// first frame, and the large pictures use them unchanged.
struct Pose {
    int frame = 0; // animation frame 0/1
    bool capture = false;
    int band = 4; // health band 0 (nearly dead) .. 4 (healthy)
    bool cooldown = false;
};

// Draws shapes in unit space onto a canvas, lit from the top left of the
// picture so that lighting stays put while the drawing turns.
struct Pen {
    // A reference, so the canvas has to outlive the pen. Pens copied for parts of a figure paint
    // on the same canvas.
    Canvas& c;
    // Maps unit space to canvas pixels. The shape methods below pass it to the mask, while callers
    // of fill() must pass it themselves.
    Xform t;
    Rgba lit(Rgba col, float x, float y) const {
        // x and y are canvas pixels, not unit space. The factor falls from 1.10 at the top left
        // through 0.98 in the middle to 0.86 at the bottom right. Dividing by the canvas size
        // gives the small and the large pictures the same light.
        float f = 1.10f - 0.24f * ((x / c.w() + y / c.h()) * 0.5f);
        return shade(col, f);
    }
    // The other shape methods end up here. build adds one or more shapes to a fresh mask, which is
    // then filled once, so each call paints over the earlier ones and the order of calls is the
    // order of layers.
    void fill(const std::function<void(Mask&)>& build, Rgba col) {
        Mask m(c.w(), c.h());
        build(m);
        c.fill(m, [&](float x, float y) { return lit(col, x, y); });
    }
    void rect(float x, float y, float w, float h, Rgba col) {
        fill([&](Mask& m) { m.rect(x, y, w, h, t); }, col);
    }
    void rrect(float x, float y, float w, float h, float r, Rgba col) {
        fill([&](Mask& m) { m.round_rect(x, y, w, h, r, t); }, col);
    }
    void ellipse(float cx, float cy, float rx, float ry, Rgba col) {
        fill([&](Mask& m) { m.ellipse(cx, cy, rx, ry, t); }, col);
    }
    void circle(float cx, float cy, float r, Rgba col) { ellipse(cx, cy, r, r, col); }
    void poly(const Poly& p, Rgba col) {
        fill([&](Mask& m) { m.poly(p, t); }, col);
    }
    void line(Vec p, Vec q, float w, Rgba col, bool round = true) {
        fill([&](Mask& m) { m.line(p, q, w, t, round); }, col);
    }
};

// Soot and scorch marks for the lower health bands.
void damage_marks(Pen& p, const Pose& s, float spread, uint32_t seed) {
    // A healthy unit gets none. In band 0 the tank, with spread 9, has 4 * 2 = 8 marks and the
    // trooper, with spread 5, has 4. Positions depend on seed and index alone, so a lower band
    // keeps the earlier marks and adds new ones.
    int marks = (4 - s.band) * (spread > 6 ? 2 : 1);
    for (int i = 0; i < marks; i++) {
        float x = (hash01(seed, i, 1) - 0.5f) * spread * 2;
        // The range is narrower across than along, since units are longer than they are wide.
        float y = (hash01(seed, i, 2) - 0.5f) * spread * 1.3f;
        float r = 1.2f + hash01(seed, i, 3) * 1.8f;
        p.circle(x, y, r, rgb(30, 26, 22, 0.75f));
    }
    // Flames flicker on the second animation frame only, so that picture 0,
    // the type's icon in the editor, stays readable.
    if (s.band == 0 && s.frame == 1) {
        for (int i = 0; i < 2; i++) {
            // Hash indices 7 and 8 keep the flames apart from the soot, which uses 1 to 3.
            float x = (hash01(seed, i, 7) - 0.5f) * spread * 1.6f;
            float y = (hash01(seed, i, 8) - 0.5f) * spread;
            p.circle(x, y, 1.6f + s.frame * 0.6f, rgb(255, 150, 40, 0.9f));
            p.circle(x, y, 0.8f, rgb(255, 235, 150));
        }
    }
}

void tracks(Pen& p, float x, float len, float y0, float w, int frame) {
    // Rectangles are placed by their smaller y, so the mirrored track starts at -y0 - w. For the
    // tank, tracks run from 5.5 to 10 and from -10 to -5.5.
    for (float y : {y0, -y0 - w}) {
        p.rrect(x, y, len, w, 1.2f, pal::track());
        // Links are 3 apart and frame 1 shifts them by 1.5, half a spacing, so switching between
        // the two frames looks like movement. The end limit keeps the links inside the track.
        for (float k = x + 1 + frame * 1.5f; k < x + len - 1; k += 3)
            p.line({k, y + 0.6f}, {k, y + w - 0.6f}, 0.8f, rgb(90, 88, 84), false);
    }
}

void wheels(Pen& p, const std::vector<float>& xs, float y, int frame) {
    // Each x stands for an axle with a wheel on both sides of the centre line. A light bar on the
    // tyre moves by 1 between frames to suggest rolling.
    for (float x : xs)
        for (float sy : {y, -y}) {
            p.rrect(x - 2.6f, sy - 1.6f, 5.2f, 3.2f, 1.2f, pal::track());
            p.line({x - 1.5f + frame, sy - 1.4f}, {x - 1.5f + frame, sy + 1.4f}, 0.7f,
                   rgb(100, 98, 94), false);
        }
}

// Paints one figure from the bottom layer up: feet, pack, body, weapon, head. x and y place it in
// the space of the whole unit. In the nested pen, scaling applies before moving, so scale enlarges
// the figure without shifting its place.
void soldier(Pen& p, float x, float y, const Pose& s, int kind, float scale = 1.0f) {
    // kind 0 rifle, 1 rocket tube, 2 mechanic, 3 flamer
    Pen q{p.c, p.t * Xform::translate(x, y) * Xform::scale(scale, scale)};
    // Swings the feet in opposite directions: one is at 3.3 and the other at -0.3, and the other
    // frame swaps them.
    float step = s.frame ? 1.8f : -1.8f;
    q.ellipse(1.5f + step, -2.5f, 2.2f, 1.3f, pal::dark());
    q.ellipse(1.5f - step, 2.5f, 2.2f, 1.3f, pal::dark());
    if (kind == 3) {
        q.rrect(-7.5f, -3.6f, 4.2f, 3.2f, 1.4f, rgb(170, 60, 40));
        q.rrect(-7.5f, 0.4f, 4.2f, 3.2f, 1.4f, rgb(170, 60, 40));
    } else {
        q.rrect(-6.5f, -3.2f, 3.4f, 6.4f, 1.2f, rgb(120, 118, 100));
    }
    // The body comes after the pack and covers its front edge, so the pack appears strapped to the
    // back.
    q.ellipse(-0.5f, 0, 3.6f, 4.8f, pal::body());
    if (kind == 0) {
        q.line({0.5f, 2.6f}, {9.5f, 2.2f}, 1.5f, pal::dark());
        q.circle(3.0f, 2.6f, 1.2f, pal::body2());
    } else if (kind == 1) {
        // The tube lies at negative y, on the other side from the rifle. Passing false leaves out
        // the round ends, so it looks cut off square.
        q.line({-4.5f, -2.2f}, {9.5f, -2.2f}, 3.0f, rgb(80, 86, 70), false);
        q.circle(9.5f, -2.2f, 1.1f, pal::dark());
    } else if (kind == 2) {
        q.line({1.0f, 3.0f}, {7.0f, 4.6f}, 1.4f, rgb(230, 190, 60));
        q.circle(7.4f, 4.8f, 1.3f, rgb(230, 190, 60));
        q.rrect(2.0f, -5.2f, 4.5f, 3.0f, 0.6f, rgb(200, 60, 50));
    } else {
        q.line({0.5f, 2.4f}, {9.0f, 2.0f}, 1.8f, pal::dark());
        q.circle(9.6f, 2.0f, 1.0f, rgb(255, 140, 30));
    }
    // The head goes on last so that it stays visible above the weapon and shoulders.
    q.circle(0.3f, 0, 2.7f, pal::body2());
    q.circle(0.1f, -0.3f, 2.1f, pal::body());
}

void flag(Pen& p, const Pose& s) {
    p.circle(0, 0, 1.6f, pal::dark());
    // Moves the middle and the far corners of the cloth by 1.5 either way, while the points at the
    // pole stay fixed, so the flag waves without leaving it.
    float w = s.frame ? 1.5f : -1.5f;
    p.poly({{0, -1}, {5, -4 + w}, {10, -2}, {12, -5 + w}, {12, 5 + w}, {10, 7}, {5, 5 + w}, {0, 1}},
           pal::body());
    // A line of almost no length is just its two round ends, which makes a dot 2.2 wide. It puts
    // the pole top back over the cloth.
    p.line({0, 0}, {0, 0.01f}, 2.2f, pal::dark());
}

void draw_infantry(Pen& p, const Pose& s) {
    // When capturing, the flag takes the centre and the soldiers move back and shrink slightly to
    // make room.
    if (s.capture) {
        flag(p, s);
        soldier(p, -8, -7, s, 0, 0.95f);
        soldier(p, -8, 7, s, 0, 0.95f);
        return;
    }
    soldier(p, -4, -6.0f, s, 0, 1.0f);
    soldier(p, 2, 6.0f, s, 0, 1.0f);
}

void draw_trooper(Pen& p, const Pose& s) {
    if (s.capture) {
        flag(p, s);
        soldier(p, -6, 0, s, 1, 1.0f);
    } else {
        soldier(p, -1, 0, s, 1, 1.3f);
    }
    // Marks follow the figure in both poses so that they lie on top of it.
    damage_marks(p, s, 5, 11);
}

void draw_mechanic(Pen& p, const Pose& s) {
    p.rrect(-11, 3, 7, 6, 1, rgb(200, 60, 50));
    p.line({-10, 3}, {-5, 3}, 1.2f, pal::dark());
    soldier(p, 1, -1, s, 2, 1.25f);
}

void draw_flamer(Pen& p, const Pose& s) {
    soldier(p, -1, 0, s, 3, 1.3f);
}

void draw_recon(Pen& p, const Pose& s) {
    // Wheels go first, and the body, whose side is at 5.5, then covers the inner edge of tyres
    // that reach from 5.2 to 8.4.
    wheels(p, {-7, 6}, 6.8f, s.frame);
    p.poly({{-11, -5.5f}, {8, -5.5f}, {13, -2.5f}, {13, 2.5f}, {8, 5.5f}, {-11, 5.5f}},
           pal::body());
    p.poly({{4, -4.5f}, {8, -4.5f}, {11, -2}, {11, 2}, {8, 4.5f}, {4, 4.5f}}, pal::glass());
    p.circle(-3, 0, 3.6f, pal::body2());
    p.line({-3, 0}, {6, 0}, 1.6f, pal::dark());
}

void draw_tank(Pen& p, const Pose& s) {
    tracks(p, -12, 24, 5.5f, 4.5f, s.frame);
    p.rrect(-11, -6.5f, 22, 13, 2.0f, pal::body());
    p.rect(-11, -1, 22, 2, pal::body2());
    // In the two lowest bands the barrel is shorter and points off the axis, so heavy damage shows
    // in the outline too. The turret is painted afterwards and hides the barrel's root in both
    // cases.
    bool bent = s.band <= 1;
    if (bent)
        p.line({0, 0}, {12, 2.5f}, 2.4f, pal::dark());
    else
        p.line({0, 0}, {15, 0}, 2.4f, pal::dark());
    p.circle(-1, 0, 5.6f, pal::body2());
    p.circle(-1.4f, -0.4f, 4.6f, pal::body());
    p.circle(-3, 2, 1.3f, pal::dark());
    damage_marks(p, s, 9, 23);
}

void draw_artillery(Pen& p, const Pose& s) {
    tracks(p, -10, 19, 4.8f, 3.8f, s.frame);
    p.rrect(-10, -5.5f, 18, 11, 1.5f, pal::body());
    p.poly({{-12, -3}, {-9, -3}, {-9, 3}, {-12, 3}}, pal::dark());
    p.line({-4, 0}, {14, 0}, 3.2f, pal::dark(), false);
    // The muzzle piece overlaps the last 2 units of the barrel and is wider than it, 4.4 against
    // 3.2.
    p.rect(12, -2.2f, 3, 4.4f, pal::dark());
    p.rrect(-7, -4, 8, 8, 1.5f, pal::body2());
}

void draw_rockets(Pen& p, const Pose& s) {
    wheels(p, {-8, -2, 7}, 6.5f, s.frame);
    p.rrect(5, -5.5f, 8, 11, 2, pal::body());
    p.rect(10, -4.5f, 2.5f, 9, pal::glass());
    p.rrect(-13, -6, 17, 12, 1, pal::body2());
    // Two rows of three launch tubes, at x -10 and -3 and at y -3.8, 0 and 3.8. While the unit
    // cools down they become empty dark holes; otherwise a rocket with a red tip lies in each.
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 3; k++) {
            float y = -3.8f + k * 3.8f;
            float x = -10 + r * 7;
            if (s.cooldown) {
                p.circle(x + 2, y, 1.4f, rgb(30, 30, 30));
            } else {
                p.line({x - 1, y}, {x + 5, y}, 2.4f, pal::body());
                p.circle(x + 5, y, 1.3f, rgb(200, 70, 50));
            }
        }
    if (s.cooldown) {
        // Two puffs of smoke, one on each side, drift from x -6 and -2 to meet at -4 on the second
        // frame.
        p.circle(-6 + s.frame * 2, -8, 2.0f, rgb(230, 230, 230, 0.7f));
        p.circle(-2 - s.frame * 2, 8, 1.6f, rgb(230, 230, 230, 0.6f));
    }
}

void draw_flak(Pen& p, const Pose& s) {
    tracks(p, -11, 22, 5.2f, 4.2f, s.frame);
    p.rrect(-10, -6, 20, 12, 2, pal::body());
    p.line({0, -2.2f}, {13, -2.2f}, 1.5f, pal::dark());
    p.line({0, 2.2f}, {13, 2.2f}, 1.5f, pal::dark());
    p.rrect(-3, -4.5f, 7, 9, 2, pal::body2());
    p.ellipse(-7, 0, 2.0f, 4.0f, pal::metal());
    p.line({-7, -3.5f}, {-7, 3.5f}, 0.8f, pal::body());
}

void draw_apc(Pen& p, const Pose& s) {
    tracks(p, -12, 24, 5.8f, 4.0f, s.frame);
    p.poly({{-12, -6.5f}, {9, -6.5f}, {13, -3}, {13, 3}, {9, 6.5f}, {-12, 6.5f}}, pal::body());
    p.rrect(-9, -3.5f, 6, 7, 1, pal::body2());
    p.rrect(-1, -3.5f, 6, 7, 1, pal::body2());
    p.line({-9, 0}, {-3, 0}, 0.8f, pal::metal());
    p.line({-1, 0}, {5, 0}, 0.8f, pal::metal());
}

void draw_shield(Pen& p, const Pose& s) {
    tracks(p, -10, 20, 5.5f, 4.0f, s.frame);
    p.rrect(-10, -6.5f, 20, 13, 3, pal::body2());
    p.circle(0, 0, 6.8f, pal::body());
    p.circle(0, 0, 4.6f, rgb(120, 170, 200));
    // The glow grows from 3.2 to 3.8 and so stays within the blue disc of 4.6.
    p.circle(0, 0, 3.2f + s.frame * 0.6f, rgb(200, 235, 250));
    p.circle(0, 0, 1.2f, pal::body());
    for (int k = 0; k < 4; k++) {
        // Four struts on the diagonals run from 5.5 to 8.5, crossing the rim of the dome at 6.8.
        float a = PI / 4 + k * PI / 2;
        p.line({5.5f * std::cos(a), 5.5f * std::sin(a)}, {8.5f * std::cos(a), 8.5f * std::sin(a)},
               1.4f, pal::dark());
    }
}

void draw_portal(Pen& p, const Pose& s) {
    wheels(p, {-8, 0, 8}, 6.5f, s.frame);
    p.rrect(-12, -5.5f, 25, 11, 2, pal::body2());
    p.rrect(8, -4.5f, 5, 9, 1.5f, pal::body());
    // Calls fill directly because the ring needs two polygons in one mask. The inner one is
    // reversed to cut a hole, leaving a band from radius 5 to 8. p.t has to be handed over here,
    // or the ring would not turn with the vehicle.
    p.fill(
        [&](Mask& m) {
            m.polys({ellipse_poly(-2, 0, 8, 8, 40),
                     [] {
                         Poly h = ellipse_poly(-2, 0, 5, 5, 40);
                         return Poly(h.rbegin(), h.rend());
                     }()},
                    p.t);
        },
        pal::body());
    p.circle(-2, 0, 4.2f, s.frame ? rgb(170, 120, 230) : rgb(140, 100, 220));
    p.circle(-2, 0, 2.0f, rgb(230, 210, 255));
}

void rotor(Pen& p, float x, float y, float r, int frame) {
    // Two crossed blades look the same after 90 degrees, so a turn of 45 lies halfway and the two
    // frames alternate evenly.
    float a = frame ? PI / 4 : 0;
    for (int k = 0; k < 2; k++) {
        float b = a + k * PI / 2;
        p.line({x - r * std::cos(b), y - r * std::sin(b)},
               {x + r * std::cos(b), y + r * std::sin(b)}, 1.6f, rgb(50, 50, 52, 0.85f));
    }
    p.circle(x, y, 1.4f, pal::dark());
}

void draw_gunship(Pen& p, const Pose& s) {
    p.line({-4, 0}, {-14, 0}, 2.0f, pal::body2());
    p.line({-14, -3}, {-14, 3}, 1.6f, pal::dark());
    p.rect(-2, -8, 3, 16, pal::body2());
    p.rrect(-4, -9, 5, 3, 1, pal::dark());
    p.rrect(-4, 6, 5, 3, 1, pal::dark());
    p.ellipse(2, 0, 8, 4.6f, pal::body());
    p.ellipse(7, 0, 3.2f, 2.8f, pal::glass());
    p.line({8, 3}, {13, 3}, 1.2f, pal::dark());
    // The rotor is slightly transparent and comes last, because it turns above everything else.
    rotor(p, 1, 0, 12, s.frame);
}

void draw_fighter(Pen& p, const Pose& s) {
    // The exhaust goes first, so the fuselage, which starts at -12, covers its front part. It
    // flickers between two sizes.
    if (s.frame)
        p.ellipse(-13, 0, 3.2f, 1.6f, rgb(255, 170, 60, 0.9f));
    else
        p.ellipse(-12.5f, 0, 2.2f, 1.2f, rgb(255, 200, 90, 0.9f));
    p.poly({{-6, -2}, {2, -3}, {-6, -12}, {-9, -12}, {-9, -2}}, pal::body2());
    p.poly({{-6, 2}, {2, 3}, {-6, 12}, {-9, 12}, {-9, 2}}, pal::body2());
    p.poly({{-12, -1.8f}, {-11, -6}, {-9, -6}, {-8, -1.8f}}, pal::body2());
    p.poly({{-12, 1.8f}, {-11, 6}, {-9, 6}, {-8, 1.8f}}, pal::body2());
    p.poly({{-12, -2.2f}, {6, -2.4f}, {14, 0}, {6, 2.4f}, {-12, 2.2f}}, pal::body());
    p.ellipse(5, 0, 3, 1.4f, pal::glass());
}

void draw_bomber(Pen& p, const Pose& s) {
    p.poly({{-2, -2}, {4, -3}, {-4, -14}, {-8, -14}, {-7, -2}}, pal::body2());
    p.poly({{-2, 2}, {4, 3}, {-4, 14}, {-8, 14}, {-7, 2}}, pal::body2());
    for (float y : {-10.0f, -6.0f, 6.0f, 10.0f}) {
        // Engines follow the swept wing: those 10 out sit at x -6.5, those 6 out at -5.7. The
        // propeller blur uses the same offset, which keeps it at the engine's front.
        p.rrect(-4.5f + std::fabs(y) * -0.2f, y - 1.2f, 5, 2.4f, 1, pal::dark());
        if (s.frame) p.circle(1 + std::fabs(y) * -0.2f, y, 1.5f, rgb(200, 200, 200, 0.5f));
    }
    p.poly({{-14, -6}, {-11, -6}, {-9, -1}, {-9, 1}, {-11, 6}, {-14, 6}}, pal::body2());
    p.ellipse(0, 0, 14, 2.8f, pal::body());
    p.ellipse(10, 0, 2.8f, 1.6f, pal::glass());
}

void draw_tcopter(Pen& p, const Pose& s) {
    p.rrect(-12, -4, 24, 8, 3.5f, pal::body());
    p.rect(-6, -3, 12, 6, pal::body2());
    p.ellipse(10, 0, 2, 2.5f, pal::glass());
    rotor(p, 8, 0, 9, s.frame);
    // The second rotor gets the opposite frame. The discs overlap, and this way the blades of one
    // stand diagonal while those of the other stand straight.
    rotor(p, -8, 0, 9, 1 - s.frame);
}

void wake(Pen& p, float x, int frame) {
    // The two trails start at x, near the stern, and stretch by 1.5 on the second frame. Ships
    // draw the wake before the hull so that the hull covers its start.
    float k = frame ? 1.5f : 0;
    p.poly({{x, -3}, {x - 5 - k, -5}, {x - 5 - k, -3.5f}, {x - 1, -1}}, rgb(240, 250, 255, 0.6f));
    p.poly({{x, 3}, {x - 5 - k, 5}, {x - 5 - k, 3.5f}, {x - 1, 1}}, rgb(240, 250, 255, 0.6f));
}

// Outline with a blunt stern and a bow that narrows over the last 6 units. The points keep their
// order as long as front is more than back + 7 and half is above 1.
void hull(Pen& p, float back, float front, float half) {
    p.poly({{back, -half + 1},
            {back + 1, -half},
            {front - 6, -half},
            {front, 0},
            {front - 6, half},
            {back + 1, half},
            {back, half - 1}},
           pal::body());
}

// len counts from the turret's centre, so with r 2.4 and len 5 only 2.6 of the barrel shows. A
// negative len points the gun aft.
void turret(Pen& p, float x, float r, float len) {
    p.line({x, 0}, {x + len, 0}, 1.4f, pal::dark());
    p.circle(x, 0, r, pal::body2());
}

void draw_cruiser(Pen& p, const Pose& s) {
    wake(p, -13, s.frame);
    hull(p, -13, 15, 5.5f);
    p.rrect(-5, -3.2f, 9, 6.4f, 1, pal::body2());
    p.rect(-1, -1, 2.5f, 2, pal::dark());
    turret(p, 7, 2.4f, 5);
    turret(p, -9, 2.2f, -4);
    p.circle(-3, 0, 1.3f, pal::metal());
}

void draw_sub(Pen& p, const Pose& s) {
    wake(p, -13, s.frame);
    // The larger grey ellipse stays visible as a rim, 1.5 wide at the ends and 1 along the sides.
    p.ellipse(0, 0, 14, 4.2f, rgb(150, 150, 150));
    p.ellipse(0, 0, 12.5f, 3.2f, pal::body2());
    p.rrect(-2, -2, 7, 4, 2, pal::body());
    p.line({1, -4}, {1, 4}, 1.1f, pal::dark());
    p.line({-13, -3}, {-13, 3}, 1.2f, pal::dark());
}

void draw_lander(Pen& p, const Pose& s) {
    wake(p, -12, s.frame);
    p.rrect(-12, -7, 24, 14, 2, pal::body());
    p.rect(-8, -4.5f, 15, 9, pal::body2());
    p.rect(10, -6, 3, 12, pal::metal());
    p.rrect(-11.5f, -3.5f, 4, 7, 1, pal::dark());
    p.line({-6, 0}, {6, 0}, 0.6f, pal::metal());
}

void draw_battleship(Pen& p, const Pose& s) {
    wake(p, -15, s.frame);
    hull(p, -15, 16, 6.5f);
    p.rrect(-4, -3.5f, 8, 7, 1, pal::body2());
    p.circle(0, 0, 1.6f, pal::dark());
    turret(p, 9, 2.8f, 6);
    // This barrel ends at 4.5 + 5 = 9.5, on top of the turret at 9, so that turret has to be drawn
    // before it.
    turret(p, 4.5f, 2.4f, 5);
    turret(p, -10, 2.8f, -5);
}

using DrawFn = void (*)(Pen&, const Pose&);

// Maps a unit's section name to its drawing. The key must match exactly, including underscores and
// capitals; render() falls back to the generic look for other names. The map is built on the first
// call and then kept.
const std::map<std::string, DrawFn>& drawers() {
    static const std::map<std::string, DrawFn> m = {
        {"Infantry", draw_infantry},
        {"Trooper", draw_trooper},
        {"Mechanic", draw_mechanic},
        {"Recon", draw_recon},
        {"Tank", draw_tank},
        {"Artillery", draw_artillery},
        {"Rockets", draw_rockets},
        {"Flak", draw_flak},
        {"APC", draw_apc},
        {"Shield_Generator", draw_shield},
        {"Deployable_Portal", draw_portal},
        {"Flamer", draw_flamer},
        {"Gunship", draw_gunship},
        {"Fighter", draw_fighter},
        {"Bomber", draw_bomber},
        {"T_Copter", draw_tcopter},
        {"Cruiser", draw_cruiser},
        {"Submarine", draw_sub},
        {"Lander", draw_lander},
        {"Battleship", draw_battleship},
    };
    return m;
}

// A placeholder look for types that have no drawing of their own yet.
void draw_generic(Pen& p, const Pose& s) {
    p.rrect(-10, -7, 20, 14, 3, pal::body());
    p.line({0, 0}, {12, 0}, 2, pal::dark());
}

// Shared by sprites and large pictures, which differ in transform and outline width. The outline
// comes after the whole figure is drawn, so it surrounds the complete shape and not each part.
void render(Canvas& c, const UnitInfo& u, const Pose& s, const Xform& t, float outline) {
    auto it = drawers().find(u.section);
    DrawFn fn = it == drawers().end() ? draw_generic : it->second;
    Pen p{c, t};
    fn(p, s);
    c.outline(pal::ink(), outline);
    // The shadow scales with the outline, and int drops fractions: an outline of 1 gives 3, 4 and
    // 1, an outline of 2.5 gives 7, 10 and 2.
    if (u.basetype == 1) c.shadow(int(3 * outline), int(4 * outline), int(outline), 0.35f);
}

} // namespace

// Must agree with how make_units() reads the index. The basic set is 8: four facings of two
// frames. A cooldown set adds 8 more and capturing adds 2. Health bands take priority over both,
// with five bands of 10; without capturing, the last two slots are dropped.
int sprite_count(const UnitInfo& u) {
    if (u.healthdep) return u.cancapture ? 50 : 48;
    if (u.attackdelay > 0) return 16;
    if (u.cancapture) return 10;
    return 8;
}

void make_units(const Env& env) {
    // Indexed by facing, so the order fixes the sprite numbers. y grows downwards, so a quarter
    // turn from +x points down.
    const float angle[4] = {0, PI / 2, 3 * PI / 2, PI}; // right, down, up, left
    for (size_t t = 0; t < env.units.size(); t++) {
        const UnitInfo& u = env.units[t];
        // Folders and large pictures are both numbered by position in env.units, so reordering
        // that list renumbers the output.
        std::string dir = env.out + "/units/unit" + std::to_string(t);
        int n = sprite_count(u);
        for (int i = 0; i < n; i++) {
            Pose s;
            int r = i;
            if (u.healthdep) {
                // The tens digit is the band and the ones digit the slot: i = 37 is band 3, slot
                // 7, which is facing 3 (left) on frame 1.
                s.band = i / 10;
                r = i % 10;
            } else if (u.attackdelay > 0 && i >= 8) {
                s.cooldown = true;
                // The cooldown set repeats the first eight slots: i = 13 becomes 5, facing 2 (up)
                // on frame 1.
                r = i - 8;
            }
            int facing = 0;
            if (r >= 8) {
                // Slots 8 and 9 are for capturing. A unit with health bands that cannot capture
                // still fills them in bands 0 to 3, with its ordinary picture facing right, so
                // that each band starts at a multiple of ten.
                s.capture = u.cancapture;
                s.frame = r - 8;
            } else {
                facing = r / 2;
                s.frame = r % 2;
            }
            Canvas c(32, 32);
            // Transforms apply from right to left: the unit turns about its own centre and then
            // moves to the middle of the canvas. Capture pictures are not turned.
            Xform x = Xform::translate(16, 16) * Xform::rotate(s.capture ? 0 : angle[facing]);
            render(c, u, s, x, 1.0f);
            save(c, dir, i);
        }
        Canvas big(100, 100);
        Mask disc(100, 100);
        disc.ellipse(50, 54, 44, 40);
        big.fill(disc, radial({46, 46}, 52, rgb(110, 120, 110, 0.55f), rgb(40, 46, 40, 0.55f)));
        // The figure gets its own canvas so that outline and shadow follow its shape and not the
        // disc behind it.
        Canvas fig(100, 100);
        // At scale 3 a unit 28 long covers 84 of the 100 pixels. The outline grows to 2.5 to suit
        // the larger size.
        render(fig, u, Pose(), Xform::translate(50, 50) * Xform::scale(3.0f, 3.0f), 2.5f);
        big.draw(fig, 0, 0);
        save(big, env.out + "/units/big", int(t));
    }
}

} // namespace art
