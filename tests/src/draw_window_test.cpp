// The draw queue replayed in a real window, checked with pixel probes on the
// frame read back before it is shown.
#include "draw.h"
#include "mainloop.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "testutil.h"
#include "textbox.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Size of the one window the tests share and of each frame read back from it. The probe
// coordinates are fixed numbers picked for this size, and Frame turns rows over with H, so a
// change here has to be checked against the probes.
constexpr int W = 320, H = 240;
// Set as the last step of SetUp, so it stays false when there is no display and also when a step
// before it fails.
bool window_up = false;

// Runs once around the whole test program. The window, the fonts and the drawing state are
// therefore shared, and what one test leaves in force, such as a blender, is what the next one
// starts with.
class Window : public testing::Environment {
public:
    void SetUp() override {
        // Without a display this is no failure: window_up stays false and NEED_WINDOW then skips
        // the tests.
        if (!std::getenv("DISPLAY")) return;
        ASSERT_TRUE(gfx::setup_program());
        ASSERT_TRUE(gfx::setup_screen(W, H, false));
        qf_test::load_test_fonts();
        window_up = true;
    }
    void TearDown() override {
        // Googletest calls TearDown even when SetUp returned early, so these two calls also run
        // when no window was opened.
        qf_test::unload_test_fonts();
        drawqueue.clear();
    }
};
// Registered during static initialisation, before the tests run. Googletest takes ownership of the
// object, so nothing here deletes it; the constant exists to get the call made.
const auto* const env = testing::AddGlobalTestEnvironment(new Window);

// Belongs directly in the body of a test, because FAIL and GTEST_SKIP return from the function
// they stand in. With DISPLAY set a missing window is a failure, without it a skip. The caller's
// semicolon ends the last statement.
#define NEED_WINDOW()                                                                              \
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";   \
    if (!window_up) GTEST_SKIP() << "no display"

