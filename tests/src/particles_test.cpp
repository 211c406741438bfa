/*
 * Checks how particles are created, moved, drawn and cleared by reading back the commands that
 * do_particles leaves in the global drawqueue, so nothing has to be rendered. The usual path is
 * create_particle or spawn, which puts a particle at the front of the global p_effects, then a
 * do_particles pass, which ages and moves it, queues its picture and drops it once its life is
 * spent. Random choices come from std::rand, so a test predicts them by seeding, drawing the same
 * numbers itself and seeding again. The lists, camera and scroll hook are globals, so the fixture
 * resets them for each test and loops clear the lists between cases.
 */
#include "particles.h"

#include "allegro_env.h"
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "settings.h"
#include "testutil.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int GREY = qf_rgb(128, 128, 128);
const int RED = qf_rgb(255, 0, 0);
const int ORANGE = qf_rgb(255, 128, 0);
const int YELLOW = qf_rgb(255, 255, 0);

// Picture i of a test set is i + 1 pixels wide, so a queued picture names itself.
void fill_set(bitmapdat& s, int n, const char* name) {
    // Emptying the set first keeps the index rule true when a set is filled again: without it new
    // pictures would follow old ones and picture i would no longer be i + 1 wide.
    s.destroy();
    for (int i = 0; i < n; ++i)
        s.b.push_back(std::make_unique<gfx::Bitmap>(i + 1, 1, gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f)));
    // The pictures are pushed straight into the vector, so the count and the name have to be set
    // by hand. The name is what the log line about a missing picture quotes.
    s.size = n;
    s.name = name;
}

// The hook is a plain function without arguments, so the answer it gives has to live outside it,
// where a test can switch it in mid-run.
bool scrolling = false;
bool is_scrolling() {
    return scrolling;
}

class Particles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Allegro has to be running before the font is loaded. Both are done once for the whole
        // suite, and the tests only read the font.
        qf_test::start_allegro_headless();
        big.load(std::string(QF_SOURCE_DIR) + "/data/rock.ttf", 20, 20,
                 gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    }
    static void TearDownTestSuite() { big.unload(); }

    void SetUp() override {
        // The expected numbers depend on this size: the culling limits 800 and 600, and the
        // full-screen flash of the nuke.
        global.screen_width = 800;
        global.screen_height = 600;
        worldmap.camera = _camera();
        // The counts reach just far enough for the highest picture asked for: the logo is picture
        // 40 of 41, and the last explosion picture is 26 of 27.
        fill_set(glb, 41, "misc bitmaps");
        fill_set(nukeboom, 27, "nuke explosion");
        p_effects.clear();
        drawqueue.clear();
        view_is_scrolling = nullptr;
        scrolling = false;
        // Tests that don't seed for themselves still get the same motion on each run.
        std::srand(1234);
    }
    void TearDown() override {
        p_effects.clear();
        glb.destroy();
        nukeboom.destroy();
        // The hook is global, so it is unset here too, or it would outlive the test that installed
        // it.
        view_is_scrolling = nullptr;
    }

    // A still particle that the next pass draws with exactly `life` left.
    _particle& spawn(int x, int y, particletype type, int life, int color = WHITE,
                     const std::string& text = "") {
        create_particle(x, y, type, color, text);
        // New particles go to the front of the list, so the front is the one just made.
        _particle& p = p_effects.front();
        // A pass counts life down before it draws, hence the extra tick: life 10 is stored as 11
        // and drawn as 10. Life 0 is stored as 1, so it is drawn in the tick in which the particle
        // dies.
        p.life = static_cast<int16_t>(life + 1);
        // A pass also moves the particle before drawing it, so any speed left from creation would
        // shift the expected position by a random amount.
        p.xv = p.yv = p.xa = p.ya = 0.0f;
        p.color = color; // fire would have chosen its own
        return p;
    }

    int count(particletype type) const {
        int n = 0;
        for (const _particle& p : p_effects) n += p.type == type;
        return n;
    }

    qf_test::TempDir dir; // any log lines land here
};

// What one queued command should hold; bmp is the picture of a test set, or none.
struct Cmd {
    drawcommand type;
    int x, y;
    float r;
    int color;
    float alpha;
    // A row that stops at alpha still checks these: it demands a null picture and zero sizes and
    // radii.
    const gfx::Bitmap* bmp = nullptr;
    int w = 0, h = 0, cx = 0, cy = 0;
};

