// Terrain, building and special tiles. Ground textures use noise that
// repeats every 32 pixels, so neighbouring tiles join without seams.
// Autotiled numbers (roads, rivers, beaches) follow a 4-bit mask of the
// sides that connect: north 1, east 2, south 4, west 8.
#include "tools/art/art.h"

namespace art {

namespace {

// Value noise on a lattice that wraps every `period` cells.
float pnoise(float x, float y, int period, uint32_t seed) {
    // Splits the point into a lattice cell and the position within it, fx and fy from 0 up to 1.
    // Using floor rather than a plain cast keeps this true for negative input: -0.25 gives cell -1
    // and fraction 0.75.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    auto h = [&](int a, int b) {
        // C++ keeps the sign in %, so one % is not enough: with period 4, -1 gives -1, and adding
        // 4 and reducing again gives 3. The far edge meets the near one because cell 4 hashes as
        // cell 0.
        a = ((a % period) + period) % period;
        b = ((b % period) + period) % period;
        return hash01(uint32_t(a), uint32_t(b), seed);
    };
    // Smoothstep weights have zero slope at both ends, which hides the lattice lines that straight
    // blending would show.
    float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    float v0 = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * ux;
    float v1 = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * ux;
    return v0 + (v1 - v0) * uy;
}

// Tileable fractal noise over a 32-pixel tile (x, y in pixels).
float tnoise(float x, float y, uint32_t seed, int base = 4) {
    // Adds three octaves, each with double the cells and half the weight of the one before. With
    // base 4 they have 4, 8 and 16 cells across the tile, weighted 0.5, 0.25 and 0.125.
    float s = 0, amp = 0.5f, norm = 0;
    int period = base;
    for (int o = 0; o < 3; o++) {
        // Scales pixels to cells so that 32 pixels span exactly one period. With period 4, x = 32
        // becomes 4, which pnoise wraps to 0. The period passed to pnoise must match this factor,
        // or the seam shows.
        float f = period / 32.0f;
        s += pnoise(x * f, y * f, period, seed + o * 31) * amp;
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    // The weights add up to 0.875, so dividing by norm brings the sum back to the range of a
    // single octave.
    return s / norm;
}

// Two independent noises work together: the coarse one picks a green between two tones, the finer
// one varies the brightness from 0.92 to 1.08.
Rgba grass_at(float x, float y) {
    float n = tnoise(x, y, 7);
    float m = tnoise(x, y, 99, 8);
    Rgba c = mix(rgb(88, 142, 58), rgb(126, 176, 80), n);
    return shade(c, 0.92f + 0.16f * m);
}

// Replaces each pixel with opaque grass whatever was there, so it has to come before other drawing
// on the tile. ox is the canvas column where the pattern starts.
void grass(Canvas& c, int ox = 0) {
    c.map([&](Rgba, int x, int y) {
        Rgba g = grass_at(float(x - ox), float(y));
        return Rgba{g.r, g.g, g.b, 1};
    });
}

void tufts(Canvas& c, uint32_t seed, int n, Rgba col) {
    for (int i = 0; i < n; i++) {
        // Positions come from hashes of the seed and index, so a tile looks the same on each run.
        // Roots lie between 2 and 30, and two short strokes from each root form a V.
        float x = 2 + hash01(seed, i, 1) * 28, y = 2 + hash01(seed, i, 2) * 28;
        Mask m(c.w(), c.h());
        m.line({x, y}, {x - 1, y - 2.5f}, 0.8f);
        m.line({x, y}, {x + 1, y - 2.5f}, 0.8f);
        c.fill(m, col);
    }
}

// Paints from the ground up: a shadow shifted down and right, the crown, then a soft highlight at
// the upper left. The order matters because each fill covers part of the last.
void tree(Canvas& c, float x, float y, float r, uint32_t seed) {
    Mask sh(c.w(), c.h());
    sh.ellipse(x + 2, y + 2.5f, r, r * 0.8f);
    c.fill(sh, rgb(20, 40, 10, 0.45f));
    Mask m(c.w(), c.h());
    for (int k = 0; k < 5; k++) {
        // Five lobes sit 72 degrees apart, each turned a little by the hash so that crowns differ.
        // Their centres are 0.45 r out and their radius is 0.62 r, so the crown reaches about 1.07
        // r, slightly beyond the radius asked for.
        float a = k * 2 * PI / 5 + hash01(seed, k) * 0.6f;
        m.circle(x + std::cos(a) * r * 0.45f, y + std::sin(a) * r * 0.45f, r * 0.62f);
    }
    c.fill(m, radial({x - r * 0.4f, y - r * 0.5f}, r * 1.6f, rgb(70, 138, 56), rgb(22, 70, 28)));
    Mask hl(c.w(), c.h());
    hl.circle(x - r * 0.35f, y - r * 0.35f, r * 0.28f);
    c.fill(hl, rgb(150, 200, 110, 0.5f));
}

// Adds a centre square of width w and an arm from it to each connected side. The arms run to the
// tile edge, so equal widths meet across the border. With w = 16 and mask 5, a is 8 and the result
// is a strip from x 8 to 24 over the full height.
void road_mask(Mask& m, int mask, float w) {
    float a = 16 - w / 2;
    m.rect(a, a, w, w);
    if (mask & 1) m.rect(a, 0, w, 16);
    if (mask & 2) m.rect(16, a, 16, w);
    if (mask & 4) m.rect(a, 16, w, 16);
    if (mask & 8) m.rect(0, a, 16, w);
}

void road(Canvas& c, int mask) {
    Mask edge(32, 32), top(32, 32);
    // The same shape at two widths leaves a kerb of (16 - 13) / 2 = 1.5 pixels on both sides. It
    // stays open where an arm leaves the tile, because both shapes reach the edge there.
    road_mask(edge, mask, 16);
    road_mask(top, mask, 13);
    c.fill(edge, rgb(120, 110, 90));
    c.fill(top, [](float x, float y) {
        float n = tnoise(x, y, 55, 8);
        return mix(rgb(168, 160, 140), rgb(190, 182, 160), n);
    });
    Mask dash(32, 32);
    // A dash appears only on a connected arm, so the crossing itself stays bare. Each is 5 long
    // and starts 2 from the edge, which leaves a gap of 4 between the dashes of two joined tiles.
    // 15.3 plus half of 1.4 centres it on 16.
    if (mask & 1) dash.rect(15.3f, 2, 1.4f, 5);
    if (mask & 4) dash.rect(15.3f, 25, 1.4f, 5);
    if (mask & 2) dash.rect(25, 15.3f, 5, 1.4f);
    if (mask & 8) dash.rect(2, 15.3f, 5, 1.4f);
    c.fill(dash, rgb(235, 225, 190, 0.8f));
}

// depth blends from the deep colours at 0 to the shallow ones at 1, so a larger value gives
// lighter water.
Rgba water_at(float x, float y, int frame, float depth) {
    // Each frame moves the noise by a third of a tile, the colours along x and the glints along y.
    // Frame 3 would be shifted by 32, the same picture as frame 0, so three frames loop without a
    // jump. Another frame count needs another divisor here.
    float n = tnoise(x + frame * 32.0f / 3, y, 300, 4);
    float m = tnoise(x, y + frame * 32.0f / 3, 301, 8);
    Rgba deep = mix(rgb(30, 78, 150), rgb(48, 104, 180), n);
    Rgba shallow = mix(rgb(70, 160, 190), rgb(100, 190, 205), n);
    Rgba c = mix(deep, shallow, depth);
    // Glints begin where the noise passes 0.68 and grow to the cap of 0.6 at 0.83, so highlights
    // never turn fully white.
    float glint = std::max(0.0f, (m - 0.68f) * 4);
    return mix(c, rgb(220, 240, 255), std::min(0.6f, glint));
}

// An animation strip of `frames` 32-pixel frames of water.
Canvas water_strip(int frames, float depth) {
    Canvas c(32 * frames, 32);
    c.map([&](Rgba, int x, int y) {
        // Splits a strip column into a frame and a column inside it: x = 70 is column 6 of frame
        // 2. Each frame is therefore a complete tile that joins its neighbours by itself.
        Rgba w = water_at(float(x % 32), float(y), x / 32, depth);
        return Rgba{w.r, w.g, w.b, 1};
    });
    return c;
}

void river(Canvas& c, int mask) {
    grass(c);
    Mask bank(32, 32), water(32, 32);
    // The bank is 22 wide and the water 17, which leaves 2.5 pixels of bank on either side. Bank
    // goes down first and the water covers its middle.
    road_mask(bank, mask, 22);
    bank.circle(16, 16, 11);
    road_mask(water, mask, 17);
    water.circle(16, 16, 8.5f);
    bank.blur(1, 1);
    c.fill(bank, rgb(150, 130, 90));
    c.fill(water, [](float x, float y) { return water_at(x, y, 0, 0.35f); });
}

// Here a mask bit marks a side where water comes in, not one that connects. Mask 0 leaves plain
// sand with shells. The seed changes both the sand grain and the shell positions.
void beach(Canvas& c, int mask, uint32_t seed) {
    c.map([&](Rgba, int x, int y) {
        float n = tnoise(float(x), float(y), 400 + seed, 8);
        Rgba s = mix(rgb(222, 200, 142), rgb(240, 224, 170), n);
        return Rgba{s.r, s.g, s.b, 1};
    });
    // Water reaches in from each open side; the wet band is darker sand.
    Mask wet(32, 32), water(32, 32);
    // Adds a strip of depth d along each set side. Wet sand, water and foam all use it with
    // different depths, so their edges run parallel, also round the corners.
    auto side = [&](Mask& m, float d) {
        if (mask & 1) m.rect(0, 0, 32, d);
        if (mask & 2) m.rect(32 - d, 0, d, 32);
        if (mask & 4) m.rect(0, 32 - d, 32, d);
        if (mask & 8) m.rect(0, 0, d, 32);
    };
    side(wet, 15);
    side(water, 11);
    wet.blur(2);
    water.blur(1);
    // Wet sand reaches 15 pixels in and water 11, so about 4 pixels of dark sand stay visible once
    // the water is painted over it.
    c.fill(wet, rgb(196, 170, 116, 0.8f));
    c.fill(water, [](float x, float y) { return water_at(x, y, 0, 0.55f); });
    Mask foam(32, 32);
    side(foam, 12);
    Mask inner(32, 32);
    side(inner, 10.5f);
    foam.subtract(inner);
    c.fill(foam, rgb(240, 248, 250, 0.7f));
    for (int i = 0; i < 3; i++) {
        Mask sh(32, 32);
        sh.circle(6 + hash01(seed, i, 5) * 20, 6 + hash01(seed, i, 6) * 20, 0.9f);
        // invert() changes the mask in place, so the next statement turns it back. Without that
        // second call the following pass would keep its shell in the water instead of off it.
        sh.intersect(water.invert());
        water.invert();
        c.fill(sh, rgb(250, 245, 230, 0.9f));
    }
}

void mountain(Canvas& c) {
    grass(c);
    struct Peak {
        float x, base, w, h;
    };
    // Listed from back to front: the second peak stands lower in the picture and is painted over
    // the right flank of the first.
    const Peak peaks[] = {{10, 27, 18, 20}, {22, 29, 20, 25}};
    for (const Peak& p : peaks) {
        Mask body(32, 32), lit(32, 32), snow(32, 32);
        // y grows downwards, so the top is the base minus the height: 27 - 20 = 7 for the first
        // peak and 29 - 25 = 4 for the second.
        float top = p.base - p.h;
        body.poly({{p.x - p.w / 2, p.base}, {p.x, top}, {p.x + p.w / 2, p.base}});
        lit.poly({{p.x - p.w / 2, p.base}, {p.x, top}, {p.x - 1, p.base}});
        // The outer snow corners lie exactly on the slopes: at 0.32 of the height the mountain is
        // 0.32 * w / 2 = 0.16 w wide to each side. Change both factors together, or the snow
        // leaves the rock. The last two points make the lower edge ragged.
        snow.poly({{p.x - p.w * 0.16f, top + p.h * 0.32f},
                   {p.x, top},
                   {p.x + p.w * 0.16f, top + p.h * 0.32f},
                   {p.x + 1, top + p.h * 0.26f},
                   {p.x - 1, top + p.h * 0.36f}});
        Mask sh(32, 32);
        sh.ellipse(p.x + 2, p.base, p.w * 0.55f, 2.5f);
        c.fill(sh, rgb(30, 40, 20, 0.4f));
        c.fill(body, rgb(124, 110, 88));
        c.fill(lit, rgb(170, 156, 126));
        c.fill(snow, rgb(245, 245, 250));
    }
}

void bridge(Canvas& c, bool horizontal) {
    // The river runs across the deck: a horizontal bridge gets mask 5, north to south, and a
    // vertical one mask 10.
    river(c, horizontal ? 5 : 10);
    // The deck is described once, lying horizontally. Turning it a quarter about the tile centre
    // gives the vertical bridge.
    Xform t = horizontal ? Xform() : Xform::rotate_about(PI / 2, 16, 16);
    Mask deck(32, 32), rail(32, 32), planks(32, 32);
    deck.rect(0, 9, 32, 14, t);
    // With the rails the bridge covers 8 to 24, the same 16 pixels as a road with its kerb, so the
    // two line up at the tile edge.
    rail.rect(0, 8, 32, 2, t);
    rail.rect(0, 22, 32, 2, t);
    // Planks are 4 apart, which divides 32, so the spacing carries on into the next bridge tile.
    for (float x = 1; x < 32; x += 4) planks.line({x, 10}, {x, 22}, 0.7f, t, false);
    c.fill(deck, rgb(150, 112, 70));
    c.fill(planks, rgb(110, 80, 50, 0.8f));
    c.fill(rail, rgb(90, 66, 42));
}

void burnt(Canvas& c) {
    c.map([](Rgba, int x, int y) {
        float n = tnoise(float(x), float(y), 500, 8);
        Rgba s = mix(rgb(58, 54, 50), rgb(92, 86, 74), n);
        return Rgba{s.r, s.g, s.b, 1};
    });
    // Fixed spots, paired by index, keep the stumps spread out. Both arrays need as many entries
    // as the loop below has passes.
    const float xs[] = {7, 22, 13, 26, 6};
    const float ys[] = {8, 9, 18, 24, 25};
    for (int i = 0; i < 5; i++) {
        Mask st(32, 32), ash(32, 32);
        ash.ellipse(xs[i] + 1, ys[i] + 1, 3.5f, 2.5f);
        c.fill(ash, rgb(150, 145, 135, 0.5f));
        st.circle(xs[i], ys[i], 1.8f);
        c.fill(st, rgb(30, 24, 20));
    }
}

void ground(Canvas& c, Rgba a, Rgba b, uint32_t seed) {
    c.map([&](Rgba, int x, int y) {
        float n = tnoise(float(x), float(y), seed, 8);
        Rgba s = mix(a, b, n);
        return Rgba{s.r, s.g, s.b, 1};
    });
}

void make_land(const std::string& dir) {
    // Road numbers by connection mask.
    const int road_num[16] = {0, 1, 0, 5, 1, 1, 6, 12, 0, 8, 0, 11, 7, 10, 9, 13};
    for (int n = 0; n <= 20; n++) {
        Canvas c(32, 32);
        if (n == 2) {
            grass(c);
            const float tx[] = {8, 22, 15, 6, 25};
            const float ty[] = {8, 7, 16, 24, 23};
            // Radii alternate between 6.5 and 5.5, and later trees overlap earlier ones.
            for (int i = 0; i < 5; i++) tree(c, tx[i], ty[i], 6.5f - (i % 2), 10 + i);
        } else if (n == 3) {
            grass(c);
            tufts(c, 3, 5, rgb(70, 120, 45, 0.7f));
        } else if (n == 4) {
            mountain(c);
        } else if (n == 20) {
            burnt(c);
        } else if (n == 14 || n == 15) {
            bridge(c, n == 14);
        } else if (n == 16) {
            ground(c, rgb(142, 112, 74), rgb(172, 140, 96), 600);
            tufts(c, 16, 3, rgb(110, 130, 60, 0.8f));
        } else if (n == 17) {
            ground(c, rgb(120, 116, 108), rgb(150, 146, 136), 601);
            for (int i = 0; i < 7; i++) {
                Mask r(32, 32);
                float x = 4 + hash01(17, i, 1) * 24, y = 4 + hash01(17, i, 2) * 24;
                // Stones are pentagons with a radius from 2 to 4, each turned by its own hash.
                r.poly(regular_poly(x, y, 2 + hash01(17, i, 3) * 2, 5, hash01(17, i, 4) * 3));
                c.fill(r, rgb(88, 84, 80));
            }
        } else if (n == 18) {
            ground(c, rgb(214, 190, 132), rgb(236, 216, 160), 602);
        } else if (n == 19) {
            grass(c);
            for (int i = 0; i < 10; i++) {
                Mask f(32, 32);
                f.circle(3 + hash01(19, i, 1) * 26, 3 + hash01(19, i, 2) * 26, 1.2f);
                const Rgba cols[] = {rgb(250, 240, 120), rgb(250, 250, 250), rgb(230, 120, 170)};
                c.fill(f, cols[i % 3]);
            }
        } else {
            // Numbers 0, 1 and 5 to 13 arrive here. The loop searches the table backwards, from
            // the number to the first mask that uses it.
            grass(c);
            int mask = 0;
            for (int k = 0; k < 16; k++)
                if (road_num[k] == n) {
                    mask = k;
                    break;
                }
            // The first match for 0 is mask 0 and for 1 is mask 1, which would draw a stub. These
            // lines choose the full straights instead, east to west and north to south.
            if (n == 0) mask = 10;
            if (n == 1) mask = 5;
            road(c, mask);
        }
        save(c, dir, n);
    }
}

// Lays down a blurred shadow, shifted to the lower right, before the walls cover most of it. No
// ground is painted under it.
void building_base(Canvas& c) {
    Mask sh(32, 32);
    sh.round_rect(3, 5, 28, 26, 3);
    sh.blur(1);
    c.fill(sh, rgb(0, 0, 0, 0.35f));
}

// Each block composes one picture and saves it under a fixed number. Masks are built first and
// then filled from back to front, and the outline comes last so that it takes in the finished
// shape.
void make_buildings(const std::string& dir) {
    const Rgba wall = pal::body(), roof = rgb(196, 192, 182), ink = pal::ink();
    // 0 HQ: a keep with a dome and a flag.
    {
        Canvas c(32, 32);
        building_base(c);
        Mask w(32, 32), r(32, 32), d(32, 32), win(32, 32), fl(32, 32), pole(32, 32);
        w.rect(3, 12, 26, 18);
        w.rect(2, 10, 6, 20);
        w.rect(24, 10, 6, 20);
        r.rect(3, 12, 26, 3);
        d.ellipse(16, 13, 7, 6);
        d.rect(9, 13, 14, 4);
        for (float x : {6.0f, 12.0f, 18.0f, 24.0f}) win.rect(x, 19, 3, 4);
        win.rect(14, 24, 4, 6);
        pole.rect(15.4f, 1, 1.2f, 8);
        // The flag starts at 16.6, the right edge of the pole (15.4 + 1.2), so no gap shows
        // between them.
        fl.poly({{16.6f, 1}, {24, 3}, {16.6f, 5.5f}});
        c.fill(w, wall);
        c.fill(r, roof);
        c.fill(d, radial({13, 9}, 9, rgb(240, 238, 230), rgb(170, 166, 156)));
        c.fill(win, rgb(60, 66, 80));
        c.fill(pole, pal::dark());
        c.fill(fl, rgb(235, 232, 225));
        c.outline(ink, 1.0f);
        save(c, dir, 0);
    }
    // 1 oil derrick: lattice tower over a dark oil pool.
    {
        Canvas c(32, 32);
        Mask pool(32, 32), tower(32, 32), tank(32, 32);
        pool.ellipse(16, 26, 11, 4);
        c.fill(pool, rgb(20, 18, 16, 0.9f));
        tower.line({8, 28}, {16, 3}, 2);
        tower.line({24, 28}, {16, 3}, 2);
        // The bars end close to the slanted legs: at y 14 the left leg has moved from 8 to 8 + 8 *
        // 14 / 25, about 12.5. Moving a leg means working these ends out again.
        tower.line({10.5f, 21}, {21.5f, 21}, 1.5f);
        tower.line({12.5f, 14}, {19.5f, 14}, 1.5f);
        tower.line({10.5f, 21}, {19.5f, 14}, 1.2f);
        tower.line({21.5f, 21}, {12.5f, 14}, 1.2f);
        tank.round_rect(22, 16, 8, 12, 2);
        c.fill(tank, roof);
        c.fill(tower, rgb(110, 104, 96));
        Mask top(32, 32);
        top.rect(13, 2, 6, 3);
        c.fill(top, wall);
        c.outline(ink, 1.0f);
        save(c, dir, 1);
    }
    // 2 factory: sawtooth roof and a chimney.
    {
        Canvas c(32, 32);
        building_base(c);
        Mask w(32, 32), saw(32, 32), ch(32, 32), door(32, 32), glass(32, 32);
        w.rect(2, 12, 28, 18);
        for (int k = 0; k < 3; k++) {
            // Three teeth of 9.33 fill the 28 pixels of the wall, from 2 to 30. Each has its
            // upright face on the right, with the glass just inside it.
            float x = 2 + k * 9.33f;
            saw.poly({{x, 13}, {x + 9.33f, 6}, {x + 9.33f, 13}});
            glass.poly({{x + 6.5f, 8.2f}, {x + 9.0f, 6.5f}, {x + 9.0f, 12.5f}, {x + 6.5f, 12.5f}});
        }
        ch.rect(24, 1, 4, 10);
        door.rect(12, 20, 8, 10);
        // The chimney is filled before the roof, which then hides its foot.
        c.fill(ch, rgb(150, 140, 130));
        c.fill(w, wall);
        c.fill(saw, roof);
        c.fill(glass, rgb(120, 150, 170));
        c.fill(door, rgb(70, 70, 76));
        Mask stripe(32, 32);
        for (float y = 21; y < 30; y += 2.5f) stripe.rect(12, y, 8, 0.9f);
        c.fill(stripe, rgb(120, 120, 126));
        c.outline(ink, 1.0f);
        save(c, dir, 2);
    }
    // 3 airfield: runway with a hangar and a control tower.
    {
        Canvas c(32, 32);
        Mask pad(32, 32), strip(32, 32), hangar(32, 32), tower(32, 32), cab(32, 32);
        pad.round_rect(1, 1, 30, 30, 3);
        strip.rect(2, 20, 28, 7);
        hangar.round_rect(3, 4, 15, 12, 5);
        // A plain rectangle over the lower half squares off the bottom corners, leaving just the
        // roof rounded.
        hangar.rect(3, 10, 15, 6);
        tower.rect(23, 6, 4, 12);
        cab.rect(21, 3, 8, 4);
        c.fill(pad, rgb(170, 168, 160));
        c.fill(strip, rgb(90, 92, 96));
        Mask dash(32, 32);
        for (float x = 4; x < 30; x += 6) dash.rect(x, 23, 3, 1.2f);
        c.fill(dash, rgb(240, 240, 230));
        c.fill(hangar, wall);
        Mask door(32, 32);
        door.rect(6, 11, 9, 5);
        c.fill(door, rgb(70, 70, 76));
        c.fill(tower, roof);
        c.fill(cab, rgb(120, 160, 180));
        c.outline(ink, 1.0f);
        save(c, dir, 3);
    }
    // 4 shipyard: quay with a crane over a water basin.
    {
        Canvas c(32, 32);
        Mask quay(32, 32), water(32, 32), shed(32, 32), crane(32, 32);
        quay.rect(0, 0, 32, 32);
        water.rect(12, 12, 20, 20);
        c.fill(quay, rgb(176, 172, 162));
        c.fill(water, [](float x, float y) { return water_at(x, y, 0, 0.2f); });
        shed.rect(2, 2, 14, 9);
        shed.rect(2, 2, 8, 26);
        c.fill(shed, wall);
        Mask roofm(32, 32);
        roofm.rect(2, 2, 14, 3);
        c.fill(roofm, roof);
        crane.line({14, 28}, {14, 8}, 2);
        crane.line({14, 8}, {28, 8}, 1.6f);
        crane.line({14, 14}, {20, 8}, 1);
        crane.line({26, 8}, {26, 18}, 0.7f);
        c.fill(crane, rgb(200, 170, 60));
        Mask bollard(32, 32);
        // Bollards stand at x 11, on the strip of quay between the shed, which ends at 10, and the
        // basin, which starts at 12.
        for (float y : {16.0f, 22.0f, 28.0f}) bollard.circle(11, y, 1);
        c.fill(bollard, pal::dark());
        c.outline(ink, 0.8f);
        save(c, dir, 4);
    }
}

void make_special(const std::string& dir) {
    // 0 teleporter: a pad with a turning ring of lights (3 frames).
    {
        Canvas c(96, 32);
        for (int f = 0; f < 3; f++) {
            Canvas t(32, 32);
            grass(t);
            Mask pad(32, 32), ring(32, 32), core(32, 32);
            pad.poly(regular_poly(16, 16, 14, 8, PI / 8));
            t.fill(pad, rgb(70, 70, 86));
            // The inner circle is listed in reverse, so it winds the other way and cuts a hole.
            // What remains is a ring from radius 8 to 11.
            ring.polys({ellipse_poly(16, 16, 11, 11, 40), [] {
                            Poly h = ellipse_poly(16, 16, 8, 8, 40);
                            return Poly(h.rbegin(), h.rend());
                        }()});
            t.fill(ring, rgb(110, 120, 200));
            core.circle(16, 16, 6);
            t.fill(core, radial({16, 16}, 7, rgb(240, 240, 255), rgb(120, 140, 240)));
            for (int k = 0; k < 4; k++) {
                // Four lights sit 90 degrees apart and each frame turns them by 30. After three
                // frames they have moved one full spacing, so the loop closes. Their radius of 9.5
                // is the middle of the ring.
                float a = k * PI / 2 + f * PI / 6;
                Mask l(32, 32);
                l.circle(16 + 9.5f * std::cos(a), 16 + 9.5f * std::sin(a), 1.6f);
                t.fill(l, rgb(250, 250, 255));
            }
            t.outline(pal::ink(), 0.6f);
            c.draw(t, f * 32, 0);
        }
        save(c, dir, 0);
    }
    // 1 impassable: a jagged chasm of dark crystal rock.
    {
        Canvas c(32, 32);
        c.map([](Rgba, int x, int y) {
            float n = tnoise(float(x), float(y), 700, 8);
            Rgba s = mix(rgb(26, 24, 30), rgb(60, 56, 68), n);
            return Rgba{s.r, s.g, s.b, 1};
        });
        for (int i = 0; i < 6; i++) {
            Mask m(32, 32);
            float x = 4 + hash01(71, i, 1) * 24, y = 4 + hash01(71, i, 2) * 24;
            m.poly({{x, y - 6}, {x + 3, y}, {x, y + 3}, {x - 3, y}});
            c.fill(m, rgb(120, 110, 150));
            Mask h(32, 32);
            // Covers the upper right quarter of the crystal with a lighter tone, so it reads as a
            // facet.
            h.poly({{x, y - 6}, {x + 3, y}, {x, y}});
            c.fill(h, rgb(180, 170, 210));
        }
        save(c, dir, 1);
    }
}

} // namespace

void make_tiles(const Env& env) {
    const std::string t = env.out + "/tiles";
    make_land(t + "/land");
    // River pictures are numbered by the mask itself, with no table as for roads.
    for (int m = 0; m < 16; m++) {
        Canvas c(32, 32);
        river(c, m);
        save(c, t + "/river", m);
    }
    save(water_strip(3, 0.0f), t + "/sea", 0);
    {
        Canvas c = water_strip(3, 0.15f);
        for (int f = 0; f < 3; f++)
            for (int i = 0; i < 4; i++) {
                // The hash takes i but not f, so the rocks stay put from frame to frame. Centres
                // lie 5 to 27 into the frame and the widest foam is 4.8, so nothing spills into
                // the next one.
                float x = f * 32 + 5 + hash01(81, i, 1) * 22, y = 5 + hash01(81, i, 2) * 22;
                Mask foam(96, 32), rock(96, 32);
                // Foam swells from 4.2 to 4.8 in the middle frame, which makes it pulse once per
                // loop.
                foam.ellipse(x, y + 0.5f, 4.2f + (f == 1 ? 0.6f : 0), 3.2f);
                rock.poly(regular_poly(x, y, 3.0f, 6, hash01(81, i, 3)));
                c.fill(foam, rgb(230, 240, 250, 0.6f));
                c.fill(rock, rgb(96, 92, 88));
            }
        save(c, t + "/sea", 1);
    }
    for (int n = 0; n < 25; n++) {
        Canvas c(32, 32);
        // Numbers 0 to 15 are shore masks. 16 to 24 have no water at all and differ from each
        // other by seed alone.
        beach(c, n < 16 ? n : 0, uint32_t(n));
        save(c, t + "/shoal", n);
    }
    // Number 25 is a strip of three frames, 96 pixels wide, unlike the single tiles before it.
    save(water_strip(3, 0.75f), t + "/shoal", 25);
    make_buildings(t + "/buildings");
    make_special(t + "/special");
}

} // namespace art