// A colour without its alpha, for comparing probes of the frame. The stream operator below lets
// googletest print both values when an expectation fails.
struct Px {
    int r, g, b;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// Replays the queue without showing it and reads the back buffer.
class Frame {
public:
    // Constructing a Frame uses up the queue, so commands queued afterwards belong to the next
    // Frame. The read comes before any buffer swap, after which the back buffer's contents would
    // be undefined. Four bytes per pixel keep the rows on OpenGL's default 4-byte packing, so they
    // lie in px_ without padding.
    Frame() {
        draw_all(false);
        glFinish();
        px_.resize(static_cast<size_t>(W) * H * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px_.data());
    }
    // OpenGL returns the bottom row first while the drawing calls count y from the top, hence H -
    // 1 - y. For (5, 5) that is row 234, and the pixel starts at byte (234 * 320 + 5) * 4 =
    // 299540. Nothing checks the range: x must be within 0 to W - 1 and y within 0 to H - 1.
    Px at(int x, int y) const {
        const unsigned char* p = &px_[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Anything but pure black counts, so this tells drawn from undrawn only on a frame whose
    // background stayed black.
    bool lit(int x, int y) const { return !(at(x, y) == Px{0, 0, 0}); }
    // The lit pixels' bounding box within the rectangle (x0, y0)-(x1, y1).
    struct Box {
        // Starts inside out, so that the first lit pixel sets all four sides. A box with x1 still
        // at -1 means that nothing was lit.
        int x0 = W, y0 = H, x1 = -1, y1 = -1;
    };
    // The far edges passed in are exclusive, while those of the returned box are the last lit
    // column and row. A single lit pixel at (7, 9) gives x0 = x1 = 7 and y0 = y1 = 9.
    Box lit_box(int x0, int y0, int x1, int y1) const {
        Box b;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (lit(x, y)) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
        return b;
    }

private:
    std::vector<unsigned char> px_;
};

const int RED = qf_rgb(255, 0, 0), BLUE = qf_rgb(0, 0, 255), WHITE = qf_rgb(255, 255, 255);

} // namespace

TEST(Replay, ClearsToBlackPaintsInOrderAndSkipsMissingPictures) {
    NEED_WINDOW();
    // Has no size and no pixels, so it stands for a picture that exists but cannot be drawn, next
    // to the null pointers below.
    gfx::Bitmap invalid;
    gfx::Bitmap green(4, 4, gfx::Rgba(0.0f, 1.0f, 0.0f));
    buffer_rectfill(0, 0, 100, 100, RED, 1.0f);
    // The commands without a usable picture sit between two fills that are probed, which shows
    // that the replay passes over them and carries on with the rest of the queue.
    buffer_draw_sprite(nullptr, 0, 0, 1.0f);
    buffer_draw_tinted_sprite(nullptr, 0, 0, gfx::Rgba(), 1.0f);
    buffer_rotate_sprite(nullptr, 5, 5, 10, 1.0f);
    buffer_rotate_tinted_sprite(&invalid, 5, 5, 10, gfx::Rgba(), 1.0f);
    buffer_stretch_sprite(nullptr, 0, 0, 50, 50, 1.0f);
    buffer_blit_clipped(&invalid, 0, 0, 0, 0, 10, 10, 1.0f);
    buffer_rectfill(10, 10, 20, 20, BLUE, 1.0f);
    buffer_draw_sprite(&green, 30, 30, 1.0f);
    Frame f;
    EXPECT_EQ(f.at(5, 5), (Px{255, 0, 0}));
    EXPECT_EQ(f.at(15, 15), (Px{0, 0, 255}));
    EXPECT_EQ(f.at(20, 20), (Px{255, 0, 0})); // the far edge is not filled
    EXPECT_EQ(f.at(31, 31), (Px{0, 255, 0}));
    EXPECT_EQ(f.at(150, 150), (Px{0, 0, 0}));
    EXPECT_TRUE(drawqueue.empty());
}

TEST(Replay, TextTopIsAtYAndCentredAndRightTextsShiftByTheirWidth) {
    NEED_WINDOW();
    const std::string text = "HHH";
    const int w = normal.width(text);
    buffer_textout_ex(normal, text, 40, 100, WHITE, 1.0f);
    Frame left;
    // The anchor moves by the same w / 2 that centring takes off again, so the text should start
    // at x = 40 as in the first frame. Right alignment does the same with the full width. Each
    // text has a frame of its own, because their pixels would otherwise coincide.
    buffer_textout_centre_ex(normal, text, 40 + w / 2, 100, WHITE, 1.0f);
    Frame centre;
    buffer_textout_right_ex(normal, text, 40 + w, 100, WHITE, 1.0f);
    Frame right;
    const Frame::Box l = left.lit_box(0, 0, W, H);
    // Checked first, since an empty box has y0 = H and x0 = W and would pass some of the
    // comparisons below.
    ASSERT_GE(l.x1, 0) << "no text drawn";
    EXPECT_GE(l.y0, 100);
    EXPECT_LT(l.y1, 100 + normal.height(text));
    EXPECT_GE(l.x0, 40);
    for (const Frame* f : {&centre, &right}) {
        const Frame::Box b = f->lit_box(0, 0, W, H);
        EXPECT_EQ(b.x0, l.x0);
        EXPECT_EQ(b.y0, l.y0);
        EXPECT_EQ(b.x1, l.x1);
        EXPECT_EQ(b.y1, l.y1);
    }
    // Text queued at y = 0 is on screen.
    buffer_textout_ex(normal, text, 40, 0, WHITE, 1.0f);
    Frame top;
    // The gap between y and the topmost lit row belongs to the font and must not depend on y: if
    // the text at 100 is first lit in row 103, the one at 0 has to be first lit in row 3.
    EXPECT_EQ(top.lit_box(0, 0, W, H).y0, l.y0 - 100);
}

TEST(Replay, ClippedTextsStayInTheirBoxAndSwitchClippingOff) {
    NEED_WINDOW();
    const std::string text = "HHHHHHHHHH";
    // The text is far wider than its 20 pixels, so columns 10 to 29 may be lit. The check that
    // something is lit beyond column 20 tells a clipped text from one that is hardly drawn.
    clipped_textout_ex(normal, text, 10, 10, 20, WHITE, 1.0f);
    // The text starts at x = 10 but its box at 12 and is 8 wide, leaving columns 12 to 19. The
    // left side is thus cut as well as the right.
    clipbox_textout_ex(normal, text, 10, 60, 12, 60, 8, 100, WHITE, 1.0f);
    // Lies outside both text boxes and is queued after them, so it shows up only if clipping was
    // switched off again.
    buffer_rectfill(200, 200, 210, 210, WHITE, 1.0f);
    Frame f;
    const Frame::Box a = f.lit_box(0, 0, W, 40);
    EXPECT_GE(a.x0, 10);
    EXPECT_LT(a.x1, 30);
    EXPECT_GT(a.x1, 20);
    const Frame::Box b = f.lit_box(0, 50, W, 90);
    EXPECT_GE(b.x0, 12);
    EXPECT_LT(b.x1, 20);
    EXPECT_TRUE(f.lit(205, 205));
}

TEST(Replay, FontColoursAfterAFrame) {
    NEED_WINDOW();
    buffer_textout_ex(normal, "a", 0, 0, RED, 1.0f);
    buffer_textout_ex(med, "a", 0, 0, BLUE, 0.5f);
    Frame f;
    // The two fonts end differently: normal is back to white after being drawn in red, while med
    // keeps the colour of its last text. Its alpha of 0.5 has become a byte on the way, 0.5 * 255
    // = 127.5 cut to 127.
    EXPECT_EQ(normal.colour(), gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(med.colour(), gfx::Rgba(0.0f, 0.0f, 1.0f, 127 / 255.0f));
}

TEST(Replay, BlendersPersistAcrossFramesAndAdditiveCirclesRestoreTheAlphaBlender) {
    NEED_WINDOW();
    const int grey = qf_rgb(100, 100, 100);
    set_additive_blender();
    // Nothing is probed here; the frame is replayed so that the additive blender is in force
    // before the next one begins.
    Frame f1;
    buffer_rectfill(0, 0, 10, 10, grey, 1.0f);
    buffer_rectfill(0, 0, 10, 10, grey, 1.0f);
    Frame f2; // still additive
    // Two fills of 100 add up to 200 on black. With the alpha blender the second opaque fill would
    // replace the first and leave 100.
    EXPECT_EQ(f2.at(5, 5), (Px{200, 200, 200}));

    // The circle is still added to black, giving 100, and afterwards the alpha blender has to be
    // back: the two fills that follow then give 100 and not 200.
    buffer_additive_circlefill(100, 100, 5.0f, grey, 1.0f);
    buffer_rectfill(0, 0, 10, 10, grey, 1.0f);
    buffer_rectfill(0, 0, 10, 10, grey, 1.0f);
    Frame f3;
    EXPECT_EQ(f3.at(100, 100), (Px{100, 100, 100}));
    EXPECT_EQ(f3.at(5, 5), (Px{100, 100, 100})); // alpha blender again
    EXPECT_EQ(gfx::blender(), gfx::Blender::Alpha);
}

TEST(Replay, AnglesCount255StepsATurn) {
    NEED_WINDOW();
    // Left half red, right half blue.
    gfx::Bitmap pic(20, 20, gfx::Rgba(0.0f, 0.0f, 1.0f));
    // Drawing goes into the picture until render_to_screen is called; without that call the frame
    // below would not be drawn to the window.
    gfx::render_to(pic);
    gfx::rect_fill(0, 0, 10, 20, gfx::Rgba(1.0f, 0.0f, 0.0f));
    gfx::render_to_screen();
    buffer_rotate_sprite(&pic, 50, 50, 0, 1.0f);
    buffer_rotate_sprite(&pic, 150, 50, 255, 1.0f);
    // 64 of 255 steps are about 90.4 degrees. Turning clockwise takes the red left half to the
    // top, so the probes lie above and below the centre. They keep 6 pixels away from it, clear of
    // the seam and inside the picture's 10-pixel half.
    buffer_rotate_sprite(&pic, 250, 50, 64, 1.0f); // a quarter turn, clockwise
    Frame f;
    EXPECT_EQ(f.at(44, 50), (Px{255, 0, 0}));
    EXPECT_EQ(f.at(56, 50), (Px{0, 0, 255}));
    EXPECT_EQ(f.at(144, 50), (Px{255, 0, 0}));
    EXPECT_EQ(f.at(156, 50), (Px{0, 0, 255}));
    EXPECT_EQ(f.at(250, 44), (Px{255, 0, 0}));
    EXPECT_EQ(f.at(250, 56), (Px{0, 0, 255}));
}

TEST(Replay, LineStripIsDrawnFromItsCopy) {
    NEED_WINDOW();
    {
        // The strip is destroyed at the end of this block, before the replay, so the queued
        // command cannot depend on the caller's object still being there.
        gfx::LineStrip strip;
        strip.add_to_front(10, 100);
        strip.add_to_front(100, 100);
        buffer_linestrip(&strip, gfx::Rgba(1.0f, 1.0f, 1.0f), gfx::Rgba(1.0f, 1.0f, 1.0f));
    }
    Frame f;
    EXPECT_TRUE(f.lit(50, 100));
    EXPECT_FALSE(f.lit(50, 110));
}

TEST(Replay, LastFrameCanBePaintedAgain) {
    NEED_WINDOW();
    buffer_rectfill(10, 10, 30, 30, RED, 1.0f);
    Frame f;
    // Green covers the whole canvas, so red at (20, 20) and black at (50, 50) both prove that the
    // repaint happened, including its clearing of the background.
    gfx::fill_canvas(gfx::Rgba(0.0f, 1.0f, 0.0f));
    redraw_last_frame();
    glFinish();
    unsigned char p[4];
    // The buffer to read from is still the back buffer chosen by the Frame above, and the row is
    // turned over in the same way as in Frame::at.
    glReadPixels(20, H - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ((Px{p[0], p[1], p[2]}), (Px{255, 0, 0}));
    glReadPixels(50, H - 1 - 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ((Px{p[0], p[1], p[2]}), (Px{0, 0, 0}));
    // Once pictures may be gone, nothing is left to paint again.
    forget_queued_pictures();
    gfx::fill_canvas(gfx::Rgba(0.0f, 1.0f, 0.0f));
    redraw_last_frame();
    glFinish();
    glReadPixels(20, H - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ((Px{p[0], p[1], p[2]}), (Px{0, 0, 0}));
}

// The pixel at (x, y) of the frame on the screen, through the screenshot.
gfx::Bitmap::Pixel shown_pixel(int x, int y) {
    qf_test::TempDir dir;
    gfx::Bitmap shot;
    // A failed save or load is not reported here; the caller's comparison with the colour it
    // expects has to show it.
    if (!gfx::save_screenshot("shown.png") || !shot.load_png("shown.png")) return {};
    return shot.pixel(x, y);
}

const gfx::Bitmap::Pixel RED_PX{255, 0, 0, 255}, GREEN_PX{0, 255, 0, 255};

// A frame equal to the one on the screen is spared: nothing is presented, so the layer's frame
// serial stays; the tenth in a row is drawn and shown all the same.
TEST(SparedFrames, AnUnchangedFrameIsShownAgainOnlyEveryTenthTime) {
    NEED_WINDOW();
    auto queue = [] {
        buffer_rectfill(10, 10, 30, 30, RED, 1.0f);
        buffer_textout_ex(med, "still", 40, 40, WHITE, 1.0f);
    };
    queue();
    draw_all(true);
    // The second round shows that the count of spared frames starts over once the tenth has been
    // shown.
    for (int round = 0; round < 2; ++round) {
        const unsigned long long serial = gfx::frame_serial();
        for (int i = 0; i < 9; ++i) {
            queue();
            draw_all(true);
            // A spared frame must empty the queue too, or its commands would pile up in front of
            // those of the next frame.
            EXPECT_TRUE(drawqueue.empty());
        }
        EXPECT_EQ(gfx::frame_serial(), serial);
        queue();
        draw_all(true);
        EXPECT_NE(gfx::frame_serial(), serial) << "round " << round;
    }
    EXPECT_EQ(shown_pixel(20, 20), RED_PX);
    // One command different: drawn at once.
    queue();
    draw_all(true);
    const unsigned long long serial = gfx::frame_serial();
    // Only the alpha differs from the frame before, which is enough to make it a different frame.
    buffer_rectfill(10, 10, 30, 30, RED, 0.5f);
    buffer_textout_ex(med, "still", 40, 40, WHITE, 1.0f);
    draw_all(true);
    EXPECT_NE(gfx::frame_serial(), serial);
}

// Each case changes something between two frames of the same commands; the second must then
// be drawn and come out as drawing it does.
TEST(SparedFrames, TheSameCommandsAreDrawnAgainWhenWhatTheyShowMayDiffer) {
    NEED_WINDOW();
    // The cases hold these by reference. Every change to picture keeps its address, so the queued
    // commands look the same although the pixels behind them differ.
    gfx::Bitmap picture, green(8, 8, gfx::Rgba(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* what;
        std::function<void()> change;
        gfx::Bitmap::Pixel expect;
    };
    const Case cases[] = {
        {"the picture is drawn into",
         [&] {
             gfx::render_to(picture);
             gfx::fill_canvas(gfx::Rgba(0.0f, 1.0f, 0.0f));
             gfx::render_to_screen();
         },
         GREEN_PX},
        {"another frame was shown",
         [] {
             // Goes past the queue: the screen is green now, while the last queued frame is still
             // the red one about to be queued again.
             gfx::fill_canvas(gfx::Rgba(0.0f, 1.0f, 0.0f));
             gfx::present();
         },
         RED_PX},
        {"another picture is queued in its place",
         [&] { buffer_draw_sprite(&green, 20, 20, 1.0f); }, GREEN_PX},
        {"a picture was loaded", [&] { picture = gfx::Bitmap(8, 8, gfx::Rgba(0, 0, 1.0f)); },
         gfx::Bitmap::Pixel{0, 0, 255, 255}},
        // The frame on the screen stays the red one, while the green one is the last replayed.
        {"another frame was replayed without being shown",
         [&] {
             // Were the new frame compared with the last one replayed, green would equal green,
             // the frame would be spared and the red one would stay on the screen.
             buffer_rectfill(20, 20, 30, 30, qf_rgb(0, 255, 0), 1.0f);
             draw_all(false);
             buffer_rectfill(20, 20, 30, 30, qf_rgb(0, 255, 0), 1.0f);
         },
         GREEN_PX},
    };
    for (const Case& c : cases) {
        picture = gfx::Bitmap(8, 8, gfx::Rgba(1.0f, 0.0f, 0.0f));
        buffer_draw_sprite(&picture, 20, 20, 1.0f);
        draw_all(true);
        c.change();
        // Cases that queue their own second frame leave the queue filled; the others get the same
        // command as before.
        if (drawqueue.empty()) buffer_draw_sprite(&picture, 20, 20, 1.0f);
        draw_all(true);
        EXPECT_EQ(shown_pixel(22, 22), c.expect) << c.what;
    }
    // A frame that leaves the additive blender in force: the same commands come out brighter
    // when drawn again under it.
    auto additive_frame = [] {
        // The first time, under the alpha blender, the two fills give 100. The blender set at the
        // end outlasts the frame, so the same commands give 100 + 100 = 200 the second time.
        buffer_rectfill(0, 0, 60, 60, qf_rgb(100, 0, 0), 1.0f);
        buffer_rectfill(0, 0, 60, 60, qf_rgb(100, 0, 0), 1.0f);
        set_additive_blender();
    };
    additive_frame();
    draw_all(true);
    const unsigned long long serial = gfx::frame_serial();
    additive_frame();
    draw_all(true);
    EXPECT_NE(gfx::frame_serial(), serial);
    EXPECT_EQ(shown_pixel(5, 5), (gfx::Bitmap::Pixel{200, 0, 0, 255}));
    // Puts the alpha blender back in force for the tests that follow.
    set_normal_blender();
    draw_all(true);
}

// The frame on the screen, through the screenshot.
gfx::Bitmap shown_frame() {
    qf_test::TempDir dir;
    gfx::Bitmap shot;
    if (!gfx::save_screenshot("shown.png")) return shot;
    shot.load_png("shown.png");
    return shot;
}

// Each case shows a frame, then one that differs in the middle of its queue; drawn in parts
// over the first, the second must come out exactly as it does drawn whole.
TEST(ChangedParts, AFrameDrawnInPartsIsTheFrameDrawnWhole) {
    NEED_WINDOW();
    // Drawing in parts relies on the previous frame still being on the canvas, so without a kept
    // canvas there is nothing to test.
    if (!gfx::canvas_kept()) GTEST_SKIP() << "this GL keeps no canvas";
    // Covers the whole screen and is not black, so an area that was cleared but not painted again
    // shows up in the comparison.
    gfx::Bitmap ground(W, H, gfx::Rgba(0.2f, 0.3f, 0.5f)),
        mark(14, 10, gfx::Rgba(1.0f, 0.8f, 0.0f)), bar(40, 4, gfx::Rgba(1.0f, 1.0f, 1.0f));
    gfx::render_to(mark);
    gfx::rect_fill(3, 2, 6, 5, gfx::Rgba(0.0f, 0.2f, 1.0f, 0.5f));
    gfx::render_to_screen();
    gfx::LineStrip trail(2.0f), longer(2.0f);
    for (int i = 0; i < 5; ++i) trail.add_to_front(60.0f + 7 * i, 150.0f + 3 * i);
    longer = trail;
    longer.add_to_front(100.0f, 170.0f);
    // Puts the changing commands between fixed ones. Many of these are translucent, so a part
    // comes out right only if everything below and above the change is painted again, once and in
    // order.
    auto frame = [&](const std::function<void()>& middle) {
        buffer_draw_sprite(&ground, 0, 0, 1.0f);
        buffer_rectfill(100, 20, 160, 80, RED, 0.6f);
        middle();
        // Drawn over the middle, the same in every frame.
        buffer_rectfill(40, 40, 140, 70, BLUE, 0.5f);
        buffer_textout_ex(med, "over", 120, 60, WHITE, 1.0f);
        // Ends each frame in the alpha blender, so a middle that leaves the additive one cannot
        // affect the frame after it.
        set_normal_blender();
    };
    // The list is copied into the returned function, which is called long after this one has
    // returned. The mark is held by reference and lives as long as the test.
    auto sprites = [&](std::vector<std::pair<int, int>> at) {
        return [&mark, at] {
            for (const auto& p : at) buffer_draw_sprite(&mark, p.first, p.second, 0.8f);
        };
    };
    // Twenty marks on a grid, each moved a pixel from one frame to the next.
    auto scattered = [&](int shift) {
        std::vector<std::pair<int, int>> at;
        // Five columns 70 apart and four rows 60 apart: k = 7 is column 2 of row 1, at (145, 65)
        // plus the shift. The marks are 14 by 10, so none touches another.
        for (int k = 0; k < 20; ++k) at.emplace_back(5 + (k % 5) * 70 + shift, 5 + (k / 5) * 60);
        return sprites(at);
    };
    struct Case {
        const char* what;
        std::function<void()> before, after;
        // What last_frame_parts() must return after the second frame. Changed areas that overlap
        // count as one: a mark moved from (20, 20) to (23, 21) is one part. 0 means that no change
        // reaches the screen.
        int parts; // -1: drawn whole
    };
    const Case cases[] = {
        {"a picture moves", sprites({{20, 20}}), sprites({{23, 21}}), 1},
        {"two far apart move", sprites({{10, 10}, {250, 200}}), sprites({{12, 9}, {251, 203}}), 2},
        {"six far apart move",
         sprites({{5, 5}, {150, 5}, {290, 5}, {5, 200}, {150, 200}, {290, 200}}),
         sprites({{6, 5}, {151, 5}, {291, 5}, {6, 200}, {151, 200}, {291, 200}}), 6},
        {"twenty far apart move: joined into sixteen", scattered(0), scattered(1), 16},
        {"two change in place, far apart, with the same between them",
         [&] {
             buffer_draw_sprite(&mark, 10, 10, 0.8f);
             sprites({{100, 100}, {130, 100}, {160, 100}})();
             buffer_draw_sprite(&mark, 280, 200, 0.8f);
         },
         [&] {
             buffer_draw_sprite(&mark, 10, 10, 0.5f);
             // These three are the same in both frames and must be recognised as such, or the
             // changes on either side would not stay two separate parts.
             sprites({{100, 100}, {130, 100}, {160, 100}})();
             buffer_draw_sprite(&mark, 280, 200, 0.5f);
         },
         2},
        {"marks come and go among others",
         [&] {
             sprites({{10, 10}, {20, 20}, {250, 200}, {40, 40}})();
         },
         [&] {
             // The mark at (250, 200) goes and three come. These are 14 wide and 10 apart, so they
             // overlap and form one part, which makes two in all.
             sprites({{10, 10}, {20, 20}, {200, 30}, {210, 30}, {220, 30}, {40, 40}})();
         },
         2},
        {"one comes", sprites({{20, 20}}), sprites({{20, 20}, {200, 100}}), 1},
        {"one goes", sprites({{20, 20}, {200, 100}}), sprites({{20, 20}}), 1},
        // A quarter turn takes a bar's ends where neither its old nor its new box would be.
        {"a bar turns", [&] { buffer_rotate_sprite(&bar, 80, 90, 0, 1.0f); },
         [&] { buffer_rotate_sprite(&bar, 80, 90, 50, 1.0f); }, 1},
        {"shapes move and change",
         [&] {
             buffer_circlefill(50, 120, 6.5f, RED, 0.7f);
             buffer_discfill(200, 150, 4, 9, WHITE, 0.5f);
             buffer_hline(10, 220, 60, WHITE, 1.0f);
             buffer_linestrip(&trail, gfx::Rgba(1.0f, 1.0f, 1.0f), gfx::Rgba(1.0f, 0.0f, 0.0f));
         },
         [&] {
             buffer_circlefill(52, 121, 8.0f, RED, 0.7f);
             buffer_discfill(201, 150, 4, 10, WHITE, 0.5f);
             buffer_hline(12, 221, 70, WHITE, 1.0f);
             buffer_linestrip(&longer, gfx::Rgba(1.0f, 1.0f, 1.0f), gfx::Rgba(1.0f, 0.0f, 0.0f));
         },
         4},
        {"an additive run that sets the alpha blender back",
         [&] { buffer_circlefill(150, 120, 10.0f, RED, 1.0f); },
         [&] {
             set_additive_blender();
             buffer_circlefill(150, 120, 10.0f, RED, 1.0f);
             buffer_additive_circlefill(160, 125, 10.0f, BLUE, 1.0f);
         },
         1},
        {"at the edges and off the screen", sprites({{W - 5, H - 4}, {-40, 100}}),
         sprites({{W - 3, H - 6}, {-30, 100}}), 1},
        {"wholly off the screen", sprites({{-40, -40}}), sprites({{-30, -40}}), 0},
        // The same commands after it are drawn in another blender: changed too.
        {"a run leaving the additive blender", sprites({{20, 20}}),
         [&] {
             buffer_draw_sprite(&mark, 20, 20, 0.8f);
             set_additive_blender();
         },
         1},
        {"antialiasing off for a run reaching most of the screen: drawn whole", sprites({{20, 20}}),
         [&] {
             disable_antialiasing();
             buffer_draw_sprite(&mark, 20, 20, 0.8f);
             // 300 by 200 is 60000 of the screen's 76800 pixels, about 78 percent.
             buffer_rectfill(0, 0, 300, 200, RED, 0.3f);
             enable_antialiasing();
         },
         -1},
        {"a text changes", [] { buffer_textout_ex(med, "ab", 20, 150, RED, 1.0f); },
         [] { buffer_textout_ex(med, "ac", 20, 150, RED, 1.0f); }, 1},
        {"texts centred, right-aligned, clipped and wrapped change",
         [] {
             buffer_textout_centre_ex(med, "Funds: $100", 160, 10, WHITE, 1.0f);
             buffer_textout_right_ex(normal, "Income", 310, 220, WHITE, 1.0f);
             clipped_textout_ex(med, "a clipped line", 20, 180, 40, WHITE, 1.0f);
             multiline_textout_ex(normal, "a line wrapped at forty", 250, 60, 40, WHITE, 1.0f);
         },
         [] {
             buffer_textout_centre_ex(med, "Funds: $99000", 160, 10, WHITE, 1.0f);
             buffer_textout_right_ex(normal, "Income: $5", 310, 220, WHITE, 1.0f);
             clipped_textout_ex(med, "a clipped word", 20, 180, 40, WHITE, 1.0f);
             // The wrap width changes along with the words, so the lines may break elsewhere and
             // the part has to cover both layouts.
             multiline_textout_ex(normal, "a line wrapped at thirty", 250, 60, 30, WHITE, 1.0f);
         },
         4},
        {"a text's colour changes under a picture drawn over it",
         [&] {
             buffer_textout_ex(big, "Qj", 200, 120, RED, 1.0f);
             buffer_draw_sprite(&mark, 205, 125, 0.8f);
         },
         [&] {
             buffer_textout_ex(big, "Qj", 200, 120, BLUE, 1.0f);
             buffer_draw_sprite(&mark, 205, 125, 0.8f);
         },
         1},
        {"a text clears the screen's middle: drawn whole",
         [] { buffer_circlefill(50, 50, 3.0f, RED, 1.0f); }, [] { buffer_clear_to_color(BLUE); },
         -1},
        {"a shape of no known size: drawn whole",
         [] { buffer_circlefill(50, 50, 3.0f, RED, 1.0f); },
         [] { buffer_circlefill(50, 50, std::nanf(""), RED, 1.0f); }, -1},
        {"most of the screen changes: drawn whole",
         [] { buffer_rectfill(0, 0, 300, 200, RED, 0.3f); },
         [] { buffer_rectfill(0, 0, 300, 200, RED, 0.4f); }, -1},
    };
    for (const Case& c : cases) {
        // Makes the first frame of each case a whole one, independent of what the case before left
        // on the screen.
        forget_queued_pictures();
        frame(c.before);
        draw_all(true);
        frame(c.after);
        draw_all(true);
        // Tells of the latest draw_all, so it is read before the reference frame is drawn.
        EXPECT_EQ(last_frame_parts(), c.parts) << c.what;
        const gfx::Bitmap in_parts = shown_frame();
        forget_queued_pictures();
        frame(c.after);
        draw_all(true);
        // The reference has to be a whole drawing; otherwise parts would be compared with parts.
        ASSERT_EQ(last_frame_parts(), -1);
        const gfx::Bitmap whole = shown_frame();
        ASSERT_TRUE(in_parts.valid() && whole.valid());
        // Counts the differing pixels and notes the first one met, going row by row, for the
        // failure message.
        int differ = 0, fx = -1, fy = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!(in_parts.pixel(x, y) == whole.pixel(x, y)) && differ++ == 0) fx = x, fy = y;
        EXPECT_EQ(differ, 0) << c.what << ": first at (" << fx << ", " << fy << ")";
    }
    // Shown again unchanged, a frame is spared, not drawn in parts.
    frame(sprites({{20, 20}}));
    draw_all(true);
    const unsigned long long serial = gfx::frame_serial();
    frame(sprites({{20, 20}}));
    draw_all(true);
    EXPECT_EQ(gfx::frame_serial(), serial);
    // The pictures of this test are about to be destroyed, and no remembered frame may go on
    // referring to them.
    forget_queued_pictures();
}

TEST(TextBox, TypesOverTheLastFrameAndResetsTheTickCounter) {
    NEED_WINDOW();
    qf_test::TempDir dir;
    buffer_rectfill(10, 10, 30, 30, RED, 1.0f);
    draw_all(true);
    // Any value but 0 will do, so that the reset can be seen.
    counter = 7;
    // The player types while the box waits for keys.
    bool waited = false;
    // text_box keeps this thread busy until the box is closed, so the keys have to come from
    // another one. If the log line does not appear within 60 seconds, the keys are typed all the
    // same, so that Enter can still close the box and the test fails on waited.
    std::thread player([&waited] {
        // The box empties the key buffer once it is drawn: the first key
        // must come after that, which its log line tells.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !waited && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            waited = qf_test::read_file("qfdebug.txt").find(std::string(TEXT_BOX_WAITING) + "\n") !=
                     std::string::npos;
        // 0: the letter's own key.
        for (auto [k, c] : {std::pair<int, char>{0, 'a'},
                            {input::K_SPACE, ' '},
                            {0, 'b'},
                            {input::K_ENTER, '\r'}}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (k)
                input::sim::type(k, c);
            else
                input::sim::type(c);
        }
    });
    std::string name = "map";
    text_box(100, 100, 150, 40, name, 8, false, "Name");
    // Only after the join may waited be read here: it is a plain bool written by the other thread.
    player.join();
    EXPECT_TRUE(waited) << "the box never logged that it waits for keys";
    // The box starts with "map"; the a and the b are appended, the space between them is not
    // taken, and Enter ends the input.
    EXPECT_EQ(name, "mapab");
    EXPECT_EQ(counter.load(), 0);
    ASSERT_TRUE(gfx::save_screenshot("shot.png"));
    gfx::Bitmap shot;
    ASSERT_TRUE(shot.load_png("shot.png"));
    EXPECT_EQ(shot.pixel(20, 20), (gfx::Bitmap::Pixel{255, 0, 0, 255}));    // the last frame
    EXPECT_EQ(shot.pixel(240, 135), (gfx::Bitmap::Pixel{0, 0, 0, 255}));    // inside the box
    EXPECT_EQ(shot.pixel(100, 120), (gfx::Bitmap::Pixel{64, 64, 64, 255})); // its outline
    bool text = false;
    // Starts right of the outline at x = 100. The threshold of 128 also keeps the outline's grey
    // of 64 from passing for text.
    for (int y = 100; y < 140; ++y)
        for (int x = 103; x < 160; ++x)
            if (shot.pixel(x, y).r > 128) text = true;
    EXPECT_TRUE(text);
}