void expect_queue(const std::vector<Cmd>& want, const std::string& what) {
    // The sizes must agree before the loop, which indexes both lists by the same i. A failed
    // assertion returns from this helper only, not from the test that called it.
    ASSERT_EQ(drawqueue.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        const drawthing& d = drawqueue[i];
        const Cmd& c = want[i];
        SCOPED_TRACE(what + ", command " + std::to_string(i));
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
        EXPECT_FLOAT_EQ(d.r, c.r);
        EXPECT_EQ(d.color, c.color);
        EXPECT_FLOAT_EQ(d.alpha, c.alpha);
        EXPECT_EQ(d.bmp, c.bmp);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        EXPECT_EQ(d.cx, c.cx);
        EXPECT_EQ(d.cy, c.cy);
    }
}

// Odd draws give +1 and even ones -1. std::rand is never negative, so v % 2 can only be 0 or 1.
float sgn(int v) {
    return v % 2 ? 1.0f : -1.0f;
}

} // namespace

static_assert(P_FLAME == 0 && P_SMOKE == 2 && P_FADETEXT == 6 && P_FIRE == 11 && P_LOGO == 15 &&
                  P_SHIELDGLOW == 18 && NUM_PARTICLETYPES == 19,
              "particle kinds keep their numbers: the unit table names them");

// For each kind and seed the test records eight draws, seeds again and creates the particle, which
// then consumes the same numbers. Changing the order or number of draws in creation shifts each
// later random value, so both are pinned here along with the resulting speeds.
TEST_F(Particles, CreationDrawsTwoSignsThenTheKindsMotionInOrder) {
    // d holds the generator's next draws; used is how many a creation takes.
    using Motion = std::function<void(const int* d, float& xv, float& yv, float& ya)>;
    struct Case {
        particletype type;
        // used counts the two sign draws as well, so kinds without random motion still have 2. It
        // must stay below 8, because d[used] is read as the draw after creation.
        int life, used;
        Motion motion;
    } cases[] = {
        {P_FLAME, 8, 4,
         [](const int* d, float& xv, float& yv, float&) {
             // The modulo comes before the division: a draw of 47 gives 47 % 30 = 17, then 1.7,
             // and an odd d[0] keeps it positive. The speed thus runs from -2.9 to 2.9 in steps of
             // 0.1.
             xv = d[2] % 30 / 10.0f * sgn(d[0]);
             yv = d[3] % 30 / 10.0f * sgn(d[1]);
         }},
        {P_DUST, 10, 4,
         [](const int* d, float& xv, float& yv, float&) {
             xv = d[2] % 5 / 10.0f * sgn(d[0]);
             yv = d[3] % 5 / 10.0f * sgn(d[1]) - 0.5f;
         }},
        // Smoke takes the first sign for both directions.
        {P_SMOKE, 25, 4,
         [](const int* d, float& xv, float& yv, float& ya) {
             xv = d[2] % 5 / 10.0f * sgn(d[0]);
             yv = d[3] % 2 / 10.0f * sgn(d[0]);
             ya = -0.02f;
         }},
        {P_AIRTRAIL, 10, 4,
         [](const int* d, float& xv, float& yv, float&) {
             xv = d[2] % 6 / 10.0f * sgn(d[0]);
             yv = d[3] % 6 / 10.0f * sgn(d[1]);
         }},
        {P_SEATRAIL, 30, 4,
         [](const int* d, float& xv, float& yv, float&) {
             xv = d[2] % 5 / 10.0f * sgn(d[0]);
             yv = d[3] % 5 / 10.0f * sgn(d[1]);
         }},
        {P_HORIZONTAL, 20, 3,
         [](const int* d, float& xv, float&, float&) { xv = (d[2] % 12 + 3) * sgn(d[0]); }},
        {P_FADETEXT, 75, 2, [](const int*, float&, float&, float&) {}},
        {P_SHOCKWAVE, 25, 2, [](const int*, float&, float&, float&) {}},
        {P_TELEPORT, 16, 2, [](const int*, float&, float&, float&) {}},
        {P_SHOTHIT, 6, 2, [](const int*, float&, float&, float&) {}},
        {P_CASH, 50, 2, [](const int*, float&, float& yv, float&) { yv = -1.5f; }},
        // d[2] is the colour.
        {P_FIRE, 5, 6,
         [](const int* d, float& xv, float& yv, float& ya) {
             // No sign draw is used here; the subtraction centres the range instead, giving -1.0
             // to 0.9. The vertical speed starts downward at 0.25 to 1.15, and the negative
             // acceleration below then turns it upward.
             xv = d[3] % 20 / 10.0f - 1.0f;
             yv = d[4] % 10 / 10.0f + 0.25f;
             ya = -(d[5] % 10 / 10.0f) - 0.3f;
         }},
        {P_NUKEBOOM, 52, 2, [](const int*, float&, float&, float&) {}},
        {P_REPAIR, 50, 2, [](const int*, float&, float& yv, float&) { yv = -1.0f; }},
        {P_QUADSPIRAL, 50, 2, [](const int*, float&, float&, float&) {}},
        {P_LOGO, 100, 4,
         [](const int* d, float& xv, float& yv, float&) {
             xv = (d[2] % 20 + 10) / 10.0f * sgn(d[0]);
             yv = (d[3] % 20 + 10) / 10.0f * sgn(d[1]);
         }},
        {P_SHIELDWAVE, 96, 2, [](const int*, float&, float&, float&) {}},
        // Magnitude before its sign, and odd means -1 here.
        {P_SHIELDSPARK, 10, 6,
         [](const int* d, float& xv, float& yv, float& ya) {
             xv = d[2] % 20 / 10.0f * -sgn(d[3]);
             // The random part is at most 1.9 either way, so with -3.5 added a spark always starts
             // upward, between -5.4 and -1.6, before the acceleration of 0.5 pulls it down.
             yv = d[4] % 20 / 10.0f * -sgn(d[5]) - 3.5f;
             ya = 0.5f;
         }},
        {P_SHIELDGLOW, 20, 2, [](const int*, float&, float& yv, float&) { yv = -0.2f; }},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 99u}) {
            SCOPED_TRACE("kind " + std::to_string(c.type) + " seed " + std::to_string(seed));
            std::srand(seed);
            int d[8];
            for (int& v : d) v = std::rand();
            std::srand(seed);
            _particle p;
            p.create(40, 50, c.type, WHITE, "");
            // The next number after creation must be the first one creation did not use, which
            // proves how many it took. This has to come before any other call to std::rand.
            EXPECT_EQ(std::rand(), d[c.used]);
            float xv = 0, yv = 0, ya = 0;
            c.motion(d, xv, yv, ya);
            EXPECT_EQ(p.life, c.life);
            EXPECT_EQ(p.exists, 1);
            EXPECT_EQ(p.type, c.type);
            EXPECT_FLOAT_EQ(p.x, 40.0f);
            EXPECT_FLOAT_EQ(p.y, 50.0f);
            EXPECT_FLOAT_EQ(p.xv, xv);
            EXPECT_FLOAT_EQ(p.yv, yv);
            EXPECT_FLOAT_EQ(p.xa, 0.0f);
            EXPECT_FLOAT_EQ(p.ya, ya);
        }
    }
}

