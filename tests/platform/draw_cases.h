// Pixel cases of the drawing layer, run on a bitmap target (headless) and on the screen
// (window test), so both paths are held to the same results.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace draw_cases {

// Small drawing scenes with hand-worked pixel results, written against an abstract target so that
// one body serves more than one backend. A case calls begin(), draws through the free functions
// and bitmaps of gfx, calls done(), and then compares pixels read through at(). The target, clip,
// blender and antialiasing are shared state of gfx, not of the surface, so a bitmap that is drawn
// into has to be prepared before begin() selects the case's target. Cases that change a setting
// set it back before done(). The list macro at the end pairs test names with the case functions.
constexpr const char* TEST_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Channels run from 0 to 255 but are plain ints, so differences can go negative without wrapping.
// Alpha is not kept.
struct Px {
    int r, g, b;
};

// Where a case draws: begin() selects and clears the target to opaque black, done() ends the
// drawing, at() reads a pixel back.
class Surface {
public:
    virtual ~Surface() = default;
    virtual void begin() = 0;
    virtual void done() = 0;
    virtual Px at(int x, int y) const = 0;
};

// These settings outlive the draw call that follows them. The values set here are the ones the
// cases count on when they start.
inline void reset_state() {
    gfx::disable_clip();
    gfx::set_blender(gfx::Blender::Alpha);
    gfx::set_antialiasing(true);
}

// Compares channel by channel, bounds included: with the default tolerance a wanted 128 accepts
// 126 to 130. That leaves room for rounding where a blend falls between two levels, such as half
// of 255.
inline ::testing::AssertionResult near(Px got, Px want, int tol = 2) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}
inline ::testing::AssertionResult px_at(const Surface& s, int x, int y, int r, int g, int b,
                                        int tol = 2) {
    // The position is added only on failure, since many probes share one source line inside a loop
    // and the values alone would not tell which one missed.
    auto res = near(s.at(x, y), Px{r, g, b}, tol);
    if (!res) res << " at (" << x << ", " << y << ")";
    return res;
}
// The variable arguments are r, g, b and optionally a tolerance. The fully qualified name lets the
// macro work outside this namespace, and a failed probe does not end the case.
#define EXPECT_PX(s, x, y, ...) EXPECT_TRUE(::draw_cases::px_at((s), (x), (y), __VA_ARGS__))

const gfx::Rgba RED(1.0f, 0.0f, 0.0f), GREEN(0.0f, 1.0f, 0.0f), BLUE(0.0f, 0.0f, 1.0f),
    WHITE(1.0f, 1.0f, 1.0f);

