// Small pictures of the misc set, the mouse cursors and the explosions.
#include "tools/art/art.h"

namespace art {

namespace {

// The index only picks the file name; the numbers listed in make_small all get the same
// half-transparent grey square.
void filler(const std::string& dir, int i) {
    // Indices the game never shows still need a file each, so that the
    // numbering of the set holds.
    Canvas c(32, 32);
    Mask m(32, 32);
    m.poly(regular_poly(16, 16, 6, 4));
    c.fill(m, rgb(128, 128, 128, 0.5f));
    save(c, dir, i);
}

void crosshair(const std::string& dir) {
    Canvas c(32, 32);
    Mask m(32, 32);
    Poly ring = ellipse_poly(16, 16, 12, 12, 48);
    m.polyline(ring, 2.0f, Xform(), true);
    // One tick is described, from y 1 to y 8 above the centre, and quarter turns about (16, 16)
    // give the others. It crosses the ring, whose top lies at 16 - 12 = 4.
    for (int k = 0; k < 4; k++) {
        Xform t = Xform::rotate_about(k * PI / 2, 16, 16);
        m.line({16, 1}, {16, 8}, 2.0f, t);
    }
    m.circle(16, 16, 1.5f);
    c.fill(m, rgb(255, 60, 40));
    c.outline(rgb(0, 0, 0, 0.8f), 1.0f);
    save(c, dir, 12);
}

// The team runs from 0 to 3 and indexes cols directly, so a fifth team needs a fifth colour first.
// Team 2 prints "3" and is stored as number 16.
void team_icon(const std::string& dir, int team) {
    Canvas c(40, 40);
    Mask m(40, 40), e(40, 40);
    m.poly(regular_poly(20, 20, 18, 6, PI / 6));
    e.poly(regular_poly(20, 20, 15, 6, PI / 6));
    c.fill(m, rgb(40, 44, 52));
    const Rgba cols[4] = {rgb(200, 200, 210), rgb(230, 200, 120), rgb(150, 210, 230),
                          rgb(200, 170, 230)};
    c.fill(e, linear({20, 5}, shade(cols[team], 1.15f), {20, 35}, shade(cols[team], 0.8f)));
    Mask t(40, 40);
    text(t, std::to_string(team + 1), 22, 20, 28, Align::CENTRE);
    c.fill(t, rgb(30, 30, 36));
    save(c, dir, 14 + team);
}

void loser(const std::string& dir) {
    // A torn, lowered white flag over the portrait: this player has fallen.
    Canvas c(80, 80);
    // The veil has the 80 by 80 size of the portraits and must be filled first, or it would dim
    // the flag and the cross too.
    Mask dim(80, 80);
    dim.rect(0, 0, 80, 80);
    c.fill(dim, rgb(0, 0, 0, 0.45f));
    Mask pole(80, 80), fl(80, 80), x(80, 80);
    pole.line({14, 74}, {52, 10}, 3.5f);
    fl.poly({{48, 16}, {70, 32}, {62, 36}, {68, 46}, {42, 30}});
    c.fill(pole, rgb(90, 70, 50));
    c.fill(fl, rgb(235, 235, 230));
    x.line({12, 12}, {68, 68}, 7);
    x.line({68, 12}, {12, 68}, 7);
    c.fill(x, rgb(200, 30, 30, 0.8f));
    c.outline(rgb(0, 0, 0, 0.7f), 1.5f);
    save(c, dir, 19);
}

// Drawn 67 pixels below a room's slot row, between the colour swatch (down
// to 72) and the "Kick!" button (from 84): the pill fills rows 5 to 16.
void ready_mark(const std::string& dir) {
    Canvas c(44, 17);
    Mask m(44, 17), t(44, 17);
    // Drawn 67 pixels down, the pill covers 72.5 to 83.5, clear of both neighbours.
    m.round_rect(0.5f, 5.5f, 43, 11, 5);
    c.fill(m, rgb(30, 130, 55));
    text(t, "READY", 9, 22, 14.5f, Align::CENTRE);
    c.fill(t, rgb(255, 255, 255));
    save(c, dir, 28);
}

void fire(const std::string& dir, int f) {
    Canvas c(32, 32);
    for (int k = 0; k < 5; k++) {
        // Tongues stand 5.5 pixels apart, and odd ones sway against even ones. In frame 0 the
        // first moves from 5 to 5.8 and the second from 10.5 to 9.7; frame 1 has no sway.
        float x = 5 + k * 5.5f + (f - 1) * 0.8f * ((k % 2) ? 1 : -1);
        float h = 14 + hash01(29, k, f) * 10;
        Mask m(32, 32), in(32, 32);
        m.poly({{x - 4.5f, 30},
                {x - 3, 30 - h * 0.5f},
                {x + (f - 1) * 1.5f, 30 - h},
                {x + 3, 30 - h * 0.45f},
                {x + 4.5f, 30}});
        in.poly({{x - 2.5f, 30},
                 {x - 1.5f, 30 - h * 0.35f},
                 {x, 30 - h * 0.65f},
                 {x + 1.5f, 30 - h * 0.3f},
                 {x + 2.5f, 30}});
        c.fill(m, linear({0, 30 - h}, rgb(230, 60, 20), {0, 30}, rgb(255, 160, 30)));
        c.fill(in, rgb(255, 230, 120));
    }
    save(c, dir, 29 + f);
}

void missile(const std::string& dir) {
    // Points up; the game turns it along its flight.
    Canvas c(10, 18);
    Mask body(10, 18), fins(10, 18), tip(10, 18), flame(10, 18);
    body.round_rect(3, 3, 4, 12, 1.5f);
    tip.poly({{3, 4}, {5, 0.5f}, {7, 4}});
    fins.poly({{3, 11}, {0.5f, 15}, {3, 15}});
    fins.poly({{7, 11}, {9.5f, 15}, {7, 15}});
    // The flame and the feet of the fins sit at y 15, where the body ends (3 + 12), so a longer
    // body means moving them as well.
    flame.poly({{3.5f, 15}, {5, 18}, {6.5f, 15}});
    c.fill(flame, rgb(255, 180, 50));
    c.fill(body, rgb(230, 230, 225));
    c.fill(fins, rgb(90, 90, 96));
    c.fill(tip, rgb(210, 50, 40));
    save(c, dir, 37);
}

void repair(const std::string& dir) {
    Canvas c(24, 24);
    Mask m(24, 24);
    m.round_rect(9, 3, 6, 18, 1.5f);
    m.round_rect(3, 9, 18, 6, 1.5f);
    c.fill(m, rgb(60, 220, 90));
    c.outline(rgb(255, 255, 255, 0.9f), 1.2f);
    save(c, dir, 38);
}

void logo(const std::string& dir) {
    // The quill-and-hexagon emblem that drifts over the title screen.
    Canvas c(48, 48);
    Mask hex(48, 48), in(48, 48), q(48, 48);
    hex.poly(regular_poly(24, 24, 22, 6, PI / 6));
    in.poly(regular_poly(24, 24, 18, 6, PI / 6));
    c.fill(hex, rgb(230, 200, 110, 0.85f));
    c.fill(in, rgb(30, 40, 60, 0.75f));
    q.poly({{14, 36}, {30, 10}, {35, 8}, {34, 13}, {17, 37}});
    q.line({14, 36}, {11, 40}, 1.5f);
    c.fill(q, rgb(245, 240, 225));
    save(c, dir, 40);
}

void net_icon(const std::string& dir) {
    Canvas c(64, 64);
    Mask m(64, 64), l(64, 64);
    const Vec n[4] = {{32, 12}, {12, 46}, {52, 46}, {32, 34}};
    // Point 3 is the hub, and stopping at 3 keeps it from being joined to itself. The thinner
    // lines that follow close the outer triangle.
    for (int i = 0; i < 3; i++) l.line(n[3], n[i], 3);
    l.line(n[0], n[1], 2);
    l.line(n[1], n[2], 2);
    l.line(n[2], n[0], 2);
    for (const Vec& p : n) m.circle(p.x, p.y, 7);
    c.fill(l, rgb(150, 200, 240));
    // The nodes are filled after the lines so that they cover the line ends. One gradient spans
    // the picture, so a node's colour depends on its distance from (28, 28).
    c.fill(m, radial({28, 28}, 40, rgb(220, 240, 255), rgb(60, 130, 210)));
    c.outline(rgb(0, 0, 0, 0.8f), 1.5f);
    save(c, dir, 41);
}

void move_marker(const std::string& dir) {
    // Four corner brackets under a unit that can still act.
    Canvas c(32, 32);
    Mask m(32, 32);
    // The two strokes form the bracket with its corner at (2, 2); turning about the middle of the
    // canvas puts the other corners at 2 or 30.
    for (int k = 0; k < 4; k++) {
        Xform t = Xform::rotate_about(k * PI / 2, 16, 16);
        m.line({2, 2}, {9, 2}, 2.2f, t);
        m.line({2, 2}, {2, 9}, 2.2f, t);
    }
    c.fill(m, rgb(255, 240, 140, 0.95f));
    c.outline(rgb(0, 0, 0, 0.6f), 0.8f);
    save(c, dir, 43);
}

void wait_icon(const std::string& dir) {
    // An hourglass: another machine's player is in turn.
    Canvas c(64, 64);
    Mask frame(64, 64), glass(64, 64), sand(64, 64);
    frame.rect(14, 6, 36, 6);
    frame.rect(14, 52, 36, 6);
    // The points run down the right side and back up the left, so the shape narrows to a neck 4
    // pixels wide at y 32 without crossing itself.
    glass.poly({{18, 12}, {46, 12}, {34, 32}, {46, 52}, {18, 52}, {30, 32}});
    sand.poly({{24, 18}, {40, 18}, {32, 30}});
    sand.poly({{32, 38}, {42, 51}, {22, 51}});
    c.fill(glass, rgb(200, 225, 240, 0.8f));
    c.fill(sand, rgb(230, 190, 90));
    c.fill(frame, rgb(120, 80, 50));
    c.outline(rgb(0, 0, 0, 0.8f), 1.5f);
    save(c, dir, 50);
}

void computer_mark(const std::string& dir) {
    // The monitor alone: the rooms print its caption under it in the game's
    // font, where it reads on the slot's light plate.
    Canvas c(44, 36);
    Mask scr(44, 36), in(44, 36), st(44, 36);
    scr.round_rect(2, 2, 40, 26, 3);
    in.rect(6, 6, 32, 18);
    st.rect(17, 28, 10, 4);
    st.rect(12, 32, 20, 3);
    c.fill(scr, rgb(200, 200, 205));
    c.fill(st, rgb(160, 160, 165));
    c.fill(in, rgb(40, 70, 110));
    c.outline(rgb(0, 0, 0, 0.8f), 1.0f);
    save(c, dir, 55);
}

void arrow(const std::string& dir, int idx, bool up) {
    Canvas c(50, 84);
    Mask m(50, 84);
    Poly p = {{25, 6}, {46, 36}, {34, 36}, {34, 78}, {16, 78}, {16, 36}, {4, 36}};
    // The pivot is the middle of the canvas, so the half turn keeps the arrow in the same box: the
    // tip goes from (25, 6) to (25, 78). The gradient uses canvas coordinates and does not turn
    // with it.
    Xform t = up ? Xform() : Xform::rotate_about(PI, 25, 42);
    m.poly(p, t);
    c.fill(m, linear({0, 0}, rgb(250, 220, 120), {50, 84}, rgb(200, 140, 40)));
    c.outline(rgb(0, 0, 0, 0.85f), 2.0f);
    save(c, dir, idx);
}

void attack_marker(const std::string& dir) {
    Canvas c(32, 32);
    Mask m(32, 32);
    for (int k = 0; k < 4; k++) {
        Xform t = Xform::rotate_about(k * PI / 2, 16, 16);
        // The triangle points inwards and stops 3 pixels short of the centre, which leaves a gap
        // between the four tips. Its base at y 3 meets the top of the ring, 16 - 13.
        m.poly({{16, 13}, {11, 3}, {21, 3}}, t);
    }
    Mask r(32, 32);
    r.polyline(ellipse_poly(16, 16, 13, 13, 40), 1.5f, Xform(), true);
    c.fill(r, rgb(255, 80, 50, 0.8f));
    c.fill(m, rgb(255, 70, 40));
    c.outline(rgb(0, 0, 0, 0.75f), 1.0f);
    save(c, dir, 58);
}

void cursors(const std::string& dir) {
    for (int k = 0; k < 2; k++) {
        Canvas c(24, 24);
        Mask m(24, 24);
        // The tip is at (1, 1) and not in the very corner, which leaves room for the one-pixel
        // outline.
        m.poly({{1, 1}, {1, 17}, {5, 13.5f}, {8, 20}, {11, 18.5f}, {8, 12.5f}, {13, 12.5f}});
        c.fill(m, k ? rgb(255, 230, 120) : rgb(250, 250, 250));
        if (k) {
            // Over an own free production building: a small spanner.
            Mask w(24, 24);
            w.line({15, 21}, {21, 15}, 2.4f);
            w.circle(21, 15, 2.6f);
            c.fill(w, rgb(255, 230, 120));
            Mask hole(24, 24);
            // The hole reaches 1.41 + 1.1 = 2.51 pixels from the centre of the head, less than its
            // radius of 2.6, so the ring around it stays closed.
            hole.circle(22, 14, 1.1f);
            c.erase(hole);
        }
        c.outline(rgb(0, 0, 0, 0.95f), 1.0f);
        save(c, dir, k);
    }
}

void explosion(const std::string& dir) {
    for (int i = 0; i < 29; i++) {
        float t = i / 28.0f;
        Canvas c(32, 32);
        // The square root makes the blast grow fast and then slow down: r is 4 at the start, 9.5
        // at t 0.25 and 15 at the end.
        float r = 4 + 11 * std::sqrt(t);
        float heat = 1 - t;
        for (int k = 0; k < 7; k++) {
            // The frame number is kept out of the hash, so a puff holds its direction through the
            // whole run instead of jumping about.
            float a = k * 2 * PI / 7 + hash01(5, k) * 0.8f;
            // The puffs move outwards during the first third. Distance 0.45 r and puff radius 0.55
            // r add up to r, so at r 15 they still fit in the 16 pixels between centre and edge.
            float d = r * 0.45f * std::min(1.0f, t * 3);
            Mask m(32, 32);
            m.circle(16 + std::cos(a) * d, 16 + std::sin(a) * d, r * 0.55f);
            Rgba hot = mix(rgb(255, 250, 200), rgb(255, 140, 30), std::min(1.0f, t * 2));
            // The colour is pure fire until t is about 0.29, 70 percent fire at t 0.5 and plain
            // smoke in the last frame.
            Rgba col = mix(rgb(70, 62, 58), hot, std::min(1.0f, heat * 1.4f));
            c.fill(m, with_alpha(col, std::min(1.0f, 1.6f - t * 1.5f)));
        }
        if (t < 0.45f) {
            Mask core(32, 32);
            core.circle(16, 16, r * 0.45f * (1 - t));
            c.fill(core, rgb(255, 255, 230, 0.9f));
        }
        save(c, dir, i);
    }
}

void nuke(const std::string& dir) {
    // Ground zero is pixel (112, 200) of every frame.
    const float gx = 112, gy = 200;
    for (int i = 0; i < 27; i++) {
        float t = i / 26.0f;
        Canvas c(224, 232);
        // Cloud and stem keep full strength through frame 18, then fade in a straight line to
        // nothing in frame 26. The shock ring has its own fade.
        float fade = t < 0.7f ? 1.0f : std::max(0.0f, 1 - (t - 0.7f) / 0.3f);
        // Shock ring on the ground.
        {
            Mask ring(224, 232), in(224, 232);
            // The radius grows from 20 to 110. At 110 the ring spans x 2 to 222 and reaches down
            // to about y 231, so it just fits the canvas; a larger one would be cut off.
            float rr = 20 + 90 * std::min(1.0f, t * 1.6f);
            ring.ellipse(gx, gy, rr, rr * 0.28f);
            in.ellipse(gx, gy, rr * 0.8f, rr * 0.22f);
            ring.subtract(in);
            c.fill(ring, rgb(255, 230, 190, 0.7f * (1 - t)));
        }
        float rise = std::min(1.0f, t * 1.8f);
        float top = gy - 30 - 120 * rise;
        float capr = 18 + 42 * std::min(1.0f, t * 1.5f);
        Rgba hot = mix(rgb(255, 250, 210), rgb(240, 110, 40), std::min(1.0f, t * 2.2f));
        Rgba cool = mix(hot, rgb(110, 90, 80), std::min(1.0f, std::max(0.0f, t * 1.6f - 0.4f)));
        // Stem.
        Mask stem(224, 232);
        // The stem ends at top + capr * 0.5, while the ellipse of the cap reaches down to top + 4
        // + capr * 0.45. At capr 60 that is 30 against 31, so the cap, filled later, hides the
        // stem's end.
        stem.poly({{gx - 10 - 8 * t, gy},
                   {gx - 7, top + capr * 0.5f},
                   {gx + 7, top + capr * 0.5f},
                   {gx + 10 + 8 * t, gy}});
        c.fill(stem, linear({0, top}, with_alpha(cool, fade), {0, gy}, with_alpha(hot, fade)));
        // Base cloud.
        Mask base(224, 232);
        for (int k = 0; k < 6; k++) {
            float x = gx + (k - 2.5f) * (10 + 14 * t);
            base.circle(x, gy - 6, 10 + 10 * t);
        }
        c.fill(base, with_alpha(cool, fade * 0.9f));
        // Cap.
        Mask cap(224, 232);
        for (int k = 0; k < 9; k++) {
            // Angles from PI to 2 PI have a negative sine, and y grows downwards, so the lumps run
            // over the upper half of the cap from left to right.
            float a = PI + k * PI / 8;
            cap.circle(gx + std::cos(a) * capr * 0.8f, top + std::sin(a) * capr * 0.35f,
                       capr * 0.45f);
        }
        cap.ellipse(gx, top + 4, capr, capr * 0.45f);
        c.fill(cap, radial({gx, top}, capr * 1.2f, with_alpha(hot, fade), with_alpha(cool, fade)));
        if (t < 0.25f) {
            Mask flash(224, 232);
            // The radius would reach zero at t 1/3. The test above stops the flash at frame 6,
            // where it is still about 9.
            flash.circle(gx, gy - 10, 30 * (1 - t * 3));
            c.fill(flash, rgb(255, 255, 255, 0.9f));
        }
        save(c, dir, i);
    }
}

} // namespace

void make_small(const Env& env) {
    const std::string misc = env.out + "/misc";
    // None of these numbers is drawn below, nor is 51, which make_portraits writes. Take a number
    // out of the list when it gets a picture of its own.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 10, 11, 18, 20, 21, 22, 23, 24, 25, 26, 27, 42, 49})
        filler(misc, i);
    crosshair(misc);
    for (int k = 0; k < 4; k++) team_icon(misc, k);
    loser(misc);
    ready_mark(misc);
    for (int f = 0; f < 3; f++) fire(misc, f);
    missile(misc);
    repair(misc);
    logo(misc);
    net_icon(misc);
    move_marker(misc);
    wait_icon(misc);
    computer_mark(misc);
    arrow(misc, 56, true);
    arrow(misc, 57, false);
    attack_marker(misc);
    cursors(env.out + "/mouse");
    explosion(env.out + "/explosions/explode1");
    nuke(env.out + "/explosions/nuke");
}

} // namespace art
