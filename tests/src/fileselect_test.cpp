/*
 * Runs a _fileselect with a scripted mouse over a small directory tree that is built on disk for
 * every test. Each test calls init before anything else, usually moves to the tree with changedir,
 * then reads the path and the two lists directly or goes through tick. A tick feeds in one mouse
 * state, calls check and leaves that frame's drawing in the shared drawqueue. The string from
 * check is the answer so far: nothing yet, cancelled, or the full path of the chosen file.
 */
#include "fileselect.h"
#include "mouse.h"
#include "screen_env.h"
#include "testutil.h"
#include "textline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using qf_test::put_mouse;
using qf_test::write_file;

namespace {

class FileSelect : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        qf_test::load_test_fonts();
        put_mouse(0, 0, 0);
        // Two rounds with the button up, so that no press left from an earlier test counts as a
        // click in this one.
        check_mouse_stuff();
        check_mouse_stuff();
        // The tree: two directories (one hidden), files of several kinds.
        for (const char* d : {"tree", "tree/maps", "tree/.cache", "tree/maps/deeper"})
            mkdir(d, 0755);
        // a.map and B.MAP test the case of the extension, map is the filter's word without being
        // an extension, and .secret.map would match if hidden files were listed.
        for (const char* f : {"tree/a.map", "tree/B.MAP", "tree/map", "tree/x.ai", "tree/c.txt",
                              "tree/.secret.map", "tree/maps/inner.map"})
            write_file(f, "x");
        root = dir.path() + "/tree/";
    }
    void TearDown() override {
        put_mouse(0, 0, 0);
        qf_test::unload_test_fonts();
        drawqueue.clear();
    }
    static std::vector<std::string> items(const _listbox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.size(); ++i) out.push_back(l.getitem(i));
        return out;
    }
    // The queue is emptied between the mouse update and check, so afterwards it holds what this
    // one frame drew.
    std::string tick(_fileselect& fs, int mx, int my, int buttons) {
        put_mouse(mx, my, buttons);
        check_mouse_stuff();
        drawqueue.clear();
        return fs.check();
    }
    std::string click(_fileselect& fs, int mx, int my) {
        tick(fs, mx, my, 1);
        return tick(fs, mx, my, 0);
    }
    qf_test::TempDir dir;
    std::string root;
};

} // namespace

TEST_F(FileSelect, ListsVisibleEntriesFilteredByExtension) {
    struct Case {
        const char* extensions;
        std::vector<std::string> files;
    } cases[] = {
        {"map", {"B.MAP", "a.map"}},
        {"map;ai", {"B.MAP", "a.map", "x.ai"}},
        {"AI", {"x.ai"}},
        {"", {"B.MAP", "a.map", "c.txt", "map", "x.ai"}},
        {"txt;", {"c.txt"}},
    };
    for (const Case& c : cases) {
        _fileselect fs;
        fs.init("Choose a map", c.extensions);
        fs.changedir(root);
        EXPECT_EQ(fs.get_path(), root);
        EXPECT_EQ(items(fs.dir), (std::vector<std::string>{"maps"})) << c.extensions;
        // Capitals sort before small letters ('B' is 66, 'a' is 97), so B.MAP comes first.
        EXPECT_EQ(items(fs.file), c.files) << c.extensions;
    }
}

TEST_F(FileSelect, StartsInTheProgramsDirectoryAndMovesRelatively) {
    _fileselect fs;
    fs.init("", "map");
    char exe[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string exedir(exe, static_cast<size_t>(n));
    exedir = exedir.substr(0, exedir.rfind('/') + 1);
    EXPECT_EQ(fs.get_path(), exedir);

    fs.changedir(root + "maps");
    EXPECT_EQ(fs.get_path(), root + "maps/");
    EXPECT_EQ(items(fs.file), (std::vector<std::string>{"inner.map"}));
    EXPECT_EQ(items(fs.dir), (std::vector<std::string>{"deeper"}));
    fs.changedir("../");
    EXPECT_EQ(fs.get_path(), root);
    // A directory that doesn't exist is still taken as the path; both lists just end up empty.
    fs.changedir("gone/");
    EXPECT_EQ(fs.get_path(), root + "gone/");
    EXPECT_EQ(fs.dir.size(), 0);
    EXPECT_EQ(fs.file.size(), 0);
}

TEST_F(FileSelect, ClicksEnterDirectoriesChooseFilesAndCancel) {
    _fileselect fs;
    fs.init("Choose a map", "map");
    fs.changedir(root);
    // The lists' first rows: directories at (40, 100), files at (325, 100).
    const int dir_row0 = 106, file_row0 = 106;
    // OK without a chosen file does nothing.
    EXPECT_EQ(click(fs, fs.ok.x + 10, fs.ok.y + 10), NOTHING_YET);
    // The second file row, then OK.
    EXPECT_EQ(click(fs, 340, file_row0 + 13), NOTHING_YET);
    // The click at y = 106 + 13 = 119 lands on the second row of B.MAP, a.map. The null check
    // stops the test before the next line dereferences the selection.
    ASSERT_NE(fs.file.selected(), nullptr);
    EXPECT_EQ(*fs.file.selected(), "a.map");
    EXPECT_EQ(click(fs, fs.ok.x + 10, fs.ok.y + 10), root + "a.map");
    // One click on a directory enters it and forgets the file.
    EXPECT_EQ(click(fs, 60, dir_row0), NOTHING_YET);
    EXPECT_EQ(fs.get_path(), root + "maps/");
    EXPECT_EQ(fs.file.selected(), nullptr);
    EXPECT_EQ(fs.dir.selected(), nullptr);
    EXPECT_EQ(click(fs, fs.ok.x + 10, fs.ok.y + 10), NOTHING_YET);
    EXPECT_EQ(click(fs, fs.cancel.x + 10, fs.cancel.y + 10), FILESELECT_CANCEL);
}

TEST_F(FileSelect, DrawsTitleAndPathInItsFrame) {
    _fileselect fs;
    fs.init("Choose a map", "map");
    fs.changedir(root);
    tick(fs, 0, 0, 0);
    bool title = false, path = false;
    for (const drawthing& d : drawqueue) {
        if (d.type == TEXTOUT_EX && d.str == "Choose a map") {
            title = true;
            EXPECT_EQ(d.x, 320 - normal.width("Choose a map") / 2);
            EXPECT_EQ(d.y, 60);
        }
        if (d.type == CLIPPED_TEXTOUT_EX && d.str == root) {
            path = true;
            EXPECT_EQ(d.w, 550);
        }
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(path);
    // The filled rectangle must be drawn first, or it would cover the text.
    EXPECT_EQ(drawqueue.front().type, RECTFILL);
    fs.clear();
    tick(fs, 0, 0, 0);
    for (const drawthing& d : drawqueue) EXPECT_NE(d.str, "Choose a map");
}
