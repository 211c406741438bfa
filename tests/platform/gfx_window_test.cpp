// The drawing layer in a real window: the shared pixel cases drawn with OpenGL and read back
// from the frame, uploads after drawing into a bitmap, screen replacement and screenshots.
#include <cstdlib>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "draw_cases.h"
#include "testutil.h"

namespace {

using draw_cases::Px;
using gfx::Bitmap;
using gfx::Rgba;

constexpr int W = 320, H = 240;
bool window_up = false;

class Window : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return; // the tests skip themselves
        ASSERT_TRUE(gfx::setup_program());
        ASSERT_TRUE(gfx::setup_screen(W, H, false));
        window_up = true;
    }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new Window);

#define NEED_WINDOW()                                                                              \
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";   \
    if (!window_up) GTEST_SKIP() << "no display"

// The back buffer, read before it is presented (rows top to bottom).
std::vector<unsigned char> read_back() {
    const int w = gfx::screen_width(), h = gfx::screen_height();
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<unsigned char> rows(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[static_cast<size_t>(h - 1 - y) * w * 4], w * 4, &rows[y * w * 4]);
    return rows;
}

class GlSurface : public draw_cases::Surface {
public:
    void begin() override {
        gfx::render_to_screen();
        draw_cases::reset_state();
        gfx::fill_canvas(Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void done() override {
        px_ = read_back();
        draw_cases::reset_state();
    }
    Px at(int x, int y) const override {
        if (x < 0 || y < 0 || x >= gfx::screen_width() || y >= gfx::screen_height()) return {};
        const unsigned char* p = &px_[(static_cast<size_t>(y) * gfx::screen_width() + x) * 4];
        return {p[0], p[1], p[2]};
    }

private:
    std::vector<unsigned char> px_;
};

#define QF_GL_CASE(Name, fn)                                                                       \
    TEST(GlDraw, Name) {                                                                           \
        NEED_WINDOW();                                                                             \
        GlSurface s;                                                                               \
        draw_cases::fn(s);                                                                         \
    }
QF_DRAW_CASES(QF_GL_CASE)

TEST(GlDraw, ScreenIsSetUpAsAsked) {
    NEED_WINDOW();
    EXPECT_TRUE(gfx::screen_up());
    EXPECT_EQ(gfx::screen_width(), W);
    EXPECT_EQ(gfx::screen_height(), H);
    // The clip box counts rows from the top of the screen, also at its bottom edge.
    GlSurface s;
    s.begin();
    gfx::set_clip(0, H - 3, 4, 2);
    gfx::fill_canvas(draw_cases::WHITE);
    gfx::disable_clip();
    s.done();
    EXPECT_PX(s, 0, H - 3, 255, 255, 255);
    EXPECT_PX(s, 3, H - 2, 255, 255, 255);
    EXPECT_PX(s, 0, H - 4, 0, 0, 0);
    EXPECT_PX(s, 0, H - 1, 0, 0, 0);
}

// The canvas keeps its pixels through present, and drawing limited to a box stays in it, cut
// further by a clip box, until the limit is lifted.
TEST(GlDraw, TheKeptCanvasIsDrawnOverOnlyWithinTheLimit) {
    NEED_WINDOW();
    if (!gfx::canvas_kept()) GTEST_SKIP() << "this GL keeps no canvas";
    qf_test::TempDir dir;
    GlSurface s;
    s.begin();
    gfx::rect_fill(0, 0, 40, 40, draw_cases::RED);
    gfx::present();
    gfx::limit_drawing(10, 10, 20, 20);
    gfx::fill_canvas(draw_cases::GREEN);
    gfx::set_clip(0, 0, 15, 15); // only its corner inside the limit
    gfx::rect_fill(0, 0, 40, 40, draw_cases::WHITE);
    gfx::disable_clip(); // the limit stays
    gfx::rect_fill(25, 25, 40, 40, draw_cases::BLUE);
    gfx::unlimit_drawing();
    gfx::rect_fill(60, 0, 5, 5, draw_cases::WHITE);
    s.done();
    EXPECT_PX(s, 5, 5, 255, 0, 0);       // kept from the frame shown
    EXPECT_PX(s, 12, 12, 255, 255, 255); // clip and limit
    EXPECT_PX(s, 16, 16, 0, 255, 0);
    EXPECT_PX(s, 29, 29, 0, 0, 255);
    EXPECT_PX(s, 30, 30, 255, 0, 0); // past the limit
    EXPECT_PX(s, 35, 5, 255, 0, 0);
    EXPECT_PX(s, 62, 2, 255, 255, 255);
    // A frame shown under a limit is shown whole.
    gfx::limit_drawing(0, 0, 1, 1);
    gfx::present();
    gfx::unlimit_drawing();
    Bitmap shot;
    ASSERT_TRUE(gfx::save_screenshot("shot.png") && shot.load_png("shot.png"));
    EXPECT_EQ(shot.pixel(16, 16), (Bitmap::Pixel{0, 255, 0, 255}));
    EXPECT_EQ(shot.pixel(62, 2), (Bitmap::Pixel{255, 255, 255, 255}));
}

TEST(GlDraw, BitmapDrawnIntoIsUploadedAgain) {
    NEED_WINDOW();
    Bitmap b(4, 4, draw_cases::RED);
    GlSurface s;
    s.begin();
    b.blit(0, 0); // uploads red
    s.done();
    EXPECT_PX(s, 1, 1, 255, 0, 0);
    gfx::render_to(b);
    gfx::rect_fill(0, 0, 2, 4, draw_cases::GREEN);
    gfx::render_to_screen();
    s.begin();
    b.blit(0, 0);
    s.done();
    EXPECT_PX(s, 1, 1, 0, 255, 0);
    EXPECT_PX(s, 3, 1, 255, 0, 0);
}

TEST(GlDraw, ScreenshotIsTheFramePresentedAt24Bits) {
    NEED_WINDOW();
    qf_test::TempDir dir;
    gfx::render_to_screen();
    gfx::fill_canvas(Rgba(0.0f, 0.0f, 1.0f, 0.0f)); // alpha 0 must not make it transparent
    gfx::rect_fill(10, 20, 5, 5, draw_cases::RED);
    gfx::present();
    // What is drawn after the swap isn't in the shot.
    gfx::fill_canvas(draw_cases::WHITE);
    ASSERT_TRUE(gfx::save_screenshot("shot.png"));
    const std::string png = qf_test::read_file("shot.png");
    ASSERT_GT(png.size(), 33u);
    auto be32 = [&](size_t at) {
        return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 |
               (unsigned char)png[at + 2] << 8 | (unsigned char)png[at + 3];
    };
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), unsigned(W));
    EXPECT_EQ(be32(20), unsigned(H));
    EXPECT_EQ(png[24], 8); // bits per channel
    EXPECT_EQ(png[25], 2); // RGB, no alpha
    Bitmap shot;
    ASSERT_TRUE(shot.load_png("shot.png"));
    EXPECT_EQ(shot.pixel(12, 22), (Bitmap::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(shot.pixel(0, 0), (Bitmap::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(shot.pixel(W - 1, H - 1), (Bitmap::Pixel{0, 0, 255, 255}));
    EXPECT_FALSE(gfx::save_screenshot("no/such/dir/shot.png"));
}

TEST(GlDraw, ReplacedScreenUploadsTexturesAndGlyphsAgain) {
    NEED_WINDOW();
    Bitmap b(4, 4, draw_cases::GREEN);
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 12, 12, draw_cases::WHITE));
    GlSurface s;
    s.begin();
    b.blit(0, 0);
    f.print("W", 10, 11);
    s.done();
    ASSERT_TRUE(gfx::setup_screen(400, 300, false));
    EXPECT_EQ(gfx::screen_width(), 400);
    EXPECT_FALSE(gfx::save_screenshot("x.png")); // nothing presented on this screen yet
    s.begin();
    b.blit(0, 0);
    f.print("W", 10, 11);
    s.done();
    EXPECT_PX(s, 1, 1, 0, 255, 0);
    int lit = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 10; x < 10 + f.width("W"); ++x) lit += s.at(x, y).r > 128;
    EXPECT_GT(lit, 10);
    ASSERT_TRUE(gfx::setup_screen(W, H, false));
}

} // namespace
