// The drawing layer without a window: colours, bitmaps and their loading, drawing into
// bitmaps (the shared pixel cases), and font measuring and wrapping.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <png.h>

#include "draw_cases.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using draw_cases::Px;
using gfx::Bitmap;
using gfx::Rgba;

// Brings Allegro up without a graphics system before the first test runs, so bitmaps and image
// loading work on a machine with no display. GoogleTest calls SetUp once for the whole program,
// not once a test.
class Headless : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0); }
};
// The variable exists for its initialiser: the environment has to be registered before main starts
// the tests. GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* const env = ::testing::AddGlobalTestEnvironment(new Headless);

// Lets the shared drawing cases run against a bitmap in memory. A case draws between begin() and
// done() and then reads the result through at().
class CpuSurface : public draw_cases::Surface {
public:
    // The bitmap is replaced before it becomes the target, so drawing goes to the new one. It
    // starts opaque black, which means a case that begins twice on one surface doesn't see its
    // earlier drawing.
    void begin() override {
        draw_cases::reset_state();
        bmp_ = Bitmap(64, 64, Rgba(0.0f, 0.0f, 0.0f, 1.0f));
        gfx::render_to(bmp_);
    }
    // Drawing is turned away from bmp_ before the case checks its pixels. The bitmap itself stays
    // alive, since at() still reads from it.
    void done() override {
        gfx::render_to_screen();
        draw_cases::reset_state();
    }
    // Alpha is left out because the shared cases compare three components. A point outside the 64
    // x 64 bitmap reads as black, as pixel() gives zeros there.
    Px at(int x, int y) const override {
        auto p = bmp_.pixel(x, y);
        return {p.r, p.g, p.b};
    }

private:
    Bitmap bmp_;
};

// Turns one entry of the shared list into a test of its own. QF_DRAW_CASES applies the macro it is
// given to its entries, so a case added to that list is picked up here without further change. The
// surface is local to the test, so no pixels pass from one case to the next.
#define QF_CPU_CASE(Name, fn)                                                                      \
    TEST(CpuDraw, Name) {                                                                          \
        CpuSurface s;                                                                              \
        draw_cases::fn(s);                                                                         \
    }
QF_DRAW_CASES(QF_CPU_CASE)

TEST(Colour, PackingIsFixedAndClamped) {
    // Red is the high byte, then green, then blue, whatever order the screen or Allegro uses.
    EXPECT_EQ(qf_rgb(0x12, 0x34, 0x56), 0x123456);
    // Components are clamped before packing: 300 becomes 0xff and -4 becomes 0. Masking instead
    // would turn 300 into 0x2c, and a negative value would spill into its neighbours if it were
    // merely shifted.
    EXPECT_EQ(qf_rgb(300, -4, 255), 0xff00ff);
    EXPECT_EQ(qf_getr(0x123456), 0x12);
    EXPECT_EQ(qf_getg(0x123456), 0x34);
    EXPECT_EQ(qf_getb(0x123456), 0x56);
}

TEST(Colour, RgbaFromPackedAndAlphaByte) {
    // The alpha byte is divided by 255 after clamping, so 127 gives about 0.498 and not exactly a
    // half. 688 counts as fully opaque and -3 as fully transparent.
    struct Case {
        int alpha_byte;
        float want;
    } cases[] = {{255, 1.0f}, {127, 127 / 255.0f}, {0, 0.0f}, {688, 1.0f}, {-3, 0.0f}};
    for (const Case& c : cases) {
        // 51 is used for green because 51 / 255 is exactly a fifth, which makes the expected 0.2
        // easy to check.
        Rgba k(qf_rgb(255, 51, 0), c.alpha_byte);
        EXPECT_FLOAT_EQ(k.a, c.want) << c.alpha_byte;
        EXPECT_FLOAT_EQ(k.r, 1.0f);
        EXPECT_FLOAT_EQ(k.g, 0.2f);
        EXPECT_FLOAT_EQ(k.b, 0.0f);
    }
    // The float constructor clamps too, each component by itself: 2.7 becomes 1, -1 becomes 0 and
    // 0.5 is untouched.
    Rgba f(2.7f, -1.0f, 0.5f, 2.7f);
    EXPECT_EQ(f, Rgba(1.0f, 0.0f, 0.5f, 1.0f));
    // Not-a-number compares false with both ends of a range, so a clamp made of plain comparisons
    // can let it through. It has to come out as 0 here.
    EXPECT_FLOAT_EQ(Rgba(0.0f, 0.0f, 0.0f, std::nanf("")).a, 0.0f);
}

