/*
 * Checks the functions that record drawing commands. None of them draws: each appends one
 * drawthing to the global drawqueue, to be replayed later in the same order. The tests call them
 * with made-up values and read the fields back from the queue. Texts and line strips must be
 * copied into the command, while bitmaps and fonts are kept by address and have to outlive it.
 */
#include "draw.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class DrawQueue : public testing::Test {
protected:
    void SetUp() override { drawqueue.clear(); }
    // Commands left in the queue would hold the addresses of this fixture's font and bitmap after
    // they are gone.
    void TearDown() override { drawqueue.clear(); }
    // Returns the last command. The reference is good only until the queue is cleared or grows,
    // and the queue must not be empty.
    const drawthing& only() {
        EXPECT_EQ(drawqueue.size(), 1u);
        return drawqueue.back();
    }
    gfx::Font font; // unloaded: producers only keep its address
    gfx::Bitmap pic{4, 4, gfx::Rgba(1.0f, 0.0f, 0.0f, 1.0f)};
};

const int RED = qf_rgb(255, 0, 0);

} // namespace

// These kinds are spread over the list, so putting a new one in among them shifts a number and
// stops the build. New kinds belong at the end.
static_assert(DRAW_SPRITE == 0 && TEXTOUT_EX == 6 && CIRCLEFILL == 10 && RECT == 13 &&
                  LINESTRIP == 23 && CLEAR_TO_COLOR == 24 && TEXTOUT_RIGHT_EX == 27 &&
                  CLIPBOX_TEXTOUT_EX == 28 && SET_ANTIALIASING == 29,
              "command kinds keep their numbers");

TEST_F(DrawQueue, NewCommandHasTheDefaults) {
    drawthing d;
    EXPECT_EQ(d.type, CLEAR_TO_COLOR);
    EXPECT_EQ(d.angle, 0);
    // Joined with OR, the fields give 0 only when every one of them is 0.
    EXPECT_EQ(d.x | d.y | d.w | d.h | d.color | d.cx | d.cy, 0);
    EXPECT_EQ(d.alpha, 0.0f);
    EXPECT_EQ(d.r, 0.0f);
    for (const gfx::Rgba& c : d.colors) EXPECT_EQ(c, gfx::Rgba(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(d.str.empty());
    EXPECT_EQ(d.bmp, nullptr);
    EXPECT_EQ(d.fnt, nullptr);
    EXPECT_EQ(d.l.size(), 0);
}

TEST_F(DrawQueue, CommandColourTruncatesTheAlphaByteAfterClamping) {
    struct {
        float alpha;
        // Opacity becomes a whole byte, cut and not rounded: 0.5 x 255 = 127.5 gives 127. Values
        // outside 0 to 1 are brought to the nearer end first, as a byte made from 2.7 or -0.3
        // would be out of range. NaN counts as 0; it fails every comparison, so a clamp has to
        // treat it on purpose.
        float expect;
    } cases[] = {{0.5f, 127 / 255.0f}, {1.0f, 1.0f},  {0.0f, 0.0f},
                 {2.7f, 1.0f},         {-0.3f, 0.0f}, {std::nanf(""), 0.0f}};
    for (auto c : cases) {
        gfx::Rgba col = command_color(qf_rgb(255, 128, 0), c.alpha);
        EXPECT_FLOAT_EQ(col.a, c.expect) << c.alpha;
        EXPECT_FLOAT_EQ(col.r, 1.0f);
        EXPECT_FLOAT_EQ(col.g, 128 / 255.0f);
        EXPECT_FLOAT_EQ(col.b, 0.0f);
    }
}

TEST_F(DrawQueue, SpriteProducersSetTheirFields) {
    const gfx::Rgba tint(0.0f, 1.0f, 0.0f, 0.25f);
    // The positions go up by two from call to call, so that one loop can check them all: call i,
    // from 0, has x = 1 + 2i and y = 2 + 2i.
    buffer_draw_sprite(&pic, 1, 2, 0.5f);
    buffer_draw_tinted_sprite(&pic, 3, 4, tint, 0.75f);
    buffer_rotate_sprite(&pic, 5, 6, 64, 1.0f);
    buffer_rotate_tinted_sprite(&pic, 7, 8, 70000, tint, 1.0f);
    buffer_stretch_sprite(&pic, 9, 10, 11, 12, 1.0f);
    buffer_blit_clipped(&pic, 11, 12, 15, 16, 17, 18, 0.25f);
    ASSERT_EQ(drawqueue.size(), 6u);
    const drawcommand kinds[] = {DRAW_SPRITE,          DRAW_TINTED_SPRITE, ROTATE_SPRITE,
                                 ROTATE_TINTED_SPRITE, STRETCH_SPRITE,     BLIT_CLIPPED};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(drawqueue[i].type, kinds[i]);
        EXPECT_EQ(drawqueue[i].bmp, &pic);
        EXPECT_EQ(drawqueue[i].x, 1 + 2 * i);
        EXPECT_EQ(drawqueue[i].y, 2 + 2 * i);
    }
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.5f);
    EXPECT_EQ(drawqueue[1].colors[0], tint);
    EXPECT_FLOAT_EQ(drawqueue[1].alpha, 0.75f);
    EXPECT_EQ(drawqueue[2].angle, 64);
    // 70000 doesn't fit and wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(drawqueue[3].angle, static_cast<int16_t>(70000)); // kept to 16 bits
    EXPECT_EQ(drawqueue[3].colors[0], tint);
    EXPECT_EQ(drawqueue[4].w, 11);
    EXPECT_EQ(drawqueue[4].h, 12);
    // For the clipped blit the first pair is the position; the second goes to cx and cy and the
    // third to the width and height.
    EXPECT_EQ(drawqueue[5].cx, 15);
    EXPECT_EQ(drawqueue[5].cy, 16);
    EXPECT_EQ(drawqueue[5].w, 17);
    EXPECT_EQ(drawqueue[5].h, 18);
}

