// Replaying one frame of 2,000 queued commands (a full map view with units,
// particles, the sidebar and text) against a plain OpenGL loop that draws the
// same quads, fans, points and glyph quads with the least state it needs.
// Run under a display, e.g.:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/replay_bench
// Both runs end with glFinish, so the software rasteriser's work is counted;
// neither shows the frame.
#include "draw.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const int W = 800, H = 600;

// Owns the bitmaps that the queued commands point to, so it must keep them for as long as frame is
// replayed. Growing the vector moves only the unique_ptrs, so pointers handed out earlier stay
// good.
std::vector<std::unique_ptr<gfx::Bitmap>> pictures;
// The recorded commands, filled once by build_frame. Both benchmarks read this same list, which is
// what makes their times comparable.
std::vector<drawthing> frame;

// Deterministic numbers for positions and colours.
unsigned seed = 12345;
// Gives 0 to n - 1; n must be above zero. The unsigned product wraps by definition, and the result
// comes from the upper bits because the low bits of such a generator repeat quickly.
int rnd(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
}

gfx::Bitmap* picture(int w, int h, float r, float g, float b) {
    pictures.push_back(std::make_unique<gfx::Bitmap>(w, h, gfx::Rgba(r, g, b, 1.0f)));
    return pictures.back().get();
}

// Records the frame in painting order, later commands covering earlier ones. The tiles are shifted
// by 7 and 3 pixels, so the margin is needed: column -1 spans x -25 to 6 and fills the strip the
// shift leaves open.
void build_frame() {
    drawqueue.clear();
    gfx::Bitmap* tiles[8];
    for (int i = 0; i < 8; ++i) tiles[i] = picture(32, 32, 0.1f * i, 0.5f, 0.2f);
    gfx::Bitmap* unit = picture(32, 32, 0.8f, 0.8f, 0.8f);
    gfx::Bitmap* sidebar = picture(160, 600, 0.3f, 0.3f, 0.3f);
    gfx::Bitmap* cursor = picture(16, 16, 1.0f, 1.0f, 0.0f);

    // The map view with one tile of margin all round: 22 by 20 tiles.
    for (int vy = -1; vy <= 18; ++vy)
        for (int vx = -1; vx <= 20; ++vx)
            buffer_draw_sprite(tiles[rnd(8)], vx * 32 + 7, vy * 32 + 3, 1.0f);
    // 150 units, each with its health figure.
    for (int i = 0; i < 150; ++i) {
        // A rotated sprite is placed by its centre, hence the 16: cell 3 gives x = 112, the middle
        // of 96 to 127.
        const int x = rnd(20) * 32 + 16, y = rnd(18) * 32 + 16;
        buffer_rotate_tinted_sprite(unit, x, y, rnd(255), gfx::Rgba(1.0f, 0.0f, 0.0f, 0.3f), 1.0f);
        buffer_textout_ex(normal, std::to_string(1 + rnd(9)), x + 6, y + 4, qf_rgb(255, 255, 255),
                          1.0f);
    }
    // Particles: flames and smoke, fire, sparks.
    for (int i = 0; i < 600; ++i)
        buffer_circlefill(rnd(640), rnd(600), 1.0f + rnd(4), qf_rgb(200, 100 + rnd(100), 0),
                          0.1f * rnd(10));
    for (int i = 0; i < 200; ++i)
        buffer_additive_circlefill(rnd(640), rnd(600), 3.0f, qf_rgb(255, 120, 0), 0.6f);
    for (int i = 0; i < 200; ++i) buffer_putpixel(rnd(640), rnd(600), qf_rgb(255, 200, 0), 0.8f);
    // The sidebar: its picture, panels and lines of text.
    buffer_draw_sprite(sidebar, 640, 0, 1.0f);
    for (int i = 0; i < 60; ++i) {
        const int y = 10 + i * 9;
        buffer_rectfill(650, y, 790, y + 7, qf_rgb(40, 40, 60), 0.7f);
    }
    for (int i = 0; i < 20; ++i) buffer_rect(645, 5 + i * 29, 795, 30 + i * 29, 0, 1.0f);
    // Text takes up whatever room is left, one place short of 2,000 for the cursor. The loop ends
    // only because each call adds to the queue. The row follows the queue's size: at 1830
    // commands, 1830 % 60 = 30 gives y = 280, the top of panel 30.
    while (drawqueue.size() < 1999)
        buffer_textout_ex(normal, "Funds: " + std::to_string(1000 * rnd(100)), 650,
                          static_cast<int>(10 + (drawqueue.size() % 60) * 9), qf_rgb(255, 255, 255),
                          1.0f);
    buffer_draw_sprite(cursor, 400, 300, 0.9f);
    frame = drawqueue;
    drawqueue.clear();
}