TEST_F(Particles, DefaultColourIsGreyForSmokeWhiteOtherwiseAndFireChoosesItsOwn) {
    create_particle(1, 1, P_SMOKE);
    EXPECT_EQ(p_effects.front().color, GREY);
    create_particle(1, 1, P_DUST);
    EXPECT_EQ(p_effects.front().color, WHITE);
    EXPECT_TRUE(p_effects.front().text.empty());
    const int fire[] = {RED, ORANGE, YELLOW};
    for (unsigned seed = 0; seed < 12; ++seed) {
        std::srand(seed);
        // These two draws stand for the signs that creation takes first; the third picks the
        // colour. The colour passed to create_particle is none of the three, so it would show if
        // it were used.
        std::rand();
        std::rand();
        const int want = fire[std::rand() % 3];
        std::srand(seed);
        create_particle(1, 1, P_FIRE, qf_rgb(1, 2, 3), "");
        EXPECT_EQ(p_effects.front().color, want) << seed;
    }
}

TEST_F(Particles, MoveAcceleratesThenMovesAndCountsLifeDown) {
    _particle p;
    p.create(10, 20, P_SHIELDSPARK, WHITE, "");
    const float xv = p.xv, yv = p.yv;
    p.move();
    // Speed changes before position, so the first step already includes the acceleration: y is 20
    // + yv + 0.5, not 20 + yv.
    EXPECT_FLOAT_EQ(p.yv, yv + 0.5f);
    EXPECT_FLOAT_EQ(p.y, 20.0f + yv + 0.5f);
    EXPECT_FLOAT_EQ(p.x, 10.0f + xv);
    EXPECT_EQ(p.life, 9);
    // Life goes from 9 to 1 here and the particle still exists; the one move after the loop takes
    // it to 0 and clears exists.
    for (int i = 0; i < 8; ++i) p.move();
    EXPECT_EQ(p.exists, 1);
    p.move();
    EXPECT_EQ(p.life, 0);
    EXPECT_EQ(p.exists, 0);
}

