#include "allegro_env.h"
#include "maplist.h"
#include "settings.h"
#include "testutil.h"

#include <allegro.h>

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qf_test;

namespace {

class MapList : public testing::Test {
protected:
    void SetUp() override {
        mkdir("maps", 0755);
        global.maporder = 0;
    }
    void TearDown() override { global.maporder = 0; }
    void file(const std::string& name, const std::string& text) {
        write_file("maps/" + name + ".map", text);
    }
    // A map file the map reader takes: land and the terminator after the header.
    void map(const std::string& name, int l, int h, int players) {
        std::string text =
            std::to_string(l) + " " + std::to_string(h) + " " + std::to_string(players) + "\n";
        for (int i = 0; i < l * h; ++i) text += "3 -1 ";
        file(name, text + "\n-1\n");
    }
    TempDir dir;
};

using Labels = std::vector<std::string>;

} // namespace

TEST_F(MapList, OrdersByNameCountOrArea) {
    map("Beta", 20, 20, 3);
    map("alpha", 15, 30, 2);
    map("Gamma", 10, 10, 4);
    map("delta", 20, 20, 2);
    map("epsilon", 30, 15, 3);
    struct Case {
        int order;
        Labels labels;
    } cases[] = {
        {0, {"(2P) alpha", "(3P) Beta", "(2P) delta", "(3P) epsilon", "(4P) Gamma"}},
        {1, {"(2P) alpha", "(2P) delta", "(3P) Beta", "(3P) epsilon", "(4P) Gamma"}},
        // 100, then 400 before 450, names deciding equal areas.
        {2, {"(4P) Gamma", "(3P) Beta", "(2P) delta", "(2P) alpha", "(3P) epsilon"}},
        // An order the screen can't label is read as by name.
        {7, {"(2P) alpha", "(3P) Beta", "(2P) delta", "(3P) epsilon", "(4P) Gamma"}},
    };
    for (const Case& c : cases) {
        global.maporder = c.order;
        refresh_maplist();
        EXPECT_EQ(maplist, c.labels) << "order " << c.order;
        // The bare names follow the labels, and no label is made of a label.
        ASSERT_EQ(mapfiles.size(), maplist.size());
        for (size_t i = 0; i < maplist.size(); ++i) {
            EXPECT_EQ(maplist[i].substr(5), mapfiles[i]);
            EXPECT_EQ(maplist_path(static_cast<int>(i)), "maps/" + mapfiles[i] + ".map");
        }
    }
}

// A file the map reader refuses has no count: a header it can't read or
// refuses keeps only the values before the fault, in the label and in the
// area; one refused further on keeps its size.
TEST_F(MapList, FilesTheReaderRefusesAreListedWithCountZero) {
    map("full", 10, 10, 2);
    file("short", "12 12");      // area 144, no count
    file("words", "ten by ten"); // no size
    map("tiny", 2, 2, 2);
    file("huge", "2147483647 2147483647 2\n"); // an area that would overflow
    file("tall", "10 51 3\n");                 // area 0
    file("twelve", "50 50 12\n");              // area 2500, no count
    file("nobody", "-3 5 2\n");
    file("headonly", "3 3 3\n");                             // area 9, no tiles
    file("badunit", "3 1 4\n3 -1 3 -1 3 -1\n5 0 0 0\n-1\n"); // area 3, a unit off the map
    mkdir("maps/folder.map", 0755);                          // a folder is no map file
    write_file("maps/notes.txt", "1 1 1");                   // nor is another ending
    global.maporder = 2;
    refresh_maplist();
    EXPECT_EQ(maplist,
              (Labels{"(0P) huge", "(0P) nobody", "(0P) tall", "(0P) words", "(0P) badunit",
                      "(2P) tiny", "(0P) headonly", "(2P) full", "(0P) short", "(0P) twelve"}));
    global.maporder = 1;
    refresh_maplist();
    EXPECT_EQ(maplist,
              (Labels{"(0P) badunit", "(0P) headonly", "(0P) huge", "(0P) nobody", "(0P) short",
                      "(0P) tall", "(0P) twelve", "(0P) words", "(2P) full", "(2P) tiny"}));
}