TEST(Bitmap, CreatedFilledOrInvalid) {
    Bitmap b(3, 2, Rgba(qf_rgb(10, 20, 30), 40));
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 2);
    // Four bytes a pixel and no padding between rows, so 3 x 2 pixels take 24 bytes.
    EXPECT_EQ(b.pixels().size(), 3u * 2 * 4);
    EXPECT_EQ(b.pixel(2, 1), (Bitmap::Pixel{10, 20, 30, 40}));
    // Width itself is already outside, and so is -1. Both read as a zeroed pixel instead of
    // failing, so callers may probe past the edges.
    EXPECT_EQ(b.pixel(3, 0), Bitmap::Pixel{});
    EXPECT_EQ(b.pixel(-1, 0), Bitmap::Pixel{});
    // A destroyed bitmap can still be asked for its size and answers 0.
    b.destroy();
    EXPECT_FALSE(b.valid());
    EXPECT_EQ(b.width(), 0);
    // One bad side is enough to make the bitmap invalid, and then both sides read 0: for 0 x 5 the
    // height is 0, not 5.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-2, 3}}) {
        Bitmap bad(w, h, Rgba());
        EXPECT_FALSE(bad.valid());
        EXPECT_EQ(bad.width(), 0);
        EXPECT_EQ(bad.height(), 0);
    }
}

TEST(Bitmap, LoadsEveryPngKindWithoutAScreen) {
    qf_test::TempDir dir;
    // 2 x 2: red, half-transparent green, blue, grey.
    const std::vector<unsigned char> px = {255, 0, 0,   255, 0,  255, 0,  128,
                                           0,   0, 255, 255, 90, 90,  90, 255};
    struct Case {
        const char* name;
        files::PngFormat format;
        bool alpha;
    } cases[] = {{"rgba.png", files::PngFormat::RGBA, true},
                 {"rgb.png", files::PngFormat::RGB, false},
                 {"pal.png", files::PngFormat::PALETTE, false}};
    // The same four pixels go through three storage formats, so a difference between them comes
    // from writing or reading that format.
    for (const Case& c : cases) {
        ASSERT_TRUE(files::write_png(c.name, 2, 2, px, c.format));
        Bitmap b;
        ASSERT_TRUE(b.load_png(c.name)) << c.name;
        ASSERT_EQ(b.width(), 2);
        ASSERT_EQ(b.height(), 2);
        // A palette keeps 6 bits a component in Allegro.
        const int tol = c.format == files::PngFormat::PALETTE ? 4 : 0;
        // i counts along the rows: i = 3 is column 1 of row 1, and its bytes start at px[12].
        for (int i = 0; i < 4; ++i) {
            auto p = b.pixel(i % 2, i / 2);
            EXPECT_NEAR(p.r, px[i * 4 + 0], tol) << c.name << " " << i;
            EXPECT_NEAR(p.g, px[i * 4 + 1], tol) << c.name << " " << i;
            EXPECT_NEAR(p.b, px[i * 4 + 2], tol) << c.name << " " << i;
            // The green pixel has alpha 128 in px, but the RGB and palette files are expected to
            // load as opaque. For them 255 is right even where px says otherwise.
            EXPECT_EQ(p.a, c.alpha ? px[i * 4 + 3] : 255) << c.name << " " << i;
        }
    }
    // The components of each pixel are equal, so nothing is lost in a single grey channel. Loading
    // must spread that channel back over red, green and blue and add full alpha.
    std::vector<unsigned char> grey = {0, 0, 0, 255, 200, 200, 200, 255};
    ASSERT_TRUE(files::write_png("grey.png", 2, 1, grey, files::PngFormat::GRAY));
    Bitmap g;
    ASSERT_TRUE(g.load_png("grey.png"));
    EXPECT_EQ(g.pixel(1, 0), (Bitmap::Pixel{200, 200, 200, 255}));
}