TEST_F(Particles, EachKindLivesItsTicksAndIsDrawnInTheTickItDies) {
    const struct {
        particletype type;
        int life;
    } cases[] = {{P_FLAME, 8},       {P_DUST, 10},        {P_SMOKE, 25},      {P_AIRTRAIL, 10},
                 {P_SEATRAIL, 30},   {P_HORIZONTAL, 20},  {P_FADETEXT, 75},   {P_SHOCKWAVE, 25},
                 {P_TELEPORT, 16},   {P_SHOTHIT, 6},      {P_CASH, 50},       {P_FIRE, 5},
                 {P_NUKEBOOM, 52},   {P_REPAIR, 50},      {P_QUADSPIRAL, 50}, {P_LOGO, 100},
                 {P_SHIELDWAVE, 96}, {P_SHIELDSPARK, 10}, {P_SHIELDGLOW, 20}};
    for (const auto& c : cases) {
        p_effects.clear();
        // Mid-screen and still, so that every tick is drawn.
        create_particle(300, 300, c.type, WHITE, "x");
        _particle& p = p_effects.front();
        p.xv = p.yv = p.xa = p.ya = 0.0f;
        int ticks = 0, drawn_ticks = 0;
        // The kind is counted instead of waiting for an empty list, since P_SHOTHIT and
        // P_QUADSPIRAL leave smoke and dust that outlive them. The cap of 200 is twice the longest
        // life and ends the loop if a particle never dies.
        while (count(c.type) > 0 && ticks < 200) {
            drawqueue.clear();
            do_particles();
            ++ticks;
            drawn_ticks += !drawqueue.empty();
        }
        EXPECT_EQ(ticks, c.life) << c.type;
        EXPECT_EQ(drawn_ticks, c.life) << c.type;
    }
}

TEST_F(Particles, EachKindQueuesItsPictureAtTheCameraPosition) {
    // Scrolled one tile right and two down, shifted (3, -4): map (100, 200) is screen (71, 132).
    worldmap.camera.scrollx = 1;
    worldmap.camera.scrolly = 2;
    worldmap.camera.offsetx = 3;
    worldmap.camera.offsety = -4;
    // A tile is 32 pixels, so 100 - 32 + 3 = 71 across and 200 - 64 - 4 = 132 down.
    const int X = 100, Y = 200, SX = 71, SY = 132;
    const int PALE = qf_rgb(170, 170, 255);
    const int LIGHT = qf_rgb(192, 192, 192);
    // Unlike any colour a kind picks for itself, so the table shows which kinds obey the requested
    // colour (flame, smoke, P_HORIZONTAL) and which ignore it (dust, trails).
    const int C = qf_rgb(10, 20, 30);
    struct Case {
        particletype type;
        int life;
        // Commands are listed in queue order, which is also drawing order: the nuke's white flash
        // lies under its picture. Several values follow from life: P_NUKEBOOM at 20 shows picture
        // 1 + (51 - 20) / 2 = 16, and P_CASH at 25 of its 50 ticks has opacity 0.5. P_HORIZONTAL
        // gives an upright cross at life 10 and a diagonal one at 7.
        std::vector<Cmd> want;
    } cases[] = {
        {P_FLAME, 3, {{CIRCLEFILL, SX, SY, 1.0f, C, 1.0f}}},
        // Opacities are float divisions; those above 1 go as they are and the replay clamps.
        {P_DUST, 1, {{CIRCLEFILL, SX, SY, 2.0f, LIGHT, 0.3f}}},
        {P_DUST, 9, {{CIRCLEFILL, SX, SY, 1.0f, LIGHT, 2.7f}}},
        {P_SMOKE, 10, {{CIRCLEFILL, SX, SY, 3.0f, C, 10 / 15.0f}}},
        {P_AIRTRAIL, 4, {{PUTPIXEL, SX, SY, 0.0f, WHITE, 0.6f}}},
        {P_SEATRAIL, 4, {{PUTPIXEL, SX, SY, 0.0f, PALE, 1.0f}}},
        {P_HORIZONTAL,
         10,
         {{PUTPIXEL, SX, SY, 0.0f, C, 1.0f},
          {PUTPIXEL, SX + 1, SY, 0.0f, C, 1.0f},
          {PUTPIXEL, SX - 1, SY, 0.0f, C, 1.0f},
          {PUTPIXEL, SX, SY + 1, 0.0f, C, 1.0f},
          {PUTPIXEL, SX, SY - 1, 0.0f, C, 1.0f}}},
        {P_HORIZONTAL,
         7,
         {{PUTPIXEL, SX, SY, 0.0f, C, 1.0f},
          {PUTPIXEL, SX + 1, SY + 1, 0.0f, C, 1.0f},
          {PUTPIXEL, SX - 1, SY - 1, 0.0f, C, 1.0f},
          {PUTPIXEL, SX + 1, SY - 1, 0.0f, C, 1.0f},
          {PUTPIXEL, SX - 1, SY + 1, 0.0f, C, 1.0f}}},
        {P_SHOCKWAVE, 5, {{CIRCLEFILL, SX, SY, 60.0f, WHITE, 0.2f}}},
        // Half-width 8 around the tile centre (87, 148), from the top of the screen.
        {P_TELEPORT,
         12,
         {{RECTFILL, 79, 0, 0.0f, WHITE, 1.0f, nullptr, 16, 148},
          {CIRCLEFILL, 87, 148, 8.0f, WHITE, 1.0f}}},
        {P_SHOTHIT, 2, {{CIRCLEFILL, SX, SY, 2.0f, qf_rgb(180, 0, 0), 0.5f}}},
        {P_CASH, 25, {{TEXTOUT_EX, SX, SY, 0.0f, BLACK, 0.5f}}},
        {P_NUKEBOOM,
         20,
         {{RECTFILL, 0, 0, 0.0f, WHITE, 1.0f - 32 / 52.0f, nullptr, 800, 600},
          {DRAW_SPRITE, SX - 112, SY - 200, 0.0f, 0, 1.0f, nukeboom.b[16].get()}}},
        {P_REPAIR, 30, {{DRAW_SPRITE, SX, SY, 0.0f, 0, 0.6f, glb.b[38].get()}}},
        {P_SHIELDWAVE, 48, {{DISCFILL, SX, SY, 0.0f, WHITE, 0.5f, nullptr, 0, 0, 48, 52}}},
        {P_SHIELDGLOW, 5, {{RECTFILL, SX, SY, 0.0f, WHITE, 0.75f, nullptr, 3, 3}}},
    };
    for (const Case& c : cases) {
        p_effects.clear();
        drawqueue.clear();
        spawn(X, Y, c.type, c.life, C);
        do_particles();
        expect_queue(c.want, "kind " + std::to_string(c.type) + " life " + std::to_string(c.life));
        // expect_queue compares neither text nor font, so they are checked here.
        if (c.type == P_CASH) {
            EXPECT_EQ(drawqueue[0].str, "$");
            EXPECT_EQ(drawqueue[0].fnt, &big);
        }
    }
}

