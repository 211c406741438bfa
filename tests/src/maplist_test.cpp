#include "maplist.h"
#include "settings.h"
#include "testutil.h"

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
    // A map file with only the header that the list reads.
    void header(const std::string& name, const std::string& text) {
        write_file("maps/" + name + ".map", text);
    }
    TempDir dir;
};

using Labels = std::vector<std::string>;

} // namespace

TEST_F(MapList, OrdersByNameCountOrArea) {
    header("Beta", "20 20 3\n");
    header("alpha", "15 30 2\n");
    header("Gamma", "10 10 4\n");
    header("delta", "20 20 2\n");
    header("epsilon", "30 15 3\n");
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

// A header the map reader can't read or refuses keeps only the values before
// the fault: the others count 0, in the label and in the area.
TEST_F(MapList, UnreadableOrOutOfRangeHeadersAreListedWithCountZero) {
    header("full", "10 10 2\n");
    header("short", "12 12");      // area 144, no count
    header("words", "ten by ten"); // no size
    header("tiny", "2 2 2\n");
    header("huge", "2147483647 2147483647 2\n"); // an area that would overflow
    header("tall", "10 51 3\n");                 // area 0
    header("twelve", "50 50 12\n");              // area 2500, no count
    header("nobody", "-3 5 2\n");
    mkdir("maps/folder.map", 0755);        // a folder is no map file
    write_file("maps/notes.txt", "1 1 1"); // nor is another ending
    global.maporder = 2;
    refresh_maplist();
    EXPECT_EQ(maplist, (Labels{"(0P) huge", "(0P) nobody", "(0P) tall", "(0P) words", "(2P) tiny",
                               "(2P) full", "(0P) short", "(0P) twelve"}));
    global.maporder = 1;
    refresh_maplist();
    EXPECT_EQ(maplist, (Labels{"(0P) huge", "(0P) nobody", "(0P) short", "(0P) tall", "(0P) twelve",
                               "(0P) words", "(2P) full", "(2P) tiny"}));
}

// A file that vanishes between the listing and the header read is (0P) and,
// under the counting orders, never compared: it stays where the sort leaves it.
TEST_F(MapList, AFileThatCannotBeOpenedIsNeverCompared) {
    header("b", "10 10 4\n");
    header("a", "10 10 2\n");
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
    header("(2P) trick", "10 10 2\n");
    header("big", "50 50 4\n");
    refresh_maplist();
    ASSERT_EQ(maplist, (Labels{"(2P) (2P) trick", "(4P) big"}));
    EXPECT_EQ(maplist_path(0), "maps/(2P) trick.map");
    EXPECT_EQ(maplist_path(1), "maps/big.map");
    EXPECT_EQ(maplist_path(2), "");
    EXPECT_EQ(maplist_path(-1), "");
    EXPECT_EQ(maplist_find("(4P) big"), 1);
    EXPECT_EQ(maplist_find("big"), -1);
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