namespace {

// What a file may carry besides its 8-bit pixels: 16 bits a component, Adam7 interlacing, a
// gamma chunk (when gamma > 0) and a transparent colour (RGB only).
struct png_extras {
    bool sixteen_bits = false;
    bool interlaced = false;
    double gamma = 0.0;
    bool transparent_colour = false;
};

// Writes rgba (w * h * 4 bytes) as RGBA or RGB with libpng itself, with the extras asked for.
bool write_png_with(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba,
                    bool alpha, const png_extras& extras) {
    // The pixels are repacked into the exact byte layout of the file first, so the libpng calls
    // below can simply point into it.
    std::vector<unsigned char> data;
    for (size_t i = 0; i < rgba.size(); ++i) {
        // Every fourth byte is alpha, which an RGB file has no room for.
        if (!alpha && i % 4 == 3) continue;
        data.push_back(rgba[i]);
        // Writing the byte twice gives v * 257, for example 0xab becomes 0xabab. A reader that
        // keeps the high byte gets the original value back.
        if (extras.sixteen_bits) data.push_back(rgba[i]); // the low byte
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, and setjmp then returns non-zero. This branch
    // has to release both structs and the file, because the normal ending below is never reached.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, extras.sixteen_bits ? 16 : 8,
                     alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     extras.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Both optional chunks must be set before png_write_info, which writes the chunks that
        // come ahead of the image data.
        if (extras.gamma > 0) png_set_gAMA(png, info, extras.gamma);
        // The key is the first pixel's colour, so the file is sure to hold at least one pixel that
        // matches it. For the varied picture below that is 11, 48, 85.
        png_color_16 key{0, rgba[0], rgba[1], rgba[2], 0};
        if (extras.transparent_colour) png_set_tRNS(png, info, nullptr, 0, &key);
        png_write_info(png, info);
        std::vector<png_bytep> rows;
        // The row length follows from the packed data, so it fits every layout: a 7 x 5 picture
        // has 21 bytes a row as 8-bit RGB and 56 as 16-bit RGBA. The pointers lead into data,
        // which must not grow after this.
        for (int y = 0; y < h; ++y) rows.push_back(&data[data.size() / h * y]);
        // Takes all the rows at once and makes the interlacing passes itself, so Adam7 needs no
        // loop here.
        png_write_image(png, rows.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes may reach the disk only on closing, so a failed close counts as a
    // failed write.
    return std::fclose(f) == 0;
}

} // namespace

// Whatever way a file is read, its pixels are the ones Allegro's own loader gives.
TEST(Bitmap, PixelsAreAllegrosForEveryKindOfFile) {
    qf_test::TempDir dir;
    struct Case {
        const char* name;
        bool alpha;
        png_extras extras;
    } cases[] = {
        {"rgba", true, {}},
        {"rgb", false, {}},
        {"rgba with gamma", true, {false, false, 1.0, false}},
        {"rgb with gamma", false, {false, false, 0.8, false}},
        {"rgb with a transparent colour", false, {false, false, 0.0, true}},
        {"interlaced rgba", true, {false, true, 0.0, false}},
        {"16-bit rgba", true, {true, false, 0.0, false}},
    };
    // 7 x 5 of varied colours and opacities.
    std::vector<unsigned char> px(7 * 5 * 4);
    // The factor is odd, so the 140 values stay different from each other after wrapping to a
    // byte: i = 7 gives 270, which is stored as 14. A swapped channel or shifted pixel therefore
    // shows up.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 37 + 11);
    for (const Case& c : cases) {
        const std::string path = "varied.png";
        ASSERT_TRUE(write_png_with(path, 7, 5, px, c.alpha, c.extras)) << c.name;
        Bitmap b;
        ASSERT_TRUE(b.load_png(path)) << c.name;
        // Without this Allegro may convert the picture to the current colour depth while loading,
        // and the reference would no longer hold the file's own colours.
        set_color_conversion(COLORCONV_NONE);
        PALETTE pal;
        // The reference picture, read by the loadpng library directly. The palette argument
        // matters to paletted pictures, and these files are RGB or RGBA.
        BITMAP* a = load_png(path.c_str(), pal);
        ASSERT_NE(a, nullptr) << c.name;
        // Where the components sit in a pixel value depends on the depth, so the getters below
        // need it. A 32-bit picture also carries alpha; at another depth the expected alpha is
        // 255.
        const int depth = bitmap_color_depth(a);
        ASSERT_EQ(b.width(), a->w) << c.name;
        ASSERT_EQ(b.height(), a->h) << c.name;
        // Differences are counted and checked once per file, so a wrong file gives one message and
        // not one for each of its 35 pixels.
        int differ = 0;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const int k = getpixel(a, x, y);
                const Bitmap::Pixel want{static_cast<std::uint8_t>(getr_depth(depth, k)),
                                         static_cast<std::uint8_t>(getg_depth(depth, k)),
                                         static_cast<std::uint8_t>(getb_depth(depth, k)),
                                         static_cast<std::uint8_t>(depth == 32 ? geta32(k) : 255)};
                if (!(b.pixel(x, y) == want)) ++differ;
            }
        EXPECT_EQ(differ, 0) << c.name;
        // This is a plain Allegro bitmap that belongs to the test, unlike b, which cleans up after
        // itself.
        destroy_bitmap(a);
    }
}

TEST(Bitmap, FailedLoadIsInvalid) {
    qf_test::TempDir dir;
    // The eight signature bytes are correct, so the loader gets past a signature check and has to
    // cope with rubbish where the first chunk should be.
    qf_test::write_file("junk.png", "\x89PNG\r\n\x1a\nnot really");
    qf_test::write_file("empty.png", "");
    for (const char* name : {"junk.png", "empty.png", "missing.png"}) {
        // Starts out valid to show that a failed load also drops the old picture. Callers can't
        // count on keeping it.
        Bitmap b(4, 4, Rgba(1.0f, 1.0f, 1.0f));
        EXPECT_FALSE(b.load_png(name)) << name;
        EXPECT_FALSE(b.valid()) << name;
        EXPECT_EQ(b.width(), 0) << name;
        b.blit(0, 0); // draws nothing, harmlessly
    }
}

TEST(RenderToBitmap, FillWritesColourAndAlphaWithoutBlending) {
    Bitmap b(4, 4, Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    gfx::render_to(b);
    // Blending a quarter of red over white would leave green and blue near 191 and the alpha at
    // 255. Filling stores the colour as it is, with 0.25 * 255 = 63.75 rounded to 64.
    gfx::fill_canvas(Rgba(1.0f, 0.0f, 0.0f, 0.25f));
    gfx::render_to_screen();
    EXPECT_EQ(b.pixel(3, 3), (Bitmap::Pixel{255, 0, 0, 64}));
}

TEST(RenderToBitmap, PicturesKeepTheirColoursOnATransparentBitmap) {
    // The sidebar tints: a picture drawn tinted twice, one row apart, into a transparent
    // bitmap of its size.
    Bitmap src(2, 3, Rgba(qf_rgb(200, 100, 0), 255));
    gfx::render_to(src);
    gfx::rect_fill(0, 2, 2, 1, Rgba(0.0f, 0.0f, 0.0f, 0.0f)); // no-op: alpha 0
    gfx::fill_canvas(Rgba(qf_rgb(200, 100, 0), 255));
    // The fill below is held to column 1, so column 0 stays opaque. The clip box doesn't carry
    // over to the next target: column 0 of out is expected to be painted although nothing lifts
    // the clip in between.
    gfx::set_clip(1, 0, 1, 3);
    gfx::fill_canvas(Rgba(qf_rgb(200, 100, 0), 128)); // column 1 half transparent
    gfx::render_to_screen();

    Bitmap out(2, 3, Rgba(0.0f, 0.0f, 0.0f, 0.0f));
    // The tint's alpha is how far the picture's colour moves towards blue, not how opaque the
    // result is.
    const Rgba tint(qf_rgb(0, 0, 255), 80);
    gfx::render_to(out);
    src.blit_tinted(0, 0, tint);
    // One row lower, so this draw covers rows 1 and 2 again while its last row falls off the
    // bottom.
    src.blit_tinted(0, 1, tint);
    gfx::render_to_screen();
    // The mix is 80 / 255, about 0.314: red 200 becomes 137, green 100 becomes 69 and blue 0
    // becomes 80.
    const float t = 80 / 255.0f;
    const int r = static_cast<int>(std::lround(200 * (1 - t))),
              g = static_cast<int>(std::lround(100 * (1 - t))),
              b = static_cast<int>(std::lround(255 * t));
    // In the opaque column the second draw replaces the first completely, so rows drawn once and
    // twice look alike.
    for (int y = 0; y < 3; ++y) {
        auto p = out.pixel(0, y);
        EXPECT_NEAR(p.r, r, 1);
        EXPECT_NEAR(p.g, g, 1);
        EXPECT_NEAR(p.b, b, 1);
        EXPECT_EQ(p.a, 255);
    }
    // Half-transparent texels keep their colour: row 0 got one draw, rows 1-2 two.
    auto once = out.pixel(1, 0), twice = out.pixel(1, 2);
    EXPECT_NEAR(once.r, r, 1);
    EXPECT_NEAR(once.b, b, 1);
    EXPECT_NEAR(once.a, 128, 1);
    EXPECT_NEAR(twice.r, r, 1);
    // The second draw adds 128 / 255 of what was still missing: 128 + 128 * 127 / 255 is about
    // 192. The colour must not darken towards the black of the empty bitmap.
    EXPECT_NEAR(twice.a, 192, 1);
}

TEST(RenderToBitmap, TargetFollowsMovesAndDiesWithItsBitmap) {
    Bitmap a(2, 2, Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    gfx::render_to(a);
    // The target is followed through the move, so no second render_to is needed before drawing
    // into b.
    Bitmap b = std::move(a);
    gfx::rect_fill(0, 0, 1, 1, draw_cases::RED);
    EXPECT_EQ(b.pixel(0, 0), (Bitmap::Pixel{255, 0, 0, 255}));
    b.destroy();
    gfx::rect_fill(0, 0, 1, 1, draw_cases::RED); // the screen again, which isn't up: nothing
    {
        // The same as destroy() above, but here the target goes away through its destructor at the
        // end of the block.
        Bitmap c(2, 2, Rgba());
        gfx::render_to(c);
    }
    // No expectation follows, because there is no bitmap left to look at. What matters is that the
    // call doesn't write to the one just freed.
    gfx::rect_fill(0, 0, 1, 1, draw_cases::RED);
    gfx::render_to_screen();
}

TEST(RenderToBitmap, BlitIntoItselfReadsTheOldPixels) {
    // The picture has a different red in each column it is checked by: column 0 holds 0 and column
    // 2 holds 80.
    Bitmap b = draw_cases::coded_bitmap(4, 1);
    b.blit(1, 0); // render_to(b) is still in force
    gfx::render_to_screen();
    EXPECT_EQ(b.pixel(0, 0), (Bitmap::Pixel{0, 0, 200, 255}));
    EXPECT_EQ(b.pixel(1, 0), (Bitmap::Pixel{0, 0, 200, 255}));
    // This is the old column 2. A copy running left to right in place would have smeared column 0
    // along the row and left 0 here.
    EXPECT_EQ(b.pixel(3, 0), (Bitmap::Pixel{80, 0, 200, 255}));
}

// Whatever can make the same drawing come out different moves the frame serial; drawing that
// changes nothing doesn't. Without a screen nothing counts as shown.
TEST(FrameSerial, MovesWithPicturesAndFonts) {
    Bitmap b(4, 4, Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 12, 12, Rgba(1.0f, 1.0f, 1.0f)));
    f.set_colour(Rgba(1.0f, 0.0f, 0.0f));
    // The cases share b and f and run in this order, so their order matters: freeing needs the
    // bitmap loaded just before it, and the same colour is the same only because the case before
    // has set it.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const Case cases[] = {
        {"drawing into a bitmap",
         [&] {
             gfx::render_to(b);
             gfx::rect_fill(0, 0, 1, 1, draw_cases::RED);
             gfx::render_to_screen();
         },
         true},
        {"loading a bitmap", [&] { b = Bitmap(2, 2, Rgba()); }, true},
        {"freeing a bitmap", [&] { b.destroy(); }, true},
        {"loading a font", [&] { f.load(draw_cases::TEST_FONT, 10, 10, Rgba()); }, true},
        {"a font's new colour", [&] { f.set_colour(Rgba(0.0f, 1.0f, 0.0f)); }, true},
        {"a font's same colour", [&] { f.set_colour(Rgba(0.0f, 1.0f, 0.0f)); }, false},
        {"measuring text", [&] { f.width("text"); }, false},
        {"drawing to a screen that isn't up", [] { gfx::rect_fill(0, 0, 1, 1, draw_cases::RED); },
         false},
    };
    for (const Case& c : cases) {
        // Taken anew for each case. The test asks whether the serial changed and not by how much.
        const unsigned long long before = gfx::frame_serial();
        c.act();
        EXPECT_EQ(gfx::frame_serial() != before, c.moves) << c.what;
        EXPECT_FALSE(gfx::still_shown(gfx::frame_serial())) << c.what;
    }
}

TEST(Font, MissingFileLeavesAnUnloadedFont) {
    gfx::Font f;
    EXPECT_FALSE(f.load("no/such/font.ttf", 12, 12, draw_cases::WHITE));
    EXPECT_FALSE(f.loaded());
    // An unloaded font measures everything as 0 and prints nothing, so callers needn't check
    // loaded() first.
    EXPECT_EQ(f.width("abc"), 0);
    EXPECT_EQ(f.height("abc"), 0);
    // No lines at all, whereas a loaded font gives one empty line even for an empty text.
    EXPECT_TRUE(f.wrap("abc", 100).empty());
    f.print("abc", 0, 0);
    EXPECT_EQ(f.colour(), draw_cases::WHITE); // the colour is kept all the same
}

TEST(Font, WidthIsTheSumOfAdvancesAndHeightCountsLines) {
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 12, 14, Rgba(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(f.colour(), Rgba(0.0f, 0.0f, 0.0f));
    const int a = f.width("a"), w = f.width("W");
    EXPECT_GT(a, 0);
    EXPECT_GT(w, a);
    // Advances simply add up with no kerning between neighbours, so the width of a text can be
    // found from its characters.
    EXPECT_EQ(f.width("aWa"), 2 * a + w);
    EXPECT_EQ(f.width(""), 0);
    EXPECT_EQ(f.width("aa\nWWW\na"), 3 * w); // the widest line
    // An empty text is still one line high, though it has no width.
    EXPECT_EQ(f.height(""), 14);
    EXPECT_EQ(f.height("one"), 14);
    // Two newlines make three lines, the empty one at the end included: 3 * 14 = 42.
    EXPECT_EQ(f.height("one\ntwo\n"), 42);
    EXPECT_EQ(f.line_height(), 14);
    // A wider glyph box makes wider text.
    gfx::Font wide;
    ASSERT_TRUE(wide.load(draw_cases::TEST_FONT, 24, 14, Rgba()));
    EXPECT_GT(wide.width("aWa"), f.width("aWa"));
    // Bytes that aren't UTF-8 still measure as characters; a UTF-8 sequence is one.
    EXPECT_GT(f.width("\xe9"), 0);
    // The two bytes are the UTF-8 form of U+00E9, and the lone byte 0xe9 must measure the same as
    // that character.
    EXPECT_EQ(f.width("\xc3\xa9"), f.width("\xe9"));
}

TEST(Font, WrapsAtBlanksAndNewlines) {
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 10, 10, Rgba()));
    // The limits are measured with the font itself, so the cases don't depend on its exact
    // metrics.
    const int two = f.width("aa bb");
    // A line exactly as wide as the limit still fits, and one pixel less pushes the next word
    // down. A word wider than the limit stands on its own line unbroken. Runs of blanks shrink to
    // one and vanish at the ends, but a blank line between two newlines is kept.
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"aa bb cc", two, {"aa bb", "cc"}},
        {"aa aa aa", f.width("aa aa") - 1, {"aa", "aa", "aa"}},
        {"aa bb cc", 1000, {"aa bb cc"}},
        {"aa averyveryverylongword bb", two, {"aa", "averyveryverylongword", "bb"}},
        {"averyveryverylongword", 1, {"averyveryverylongword"}},
        {"aa\nbb cc", 1000, {"aa", "bb cc"}},
        {"aa\n\nbb", 1000, {"aa", "", "bb"}},
        {"  aa   bb  ", 1000, {"aa bb"}},
        {"", 100, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(f.wrap(c.text, c.width), c.lines) << c.text;
}