// A bitmap whose pixel (x, y) is (40 * x, 40 * y, 200), opaque: every texel tells where it is.
inline gfx::Bitmap coded_bitmap(int w, int h) {
    // Channels stay within 255 only while x and y are at most 6, as 40 * 7 is already 280.
    gfx::Bitmap b(w, h, gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    // The bitmap is still the drawing target when this function returns, so callers have to call
    // begin() afterwards or their scene would go into the bitmap.
    gfx::render_to(b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            gfx::rect_fill(x, y, 1, 1, gfx::Rgba(qf_rgb(40 * x, 40 * y, 200), 255));
    return b;
}
// The expected colour of a texel, kept in step with the formula in coded_bitmap(): coded(2, 1) is
// (80, 40, 200).
inline Px coded(int x, int y) {
    return {40 * x, 40 * y, 200};
}

inline void rect_edges(Surface& s) {
    s.begin();
    // Position plus size, with the far edges left out: columns 10 to 14 and rows 10 to 13. The
    // probes sit on the last pixel inside and the first one outside.
    gfx::rect_fill(10, 10, 5, 4, RED);
    // The outline stays inside its box, so 6 by 5 from (30, 10) ends at column 35 and row 14.
    gfx::rect_outline(30, 10, 6, 5, GREEN);
    gfx::rect_fill(50, 50, 0, 5, WHITE); // zero width: nothing
    s.done();
    EXPECT_PX(s, 10, 10, 255, 0, 0);
    EXPECT_PX(s, 14, 13, 255, 0, 0);
    EXPECT_PX(s, 9, 10, 0, 0, 0);
    EXPECT_PX(s, 15, 10, 0, 0, 0);
    EXPECT_PX(s, 10, 9, 0, 0, 0);
    EXPECT_PX(s, 10, 14, 0, 0, 0);
    // Four corners and two edge pixels. Only the first pair names its type, which fixes the
    // element type of the whole list.
    for (auto [x, y] : {std::pair{30, 10}, {35, 10}, {30, 14}, {35, 14}, {33, 10}, {30, 12}})
        EXPECT_PX(s, x, y, 0, 255, 0);
    for (auto [x, y] : {std::pair{31, 11}, {34, 13}, {36, 10}, {30, 15}, {29, 12}})
        EXPECT_PX(s, x, y, 0, 0, 0);
    EXPECT_PX(s, 50, 52, 0, 0, 0);
}

inline void points_and_lines(Surface& s) {
    s.begin();
    // A point is a block of 2 by 2 pixels with the given position at its top left, here 5 to 6
    // both ways.
    gfx::point(5, 5, WHITE);
    // Lines include both ends: 3 to 12 lights ten pixels, and the probes at 2 and 13 must stay
    // black.
    gfx::line(3, 20, 12, 20, RED);    // horizontal
    gfx::line(40, 3, 40, 9, GREEN);   // vertical
    gfx::line(20, 30, 25, 35, BLUE);  // diagonal
    gfx::line(50, 50, 50, 50, WHITE); // a single pixel
    s.done();
    for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {5, 6}, {6, 6}}) EXPECT_PX(s, x, y, 255, 255, 255);
    for (auto [x, y] : {std::pair{4, 5}, {7, 5}, {5, 7}, {5, 4}}) EXPECT_PX(s, x, y, 0, 0, 0);
    for (int x : {3, 7, 12}) EXPECT_PX(s, x, 20, 255, 0, 0);
    for (int x : {2, 13}) EXPECT_PX(s, x, 20, 0, 0, 0);
    for (int y : {3, 9}) EXPECT_PX(s, 40, y, 0, 255, 0);
    for (int y : {2, 10}) EXPECT_PX(s, 40, y, 0, 0, 0);
    for (int k : {0, 3, 5}) EXPECT_PX(s, 20 + k, 30 + k, 0, 0, 255);
    EXPECT_PX(s, 26, 36, 0, 0, 0);
    EXPECT_PX(s, 50, 50, 255, 255, 255);
    EXPECT_PX(s, 51, 50, 0, 0, 0);
}

inline void line_strip(Surface& s) {
    gfx::LineStrip strip;
    strip.add_to_front(50, 40); // oldest
    strip.add_to_front(10, 40);
    strip.add_to_front(10, 10); // newest
    // Stops the case here on a wrong size, before front() is read from what could be an empty
    // list.
    ASSERT_EQ(strip.size(), 3);
    EXPECT_EQ(strip.points().front().y, 10);
    s.begin();
    strip.draw(RED, BLUE);
    s.done();
    EXPECT_PX(s, 10, 10, 255, 0, 0); // the newest point has the front colour
    EXPECT_PX(s, 50, 40, 0, 0, 255); // the oldest the back colour, and is drawn
    EXPECT_PX(s, 51, 40, 0, 0, 0);
    Px mid = s.at(10, 40); // the middle point: half way
    // The colour runs by point, not by length. The middle of three points is half way, 128,
    // although it lies 30 of 70 pixels along the strip, where a blend by length would give a red
    // of about 146.
    EXPECT_NEAR(mid.r, 128, 8);
    EXPECT_NEAR(mid.b, 128, 8);
    // Half way along the first segment is a quarter of the whole blend: red 255 * 0.75 = 191, blue
    // 255 * 0.25 = 64.
    EXPECT_PX(s, 10, 25, 191, 0, 64, 8);

    // Removes the oldest point, (50, 40), and with it the segment along row 40. Its other end,
    // (10, 40), stays lit as the end of the remaining segment.
    strip.drop_back();
    ASSERT_EQ(strip.size(), 2);
    s.begin();
    strip.draw(WHITE, WHITE);
    s.done();
    EXPECT_PX(s, 10, 40, 255, 255, 255);
    EXPECT_PX(s, 30, 40, 0, 0, 0);

    // Unlike gfx::line() with equal ends, which lights one pixel, a strip left with a single point
    // draws nothing.
    strip.drop_back();
    s.begin();
    strip.draw(WHITE, WHITE); // one point: nothing
    s.done();
    EXPECT_PX(s, 10, 10, 0, 0, 0);
}

