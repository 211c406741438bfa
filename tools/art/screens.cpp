// Full-screen pictures (800x600), the title picture with the menu labels,
// the help pages and the panels of the misc set.
#include <algorithm>

#include "tools/art/art.h"

namespace art {

// The outline starts at the top left corner (x, y) and stays within 230 by 200, the size
// highlight() gives its large canvas. The title picture and the highlight both use it, so a change
// here alters both alike.
void hex_large(Mask& m, float x, float y) {
    m.poly({{x + 1, y + 100},
            {x + 60, y + 1},
            {x + 172, y + 1},
            {x + 229, y + 100},
            {x + 174, y + 199},
            {x + 60, y + 199}});
}

// The small outline spans 1 to 130 across and 1 to 112 down from (x, y). The label centre in
// title_overlay(), 65.5 and 56, is derived from these extents.
void hex_small(Mask& m, float x, float y) {
    m.poly({{x + 1, y + 56},
            {x + 31, y + 1},
            {x + 100, y + 1},
            {x + 130, y + 56},
            {x + 100, y + 112},
            {x + 31, y + 112}});
}

// Paints three layers from the bottom up: a blurred shadow, the widened outline in the edge
// colour, then the letters. The order matters, since each layer covers the middle of the one
// before and only its border stays visible.
void title_text(Canvas& c, const std::string& s, float px, float x, float y, Align a, Rgba fill,
                Rgba edge) {
    Mask m(c.w(), c.h());
    text(m, s, px, x, y, a);
    // The edge grows with the text, 4.5 pixels at size 72, but never gets thinner than one pixel.
    // The shadow is taken from this widened shape, so it shows beyond the edge too.
    Mask e = m.dilated(std::max(1.0f, px / 16));
    Mask sh = e.shifted(2, 3);
    sh.blur(2);
    c.fill(sh, rgb(0, 0, 0, 0.6f));
    c.fill(e, edge);
    // The gradient runs over the estimated height of the letters, three quarters of the size above
    // y. Size 40 at y = 58 shades from 28 down to 58.
    float top = y - px * 0.75f;
    c.fill(m, linear({0, top}, shade(fill, 1.25f), {0, y}, shade(fill, 0.85f)));
}

namespace {

const int W = 800, H = 600;

// A dim strategic map: noise terrain, a hexagon grid and a vignette. A
// screen with plain buttons (white at 0.4 under black labels) has it lifted
// onto a floor of dark slate, so that they stay light enough wherever they
// stand.
Canvas backdrop(uint32_t seed, float bright, Rgba tint, float tint_amount, bool lifted = true) {
    Canvas c(W, H);
    // The coarse noise h alone picks the kind of terrain; the finer f only splits the band from
    // 0.45 to 0.62 into dark and light green. The same seed gives the same map on each run.
    c.map([&](Rgba, int x, int y) {
        float h = fbm(x / 170.0f, y / 170.0f, seed, 5);
        float f = fbm(x / 40.0f, y / 40.0f, seed + 9, 3);
        Rgba col;
        if (h < 0.42f)
            col = mix(rgb(22, 52, 100), rgb(40, 90, 150), h / 0.42f);
        else if (h < 0.45f)
            col = rgb(196, 180, 130);
        else if (h < 0.62f)
            col = f > 0.55f ? rgb(44, 96, 44) : rgb(84, 130, 62);
        else if (h < 0.7f)
            col = rgb(110, 104, 86);
        else
            col = rgb(160, 156, 150);
        col = mix(col, tint, tint_amount);
        // Both offsets run from -0.5 to 0.5, so the factor is 1 in the middle and 1 - 1.3 * 0.5 =
        // 0.35 in a corner. It scales the brightness after the tint has been mixed in.
        float dx = (x - W / 2.0f) / W, dy = (y - H / 2.0f) / H;
        float v = 1 - 1.3f * (dx * dx + dy * dy);
        col = shade(col, bright * std::max(0.2f, v));
        if (!lifted) return Rgba{col.r, col.g, col.b, 1};
        const Rgba floor = rgb(50, 54, 64);
        // Squeezes each channel into the range from the floor to 1: black becomes the floor and
        // white stays white. With a red floor of 50 / 255, about 0.2, a red of 0.5 becomes about
        // 0.6.
        return Rgba{floor.r + col.r * (1 - floor.r), floor.g + col.g * (1 - floor.g),
                    floor.b + col.b * (1 - floor.b), 1};
    });
    // Hexagon grid, flat-topped, 40 px across.
    Mask grid(W, H);
    // Flat-topped hexagons of radius 20 repeat every 30 pixels across and about 34.6 down. Odd
    // columns sit half a row lower so that the cells interlock. Both loops start at -1 to cover
    // the left and top borders.
    const float r = 20, hx = r * 1.5f, hy = r * std::sqrt(3.0f);
    for (int col = -1; col * hx < W + r; col++)
        for (int row = -1; row * hy < H + r; row++) {
            float cx = col * hx, cy = row * hy + ((col & 1) ? hy / 2 : 0);
            grid.polyline(regular_poly(cx, cy, r, 6), 0.8f, Xform(), true);
        }
    // Neighbouring cells draw their common side twice, but into one mask that is filled once, so
    // the faint white is blended only once per pixel.
    c.fill(grid, rgb(255, 255, 255, 0.06f));
    return c;
}

// The rectangle given is that of the body; the shadow reaches beyond it to the right and below.
// The rim is inset by one pixel because half of its two-pixel stroke falls outside its path. alpha
// applies to the body only, not to the shadow or rim.
void panel(Canvas& c, float x, float y, float w, float h, float alpha = 0.78f) {
    Mask sh(c.w(), c.h()), p(c.w(), c.h()), rim(c.w(), c.h());
    sh.round_rect(x + 4, y + 6, w, h, 10);
    sh.blur(4);
    c.fill(sh, rgb(0, 0, 0, 0.5f));
    p.round_rect(x, y, w, h, 10);
    c.fill(p, linear({0, y}, rgb(34, 40, 54, alpha), {0, y + h}, rgb(18, 22, 30, alpha)));
    rim.polyline(round_rect_poly(x + 1, y + 1, w - 2, h - 2, 9), 2.0f, Xform(), true);
    c.fill(rim, rgb(214, 186, 110, 0.9f));
}

// Plain text in one colour, without the edge and shadow of title_text(), so it needs a background
// that contrasts with it.
void label(Canvas& c, const std::string& s, float px, float x, float y, Align a, Rgba col) {
    Mask m(c.w(), c.h());
    text(m, s, px, x, y, a);
    c.fill(m, col);
}

const Rgba GOLD = rgb(236, 200, 110);
const Rgba EDGE = rgb(30, 20, 10, 0.95f);
// What the screens print black on: parchment, rimmed in gold.
const Rgba PAPER = rgb(238, 234, 222);

// Unlike panel(), it casts no shadow and takes one flat fill, so the colour under the black print
// is the same all over the plate.
void plate(Canvas& c, float x, float y, float w, float h, Rgba fill, float r = 6) {
    Mask p(c.w(), c.h()), rim(c.w(), c.h());
    p.round_rect(x, y, w, h, r);
    c.fill(p, fill);
    rim.polyline(round_rect_poly(x + 0.5f, y + 0.5f, w - 1, h - 1, r), 1.5f, Xform(), true);
    c.fill(rim, rgb(214, 186, 110, 0.9f));
}

// The rooms' and the hot-seat set-up's backdrop, with plates where they
// print in black: each slot's name, "Team" and buttons, the map's name, the
// settings column, Back, Start and the lobby notice; a near-black one under
// the red player-count notice.
void room_backdrop(const std::string& dir) {
    Canvas c = backdrop(36, 0.5f, rgb(30, 30, 30), 0.3f);
    // The four slots start at 26, 142, 258 and 374, with 8 pixels between them. The last ends at
    // 482, above the dark strip at 496.
    for (int k = 0; k < 4; k++) plate(c, 30, 26 + 116.0f * k, 320, 108, PAPER);
    plate(c, 30, 496, 330, 28, rgb(0, 0, 0));
    plate(c, 611, 388, 184, 23, PAPER, 4);
    plate(c, 421, 383, 184, 215, PAPER);
    // Back, Start and the lobby notice keep their places in pixels from the
    // screen's edges while the picture is stretched: their plates reach far
    // enough for 640 by 480 and 1024 by 768 too.
    plate(c, 4, 558, 112, 38, PAPER, 4);
    // White: "Start!" rests at half opacity, and black at half opacity
    // stands out from nothing better. Below the map's box, which ends at
    // 562.
    plate(c, 650, 563, 148, 34, rgb(255, 255, 255), 4);
    plate(c, 300, 4, 460, 23, PAPER, 4);
    save(c, dir, 36);
}

void next_button(Canvas& c) {
    // The page's invisible "Next" button covers (689, 551), 101 by 39.
    Mask b(W, H);
    // The drawn button is the clickable area less 4 pixels on each side: 689 + 4 = 693 and 101 - 8
    // = 93. The label is centred at 693 + 93 / 2 = 739.5. If the area moves, all of these must
    // follow.
    b.round_rect(693, 555, 93, 31, 8);
    c.fill(b, linear({0, 555}, rgb(236, 200, 110), {0, 586}, rgb(170, 120, 50)));
    label(c, "Next", 18, 739.5f, 577, Align::CENTRE, rgb(30, 24, 16));
}

// Each item is a gold heading with its wrapped text 22 pixels below, and the next item starts 14
// below the value text_wrapped() returns. The height is not checked, so the texts of a page must
// be short enough to end above the panel's bottom at 540.
void help_page(const std::string& dir, int idx, const std::string& title,
               const std::vector<std::pair<std::string, std::string>>& items, uint32_t seed) {
    Canvas c = backdrop(seed, 0.55f, rgb(20, 30, 50), 0.3f, false);
    panel(c, 40, 30, 720, 510);
    title_text(c, title, 34, 400, 82, Align::CENTRE, GOLD, EDGE);
    float y = 130;
    for (const auto& it : items) {
        label(c, it.first, 17, 70, y, Align::LEFT, GOLD);
        Mask m(W, H);
        float end = text_wrapped(m, it.second, 14, 90, y + 22, 640, 19);
        c.fill(m, rgb(232, 230, 222));
        y = end + 14;
    }
    // Picture 45 is page 1 and picture 48 is page 4. The numbers must stay consecutive, and the
    // total is fixed text that has to change when a page is added.
    label(c, "Page " + std::to_string(idx - 44) + " of 4", 13, 60, 580, Align::LEFT,
          rgb(220, 220, 220));
    next_button(c);
    save(c, dir, idx);
}

// No backdrop is painted here: the picture holds just the title and the menu hexagons, which are
// themselves slightly see-through.
void title_overlay(const std::string& dir) {
    Canvas c(W, H);
    title_text(c, "QUILLFRONT", 54, 40, 70, Align::LEFT, GOLD, EDGE);
    label(c, "Three armies. One front.", 18, 44, 98, Align::LEFT, rgb(240, 236, 220));
    struct Hex {
        const char* text;
        float x, y;
        bool large;
    };
    // Each position is the top left corner of a hexagon's box, as hex_large() and hex_small()
    // expect, not its centre.
    const Hex hexes[] = {{"Hotseat", 381, 96, true},       {"Options", 556, 199, true},
                         {"Network Game", 380, 299, true}, {"Load Game", 583, 81, false},
                         {"Quit", 581, 402, false},        {"Map Editor", 305, 240, false}};
    for (const Hex& h : hexes) {
        Mask m(W, H), rim(W, H);
        if (h.large)
            hex_large(m, h.x, h.y);
        else
            hex_small(m, h.x, h.y);
        Mask in = m;
        Mask sh = m.shifted(4, 6);
        sh.blur(4);
        c.fill(sh, rgb(0, 0, 0, 0.45f));
        // Half the outline's extent gives the centre: Hotseat at (381, 96) is centred on (496,
        // 196). The label goes 0.35 of its size lower, 8.4 pixels for size 24, because text is
        // placed by its baseline.
        float cy = h.y + (h.large ? 100 : 56), cx = h.x + (h.large ? 115 : 65.5f);
        c.fill(m, radial({cx - 30, cy - 40}, h.large ? 160 : 100, rgb(52, 62, 84, 0.88f),
                         rgb(18, 22, 34, 0.88f)));
        Mask shrunk = in;
        // Inverting gives everything outside the hexagon, and widening that by 3 creeps 3 pixels
        // inwards. Its overlap with the hexagon is the rim, which therefore never goes past the
        // outline.
        shrunk.invert();
        shrunk = shrunk.dilated(3);
        rim = in;
        rim.intersect(shrunk);
        c.fill(rim, GOLD);
        float px = h.large ? 24 : 17;
        title_text(c, h.text, px, cx, cy + px * 0.35f, Align::CENTRE, rgb(245, 240, 225), EDGE);
    }
    save(c, dir, 39);
}

// The hexagon is drawn at the origin with the functions the title uses, so the picture fits over a
// title hexagon when placed at that hexagon's position. The small canvas is wider than its
// outline, and the rest of it stays unpainted.
void highlight(const std::string& dir, int idx, bool large) {
    int w = large ? 230 : 165, h = large ? 200 : 115;
    Canvas c(w, h);
    Mask m(w, h);
    if (large)
        hex_large(m, 0, 0);
    else
        hex_small(m, 0, 0);
    Mask rim = m;
    Mask out = m;
    out.invert();
    // The same inner band as in title_overlay(), but 5 pixels wide instead of 3, so it covers the
    // normal rim completely.
    rim.intersect(out.dilated(5));
    c.fill(m, radial({w * 0.4f, h * 0.3f}, float(h), rgb(255, 240, 190, 0.28f),
                     rgb(255, 220, 120, 0.10f)));
    c.fill(rim, rgb(255, 236, 160, 0.95f));
    save(c, dir, idx);
}

void intro(const std::string& dir) {
    Canvas c = backdrop(5, 0.35f, rgb(0, 0, 0), 0.4f, false);
    Mask hex(W, H), in(W, H), q(W, H);
    hex.poly(regular_poly(400, 240, 120, 6, PI / 6));
    in.poly(regular_poly(400, 240, 100, 6, PI / 6));
    // The gradient ends at 240 - 120 and 240 + 120, the centre of the hexagon less and plus its
    // radius. Moving or resizing the emblem means changing these as well.
    c.fill(hex, linear({400, 120}, rgb(250, 220, 130), {400, 360}, rgb(170, 120, 50)));
    c.fill(in, rgb(20, 26, 40));
    q.poly({{350, 320}, {430, 170}, {458, 150}, {452, 182}, {366, 326}});
    q.line({350, 320}, {336, 344}, 6);
    c.fill(q, rgb(245, 240, 225));
    title_text(c, "QUILLFRONT", 72, 400, 470, Align::CENTRE, GOLD, EDGE);
    label(c, "A turn-based strategy game by the Quillfront team", 18, 400, 510, Align::CENTRE,
          rgb(230, 226, 214));
    save(c, dir, 44);
}

// The positions are measured from the panel's own corner, not from the screen's.
void build_panel(const std::string& dir) {
    const int w = 385, h = 355;
    Canvas c(w, h);
    Mask p(w, h), rim(w, h);
    p.round_rect(0, 0, w, h, 10);
    c.fill(p, linear({0, 0}, rgb(36, 42, 56), {0, float(h)}, rgb(16, 20, 28)));
    rim.polyline(round_rect_poly(1, 1, w - 2, h - 2, 9), 2.0f, Xform(), true);
    c.fill(rim, rgb(214, 186, 110));
    // Close box at (8, 10), 22 by 22.
    Mask box(w, h), x(w, h);
    box.round_rect(8, 10, 22, 22, 4);
    c.fill(box, rgb(150, 50, 40));
    // Both strokes cross at (19, 21), the middle of the 22-pixel box at (8, 10).
    x.line({13, 15}, {25, 27}, 2.5f);
    x.line({25, 15}, {13, 27}, 2.5f);
    c.fill(x, rgb(255, 240, 230));
    // Item list, picture frame and description box.
    Mask list(w, h), pic(w, h), desc(w, h);
    // Room for 14 rows of 20 pixels and a two-pixel margin: 72 + 282 = 354, one pixel inside the
    // panel's height of 355. Another row would not fit.
    list.round_rect(25, 72, 130, 20 * 14 + 2, 4);
    pic.round_rect(210, 90, 110, 110, 6);
    desc.round_rect(175, 205, 182, 145, 6);
    // The list, the name and price, and the description are printed black.
    c.fill(list, PAPER);
    c.fill(pic, rgb(0, 0, 0, 0.35f));
    c.fill(desc, PAPER);
    Mask name(w, h);
    name.round_rect(175, 30, 182, 38, 6);
    c.fill(name, PAPER);
    // Left of the squares the menu places at (80, 10), three rows of 19.
    label(c, "Build", 13, 52, 60, Align::CENTRE, rgb(214, 186, 110));
    save(c, dir, 35);
}

void setup_header(const std::string& dir) {
    const int w = 450, h = 350;
    Canvas c(w, h);
    Mask p(w, h), rim(w, h);
    p.round_rect(0, 0, w, h, 10);
    c.fill(p, rgb(16, 20, 30, 0.7f));
    rim.polyline(round_rect_poly(1, 1, w - 2, h - 2, 9), 1.5f, Xform(), true);
    c.fill(rim, rgb(214, 186, 110, 0.8f));
    Mask mark(w, h);
    mark.poly(regular_poly(225, 175, 110, 6, PI / 6));
    Mask inner(w, h);
    inner.poly(regular_poly(225, 175, 92, 6, PI / 6));
    // Cutting the smaller hexagon out leaves a ring, so the single faint fill that follows does
    // not touch the middle.
    mark.subtract(inner);
    c.fill(mark, rgb(214, 186, 110, 0.08f));
    save(c, dir, 52);
}

void ingame_help(const std::string& dir) {
    Canvas c = backdrop(53, 0.4f, rgb(10, 14, 24), 0.5f, false);
    panel(c, 30, 20, 740, 560, 0.92f);
    title_text(c, "How to Play", 30, 400, 66, Align::CENTRE, GOLD, EDGE);
    const char* rows[][2] = {
        {"Select a unit", "Left-click one of your units; the tiles it can reach light up."},
        {"Move", "Left-click a lit tile. Right-click cancels the selection."},
        {"Attack",
         "Click an enemy in reach. Direct attackers walk up and strike; ranged units fire only "
         "if they have not moved this turn."},
        {"Capture",
         "Walk a capturing unit onto an enemy or neutral base. Stand on a derrick to hold it."},
        {"Build", "Click one of your empty factories, airfields or shipyards and pick a unit."},
        {"Load and unload",
         "Move foot units onto an APC or a T Copter; the sidebar shows Unload buttons."},
        {"Merge", "Move a damaged unit onto a damaged unit of the same type to join them."},
        {"Unit details", "Right-click a unit to see its range. The sidebar tabs show its figures."},
        {"End the turn", "Press End Turn, or Space twice."},
        {"Scroll", "Arrow keys, or push the mouse against the screen edge."},
        {"Menu", "Esc or the Options button: save, surrender, quit."},
    };
    float y = 110;
    // Heading and text begin on the same line, in columns at 60 and 240. The text column ends at
    // 740, inside the panel's right edge at 770. Each row starts 8 below the value returned for
    // the previous one, so a longer text pushes down all rows after it.
    for (auto& r : rows) {
        label(c, r[0], 15, 60, y, Align::LEFT, GOLD);
        Mask m(W, H);
        y = text_wrapped(m, r[1], 14, 240, y, 500, 18) + 8;
        c.fill(m, rgb(232, 230, 222));
    }
    label(c, "Click anywhere to return to the game.", 14, 400, 560, Align::CENTRE,
          rgb(210, 210, 210));
    save(c, dir, 53);
}

} // namespace

// Each picture is drawn on its own canvas, so the order of the calls does not matter. The picture
// numbers do: two pictures with one number would share a file name.
void make_screens(const Env& env) {
    const std::string dir = env.out + "/misc";
    save(backdrop(7, 0.55f, rgb(20, 24, 40), 0.35f), dir, 7);
    save(backdrop(8, 0.55f, rgb(40, 26, 20), 0.35f), dir, 8);
    {
        // Only the heading is drawn on this canvas; there is no backdrop behind it.
        Canvas c(W, H);
        title_text(c, "Load Game", 40, 400, 58, Align::CENTRE, GOLD, EDGE);
        save(c, dir, 9);
    }
    {
        Canvas c = backdrop(13, 0.5f, rgb(20, 50, 90), 0.55f);
        Mask grid(W, H);
        // One-pixel lines every 32 pixels give 25 columns. The rows start at 0 and the last line
        // is at 576, so the bottom row is cut short at 600.
        for (int x = 0; x < W; x += 32) grid.rect(float(x), 0, 1, H);
        for (int y = 0; y < H; y += 32) grid.rect(0, float(y), W, 1);
        c.fill(grid, rgb(180, 210, 255, 0.12f));
        // Under the new map's size box (180 by 170 in the middle, grey at
        // 0.8 with its figures in black).
        plate(c, 306, 211, 188, 178, PAPER);
        save(c, dir, 13);
    }
    {
        // A tint amount of 0 leaves the terrain colours unmixed, so the black passed here has no
        // effect. Without the lift the picture keeps its full contrast.
        Canvas c = backdrop(32, 0.85f, rgb(0, 0, 0), 0.0f, false);
        save(c, dir, 32);
    }
    highlight(dir, 33, true);
    highlight(dir, 34, false);
    build_panel(dir);
    room_backdrop(dir);
    title_overlay(dir);
    intro(dir);
    // The last argument is the map seed; passing the page's own number gives each page a different
    // backdrop.
    help_page(
        dir, 45, "Welcome to Quillfront",
        {{"The goal",
          "Two to four players lead the armies Crimson, Cobalt and Pine. Take the enemy HQ, or "
          "destroy every unit and base of the enemy, and your team wins."},
         {"Turns",
          "Players take turns. In your turn every unit may move and act once. Units that have "
          "acted are drawn darker. Press End Turn, or Space twice, when you are done."},
         {"Armies",
          "Crimson hits harder with explosives and fields flamethrowers. Cobalt units move one "
          "tile further. Pine units are tougher and cross forests without slowing down."},
         {"Teams",
          "In the set-up screen players can share a team. Allies win together, but nothing "
          "stops them from attacking each other."}},
        45);
    help_page(
        dir, 46, "Moving and Fighting",
        {{"Moving", "Click a unit to see where it can go, then click the tile. Terrain costs move "
                    "points: forests slow wheels, mountains and rivers stop vehicles."},
         {"Direct attack",
          "Most units walk next to an enemy and strike. The defender strikes back if it "
          "can, with the health it has left."},
         {"Ranged attack", "Artillery, Rockets and Battleships fire from a distance, but not after "
                           "moving, and nobody strikes back at them."},
         {"Damage",
          "Every unit has a strength and a toughness against bullets, fire and explosions. "
          "Forests, mountains and buildings protect ground units. Damaged units hit softer."},
         {"Fire",
          "Artillery and Flamers set forests alight. Fire spreads and hurts every ground unit "
          "on or beside a burning tile."}},
        46);
    help_page(
        dir, 47, "Bases and Funds",
        {{"Income",
          "At the start of your turn you earn funds for your HQ and for every oil derrick "
          "you hold. Derricks run dry after some turns."},
         {"Building",
          "Factories build ground units, airfields aircraft and shipyards ships. Click an "
          "empty base of yours and choose a unit."},
         {"Capturing", "Infantry and Troopers take factories, airfields, shipyards and the HQ by "
                       "walking onto them. A derrick is yours while one of them stands on it."},
         {"Repairs", "Units standing on your own HQ, factory or derrick (aircraft on an airfield, "
                     "ships in a shipyard) are repaired each turn for a share of their price."},
         {"Merging",
          "Move a damaged unit onto another damaged unit of the same type to join them."}},
        47);
    help_page(
        dir, 48, "Special Units",
        {{"Transports",
          "APCs and T Copters carry foot soldiers, Landers carry any two ground units. "
          "Move onto the transport to board; unload next to it from the sidebar."},
         {"Mechanic", "Repairs friendly units beside it at every turn start, and can take over an "
                      "adjacent enemy vehicle or ship."},
         {"Shield Generator",
          "Halves the damage to friendly units within three tiles, but fails when "
          "another generator is close."},
         {"Deployable Portal", "Deploy it on open ground to make a teleporter. Ground units on a "
                               "teleporter can jump to any other one."},
         {"Rockets", "A devastating salvo with a wide blast, then two turns of reloading."}},
        48);
    setup_header(dir);
    ingame_help(dir);
    {
        Canvas c = backdrop(54, 0.5f, rgb(10, 30, 60), 0.45f);
        Mask net(W, H);
        for (int i = 0; i < 14; i++) {
            // The last argument of hash01() tells the four coordinates of a link apart, so they
            // differ from each other yet come out the same on each run. Only the first end of a
            // link gets a dot.
            Vec a{hash01(54, i, 1) * W, hash01(54, i, 2) * H},
                b{hash01(54, i, 3) * W, hash01(54, i, 4) * H};
            net.line(a, b, 1.2f);
            net.circle(a.x, a.y, 4);
        }
        c.fill(net, rgb(140, 200, 255, 0.18f));
        save(c, dir, 54);
    }
}

} // namespace art
