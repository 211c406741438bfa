/*
 * Checks saving and deleting a map as a pair of files, the map itself and its AI profile, under
 * maps/ in the working folder. Tests build a world in the globals worldmap, player and theai, call
 * store_map, and then look at the files, the returned messages and the log. store_map reports
 * success with an empty list, and delete_map with an empty string. A recurring rule is that a save
 * which cannot finish leaves the old files as they were.
 */
#include "mapsave.h"

#include "ai_profile.h"
#include "maptools.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qf_test;

namespace {

class MapSave : public testing::Test {
protected:
    void SetUp() override { fresh_world(6, 5); }
    TempDir dir;
};

// True for folders as well as files. stat follows links, so a link whose target is missing counts
// as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Counts line ends, so a last line without one would not be included.
int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Four HQs, a derrick, a teleporter, river, shoal and a unit of every owner.
void editor_fixture() {
    fresh_world(6, 5);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(5, 0, SET_BUILDING, B_HQ, 1);
    paint(0, 4, SET_BUILDING, B_HQ, 2);
    paint(5, 4, SET_BUILDING, B_HQ, 3);
    paint(2, 2, SET_BUILDING, B_DERRICK, -1);
    paint(3, 2, SET_SPECIAL, S_TELEPORTER);
    paint(1, 1, SET_RIVER, 4);
    paint(2, 1, SET_SHOAL, 7);
    paint(4, 3, SET_BUILDING, B_FACTORY, 3);
    // Player p gets type p on (1 + p, 3), which puts player 3's unit on its own factory at (4, 3).
    // The gunship added next gives player 0 a second slot to save.
    for (int p = 0; p < NUM_PLAYERS; ++p) add_unit(p, p, 1 + p, 3);
    add_unit(0, T_GUNSHIP, 3, 1);
    // Weights start at 10 and limits at 0, so the two never agree for one type and a swapped pair
    // would show in the file.
    for (int i = 0; i < NUM_UNITS; ++i) {
        theai.weight[i] = 10 + i;
        theai.limit[i] = i;
    }
}

// Call it once per temporary folder, as mkdir fails if maps is already there. A failed ASSERT
// leaves only this helper, while the calling test runs on.
void write_old_files(const std::string& name) {
    ASSERT_EQ(::mkdir("maps", 0777), 0);
    write_file("maps/" + name + ".map", "old map\n");
    write_file("maps/" + name + ".ai", "old profile\n");
}

} // namespace

TEST_F(MapSave, RoundTripGivesTheSameFiles) {
    editor_fixture();
    ASSERT_EQ(store_map("Round"), std::vector<std::string>());
    const std::string map = read_file("maps/Round.map");
    const std::string ai = read_file("maps/Round.ai");
    EXPECT_EQ(map.substr(0, 6), "6\n5\n4\n");
    EXPECT_EQ(count_lines(ai), 2 * NUM_UNITS);
    // The profile alternates weight and limit by type: 10 and 0 for type 0, then 11 and 1 for type
    // 1.
    EXPECT_EQ(ai.substr(0, 9), "10\n0\n11\n1");

    // Reading both files back before the second save makes the comparison cover the readers as
    // well as the writers.
    ASSERT_TRUE(worldmap.load("maps/Round.map", true));
    load_ai("Round");
    EXPECT_EQ(player[0].units_in_play(), 2);
    EXPECT_EQ(player[3].units_in_play(), 1);
    ASSERT_EQ(store_map("Round"), std::vector<std::string>());
    EXPECT_EQ(read_file("maps/Round.map"), map);
    EXPECT_EQ(read_file("maps/Round.ai"), ai);
    EXPECT_FALSE(exists("maps/Round.map.tmp"));
    EXPECT_FALSE(exists("maps/Round.ai.tmp"));
}

TEST_F(MapSave, MakesTheMapFolder) {
    ASSERT_FALSE(exists("maps"));
    EXPECT_EQ(store_map("newmap"), std::vector<std::string>());
    EXPECT_TRUE(exists("maps/newmap.map"));
    EXPECT_TRUE(exists("maps/newmap.ai"));
}

// Folders and links at the names the writers once used as temporary ones are left as they are,
// and never written through.
TEST_F(MapSave, WhatIsAtATemporaryNameIsLeftAlone) {
    write_old_files("Keep");
    write_file("elsewhere", "someone's file\n");
    ASSERT_EQ(::mkdir("maps/Keep.map.tmp", 0777), 0);
    // With an entry inside, the folder could not be removed by a plain rmdir or replaced by a
    // rename.
    ASSERT_EQ(::mkdir("maps/Keep.map.tmp/x", 0777), 0);
    // The link target is resolved from maps/, so it leads to the file elsewhere next to that
    // folder; writing through the link would overwrite it.
    ASSERT_EQ(::symlink("../elsewhere", "maps/Keep.ai.tmp"), 0);
    editor_fixture();
    EXPECT_EQ(store_map("Keep"), std::vector<std::string>());
    EXPECT_EQ(read_file("maps/Keep.map").substr(0, 6), "6\n5\n4\n");
    EXPECT_EQ(read_file("maps/Keep.ai").substr(0, 9), "10\n0\n11\n1");
    EXPECT_EQ(read_file("elsewhere"), "someone's file\n");
    EXPECT_TRUE(exists("maps/Keep.map.tmp/x"));
}

