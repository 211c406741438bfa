// Frame drawing at 800x600 (run under a display, e.g. xvfb-run -a).
//
// PlainGl is the baseline the draw queue's replay is held to: a bare OpenGL loop drawing the
// same number of 32x32 textured quads (one texture bind each, as sprites of different bitmaps
// need) and glyph quads from one glyph texture. Layer draws the same scene through the drawing
// layer's Bitmap::blit and Font::print. Both end each frame with glFinish so the renderer's
// work is counted; Present adds the layer's present() (frame copy and swap).
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "platform/bitmap.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace {

constexpr int W = 800, H = 600;
constexpr int KINDS = 8;  // distinct sprite bitmaps
constexpr int TEXTS = 40; // strings of TEXT_LEN characters a frame
constexpr int TEXT_LEN = 12;
constexpr const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool screen() {
    static int state = -1;
    if (state < 0)
        state = std::getenv("DISPLAY") && gfx::setup_program() && gfx::setup_screen(W, H, false);
    return state == 1;
}

// Sprite i of a frame: where it lands and which bitmap it is.
int sx(int i) {
    return (i * 37) % (W - 32);
}
int sy(int i) {
    return (i * 53) % (H - 32);
}

void PlainGl(benchmark::State& state) {
    if (!screen()) {
        state.SkipWithError("no display");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    GLuint tex[KINDS];
    glGenTextures(KINDS, tex);
    std::vector<unsigned char> px(32 * 32 * 4);
    for (int k = 0; k < KINDS; ++k) {
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * (k + 3));
        glBindTexture(GL_TEXTURE_2D, tex[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    GLuint glyphs;
    glGenTextures(1, &glyphs);
    std::vector<unsigned char> atlas(256 * 256);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<unsigned char>(i * 7);
    glBindTexture(GL_TEXTURE_2D, glyphs);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, 256, 256, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        for (int i = 0; i < n; ++i) {
            glBindTexture(GL_TEXTURE_2D, tex[i % KINDS]);
            glColor4f(1, 1, 1, 1);
            const float x = sx(i), y = sy(i);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2f(x, y);
            glTexCoord2f(1, 0);
            glVertex2f(x + 32, y);
            glTexCoord2f(1, 1);
            glVertex2f(x + 32, y + 32);
            glTexCoord2f(0, 1);
            glVertex2f(x, y + 32);
            glEnd();
        }
        glBindTexture(GL_TEXTURE_2D, glyphs);
        glColor4f(1, 1, 1, 1);
        for (int t = 0; t < TEXTS; ++t) {
            glBegin(GL_QUADS);
            for (int c = 0; c < TEXT_LEN; ++c) {
                const float x = 10 + c * 8, y = 10 + t * 14;
                const float u = (c % 16) / 16.0f, v = (t % 16) / 16.0f, d = 1 / 16.0f;
                glTexCoord2f(u, v);
                glVertex2f(x, y);
                glTexCoord2f(u + d, v);
                glVertex2f(x + 8, y);
                glTexCoord2f(u + d, v + d);
                glVertex2f(x + 8, y + 12);
                glTexCoord2f(u, v + d);
                glVertex2f(x, y + 12);
            }
            glEnd();
        }
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }
    glDeleteTextures(KINDS, tex);
    glDeleteTextures(1, &glyphs);
    state.SetItemsProcessed(state.iterations() * (n + TEXTS));
}

struct Scene {
    std::vector<gfx::Bitmap> sprites;
    gfx::Font font;
    std::string text = "Infantry 10%";
    Scene() {
        for (int k = 0; k < KINDS; ++k)
            sprites.emplace_back(32, 32, gfx::Rgba(k / 8.0f, 0.5f, 1.0f - k / 8.0f, 0.9f));
        font.load(FONT, 12, 12, gfx::Rgba(1, 1, 1));
    }
    void draw(int n) {
        gfx::fill_canvas(gfx::Rgba(0, 0, 0, 1));
        for (int i = 0; i < n; ++i) sprites[i % KINDS].blit(sx(i), sy(i), 1.0f);
        for (int t = 0; t < TEXTS; ++t) font.print(text, 10, 10 + t * 14 + 11);
    }
};

void Layer(benchmark::State& state) {
    if (!screen()) {
        state.SkipWithError("no display");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    Scene scene;
    for (auto _ : state) {
        scene.draw(n);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * (n + TEXTS));
}

void Present(benchmark::State& state) {
    if (!screen()) {
        state.SkipWithError("no display");
        return;
    }
    Scene scene;
    for (auto _ : state) {
        scene.draw(static_cast<int>(state.range(0)));
        gfx::present();
    }
}

BENCHMARK(PlainGl)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Layer)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(Present)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