TEST_F(Particles, LogoAndFadeTextSitOnTheScreenWhateverTheCamera) {
    // Far away from the view: only the two screen-placed kinds are drawn.
    worldmap.camera.scrollx = 40;
    worldmap.camera.scrolly = 40;
    // The logo fades in over its first 40 ticks and out over its last 40: life 80 gives (100 - 80)
    // / 40 = 0.5, lives 60 down to 40 are fully opaque, and life 20 gives 20 / 40 = 0.5.
    const struct {
        int life;
        float alpha;
    } logo[] = {{99, 0.025f}, {80, 0.5f}, {61, 39 / 40.0f}, {60, 1.0f},
                {41, 1.0f},   {40, 1.0f}, {20, 0.5f},       {0, 0.0f}};
    for (const auto& c : logo) {
        p_effects.clear();
        drawqueue.clear();
        spawn(300, 40, P_LOGO, c.life);
        do_particles();
        expect_queue({{DRAW_SPRITE, 300, 40, 0.0f, 0, c.alpha, glb.b[40].get()}},
                     "logo life " + std::to_string(c.life));
    }

    ASSERT_TRUE(big.loaded());
    const std::string text = "Map Saved";
    const int w = big.width(text), h = big.height(text);
    ASSERT_GT(w, 0);
    // The letters are outlined a pixel all round in black or white, the one
    // that stands out more from their colour, at their opacity.
    const int BLUE = qf_rgb(0, 0, 255), WHITE = qf_rgb(255, 255, 255);
    // The box fades over the whole life, so 60 of 75 ticks gives 0.8, while the letters are still
    // opaque at 60 and reach 0.5 at 25. Blue is dark enough to get a white outline; red and white
    // get black.
    const struct {
        int life;
        float box, letters;
        int colour, outline;
    } fade[] = {{74, 74 / 75.0f, 1.0f, RED, BLACK},
                {60, 0.8f, 1.0f, RED, BLACK},
                {25, 1 / 3.0f, 0.5f, RED, BLACK},
                {60, 0.8f, 1.0f, BLUE, WHITE},
                {60, 0.8f, 1.0f, WHITE, BLACK}};
    for (const auto& c : fade) {
        p_effects.clear();
        drawqueue.clear();
        spawn(50, 60, P_FADETEXT, c.life, c.colour, text);
        do_particles();
        std::vector<Cmd> want = {
            {RECTROUNDED, 40, 52, 2.0f, BLACK, c.box, nullptr, w + 20, h + 18}};
        // Row by row from the top left, skipping the middle, this gives eight outline copies. With
        // the box before them and the coloured text last, ten commands are expected, and the text
        // has to come last to lie on top.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    want.push_back({TEXTOUT_EX, 50 + dx, 60 + dy, 0.0f, c.outline, c.letters});
        want.push_back({TEXTOUT_EX, 50, 60, 0.0f, c.colour, c.letters});
        expect_queue(want, "fade text life " + std::to_string(c.life));
        for (size_t i = 1; i < drawqueue.size(); ++i) {
            EXPECT_EQ(drawqueue[i].str, text);
            EXPECT_EQ(drawqueue[i].fnt, &big);
        }
    }

    p_effects.clear();
    drawqueue.clear();
    // The contrast case: 40 tiles of scroll put map x 300 at 300 - 1280 = -980 on screen, so an
    // ordinary kind at the logo's position is not drawn.
    spawn(300, 40, P_SMOKE, 10);
    do_particles();
    EXPECT_TRUE(drawqueue.empty());
}