TEST_F(DrawQueue, TextProducersCopyTheTextAndKeepTheFont) {
    std::string text = "Hello";
    buffer_textout_ex(font, text, 1, 2, RED, 0.5f);
    buffer_textout_centre_ex(font, text, 3, 4, RED, 1.0f);
    buffer_textout_right_ex(font, text, 5, 6, RED, 1.0f);
    clipped_textout_ex(font, text, 7, 8, 90, RED, 1.0f);
    multiline_textout_ex(font, text, 9, 10, 120, RED, 1.0f);
    clipbox_textout_ex(font, text, 11, 12, 13, 14, 15, 16, RED, 1.0f);
    // Changing the text after the calls shows that each command has its own copy and callers may
    // reuse their string.
    text = "changed";
    ASSERT_EQ(drawqueue.size(), 6u);
    const drawcommand kinds[] = {TEXTOUT_EX,         TEXTOUT_CENTRE_EX,    TEXTOUT_RIGHT_EX,
                                 CLIPPED_TEXTOUT_EX, MULTILINE_TEXTOUT_EX, CLIPBOX_TEXTOUT_EX};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(drawqueue[i].type, kinds[i]);
        // The font is compared by address, so it has to stay alive until the queue is replayed.
        EXPECT_EQ(drawqueue[i].fnt, &font);
        EXPECT_EQ(drawqueue[i].str, "Hello");
        EXPECT_EQ(drawqueue[i].x, 1 + 2 * i);
        EXPECT_EQ(drawqueue[i].y, 2 + 2 * i);
        EXPECT_EQ(drawqueue[i].color, RED);
    }
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.5f);
    EXPECT_EQ(drawqueue[3].w, 90);
    EXPECT_EQ(drawqueue[4].w, 120);
    // The box of this kind goes to cx, cy, w and h, apart from the text's own position in x and y.
    EXPECT_EQ(drawqueue[5].cx, 13);
    EXPECT_EQ(drawqueue[5].cy, 14);
    EXPECT_EQ(drawqueue[5].w, 15);
    EXPECT_EQ(drawqueue[5].h, 16);
}

