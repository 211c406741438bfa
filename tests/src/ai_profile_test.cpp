/*
 * Checks reading and writing of production profiles: text files holding a weight and then a limit
 * for each unit type, in type order. Loads and saves both work on the global theai, so the tests
 * fill it with marker values first to tell what a load changed. Missing profiles add lines to
 * ai_error.txt, whereas a failed write goes to the log.
 */
#include "ai_profile.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qf_test;

namespace {

class AiProfile : public testing::Test {
protected:
    // The fixture's dir is constructed before this runs, so it already exists when the two folders
    // are made.
    void SetUp() override {
        setup_tables();
        theai = _ai_type();
        mkdir("maps", 0755);
        mkdir("ai", 0755);
    }
    TempDir dir;
};

void write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // load follows.
    std::ofstream(path) << text;
}

} // namespace

TEST_F(AiProfile, ReadsWeightsAndLimitsInTypeOrderWithAnyWhitespace) {
    // Three pairs, (10, 5), (0, 0) and (7, 3), the last one split across two lines.
    write("maps/duel.ai", "10 5\n\n0\t0   7\n3\n");
    load_ai("duel");
    EXPECT_EQ(theai.weight[0], 10);
    EXPECT_EQ(theai.limit[0], 5);
    EXPECT_EQ(theai.weight[1], 0);
    EXPECT_EQ(theai.limit[1], 0);
    EXPECT_EQ(theai.weight[2], 7);
    EXPECT_EQ(theai.limit[2], 3);
    EXPECT_EQ(read_file("ai_error.txt"), "");
}

TEST_F(AiProfile, ShortOrSpoiltFileChangesOnlyTheWholePairsItHolds) {
    struct Case {
        const char* text;
        int pairs_read;
    } cases[] = {
        {"1 2 3 4", 2},
        {"1 2 3", 1},       // a weight without its limit is not stored
        {"1 2 x 4 5 6", 1}, // reading stops at the first non-number
        {"", 0},
        {"99999999999 1", 0}, // too large for the field
    };
    for (const Case& c : cases) {
        // No case text contains -7, so an entry still holding it was not touched by the load.
        for (int i = 0; i < MAX_UNIT_TYPES; ++i) theai.weight[i] = theai.limit[i] = -7;
        theai.name = "kept";
        write("short.ai", c.text);
        load_ai_from_file("short.ai");
        for (int i = 0; i < NUM_UNITS; ++i) {
            bool read = i < c.pairs_read;
            // The texts count upwards, so type i should get 2i + 1 and 2i + 2: type 1 reads 3 and
            // 4.
            EXPECT_EQ(theai.weight[i], read ? 2 * i + 1 : -7) << c.text << " type " << i;
            EXPECT_EQ(theai.limit[i], read ? 2 * i + 2 : -7) << c.text << " type " << i;
        }
        EXPECT_EQ(theai.name, "kept");
    }
}

TEST_F(AiProfile, MissingMapProfileGivesDefaultAndOneErrorLineEach) {
    for (int i = 0; i < MAX_UNIT_TYPES; ++i) theai.weight[i] = theai.limit[i] = 4;
    load_ai("nowhere");
    // The default clears the whole array up to MAX_UNIT_TYPES, not just the NUM_UNITS entries in
    // use.
    for (int i = 0; i < MAX_UNIT_TYPES; ++i) {
        EXPECT_EQ(theai.weight[i], 0);
        EXPECT_EQ(theai.limit[i], 0);
    }
    load_ai_from_file("ai/gone.ai");
    // The second message follows the first, so the error file is appended to, not overwritten.
    EXPECT_EQ(read_file("ai_error.txt"), "Couldn't find maps/nowhere.ai, using default instead.\n"
                                         "Couldn't find ai/gone.ai, using default instead.\n");
}

