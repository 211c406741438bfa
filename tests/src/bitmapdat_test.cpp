/*
 * Loads a small directory of pictures into a bitmapdat and checks its numbering, its fallbacks for
 * bad files and indices, and what it puts in the global drawqueue. The tests set the name after
 * load(), since the log messages quote it. Failures show up in two places, as an empty queue and
 * as lines in qfdebug.txt, which goes to a fresh directory for each test.
 */
#include "allegro_env.h"
#include "bitmapdat.h"
#include "draw.h"
#include "settings.h"
#include "testutil.h"

#include <gtest/gtest.h>

using qf_test::read_file;

namespace {

const std::string SET = std::string(QF_FIXTURES) + "/bitmapdat/set";

class BitmapSet : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        drawqueue.clear();
        global.screen_width = 800;
        global.screen_height = 600;
    }
    void TearDown() override { drawqueue.clear(); }
    qf_test::TempDir dir; // the log goes here
};

std::string base(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

TEST_F(BitmapSet, NumbersFilesInByteOrderSkippingHiddenFilesAndSubdirectories) {
    bitmapdat s;
    s.load(SET.c_str());
    ASSERT_EQ(s.size, 6);
    ASSERT_EQ(s.b.size(), 6u);
    ASSERT_EQ(s.filenames.size(), 6u);
    // Byte order puts digits before capitals and capitals before small letters, and compares names
    // character by character, so 10.png precedes 9.png. Code that draws by index depends on this
    // order.
    const char* names[] = {"10.png", "9.png", "C.png", "a.png", "b.png", "broken.png"};
    // Each picture has its own width, which shows that the right file was loaded and not just
    // listed; 0 is the one that can't be read.
    const int widths[] = {5, 4, 3, 1, 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(base(s.filenames[i]), names[i]) << i;
        EXPECT_EQ(s.b[i]->width(), widths[i]) << i;
    }
    // Each file is logged as it loads.
    EXPECT_NE(read_file("qfdebug.txt").find(SET + "/C.png\n"), std::string::npos);
}

TEST_F(BitmapSet, UnreadableFileKeepsItsPlaceAsAnInvalidPictureAndIsLogged) {
    bitmapdat s;
    s.load(SET.c_str());
    s.name = "test set";
    ASSERT_NE(s.bmp(5), nullptr);
    // A picture object still fills the slot, so indices go on matching the file names.
    EXPECT_FALSE(s.bmp(5)->valid());
    EXPECT_EQ(s.bmp(5)->width(), 0);
    EXPECT_NE(read_file("qfdebug.txt").find("Error loading bitmap " + SET + "/broken.png"),
              std::string::npos);
    s.draw(5, 0, 0, 1.0f);
    s.draw_fullscreen(5, 1.0f);
    EXPECT_TRUE(drawqueue.empty());
}

TEST_F(BitmapSet, BadIndexIsNoPictureLoggedEveryTime) {
    bitmapdat s;
    s.load(SET.c_str());
    s.name = "land tiles";
    // The first index past the end, and one below zero.
    for (int i : {6, -1}) {
        EXPECT_EQ(s.bmp(i), nullptr);
        s.draw(i, 1, 2, 1.0f);
        s.draw_fullscreen(i, 1.0f);
    }
    EXPECT_TRUE(drawqueue.empty());
    const std::string log = read_file("qfdebug.txt");
    const std::string line6 = "DRAWING ERROR:\nERROR! Tried to access bitmap 6 of land tiles, "
                              "but size is 6\n";
    size_t count = 0;
    for (size_t at = log.find(line6); at != std::string::npos; at = log.find(line6, at + 1))
        ++count;
    // One line each from bmp, draw and draw_fullscreen: repeats are not suppressed.
    EXPECT_EQ(count, 3u);
    EXPECT_NE(log.find("Tried to access bitmap -1 of land tiles, but size is 6"),
              std::string::npos);
}

TEST_F(BitmapSet, EmptyOrMissingDirectoryGivesAnEmptySet) {
    bitmapdat s;
    s.load("no/such/directory");
    s.name = "misc bitmaps";
    EXPECT_EQ(s.size, 0);
    EXPECT_EQ(s.bmp(0), nullptr);
    s.draw(0, 0, 0, 1.0f);
    EXPECT_TRUE(drawqueue.empty());
}

TEST_F(BitmapSet, SizesOfMissingPicturesFallBackWithALogLine) {
    bitmapdat s;
    s.load(SET.c_str());
    s.name = "stat bitmaps";
    // Picture 2 is C.png, which is 3 by 2, so the fallback of 99 goes unused.
    EXPECT_EQ(s.width(2, 99), 3);
    EXPECT_EQ(s.height(2, 99), 2);
    EXPECT_EQ(s.width(5, 150), 150); // unreadable
    EXPECT_EQ(s.height(40, 32), 32); // beyond the set
    const std::string log = read_file("qfdebug.txt");
    EXPECT_NE(log.find("Picture 5 of stat bitmaps is missing, using a width of 150"),
              std::string::npos);
    EXPECT_NE(log.find("Picture 40 of stat bitmaps is missing, using a height of 32"),
              std::string::npos);
}

TEST_F(BitmapSet, FullScreenPictureIsPlainOnlyAtExactlyTheScreenSize) {
    bitmapdat s;
    s.name = "misc bitmaps";
    for (auto wh : {std::pair<int, int>(800, 600), {801, 600}, {800, 599}})
        s.b.push_back(std::make_unique<gfx::Bitmap>(wh.first, wh.second, gfx::Rgba()));
    // The pictures were put into b directly, so the size that load() would have set has to be
    // given by hand.
    s.size = 3;
    for (int i = 0; i < 3; ++i) s.draw_fullscreen(i, 0.5f);
    ASSERT_EQ(drawqueue.size(), 3u);
    EXPECT_EQ(drawqueue[0].type, DRAW_SPRITE);
    EXPECT_EQ(drawqueue[0].bmp, s.b[0].get());
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.5f);
    // One pixel too wide or one too short is enough to stretch the picture over the full 800 x
    // 600.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(drawqueue[i].type, STRETCH_SPRITE);
        EXPECT_EQ(drawqueue[i].x, 0);
        EXPECT_EQ(drawqueue[i].y, 0);
        EXPECT_EQ(drawqueue[i].w, 800);
        EXPECT_EQ(drawqueue[i].h, 600);
    }
}

TEST_F(BitmapSet, DestroyEmptiesTheSetAndTheQueueThatPointsAtIt) {
    bitmapdat s;
    s.load(SET.c_str());
    s.name = "misc bitmaps";
    s.draw(0, 0, 0, 1.0f);
    ASSERT_EQ(drawqueue.size(), 1u);
    // Queued entries hold plain pointers to the set's pictures, so the queue has to be emptied
    // along with the set or it would draw from freed memory.
    s.destroy();
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_EQ(s.size, 0);
    EXPECT_TRUE(s.b.empty());
    EXPECT_TRUE(s.filenames.empty());
    EXPECT_EQ(s.name, "misc bitmaps");
    EXPECT_EQ(s.bmp(0), nullptr);
}