TEST_F(Particles, OnlyParticlesNearTheViewAreDrawn) {
    // Each pair straddles one edge. There is slack on the left (20 pixels) and above (10), but
    // none on the right or below, where 800 and 600 are already outside.
    const struct {
        int x, y;
        bool drawn;
    } cases[] = {{-19, 100, true}, {-20, 100, false}, {799, 100, true}, {800, 100, false},
                 {100, -9, true},  {100, -10, false}, {100, 599, true}, {100, 600, false}};
    for (const auto& c : cases) {
        p_effects.clear();
        drawqueue.clear();
        spawn(c.x, c.y, P_AIRTRAIL, 5);
        do_particles();
        EXPECT_EQ(!drawqueue.empty(), c.drawn) << c.x << "," << c.y;
    }
    // The position is truncated before the camera is applied.
    p_effects.clear();
    drawqueue.clear();
    spawn(0, 0, P_AIRTRAIL, 5);
    // 10.9 becomes 10, and the camera shift of 2 makes it 12. The -0.5 below becomes 0 because
    // truncation goes toward zero; rounding down would give -1.
    p_effects.front().x = 10.9f;
    p_effects.front().y = -0.5f;
    worldmap.camera.offsetx = 2;
    do_particles();
    ASSERT_EQ(drawqueue.size(), 1u);
    EXPECT_EQ(drawqueue[0].x, 12);
    EXPECT_EQ(drawqueue[0].y, 0);
}

TEST_F(Particles, ShotHitLeavesOneSmokePerDrawnTickAndNoneOffScreen) {
    create_particle(200, 150, P_SHOTHIT);
    for (int tick = 1; tick <= 6; ++tick) {
        do_particles();
        // A smoke made during the pass waits for the next tick to move.
        EXPECT_EQ(p_effects.front().type, P_SMOKE);
        EXPECT_EQ(p_effects.front().life, 25);
        EXPECT_FLOAT_EQ(p_effects.front().x, 200.0f);
        EXPECT_FLOAT_EQ(p_effects.front().y, 150.0f);
        EXPECT_EQ(p_effects.front().color, GREY);
    }
    EXPECT_EQ(count(P_SHOTHIT), 0);
    EXPECT_EQ(count(P_SMOKE), 6);

    p_effects.clear();
    // Off screen the hit still ages and dies after its six ticks, but the smoke is made only when
    // the hit is drawn, so the list ends up empty.
    create_particle(5000, 150, P_SHOTHIT);
    for (int tick = 0; tick < 6; ++tick) do_particles();
    EXPECT_TRUE(p_effects.empty());
}