TEST_F(DrawQueue, RectanglesRunToTheFarEdgeAndClampBackwardsCornersToZero) {
    struct {
        // Sizes are the plain difference of the corners, without one added: 10 to 30 gives 20. A
        // second corner before the first gives 0 on that axis alone, as 10 to 5 does, and the
        // first corner stays where it is instead of being swapped.
        int ax, ay, bx, by, w, h;
    } cases[] = {{10, 10, 30, 25, 20, 15},
                 {10, 10, 5, 20, 0, 10},
                 {10, 10, 20, 4, 10, 0},
                 {10, 10, 10, 10, 0, 0}};
    for (auto c : cases) {
        // Emptied for each case, so the loop below sees just this case's five commands. Those of
        // the last case remain for the checks after the loop.
        drawqueue.clear();
        buffer_rect(c.ax, c.ay, c.bx, c.by, RED, 1.0f);
        buffer_rectfill(c.ax, c.ay, c.bx, c.by, RED, 1.0f);
        buffer_rectrounded(c.ax, c.ay, c.bx, c.by, RED, 0.4f, 2.0f);
        buffer_rectfill_gradient(c.ax, c.ay, c.bx, c.by, 0, 0, 0, 0);
        buffer_menuback(c.ax, c.ay, c.bx, c.by, 0, 0, 0, 1.0f);
        for (const drawthing& d : drawqueue) {
            EXPECT_EQ(d.x, c.ax);
            EXPECT_EQ(d.y, c.ay);
            EXPECT_EQ(d.w, c.w) << d.type << " " << c.bx;
            EXPECT_EQ(d.h, c.h) << d.type << " " << c.by;
        }
    }
    EXPECT_EQ(drawqueue[0].type, RECT);
    EXPECT_EQ(drawqueue[1].type, RECTFILL);
    EXPECT_EQ(drawqueue[2].type, RECTROUNDED);
    EXPECT_FLOAT_EQ(drawqueue[2].r, 2.0f);
    EXPECT_FLOAT_EQ(drawqueue[2].alpha, 0.4f);
}