void BM_ReplayFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled outside the timing, so each iteration replays the full frame whatever the last
        // draw left in the queue.
        drawqueue = frame;
        state.ResumeTiming();
        draw_all(false);
        glFinish();
    }
    state.counters["commands"] = static_cast<double>(frame.size());
}

// ---- The plain loop ---------------------------------------------------------

// One texture per picture, made once, and one glyph atlas for the text.
std::map<const gfx::Bitmap*, GLuint> textures;
GLuint atlas = 0;

GLuint texture_of(const gfx::Bitmap* b) {
    // A new map entry starts at 0, a name glGenTextures never returns, so 0 means not made yet. As
    // t is a reference, generating into it also stores the name for later calls.
    GLuint& t = textures[b];
    if (!t) {
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave
        // the texture incomplete, so this line can't be dropped.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b->width(), b->height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, b->pixels().data());
    }
    return t;
}

void make_atlas() {
    std::vector<unsigned char> px(256 * 256 * 4);
    // White throughout; only the alpha byte varies, with every third pixel clear. Pixel 0 is
    // clear, 1 and 2 are opaque, 3 is clear again.
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? ((i / 4) % 3 ? 255 : 0) : 255;
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
}

// Emits four corners in order round the rectangle, and must be called between glBegin(GL_QUADS)
// and glEnd. The plain rectangles use it too: with texturing off, the texture coordinates have no
// effect.
void quad(float x, float y, float w, float h) {
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
}

