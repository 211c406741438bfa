// Sidebar, bottom bar and statistics pictures, and the army portraits.
// The pictures that the game tints with the player's colour (0, 1, 2, 13,
// 14) are light and grey so that the tint shows.
#include "tools/art/art.h"

namespace art {

namespace {

// The noise is sampled more finely across than down, which stretches the grain into upright
// streaks. The second term adds a sheen that is 0.3 at the middle of w and 0 at its ends; w must
// not be zero.
Rgba steel(float x, float y, float w) {
    float n = fbm(x / 9.0f, y / 31.0f, 77, 2);
    return mix(rgb(150, 154, 160), rgb(184, 188, 194),
               n * 0.7f + 0.3f * (1 - std::fabs(x / w - 0.5f) * 2));
}

void plate(Canvas& c, float x, float y, float w, float h) {
    Mask m(c.w(), c.h());
    m.rect(x, y, w, h);
    // The sheen is measured against the canvas width, not the plate's, so plates on one canvas
    // share one run of light.
    c.fill(m, [&](float px, float py) { return steel(px, py, float(c.w())); });
}

// The lines lie just inside the rectangle. Light at the top and left looks raised; inset swaps the
// two colours, which makes the same rectangle look sunken.
void bevel(Canvas& c, float x, float y, float w, float h, bool inset) {
    Mask hi(c.w(), c.h()), lo(c.w(), c.h());
    hi.rect(x, y, w, 1);
    hi.rect(x, y, 1, h);
    lo.rect(x, y + h - 1, w, 1);
    lo.rect(x + w - 1, y, 1, h);
    c.fill(inset ? lo : hi, rgb(255, 255, 255, 0.5f));
    c.fill(inset ? hi : lo, rgb(0, 0, 0, 0.5f));
}

// A lower alpha lets more of the steel, and of any tint in it, show through the well.
void hole(Canvas& c, float x, float y, float w, float h, float alpha = 0.85f) {
    Mask m(c.w(), c.h());
    m.round_rect(x, y, w, h, 3);
    c.fill(m, rgb(20, 22, 26, alpha));
    bevel(c, x, y, w, h, true);
}

void label(Canvas& c, const std::string& s, float px, float x, float y, Align a, Rgba col) {
    Mask m(c.w(), c.h());
    text(m, s, px, x, y, a);
    c.fill(m, col);
}

void tab(Canvas& c, float x, float y, const std::string& s) {
    Mask m(c.w(), c.h());
    m.round_rect(x, y, 18, 80, 4);
    c.fill(m, rgb(90, 96, 108));
    bevel(c, x, y, 18, 80, false);
    // The letters are stacked 12 pixels apart and centred in the 18 pixel width. Four letters put
    // the last at y + 56; from a seventh on they would start below the tab's 80 pixels.
    for (size_t i = 0; i < s.size(); i++)
        label(c, std::string(1, s[i]), 10, x + 9, y + 20 + i * 12.0f, Align::CENTRE,
              rgb(240, 240, 235));
}

void unit_panel(const std::string& dir, int idx) {
    Canvas c(160, 376);
    plate(c, 0, 0, 160, 376);
    bevel(c, 0, 0, 160, 376, false);
    // The minimap sits at (5, 8), 150 by 150, drawn over this frame.
    hole(c, 3, 6, 154, 154);
    // Names and descriptions are printed in black here: keep it light.
    {
        Mask m(160, 376);
        m.round_rect(6, 178, 130, 194, 3);
        c.fill(m, rgb(226, 228, 232, 0.7f));
        bevel(c, 6, 178, 130, 194, true);
    }
    // Picture 9 has its tab at y 270 to 350 and the other at 170 to 250, so the two tabs never
    // share a place. Both stand right of the light field, which ends at x 136.
    if (idx == 9) {
        Mask sep(160, 376);
        sep.rect(10, 232, 120, 1);
        c.fill(sep, rgb(255, 255, 255, 0.25f));
        tab(c, 140, 270, "INFO");
    } else {
        tab(c, 140, 170, "STAT");
    }
    save(c, dir, idx);
}

// The number picks the shape: 3 is a vehicle with a gun barrel, 4 an aircraft seen from above, and
// anything else a ship. The dark tile behind makes the light shape stand out.
void canhit_icon(const std::string& dir, int idx) {
    Canvas c(24, 28);
    Mask d(24, 28), s(24, 28);
    d.round_rect(0.5f, 2.5f, 23, 23, 5);
    c.fill(d, rgb(30, 34, 40, 0.9f));
    if (idx == 3) {
        s.rect(4, 15, 16, 6);
        s.round_rect(7, 11, 9, 6, 2);
        s.line({14, 13}, {21, 11}, 1.8f);
    } else if (idx == 4) {
        s.poly({{12, 5},
                {14, 11},
                {21, 15},
                {21, 17},
                {14, 15},
                {13, 20},
                {16, 22},
                {16, 23},
                {8, 23},
                {8, 22},
                {11, 20},
                {10, 15},
                {3, 17},
                {3, 15},
                {10, 11}});
    } else {
        s.poly({{2, 15}, {22, 15}, {18, 21}, {5, 21}});
        s.rect(8, 10, 7, 5);
        s.rect(11, 6, 2, 4);
    }
    c.fill(s, rgb(235, 235, 228));
    save(c, dir, idx);
}

// Colours and names share one index, 0 to 2. The fourth portrait has no entry here, so code that
// runs over four portraits must test the index before using it.
const Rgba army_col[3] = {rgb(200, 40, 40), rgb(40, 90, 210), rgb(40, 150, 60)};
const char* army_name[3] = {"Crimson", "Cobalt", "Pine"};

void stats_panel(const std::string& dir, int army) {
    const int w = 400, h = 200;
    Canvas c(w, h);
    Mask p(w, h);
    p.round_rect(0, 0, w, h, 10);
    c.fill(p, linear({0, 0}, rgb(36, 40, 50, 0.94f), {0, float(h)}, rgb(18, 20, 26, 0.94f)));
    Mask band(w, h);
    band.round_rect(0, 0, w, 30, 10);
    // This rectangle squares off the band's lower corners, so that only the upper ones follow the
    // rounded panel.
    band.rect(0, 15, w, 15);
    c.fill(band,
           linear({0, 0}, shade(army_col[army], 1.2f), {float(w), 0}, shade(army_col[army], 0.6f)));
    label(c, std::string(army_name[army]) + " - Statistics", 16, 12, 21, Align::LEFT,
          rgb(255, 255, 255));
    for (int i = 0; i < 5; i++) {
        Mask r(w, h);
        // Rows are 22 high and start 25 apart, which leaves gaps of 3: the first covers 38 to 60
        // and the last 138 to 160.
        r.rect(8, 38 + 25.0f * i, w - 16, 22);
        c.fill(r, rgb(255, 255, 255, i % 2 ? 0.03f : 0.07f));
    }
    Mask rim(w, h);
    // A stroke 2 wide on a path 1 pixel in covers the outermost 2 pixels without being cut off.
    // The path's radius is 9 because the panel's is 10.
    rim.polyline(round_rect_poly(1, 1, w - 2, h - 2, 9), 2, Xform(), true);
    c.fill(rim, shade(army_col[army], 1.3f));
    save(c, dir, 6 + army);
}

void corner_icons(const std::string& dir, int idx, bool chat) {
    // The Income text ends 40 pixels left of the corner's right end is
    // reached, so x 0..39 stays free; statistics at 40..59, chat at 60..119.
    Canvas c(120, 24);
    Mask bars(120, 24);
    // The top rises by as much as the bar grows, so the bars share a foot at y 20: 16 + 4, 12 + 8
    // and 8 + 12.
    for (int k = 0; k < 3; k++) bars.rect(43 + k * 5.0f, 16 - k * 4.0f, 3.5f, 4 + k * 4.0f);
    c.fill(bars, rgb(250, 240, 200));
    if (chat) {
        Mask b(120, 24), t(120, 24);
        b.round_rect(74, 4, 30, 13, 5);
        // The tail starts at y 16, one pixel inside the bubble that ends at 17, so the two join
        // without a gap.
        b.poly({{80, 16}, {78, 21}, {86, 16}});
        c.fill(b, rgb(250, 250, 245));
        t.rect(79, 8, 20, 1.4f);
        t.rect(79, 11.5f, 14, 1.4f);
        c.fill(t, rgb(60, 60, 70));
    }
    c.outline(rgb(0, 0, 0, 0.8f), 0.8f);
    save(c, dir, idx);
}

// The bottom bar's steel, dark: the bar prints the player, the funds and the
// income in white, and takes the player's tint on top.
void dark_plate(Canvas& c, float x, float y, float w, float h) {
    Mask m(c.w(), c.h());
    m.rect(x, y, w, h);
    // The grain is the same as in plate at the same coordinates; it is merely darkened, so a
    // change to steel alters both.
    c.fill(m, [&](float px, float py) { return shade(steel(px, py, float(c.w())), 0.3f); });
}

void corner(const std::string& dir, int idx) {
    Canvas c(120, 24);
    dark_plate(c, 0, 0, 120, 24);
    bevel(c, 0, 0, 120, 24, false);
    // The wells match the places in corner_icons: the bars fall within 40 to 60 and the bubble
    // within 62 to 118. Move them together.
    hole(c, 40, 2, 20, 20, 0.45f);
    hole(c, 62, 2, 56, 20, 0.45f);
    save(c, dir, idx);
}

} // namespace

void make_stats(const Env& env) {
    const std::string dir = env.out + "/stats";
    {
        Canvas c(160, 64);
        plate(c, 0, 0, 160, 64);
        Mask rivet(160, 64);
        // The rivets are 32 apart, half the height of 64, so the spacing carries on when copies
        // are stacked: 40 + 32 is 8 in the next one.
        for (float y : {8.0f, 40.0f}) {
            rivet.circle(4, y, 1.3f);
            rivet.circle(156, y, 1.3f);
        }
        c.fill(rivet, rgb(90, 92, 96));
        Mask edge(160, 64);
        edge.rect(0, 0, 1, 64);
        c.fill(edge, rgb(255, 255, 255, 0.5f));
        save(c, dir, 0);
    }
    {
        Canvas c(160, 30);
        plate(c, 0, 0, 160, 30);
        bevel(c, 0, 0, 160, 30, false);
        // The two wells meet at x 80 and leave 3 pixels at either end.
        hole(c, 3, 8, 77, 19, 0.5f);
        hole(c, 80, 8, 77, 19, 0.5f);
        save(c, dir, 1);
    }
    corner(dir, 2);
    for (int i = 3; i <= 5; i++) canhit_icon(dir, i);
    for (int a = 0; a < 3; a++) stats_panel(dir, a);
    unit_panel(dir, 9);
    unit_panel(dir, 10);
    corner_icons(dir, 11, true);
    corner_icons(dir, 12, false);
    corner(dir, 13);
    {
        Canvas c(64, 24);
        dark_plate(c, 0, 0, 64, 24);
        Mask top(64, 24);
        // There is a light line along the top but none at the sides, so pieces set side by side
        // show no drawn edge between them.
        top.rect(0, 0, 64, 1);
        c.fill(top, rgb(255, 255, 255, 0.5f));
        save(c, dir, 14);
    }
}

void make_portraits(const Env& env) {
    for (int a = 0; a < 4; a++) {
        Canvas c(80, 80);
        Mask bg(80, 80);
        bg.rect(0, 0, 80, 80);
        if (a < 3) {
            c.fill(bg, radial({30, 24}, 80, shade(army_col[a], 1.3f), shade(army_col[a], 0.45f)));
        } else {
            for (int k = 0; k < 3; k++) {
                Mask s(80, 80);
                // Subtracting PI / 2 makes the first sector start straight up; each one then turns
                // a further third of a circle about the centre.
                s.poly({{40, 40},
                        {40 + 80 * std::cos(k * 2 * PI / 3 - PI / 2),
                         40 + 80 * std::sin(k * 2 * PI / 3 - PI / 2)},
                        {40 + 80 * std::cos((k + 1) * 2 * PI / 3 - PI / 2),
                         40 + 80 * std::sin((k + 1) * 2 * PI / 3 - PI / 2)}});
                s.rect(0, 0, 0, 0);
                c.fill(s, shade(army_col[k], 0.9f));
            }
        }
        Mask em(80, 80);
        const Rgba light = rgb(250, 244, 225);
        if (a == 0) {
            // Crimson: a flame.
            em.poly({{40, 10},
                     {52, 30},
                     {58, 48},
                     {52, 64},
                     {40, 70},
                     {28, 64},
                     {22, 48},
                     {30, 34},
                     {34, 40},
                     {36, 26}});
            c.fill(em, light);
            Mask in(80, 80);
            in.poly({{40, 36}, {47, 50}, {46, 62}, {40, 66}, {34, 62}, {33, 50}});
            c.fill(in, shade(army_col[0], 1.1f));
        } else if (a == 1) {
            // Cobalt: a falcon's wing over a wave.
            em.poly(
                {{12, 46}, {40, 18}, {68, 12}, {52, 30}, {62, 30}, {44, 44}, {52, 44}, {30, 56}});
            c.fill(em, light);
            Mask wave(80, 80);
            Poly p;
            // The 31 points run from x 10 to 70, and the sine moves them up to 4 pixels either
            // side of y 64.
            for (int i = 0; i <= 30; i++) p.push_back({10 + i * 2.0f, 64 + 4 * std::sin(i * 0.5f)});
            wave.polyline(p, 4);
            c.fill(wave, light);
        } else if (a == 2) {
            // Pine: a pine tree.
            for (int k = 0; k < 3; k++)
                em.poly({{40, 10.0f + k * 14},
                         {60 - k * -3.0f, 36.0f + k * 14},
                         {20 + k * -3.0f, 36.0f + k * 14}});
            em.rect(36, 62, 8, 10);
            c.fill(em, light);
        } else {
            Mask q(80, 80);
            text(q, "?", 56, 40, 60, Align::CENTRE);
            // The thickened copy goes down first and leaves a dark edge 2.5 wide around the sign;
            // filled second, it would cover the light one.
            Mask e = q.dilated(2.5f);
            c.fill(e, rgb(20, 20, 20, 0.9f));
            c.fill(q, light);
        }
        Mask rim(80, 80);
        rim.polyline(rect_poly(1.5f, 1.5f, 77, 77), 3, Xform(), true);
        c.fill(rim, rgb(20, 20, 20, 0.8f));
        // The armies are stored by name, as army1 to army3, while the question mark belongs to the
        // numbered misc set.
        if (a < 3)
            save_named(c, env.out + "/army" + std::to_string(a + 1) + ".png");
        else
            save(c, env.out + "/misc", 51);
    }
}

} // namespace art