inline void circles(Surface& s) {
    s.begin();
    gfx::circle_fill(16, 16, 6, RED);
    gfx::ring(48, 16, 3, 7, GREEN);
    gfx::disk_gradient(16, 48, 10, WHITE, gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    s.done();
    // Probes keep clear of the rims: for radius 6, distance 4 is lit and 7 is black. For the ring
    // from 3 to 7, distance 5 is lit and 8 is black.
    EXPECT_PX(s, 16, 16, 255, 0, 0);
    EXPECT_PX(s, 20, 16, 255, 0, 0);
    EXPECT_PX(s, 16, 12, 255, 0, 0);
    EXPECT_PX(s, 23, 16, 0, 0, 0);
    EXPECT_PX(s, 16, 9, 0, 0, 0);
    EXPECT_PX(s, 48, 16, 0, 0, 0); // the ring's hole
    EXPECT_PX(s, 53, 16, 0, 255, 0);
    EXPECT_PX(s, 48, 11, 0, 255, 0);
    EXPECT_PX(s, 56, 16, 0, 0, 0);
    Px centre = s.at(16, 48), half = s.at(21, 48);
    EXPECT_GT(centre.r, 230);
    // Five pixels out on a radius of 10 is half way from white to black, hence about 128.
    EXPECT_NEAR(half.r, 128, 20);
    EXPECT_PX(s, 27, 48, 0, 0, 0);
}

inline void gradients_and_rounded(Surface& s) {
    s.begin();
    // The colours go clockwise from the top left: red, green, blue at the bottom right, then white
    // at the bottom left.
    gfx::rect_gradient(0, 0, 32, 32, RED, GREEN, BLUE, WHITE);
    gfx::rounded_rect_fill(36, 4, 24, 16, 6, WHITE);
    gfx::rounded_rect_outline(36, 30, 24, 16, 4, RED, 2);
    s.done();
    // The wide tolerance is needed because a corner pixel's centre lies half a pixel inside on
    // both axes. Sampled there, red is about 255 * (31.5 / 32)², or 247.
    EXPECT_PX(s, 0, 0, 255, 0, 0, 16);
    EXPECT_PX(s, 31, 0, 0, 255, 0, 16);
    EXPECT_PX(s, 31, 31, 0, 0, 255, 16);
    EXPECT_PX(s, 0, 31, 255, 255, 255, 16);
    EXPECT_PX(s, 36, 4, 0, 0, 0); // the rounded corner is cut
    EXPECT_PX(s, 59, 19, 0, 0, 0);
    EXPECT_PX(s, 48, 12, 255, 255, 255);
    EXPECT_PX(s, 48, 4, 255, 255, 255);
    EXPECT_PX(s, 36, 12, 255, 255, 255);
    EXPECT_PX(s, 48, 30, 255, 0, 0); // the outline's top edge, two rows
    EXPECT_PX(s, 48, 31, 255, 0, 0);
    // The thickness of 2 grows inward from row 30, so row 32 is already hollow.
    EXPECT_PX(s, 48, 32, 0, 0, 0);
    EXPECT_PX(s, 48, 38, 0, 0, 0);
    EXPECT_PX(s, 36, 38, 255, 0, 0);
    EXPECT_PX(s, 36, 30, 0, 0, 0);
}

inline void blits(Surface& s) {
    // Made before begin(), because filling it moves the drawing target to the bitmap.
    gfx::Bitmap b = coded_bitmap(4, 3);
    s.begin();
    b.blit(20, 20);
    b.blit(40, 20, 0.5f);
    b.blit_region(10, 40, 2, 1, 2, 2);   // columns 2-3, rows 1-2
    b.blit_region(30, 40, 3, 0, 10, 10); // cut to the bitmap: one column, three rows
    b.blit_region(50, 40, -1, 0, 2, 1);  // one column off the left: (0, 0) lands at 51
    s.done();
    EXPECT_PX(s, 20, 20, 0, 0, 200);
    EXPECT_PX(s, 23, 22, 120, 80, 200);
    EXPECT_PX(s, 24, 20, 0, 0, 0);
    EXPECT_PX(s, 20, 23, 0, 0, 0);
    // Texel (1, 1) is (40, 40, 200), and an opacity of 0.5 over black halves it.
    EXPECT_PX(s, 41, 21, 20, 20, 100);
    EXPECT_TRUE(near(s.at(10, 40), coded(2, 1)));
    EXPECT_TRUE(near(s.at(11, 41), coded(3, 2)));
    EXPECT_PX(s, 12, 40, 0, 0, 0);
    EXPECT_PX(s, 10, 42, 0, 0, 0);
    EXPECT_TRUE(near(s.at(30, 42), coded(3, 2)));
    EXPECT_PX(s, 31, 40, 0, 0, 0);
    EXPECT_PX(s, 30, 43, 0, 0, 0);
    EXPECT_PX(s, 50, 40, 0, 0, 0);
    EXPECT_TRUE(near(s.at(51, 40), coded(0, 0)));
}

inline void tint(Surface& s) {
    gfx::Bitmap b(4, 4, gfx::Rgba(qf_rgb(200, 100, 40), 255));
    gfx::Bitmap half(4, 4, gfx::Rgba(qf_rgb(200, 100, 40), 128));
    // The tint's alpha is the share of the tint in the mix, not a transparency: 200 * 0.75 = 150,
    // 100 * 0.75 = 75, and 40 * 0.75 + 255 * 0.25 = 94.
    const gfx::Rgba t(0.0f, 0.0f, 1.0f, 0.25f);
    s.begin();
    b.blit_tinted(10, 10, t);
    b.blit_tinted(20, 10, t, 0.5f);
    half.blit_tinted(30, 10, t);
    b.blit_rotated_tinted(42, 12, 0.3f, t);
    s.done();
    // rgb = texel * 0.75 + tint * 0.25; the texel's alpha times the opacity blends it.
    EXPECT_PX(s, 11, 11, 150, 75, 94);
    EXPECT_PX(s, 21, 11, 75, 38, 47);
    // A texel alpha of 128 gives the same result as an opacity of 0.5 on an opaque texel, as the
    // two are multiplied.
    EXPECT_PX(s, 31, 11, 75, 38, 47);
    EXPECT_PX(s, 42, 12, 150, 75, 94);
}

inline void rotation(Surface& s) {
    // Left half red, right half green, 8 x 4.
    gfx::Bitmap b(8, 4, RED);
    gfx::render_to(b);
    gfx::rect_fill(4, 0, 4, 4, GREEN);
    s.begin();
    b.blit_rotated(16, 16, 0.0f);                         // unturned: its centre at (16, 16)
    b.blit_rotated(48, 16, static_cast<float>(M_PI / 2)); // a quarter turn clockwise
    b.blit_rotated(16, 48, static_cast<float>(-M_PI / 2));
    s.done();
    // Centred on (16, 16), the 8 by 4 bitmap covers columns 12 to 19 and rows 14 to 17. These two
    // probes are its opposite corners.
    EXPECT_PX(s, 12, 14, 255, 0, 0);
    EXPECT_PX(s, 19, 17, 0, 255, 0);
    EXPECT_PX(s, 11, 16, 0, 0, 0);
    EXPECT_PX(s, 16, 13, 0, 0, 0);
    // Clockwise on screen: the right side (+x) turns to face down (+y).
    EXPECT_PX(s, 48, 13, 255, 0, 0);
    EXPECT_PX(s, 48, 18, 0, 255, 0);
    EXPECT_PX(s, 48, 11, 0, 0, 0);
    EXPECT_PX(s, 52, 16, 0, 0, 0);
    // The opposite turn sends the right side up, so green is now above red.
    EXPECT_PX(s, 16, 45, 0, 255, 0);
    EXPECT_PX(s, 16, 50, 255, 0, 0);
}

inline void stretch(Surface& s) {
    gfx::Bitmap b = coded_bitmap(2, 2);
    s.begin();
    // This setting also selects the sampling of a stretched bitmap. Off, each texel becomes a
    // plain 4 by 4 block, so column 3 still shows texel 0 and column 4 texel 1.
    gfx::set_antialiasing(false);
    b.blit_stretched(0, 0, 8, 8);
    gfx::set_antialiasing(true);
    b.blit_stretched(20, 0, 8, 8);
    s.done();
    EXPECT_TRUE(near(s.at(0, 0), coded(0, 0)));
    EXPECT_TRUE(near(s.at(3, 3), coded(0, 0)));
    EXPECT_TRUE(near(s.at(4, 3), coded(1, 0)));
    EXPECT_TRUE(near(s.at(7, 7), coded(1, 1)));
    EXPECT_PX(s, 8, 0, 0, 0, 0);
    EXPECT_PX(s, 0, 8, 0, 0, 0);
    // Linear sampling: the middle lies between the four texels, the corners on them.
    EXPECT_TRUE(near(s.at(20, 0), coded(0, 0)));
    Px m = s.at(24, 4); // 5/8 of the way from texel 0 to texel 1 both ways
    // The centre of the fifth pixel is at 4.5 / 8 * 2 = 1.125 texels. Less the half texel to texel
    // 0's centre that is 0.625, and 0.625 * 40 = 25.
    EXPECT_NEAR(m.r, 25, 6);
    EXPECT_NEAR(m.g, 25, 6);
}

inline void clipping(Surface& s) {
    s.begin();
    gfx::set_clip(10, 20, 5, 3);
    // The fill reaches far past the clip on all sides, so the black probes around columns 10 to 14
    // and rows 20 to 22 show the clip at work.
    gfx::rect_fill(0, 0, 64, 64, WHITE);
    gfx::disable_clip();
    gfx::rect_fill(40, 40, 2, 2, RED); // clipping is off again
    s.done();
    EXPECT_PX(s, 10, 20, 255, 255, 255);
    EXPECT_PX(s, 14, 22, 255, 255, 255);
    EXPECT_PX(s, 9, 20, 0, 0, 0);
    EXPECT_PX(s, 15, 20, 0, 0, 0);
    EXPECT_PX(s, 10, 19, 0, 0, 0);
    EXPECT_PX(s, 10, 23, 0, 0, 0);
    EXPECT_PX(s, 41, 41, 255, 0, 0);
}

inline void blenders(Surface& s) {
    const gfx::Rgba dim(qf_rgb(100, 60, 0), 255);
    s.begin();
    gfx::rect_fill(0, 0, 10, 10, gfx::Rgba(1.0f, 0.0f, 0.0f, 0.5f));
    gfx::rect_fill(20, 0, 10, 10, dim);
    gfx::set_blender(gfx::Blender::Additive);
    gfx::rect_fill(20, 0, 10, 10, dim);
    gfx::rect_fill(20, 0, 10, 10, gfx::Rgba(qf_rgb(100, 60, 0), 128)); // persists
    gfx::set_blender(gfx::Blender::Alpha);
    gfx::rect_fill(40, 0, 10, 10, dim);
    gfx::rect_fill(40, 0, 10, 10, gfx::Rgba(0.0f, 0.0f, 1.0f, 0.25f));
    s.done();
    EXPECT_PX(s, 5, 5, 128, 0, 0);
    // The sums stay below 255, so no clamping can hide a wrong term: 100 + 100 + 100 * 128 / 255 =
    // 250, and 60 + 60 + 30 = 150.
    EXPECT_PX(s, 25, 5, 250, 150, 0);
    // A quarter of blue over the dim colour: 100 * 0.75 = 75, 60 * 0.75 = 45, 255 * 0.25 = 64.
    EXPECT_PX(s, 45, 5, 75, 45, 64);
}

inline void text(Surface& s) {
    gfx::Font f;
    ASSERT_TRUE(f.load(TEST_FONT, 12, 16, WHITE));
    // "|" reaches below the baseline, "H" to the cap height; each glyph must show up in its
    // own columns.
    const std::string t = "H|gH";
    const int x = 8, top = 20, w = f.width(t), h = f.height(t);
    ASSERT_EQ(h, 16);
    s.begin();
    // Replaces the white given to load(). The check on red and blue below would catch glyphs still
    // drawn in white.
    f.set_colour(GREEN);
    // The y given to print() is the bottom row of the line box, so a box from row 20 with height
    // 16 is printed at 35.
    f.print(t, x, top + h - 1);
    f.print("W\nW", x, 40 + h - 1); // the second line one line box lower
    s.done();
    int outside = 0;
    int per_glyph[4] = {};
    // The scan ends before row 40, where the next text begins. A larger margin would count that
    // text as lit outside the box.
    for (int py = top - 8; py < top + h + 4; ++py)
        for (int px = 0; px < x + w + 8; ++px) {
            Px p = s.at(px, py);
            bool lit = p.r > 16 || p.g > 16 || p.b > 16;
            bool in = px >= x && px < x + w && py >= top && py < top + h;
            if (lit && !in) {
                ++outside;
                ADD_FAILURE() << "lit outside the line box at (" << px << ", " << py << ")";
            }
            if (lit) {
                EXPECT_LT(p.r + p.b, 16) << "text keeps the font's colour";
            }
            // Walks the pen across the text by the width of each single glyph and credits the
            // pixel to the glyph whose columns hold it. The width is added before k moves on, so
            // it is that of the glyph just tested.
            for (int k = 0, pen = x; lit && in && k < 4; pen += f.width(t.substr(k, 1)), ++k)
                if (px >= pen && px < pen + f.width(t.substr(k, 1))) ++per_glyph[k];
        }
    EXPECT_EQ(outside, 0);
    for (int k = 0; k < 4; ++k) EXPECT_GT(per_glyph[k], 5) << "glyph " << k;
    int first = 0, second = 0;
    // Rows 40 to 55 count for the first line and 56 to 71 for the second, which would stay near
    // zero if the newline did not move the pen down.
    for (int py = 40; py < 40 + 2 * h; ++py)
        for (int px = x; px < x + f.width("W"); ++px)
            (py < 40 + h ? first : second) += s.at(px, py).g > 128;
    EXPECT_GT(first, 10);
    EXPECT_GT(second, 10);
}

} // namespace draw_cases

// Every shared case, for the test files to turn into tests.
#define QF_DRAW_CASES(X)                                                                           \
    X(RectEdges, rect_edges)                                                                       \
    X(PointsAndLines, points_and_lines)                                                            \
    X(LineStrip, line_strip)                                                                       \
    X(Circles, circles)                                                                            \
    X(GradientsAndRounded, gradients_and_rounded)                                                  \
    X(Blits, blits)                                                                                \
    X(Tint, tint)                                                                                  \
    X(Rotation, rotation)                                                                          \
    X(Stretch, stretch)                                                                            \
    X(Clipping, clipping)                                                                          \
    X(Blenders, blenders)                                                                          \
    X(Text, text)