TEST_F(MapSave, SaveFailsWithoutAMapFolderOrWithAFolderAsTheMap) {
    {
        // Each block has its own temporary folder, because maps is a plain file in the first and
        // must be a folder in the second.
        TempDir inner;
        write_file("maps", "a file named maps\n");
        EXPECT_EQ(store_map("X"),
                  (std::vector<std::string>{"Unable to save X",
                                            "A file is in the way of the folder maps/"}));
        EXPECT_EQ(read_file("maps"), "a file named maps\n");
    }
    {
        TempDir inner;
        ASSERT_EQ(::mkdir("maps", 0777), 0);
        ASSERT_EQ(::mkdir("maps/X.map", 0777), 0);
        write_file("maps/X.ai", "old profile\n");
        EXPECT_EQ(store_map("X"), (std::vector<std::string>{
                                      "Unable to save X", "A folder is in the way of maps/X.map"}));
        // Only the map's name is blocked, yet the profile must stay old too: a new profile beside
        // an unsaved map would not match it.
        EXPECT_EQ(read_file("maps/X.ai"), "old profile\n");
        // The -A option lists dot files as well, so no temporary file of any name can have been
        // left behind.
        EXPECT_EQ(qf_test::run_command("ls -A maps"), "X.ai\nX.map\n");
        EXPECT_TRUE(log_has("Error saving map maps/X.map: Is a directory"));
    }
}

TEST_F(MapSave, EmptyOrRefusedNamesWriteNothing) {
    EXPECT_EQ(store_map(""), std::vector<std::string>{"The map needs a name"});
    EXPECT_FALSE(exists("maps"));
    // The name is refused before anything is created, which is why not even the maps folder exists
    // afterwards.
    EXPECT_EQ(store_map("../escape"),
              (std::vector<std::string>{"Unable to save ../escape", MAP_NAME_RULE}));
    EXPECT_FALSE(exists("maps"));
    EXPECT_FALSE(exists("../escape.map"));
    EXPECT_STREQ(MAP_NAME_RULE, "1-25 characters, no / or \\, no leading dot");
}

// Both checks share the rules on characters and leading dots and differ only in length: 25 for
// maps and 35 for presets, so 26 letters pass as a preset only and 36 fail both.
TEST(MapNames, OneCheckForMapsAndPresets) {
    struct Case {
        std::string name;
        bool map, preset;
    } cases[] = {
        {"", false, false},
        {std::string(25, 'a'), true, true},
        {std::string(26, 'a'), false, true},
        {std::string(35, 'a'), false, true},
        {std::string(36, 'a'), false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"..", false, false},
        {".hidden", false, false},
        {"tab\there", false, false},
        {"Two Rivers", true, true},
        {"(2P) Islands", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_file_name(c.name, MAP_NAME_MAX), c.map) << c.name;
        EXPECT_EQ(valid_preset_name(c.name), c.preset) << c.name;
    }
}

TEST_F(MapSave, ResizedMapWithUnitsCutOffReadsBack) {
    fresh_world(20, 20);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    // Column 9 is the last one kept at length 10, so this HQ survives the resize while the tank at
    // x 15 does not.
    paint(9, 19, SET_BUILDING, B_HQ, 1);
    add_unit(0, T_TANK, 1, 1);
    add_unit(1, T_TANK, 15, 3);
    // The cut-off tank has to leave its roster as well as the map. A record with x 15 on a map of
    // length 10 would make the reader refuse the whole file.
    resize_worldmap(10, 30);
    ASSERT_EQ(store_map("Resized"), std::vector<std::string>());
    ASSERT_TRUE(worldmap.load("maps/Resized.map", true));
    EXPECT_EQ(worldmap.get_length(), 10);
    EXPECT_EQ(worldmap.get_height(), 30);
    EXPECT_EQ(player[0].units_in_play(), 1);
    EXPECT_EQ(player[1].units_in_play(), 0);
}

TEST_F(MapSave, DeleteRemovesBothFilesAndSkipsWhatIsMissing) {
    write_old_files("Gone");
    write_file("maps/Other.map", "other\n");
    EXPECT_EQ(delete_map("Gone"), "");
    EXPECT_FALSE(exists("maps/Gone.map"));
    EXPECT_FALSE(exists("maps/Gone.ai"));
    EXPECT_TRUE(exists("maps/Other.map"));
    EXPECT_EQ(delete_map("Gone"), ""); // nothing left: nothing happens
    // maps still exists at this point because Other.map was not deleted with the pair.
    ASSERT_EQ(::mkdir("maps/Dir.map", 0777), 0);
    EXPECT_EQ(delete_map("Dir"), "The map was not deleted: A folder is in the way of maps/Dir.map");
    EXPECT_TRUE(exists("maps/Dir.map"));
    EXPECT_TRUE(log_has("Error deleting maps/Dir.map: Is a directory"));
}