// A map's profile is read as its game starts: what is no regular file there reads as missing,
// a named pipe nobody writes to included.
TEST_F(AiProfile, WhatIsNoFileReadsAsAMissingProfile) {
    mkdir("maps/folder.ai", 0755);
    for (int i = 0; i < MAX_UNIT_TYPES; ++i) theai.weight[i] = theai.limit[i] = 4;
    // Opening a pipe for reading normally blocks until a writer appears, so the load has to return
    // without waiting for one.
    EXPECT_TRUE(returns_beside_a_pipe("maps/pipe.ai", [] { load_ai("pipe"); }));
    EXPECT_EQ(theai.weight[0], 0);
    // Set again because the first load left 0 here, which would hide whether the second one
    // applies the default.
    theai.weight[0] = 4;
    load_ai("folder");
    EXPECT_EQ(theai.weight[0], 0);
    EXPECT_EQ(read_file("ai_error.txt"), "Couldn't find maps/pipe.ai, using default instead.\n"
                                         "Couldn't find maps/folder.ai, using default instead.\n");
}

TEST_F(AiProfile, PresetRoundTripForEveryTypeOfTheTable) {
    for (int i = 0; i < NUM_UNITS; ++i) {
        theai.weight[i] = 3 * i + 1;
        theai.limit[i] = i % 4;
    }
    ASSERT_TRUE(save_new_aiprofile("My Preset"));
    std::string text = read_file("ai/My Preset.ai");
    // One number per line: type 0 gives 1 and 0, type 1 gives 4 and 1.
    EXPECT_EQ(text.substr(0, 8), "1\n0\n4\n1\n");
    _ai_type saved = theai;
    // Cleared so that matching values can only come from the file.
    theai = _ai_type();
    load_ai_from_file("ai/My Preset.ai");
    for (int i = 0; i < NUM_UNITS; ++i) {
        EXPECT_EQ(theai.weight[i], saved.weight[i]);
        EXPECT_EQ(theai.limit[i], saved.limit[i]);
    }
    // Replacing an existing preset leaves no temporary file behind.
    theai.weight[0] = 42;
    ASSERT_TRUE(save_new_aiprofile("My Preset"));
    EXPECT_EQ(read_file("ai/My Preset.ai").substr(0, 3), "42\n");
    EXPECT_FALSE(std::ifstream("ai/My Preset.ai.tmp").good());
}

TEST_F(AiProfile, GrownTableKeepsPreviousValuesOfNewTypes) {
    for (int i = 0; i < NUM_UNITS; ++i) theai.weight[i] = theai.limit[i] = 1;
    ASSERT_TRUE(save_ai_to_file("maps/old.ai"));
    int old_types = NUM_UNITS;
    // The saved file is now two pairs short of the table. Unlike a missing file, a short one
    // leaves the remaining entries alone; the indexes used here must stay below MAX_UNIT_TYPES.
    NUM_UNITS = old_types + 2;
    theai.weight[old_types] = theai.limit[old_types + 1] = 9;
    load_ai("old");
    EXPECT_EQ(theai.weight[0], 1);
    EXPECT_EQ(theai.weight[old_types], 9);
    EXPECT_EQ(theai.limit[old_types + 1], 9);
}

TEST_F(AiProfile, UnsafePresetNamesAreRefusedAndNothingWritten) {
    // Covers the empty name, both kinds of slash, two dots in a row and control characters. Spaces
    // and a single dot are accepted below.
    const char* bad[] = {"", "../maps/duel", "a/b", "a\\b", "..", "x..y", "tab\there", "nl\n"};
    for (const char* name : bad) {
        EXPECT_FALSE(valid_preset_name(name)) << name;
        EXPECT_FALSE(save_new_aiprofile(name)) << name;
    }
    // Joined to the ai folder, "../maps/duel" would have landed on this map profile.
    EXPECT_FALSE(std::ifstream("maps/duel.ai").good());
    EXPECT_TRUE(valid_preset_name("Air and Sea"));
    EXPECT_TRUE(valid_preset_name("v1.2"));
}

TEST_F(AiProfile, FailedWriteIsReportedAndLogged) {
    // The parent folder does not exist and is not created, so the save returns false.
    EXPECT_FALSE(save_ai_to_file("no_such_folder/x.ai"));
    EXPECT_TRUE(log_has("Couldn't write the production profile no_such_folder/x.ai"));
}

TEST_F(AiProfile, DefaultProfileIsAllZero) {
    theai.weight[3] = 5;
    load_default_ai();
    // The bitwise or is 0 only when both values are 0.
    for (int i = 0; i < MAX_UNIT_TYPES; ++i) EXPECT_EQ(theai.weight[i] | theai.limit[i], 0);
}