// A file that vanishes between the listing and the header read is (0P) and,
// under the counting orders, never compared: it stays where the sort leaves it.
TEST_F(MapList, AFileThatCannotBeOpenedIsNeverCompared) {
    map("b", 10, 10, 4);
    map("a", 10, 10, 2);
    maplist = {"b", "gone", "a"};
    global.maporder = 1;
    arrange_mapnames();
    // i = 0: "gone" is skipped, "a" wins; i = 1: "gone" against "b" is no comparison.
    EXPECT_EQ(maplist, (Labels{"(2P) a", "(0P) gone", "(4P) b"}));
    EXPECT_EQ(mapfiles, (Labels{"a", "gone", "b"}));
    global.maporder = 0;
    maplist = {"b", "gone", "a"};
    arrange_mapnames();
    EXPECT_EQ(maplist, (Labels{"(2P) a", "(4P) b", "(0P) gone"}));
}

TEST_F(MapList, BareNamesSurviveLabelsThatCannotBeCut) {
    map("(2P) trick", 10, 10, 2);
    map("big", 50, 50, 4);
    refresh_maplist();
    ASSERT_EQ(maplist, (Labels{"(2P) (2P) trick", "(4P) big"}));
    EXPECT_EQ(maplist_path(0), "maps/(2P) trick.map");
    EXPECT_EQ(maplist_path(1), "maps/big.map");
    EXPECT_EQ(maplist_path(2), "");
    EXPECT_EQ(maplist_path(-1), "");
    EXPECT_EQ(maplist_find("(4P) big"), 1);
    EXPECT_EQ(maplist_find("big"), -1);
}

// File names are outside input: a label is one line of printable text, so
// the last map chosen survives the settings file's write-back and read, and
// each label still names its own file.
TEST_F(MapList, NamesAreShownAsTheSettingsFileCanHoldThem) {
    struct Case {
        std::string file, label;
    } cases[] = {
        {"new\nline", "(2P) new\\x0aline"},
        {"\x1b[2Jred", "(2P) \\x1b[2Jred"},
        {"cr\r", "(2P) cr\\x0d"},
        {"tab\tdel\x7f", "(2P) tab\\x09del\\x7f"},
        {"c1\xc2\x85", "(2P) c1\\xc2\\x85"},          // NEL, a control code in UTF-8
        {"bad\xff\xc3", "(2P) bad\\xff\\xc3"},        // no UTF-8
        {"back\\x0aslash", "(2P) back\\x5cx0aslash"}, // not the same label as new\nline
        {"blank ", "(2P) blank\\x20"},
        {" lead", "(2P)  lead"},
        {"caf\xc3\xa9 = #1 [a];", "(2P) caf\xc3\xa9 = #1 [a];"},
    };
    for (const Case& c : cases) map(c.file, 2, 1, 2);
    refresh_maplist();
    ASSERT_EQ(maplist.size(), std::size(cases));

    start_allegro_headless();
    mkdir("data", 0755);
    write_file(SETTINGS_FILE, "[quillfrontsettings]\n");
    ASSERT_EQ(select_settings_file(), "");
    for (const Case& c : cases) {
        const int i = maplist_find(c.label);
        ASSERT_GE(i, 0) << c.label << " in\n" << testing::PrintToString(maplist);
        EXPECT_EQ(maplist_path(i), "maps/" + c.file + ".map");
        global.lastmap = maplist[size_t(i)];
        ASSERT_TRUE(save_global_settings()) << c.label;
        set_config_file(SETTINGS_FILE);
        global.lastmap.clear();
        load_global_settings();
        EXPECT_EQ(global.lastmap, c.label);
    }
}

TEST_F(MapList, NoMapsLeavesTheListEmpty) {
    maplist = {"(2P) old"};
    mapfiles = {"old"};
    refresh_maplist();
    EXPECT_TRUE(maplist.empty());
    EXPECT_TRUE(mapfiles.empty());
    rmdir("maps");
    refresh_maplist();
    EXPECT_TRUE(maplist.empty());
}