TEST_F(DrawQueue, GradientCornersAreOpaqueAndMenuBackColoursCarryTheOpacity) {
    buffer_rectfill_gradient(0, 0, 10, 10, qf_rgb(255, 0, 0), qf_rgb(0, 255, 0), qf_rgb(0, 0, 255),
                             qf_rgb(255, 255, 255));
    buffer_menuback(0, 0, 10, 10, qf_rgb(255, 0, 0), qf_rgb(0, 255, 0), qf_rgb(0, 0, 255), 0.5f);
    const drawthing& g = drawqueue[0];
    EXPECT_EQ(g.colors[0], gfx::Rgba(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(g.colors[1], gfx::Rgba(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(g.colors[2], gfx::Rgba(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(g.colors[3], gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    // The gradient has no opacity argument: its corners are opaque by themselves and the alpha
    // field stays at its default of 0, so a replay can't use that field for this kind.
    EXPECT_EQ(g.alpha, 0.0f);
    const drawthing& m = drawqueue[1];
    EXPECT_EQ(m.type, MENUBACK);
    // The opacity is stored twice, cut to a byte inside each colour, 127 / 255, and as the exact
    // 0.5 in alpha.
    EXPECT_EQ(m.colors[0], gfx::Rgba(1.0f, 0.0f, 0.0f, 127 / 255.0f));
    EXPECT_EQ(m.colors[1], gfx::Rgba(0.0f, 1.0f, 0.0f, 127 / 255.0f));
    EXPECT_EQ(m.colors[2], gfx::Rgba(0.0f, 0.0f, 1.0f, 127 / 255.0f));
    EXPECT_FLOAT_EQ(m.alpha, 0.5f);
}

TEST_F(DrawQueue, LinesAreStoredFromTheSmallerCoordinate) {
    // Both directions must give the same command: from 10 to 4 and from 4 to 10 are stored as x 4
    // with width 6, so the replay never meets a negative length.
    buffer_hline(10, 5, 4, RED, 1.0f);
    buffer_hline(4, 5, 10, RED, 1.0f);
    buffer_vline(3, 20, 8, RED, 1.0f);
    buffer_vline(3, 8, 20, RED, 1.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(drawqueue[i].type, HLINE);
        EXPECT_EQ(drawqueue[i].x, 4);
        EXPECT_EQ(drawqueue[i].y, 5);
        EXPECT_EQ(drawqueue[i].w, 6);
    }
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(drawqueue[i].type, VLINE);
        EXPECT_EQ(drawqueue[i].x, 3);
        EXPECT_EQ(drawqueue[i].y, 8);
        // For a vertical line the length goes to the height: 20 - 8 = 12.
        EXPECT_EQ(drawqueue[i].h, 12);
    }
}

TEST_F(DrawQueue, CirclesDiscsPointsAndBlips) {
    buffer_circlefill(1, 2, 3.5f, RED, 0.5f);
    buffer_additive_circlefill(4, 5, 6.0f, RED, 1.0f);
    buffer_circlefill_gradient(7, 8, 9.0f, gfx::Rgba(1.0f, 1.0f, 1.0f),
                               gfx::Rgba(0.0f, 0.0f, 0.0f));
    buffer_discfill(10, 11, 3, 8, RED, 1.0f);
    buffer_putpixel(12, 13, RED, 1.0f);
    buffer_mapblip(14, 15, RED, 0.75f);
    ASSERT_EQ(drawqueue.size(), 6u);
    EXPECT_EQ(drawqueue[0].type, CIRCLEFILL);
    EXPECT_FLOAT_EQ(drawqueue[0].r, 3.5f);
    EXPECT_EQ(drawqueue[1].type, ADDITIVE_CIRCLEFILL);
    EXPECT_EQ(drawqueue[2].type, CIRCLEFILL_GRADIENT);
    EXPECT_EQ(drawqueue[2].colors[0], gfx::Rgba(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(drawqueue[2].colors[1], gfx::Rgba(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(drawqueue[3].type, DISCFILL);
    // The disc's two extra numbers travel in cx and cy, not in the radius field r.
    EXPECT_EQ(drawqueue[3].cx, 3);
    EXPECT_EQ(drawqueue[3].cy, 8);
    EXPECT_EQ(drawqueue[4].type, PUTPIXEL);
    EXPECT_EQ(drawqueue[5].type, MAPBLIP);
    EXPECT_FLOAT_EQ(drawqueue[5].alpha, 0.75f);
}

TEST_F(DrawQueue, LineStripIsCopiedIntoTheCommand) {
    auto strip = std::make_unique<gfx::LineStrip>(2.0f);
    // Points go in at the front, so the newest, (5, 5), comes first in the copy.
    strip->add_to_front(1, 1);
    strip->add_to_front(5, 5);
    const gfx::Rgba a(1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
    buffer_linestrip(strip.get(), a, b);
    // A point added after the call must not reach the queued command, which keeps its two.
    strip->add_to_front(9, 9);
    strip.reset(); // the owner may drop it before the frame is replayed
    const drawthing& d = only();
    EXPECT_EQ(d.type, LINESTRIP);
    ASSERT_EQ(d.l.size(), 2);
    EXPECT_EQ(d.l.points()[0].x, 5);
    EXPECT_EQ(d.l.points()[1].x, 1);
    EXPECT_FLOAT_EQ(d.l.line_width(), 2.0f);
    EXPECT_EQ(d.colors[0], a);
    EXPECT_EQ(d.colors[1], b);
    drawqueue.clear();
    // A null strip is allowed and still queues a command, with no points in it. The queue is
    // cleared before it because only() expects a single command.
    buffer_linestrip(nullptr, a, b);
    EXPECT_EQ(only().l.size(), 0);
}

TEST_F(DrawQueue, StateCommands) {
    // State changes are queued like drawings, so each takes effect at its place in the order, on
    // the commands after it.
    buffer_clear_to_color(RED);
    set_normal_blender();
    set_additive_blender();
    enable_antialiasing();
    disable_antialiasing();
    ASSERT_EQ(drawqueue.size(), 5u);
    EXPECT_EQ(drawqueue[0].type, CLEAR_TO_COLOR);
    EXPECT_EQ(drawqueue[0].color, RED);
    EXPECT_EQ(drawqueue[0].alpha, 0.0f);
    EXPECT_EQ(drawqueue[1].type, SET_BLENDER_NORMAL);
    EXPECT_EQ(drawqueue[2].type, SET_BLENDER_ADDITIVE);
    EXPECT_EQ(drawqueue[3].type, SET_ANTIALIASING);
    // Switching on and off share one kind, told apart by x.
    EXPECT_EQ(drawqueue[3].x, 1);
    EXPECT_EQ(drawqueue[4].type, SET_ANTIALIASING);
    EXPECT_EQ(drawqueue[4].x, 0);
}