TEST_F(Particles, QuadSpiralTurnsInWholeRadiansAndScattersDust) {
    const int X = 100, Y = 200;
    // The angle is an integer division by 18, so 49 and 36 both give 2 radians, 35 gives 1 and 10
    // gives 0. The pair 36 and 35 checks the exact tick at which the spiral jumps.
    for (int life : {49, 36, 35, 10}) {
        p_effects.clear();
        drawqueue.clear();
        spawn(X, Y, P_QUADSPIRAL, life, ORANGE);
        // Seeding comes after spawn because creation itself consumes draws. The vertical offset is
        // taken first, and both offsets run from -16 to 15.
        std::srand(77);
        const int dy = std::rand() % 32 - 16;
        const int dx = std::rand() % 32 - 16;
        std::srand(77);
        do_particles();
        const double a = life / 18; // whole radians
        std::vector<Cmd> want;
        // Four circles a quarter turn apart, at a distance of half the life. At life 10 the angle
        // is 0 and the distance 5, so they sit at (105, 200), (100, 205), (95, 200) and (100,
        // 195). The casts cut the offsets toward zero before the centre is added.
        for (int k = 0; k < 4; ++k) {
            const double ak = a + k * 1.57079632679489661923;
            want.push_back({CIRCLEFILL, X + static_cast<int>(std::cos(ak) * life * 0.5),
                            Y + static_cast<int>(std::sin(ak) * life * 0.5), 5.0f, ORANGE, 0.7f});
        }
        expect_queue(want, "spiral life " + std::to_string(life));
        // The spiral plus one new dust. The dust has not moved yet in this pass, so its position
        // is exactly the random offset.
        ASSERT_EQ(p_effects.size(), 2u);
        EXPECT_EQ(p_effects.front().type, P_DUST);
        EXPECT_FLOAT_EQ(p_effects.front().x, static_cast<float>(X + dx));
        EXPECT_FLOAT_EQ(p_effects.front().y, static_cast<float>(Y + dy));
    }
}

TEST_F(Particles, FireAndSparksDrawTheirColoursAndOffsetsFromTheGenerator) {
    for (unsigned seed : {3u, 4u, 5u, 6u}) {
        p_effects.clear();
        drawqueue.clear();
        spawn(100, 100, P_FIRE, 2, YELLOW);
        std::srand(seed);
        const int dy = std::rand() % 16 - 8; // the vertical offset is drawn first
        const int dx = std::rand() % 16 - 8;
        std::srand(seed);
        do_particles();
        expect_queue({{ADDITIVE_CIRCLEFILL, 100, 100, 3.0f, YELLOW, 0.4f},
                      {PUTPIXEL, 100 + dx, 100 + dy, 0.0f, YELLOW, 0.5f}},
                     "fire seed " + std::to_string(seed));

        p_effects.clear();
        drawqueue.clear();
        spawn(100, 100, P_SHIELDSPARK, 4);
        std::srand(seed);
        const int spark[] = {WHITE, YELLOW, ORANGE};
        // The spark's colour is drawn anew when it is queued, so the white given by spawn doesn't
        // decide it.
        const int colour = spark[std::rand() % 3];
        std::srand(seed);
        do_particles();
        expect_queue({{PUTPIXEL, 100, 100, 0.0f, colour, 0.9f}},
                     "spark seed " + std::to_string(seed));
    }
}

TEST_F(Particles, NukeBoomShowsEachPictureForTwoTicks) {
    create_particle(400, 400, P_NUKEBOOM);
    p_effects.front().xv = 0.0f;
    std::vector<int> pictures;
    while (!p_effects.empty()) {
        drawqueue.clear();
        do_particles();
        ASSERT_EQ(drawqueue.size(), 2u);
        // Picture i is i + 1 wide, so the width gives back its index.
        pictures.push_back(drawqueue[1].bmp->width() - 1);
    }
    ASSERT_EQ(pictures.size(), 52u);
    // Two ticks for each picture from 1 to 26 make up the 52 ticks; picture 0 is never shown.
    for (int i = 0; i < 52; ++i) EXPECT_EQ(pictures[i], 1 + i / 2) << "tick " << i;
}

TEST_F(Particles, TeleportBeamWidensThenNarrows) {
    create_particle(100, 100, P_TELEPORT);
    std::vector<int> half;
    while (!p_effects.empty()) {
        drawqueue.clear();
        do_particles();
        ASSERT_EQ(drawqueue.size(), 2u);
        half.push_back(drawqueue[0].w / 2);
    }
    // Life runs from 15 to 0. Down to 8 the half-width is 2 * (16 - life), so 12 gives 8 and 8
    // gives 16; below that it is 2 * life, ending at 0 in the last tick.
    EXPECT_EQ(half, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 14, 12, 10, 8, 6, 4, 2, 0}));
}