void sprite(const drawthing& d) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_of(d.bmp));
    glColor4f(1, 1, 1, d.alpha);
    const float w = static_cast<float>(d.bmp->width()), h = static_cast<float>(d.bmp->height());
    glBegin(GL_QUADS);
    if (d.type == ROTATE_TINTED_SPRITE) {
        // A full turn is 255 units, so an angle of 64 is about 90.4 degrees. The corners are
        // offsets from the centre, turned and then moved to x, y, whereas an unrotated sprite has
        // its corner at x, y.
        const float a = d.angle * 6.2831853f / 255.0f, c = std::cos(a), s = std::sin(a);
        const float ox[4] = {-w / 2, w / 2, w / 2, -w / 2}, oy[4] = {-h / 2, -h / 2, h / 2, h / 2};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(u[i], v[i]);
            glVertex2f(d.x + ox[i] * c - oy[i] * s, d.y + ox[i] * s + oy[i] * c);
        }
    } else {
        quad(static_cast<float>(d.x), static_cast<float>(d.y), w, h);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void text(const drawthing& d) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glColor4f(1, 1, 1, d.alpha);
    glBegin(GL_QUADS);
    float x = static_cast<float>(d.x);
    // One quad per byte of the string, each covering the whole atlas. Quads are 7 wide and 8
    // apart: "Funds: 1000" makes 11 of them over 88 pixels.
    for (size_t i = 0; i < d.str.size(); ++i, x += 8) quad(x, static_cast<float>(d.y), 7, 9);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void colour(int c, float a) {
    glColor4f(qf_getr(c) / 255.0f, qf_getg(c) / 255.0f, qf_getb(c) / 255.0f, a);
}

// The unit circle, worked out once.
struct circle_table {
    // One entry more than there are segments: the last repeats the first angle, so the fan closes
    // without a missing slice.
    float c[gfx::CIRCLE_SEGMENTS + 1], s[gfx::CIRCLE_SEGMENTS + 1];
    circle_table() {
        for (int i = 0; i <= gfx::CIRCLE_SEGMENTS; ++i) {
            c[i] = std::cos(i * 6.2831853f / gfx::CIRCLE_SEGMENTS);
            s[i] = std::sin(i * 6.2831853f / gfx::CIRCLE_SEGMENTS);
        }
    }
};
const circle_table unit_circle;

void circle(const drawthing& d) {
    colour(d.color, d.alpha);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(static_cast<float>(d.x), static_cast<float>(d.y));
    for (int i = 0; i <= gfx::CIRCLE_SEGMENTS; ++i)
        glVertex2f(d.x + d.r * unit_circle.c[i], d.y + d.r * unit_circle.s[i]);
    glEnd();
}

// Draws strictly in queue order, since blended commands give another picture when reordered. It
// relies on the blending and texture mode set in BM_PlainGlFrame. A command type without a case is
// skipped, so a new kind in build_frame needs one here or the comparison becomes uneven.
void plain_frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const drawthing& d : frame) {
        switch (d.type) {
        case DRAW_SPRITE:
        case ROTATE_TINTED_SPRITE:
            sprite(d);
            break;
        case TEXTOUT_EX:
            text(d);
            break;
        case CIRCLEFILL:
            circle(d);
            break;
        case ADDITIVE_CIRCLEFILL:
            // Adds the colour to what is already there, so overlapping sparks brighten. The usual
            // blending must come back afterwards, as the next command depends on it.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            circle(d);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case PUTPIXEL:
            colour(d.color, d.alpha);
            glBegin(GL_POINTS);
            glVertex2f(d.x + 1.0f, d.y + 1.0f);
            glEnd();
            break;
        case RECTFILL:
            colour(d.color, d.alpha);
            glBegin(GL_QUADS);
            quad(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w),
                 static_cast<float>(d.h));
            glEnd();
            break;
        case RECT:
            colour(d.color, d.alpha);
            glBegin(GL_QUADS);
            // Four strips one pixel thick. The far ones sit at h - 1 and w - 1 to stay inside the
            // rectangle: y 5 with h 10 puts one at 14. Corners are covered twice, which would show
            // at an alpha below 1.
            quad(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w), 1);
            quad(static_cast<float>(d.x), static_cast<float>(d.y + d.h - 1),
                 static_cast<float>(d.w), 1);
            quad(static_cast<float>(d.x), static_cast<float>(d.y), 1, static_cast<float>(d.h));
            quad(static_cast<float>(d.x + d.w - 1), static_cast<float>(d.y), 1,
                 static_cast<float>(d.h));
            glEnd();
            break;
        default:
            break;
        }
    }
}

void BM_PlainGlFrame(benchmark::State& state) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Multiplies the texture by the current colour; this is how a command's alpha fades its sprite
    // or text.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (auto _ : state) {
        plain_frame();
        glFinish();
    }
    state.counters["commands"] = static_cast<double>(frame.size());
}

// Prints the ratio of the two after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            // MinTime adds a suffix to the name, so "BM_ReplayFrame/min_time:2.000" is cut to
            // "BM_ReplayFrame". Without a slash the whole name is kept. A later run of the same
            // name overwrites the earlier one.
            times_[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto a = times_.find("BM_ReplayFrame"), b = times_.find("BM_PlainGlFrame");
        // A command-line filter may have left out either benchmark; then no ratio is printed. Both
        // times are in milliseconds per iteration, so 3 against 2 prints 1.50.
        if (a != times_.end() && b != times_.end() && b->second > 0)
            std::printf("replay / plain OpenGL: %.2f\n", a->second / b->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Everything below that touches OpenGL, from glGetString to the textures, needs the context
    // made here.
    if (!gfx::setup_program() || !gfx::setup_screen(W, H, false)) {
        std::fprintf(stderr, "no screen: run under a display (xvfb-run -a)\n");
        return 1;
    }
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    if (!normal.load(FONT, 12, 12, black)) {
        std::fprintf(stderr, "can't load %s\n", FONT);
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    build_frame();
    make_atlas();
    draw_all(false); // uploads every texture and glyph once, as the game's first frame does
    // Makes the plain loop's picture textures before timing starts, so its measured frames contain
    // no uploads. Commands without a picture are passed over.
    for (const drawthing& d : frame)
        if (d.bmp) texture_of(d.bmp);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    normal.unload();
    benchmark::Shutdown();
    return 0;
}