TEST(Font, FitTakesWholeCharactersUpToTheWidth) {
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 10, 10, Rgba()));
    const int a = f.width("a"), e = f.width("\xe9");
    const std::string two_e = "\xc3\xa9\xc3\xa9";
    struct Case {
        std::string text;
        int width;
        size_t bytes;
    } cases[] = {
        {"aaaa", 2 * a, 2},
        {"aaaa", 3 * a - 1, 2},
        {"aaaa", 100 * a, 4},
        {"aaaa", 0, 1}, // the first character whatever its width
        {"aaaa", -5, 1},
        {"", 10, 0},
        {two_e, e, 2}, // a UTF-8 sequence is never cut
        {two_e, 2 * e - 1, 2},
        {two_e, 2 * e, 4},
        {"a\xe9"
         "a",
         a + e, 2}, // a byte that isn't UTF-8 is one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.fit(c.text, c.width), c.bytes) << c.text << " in " << c.width;
    gfx::Font unloaded;
    // With no glyphs to measure, the whole text is taken, even at width 0.
    EXPECT_EQ(unloaded.fit("abc", 0), 3u);
}

// Whatever print and print_wrapped touch lies in their ink, which is no larger than the glyphs'
// boxes: the parts of a frame drawn again are found from it.
TEST(Font, InkHoldsEveryPixelAPrintTouches) {
    gfx::Font f;
    ASSERT_TRUE(f.load(draw_cases::TEST_FONT, 12, 14, draw_cases::WHITE));
    struct Case {
        std::string text;
        float x, y;
        int wrap_at; // 0: print, else print_wrapped at this width
    } cases[] = {
        {"Funds: $1200", 10.0f, 30.0f, 0},
        {"Qjgy|", 20.6f, 19.4f, 0}, // descenders, and a place rounded as print rounds it
        {"two\nlines, the second longer", 3.0f, 14.0f, 0},
        {"a line wrapped at forty", 50.0f, 20.0f, 40},
        {"\xe9t\xc3\xa9", 5.0f, 60.0f, 0},
        {"off the left", -30.0f, 80.0f, 0},
        {"", 10.0f, 10.0f, 0},
        {"   ", 10.0f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        // Fully transparent, so any pixel the font touches can be told by its alpha, whatever its
        // colour.
        gfx::Bitmap b(160, 100, Rgba(0.0f, 0.0f, 0.0f, 0.0f));
        gfx::render_to(b);
        if (c.wrap_at > 0)
            f.print_wrapped(c.text, c.x, c.y, c.wrap_at);
        else
            f.print(c.text, c.x, c.y);
        gfx::render_to_screen();
        const gfx::Font::Ink ink =
            c.wrap_at > 0 ? f.ink_wrapped(c.text, c.x, c.y, c.wrap_at) : f.ink(c.text, c.x, c.y);
        // The box starts inside out, so the first lit pixel sets all four sides. x1 and y1 lie one
        // past the last lit pixel, which is why x1 is still 0 only when nothing was lit.
        int x0 = b.width(), y0 = b.height(), x1 = 0, y1 = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixel(x, y).a > 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
        if (x1 == 0) {
            // Nothing drawn: an empty text or blanks have no ink at all.
            if (c.text.find_first_not_of(' ') == std::string::npos) {
                EXPECT_LE(ink.x1, ink.x0) << c.text;
            }
            continue;
        }
        // The ink has to contain the lit box. The checks after these four cut the ink to the
        // bitmap first, because it may reach outside where no pixel can be lit, as with the text
        // placed at -30, and they allow one pixel of slack on each side.
        EXPECT_LE(ink.x0, x0) << c.text;
        EXPECT_LE(ink.y0, y0) << c.text;
        EXPECT_GE(ink.x1, x1) << c.text;
        EXPECT_GE(ink.y1, y1) << c.text;
        // Within the bitmap, hardly more than what was lit.
        EXPECT_GE(std::max(ink.x0, 0), x0 - 1) << c.text;
        EXPECT_GE(std::max(ink.y0, 0), y0 - 1) << c.text;
        EXPECT_LE(std::min(ink.x1, b.width()), x1 + 1) << c.text;
        EXPECT_LE(std::min(ink.y1, b.height()), y1 + 1) << c.text;
    }
    // An unloaded font has none.
    gfx::Font none;
    const gfx::Font::Ink nothing = none.ink("abc", 0, 10);
    EXPECT_LE(nothing.x1, nothing.x0);
}

} // namespace