TEST_F(Particles, MoneySignWaitsOutAScroll) {
    view_is_scrolling = is_scrolling;
    scrolling = true;
    create_particle(100, 300, P_CASH);
    create_particle(100, 300, P_FLAME);
    for (int i = 0; i < 30; ++i) {
        drawqueue.clear();
        do_particles();
    }
    ASSERT_EQ(count(P_CASH), 1);
    // The cash was created first and the flame went in front of it, so it is at the back.
    const _particle& cash = p_effects.back();
    EXPECT_EQ(cash.life, 50);
    EXPECT_FLOAT_EQ(cash.y, 300.0f);
    EXPECT_EQ(count(P_FLAME), 0); // everything else went on
    EXPECT_TRUE(drawqueue.empty());

    scrolling = false;
    do_particles();
    // The first free tick moves it by its full speed of -1.5: the wait used up neither life nor
    // height, so two ticks leave life 48.
    EXPECT_FLOAT_EQ(cash.y, 298.5f);
    do_particles();
    EXPECT_FLOAT_EQ(cash.y, 297.0f);
    EXPECT_EQ(cash.life, 48);
}

TEST_F(Particles, KindOutsideTheTableIsGoneAfterOneTickUndrawn) {
    // 19 equals NUM_PARTICLETYPES, the first value past the last kind, and 25 lies well beyond.
    // Both are still accepted into the list, and the next pass removes them.
    create_particle(100, 100, static_cast<particletype>(19));
    create_particle(100, 100, static_cast<particletype>(25));
    EXPECT_EQ(p_effects.size(), 2u);
    do_particles();
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_TRUE(p_effects.empty());
}

TEST_F(Particles, ClearingKeepsOnlyTheUnitEffectsInOrder) {
    create_particle(1, 1, P_FLAME);
    create_particle(2, 2, P_SMOKE);
    create_particle(3, 3, P_CASH);
    create_particle(4, 4, P_SHIELDSPARK);
    create_particle(5, 5, P_SHIELDWAVE);
    create_particle(6, 6, P_SHIELDGLOW);
    create_particle(7, 7, P_LOGO);
    clear_nonunit_particles();
    std::vector<int> kinds;
    for (const _particle& p : p_effects) kinds.push_back(p.type);
    // The survivors keep the list's newest-first order, the reverse of their creation. Smoke
    // counts among the unit effects. Fading texts, not tried here, outlast this clearing as well,
    // which the turn-start test below relies on.
    EXPECT_EQ(kinds, (std::vector<int>{P_SHIELDGLOW, P_SHIELDWAVE, P_SHIELDSPARK, P_SMOKE}));
    clear_particles();
    EXPECT_TRUE(p_effects.empty());
}

TEST_F(Particles, MissingPicturesAreLoggedAndSkipped) {
    nukeboom.destroy();
    // Life 20 calls for picture 16, the number the log line must name. The set's name is still
    // quoted although the set was emptied.
    spawn(100, 100, P_NUKEBOOM, 20);
    do_particles();
    ASSERT_EQ(drawqueue.size(), 1u); // the white flash alone
    EXPECT_NE(qf_test::read_file("qfdebug.txt").find("Tried to access bitmap 16 of nuke explosion"),
              std::string::npos);
}

TEST_F(Particles, FadingTextsOnOneLineShowOneAfterTheOtherAcrossATurnStart) {
    create_particle(100, 300, P_FADETEXT, qf_rgb(255, 255, 255), "Player 2 Defeated");
    clear_nonunit_particles(); // the next turn starts, with its banner
    // This shares y 300 with the defeat text, so it has to wait for it; the text at y 200 doesn't
    // and shows from the first tick.
    create_particle(120, 300, P_FADETEXT, qf_rgb(255, 255, 255), "Player 3");
    create_particle(100, 200, P_FADETEXT, qf_rgb(255, 255, 255), "Elsewhere");
    std::vector<std::string> first_shown;
    // Two texts of 75 ticks one after the other take 150, so 160 ticks leave room for both to
    // finish and the list to empty.
    for (int tick = 1; tick <= 160; ++tick) {
        drawqueue.clear();
        do_particles();
        std::vector<std::string> shown;
        // Each outline copy is a text command too, so a visible text appears here several times;
        // the checks ask only whether the count is above zero.
        for (const drawthing& d : drawqueue)
            if (d.type == TEXTOUT_EX) shown.push_back(d.str);
        const bool defeat = std::count(shown.begin(), shown.end(), "Player 2 Defeated") > 0;
        const bool banner = std::count(shown.begin(), shown.end(), "Player 3") > 0;
        EXPECT_FALSE(defeat && banner) << "tick " << tick;
        if (tick == 1) {
            EXPECT_TRUE(defeat && std::count(shown.begin(), shown.end(), "Elsewhere"));
        }
        if (tick == 75) {
            EXPECT_TRUE(defeat) << "the defeat is seen out";
        }
        if (tick == 76) {
            EXPECT_TRUE(banner) << "the banner follows at once";
        }
    }
    EXPECT_TRUE(p_effects.empty());
}
