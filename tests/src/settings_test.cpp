#include "allegro_env.h"
#include "disk_faults.h"
#include "settings.h"
#include "startup.h"
#include "startup_internal.h"
#include "tables.h"
#include "testutil.h"
#include "world_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using qf_test::log_has;
using qf_test::read_file;
using qf_test::returns_beside_a_pipe;
using qf_test::write_file;

namespace {

class Settings : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        mkdir("data", 0755);
        global = _globalsettings();
        // Forgets what an earlier test's selection set aside.
        select_settings_file("data/none.ini");
    }
    void select(const std::string& text) {
        write_file(SETTINGS_FILE, text);
        EXPECT_EQ(select_settings_file(), "");
    }
    qf_test::TempDir dir;
};

} // namespace

TEST_F(Settings, MissingFileGivesDefaults) {
    set_config_file("data/none.ini");
    load_global_settings();
    EXPECT_TRUE(global.sound);
    EXPECT_EQ(global.mspeed, 2);
    EXPECT_EQ(global.volume, 50);
    EXPECT_EQ(global.music_volume, 50);
    EXPECT_FALSE(global.fullscreen);
    EXPECT_EQ(global.maporder, 0);
    EXPECT_EQ(global.screen_width, 800);
    EXPECT_EQ(global.screen_height, 600);
    EXPECT_EQ(global.scroll_divider, 4);
    EXPECT_EQ(global.AI_scroll_divider, 2);
    EXPECT_EQ(global.battle_animation, 1);
    EXPECT_EQ(global.orignetname, "Default");
    EXPECT_EQ(global.netlobby, "localhost");
    EXPECT_EQ(global.lastmap, "");
}

TEST_F(Settings, ReadsEveryKey) {
    select("[quillfrontsettings]\nmousespeed = 3\nsfxvolume = 20\nmusicvolume = 70\n"
           "fullscreen = 5\nmaporder = 2\nscreen_width = 1024\nscreen_height = 768\n"
           "scrolldivider = 8\nAIscrolldivider = 16\nbattleanimation = 0\n"
           "netname = Quill\nnetlobby = lobby.example\nlastmap = (2P) Twin Rivers\n");
    load_global_settings();
    EXPECT_EQ(global.mspeed, 3);
    EXPECT_EQ(global.volume, 20);
    EXPECT_EQ(global.music_volume, 70);
    EXPECT_TRUE(global.fullscreen);
    EXPECT_EQ(global.maporder, 2);
    EXPECT_EQ(global.screen_width, 1024);
    EXPECT_EQ(global.screen_height, 768);
    EXPECT_EQ(global.scroll_divider, 8);
    EXPECT_EQ(global.AI_scroll_divider, 16);
    EXPECT_EQ(global.battle_animation, 0);
    EXPECT_EQ(global.orignetname, "Quill");
    EXPECT_EQ(global.netlobby, "lobby.example");
    EXPECT_EQ(global.lastmap, "(2P) Twin Rivers");
}

TEST_F(Settings, TheNetworkNameIsCutToWhatPeersTake) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"netname = \n", "Default"}, // an empty key reads as missing
        {"netname = " + std::string(49, 'q') + "\n", std::string(49, 'q')},
        {"netname = " + std::string(60, 'q') + "\n", std::string(49, 'q')},
    };
    for (const Case& c : cases) {
        select("[quillfrontsettings]\n" + c.in);
        load_global_settings();
        EXPECT_EQ(global.orignetname, c.want) << c.in;
    }
}

TEST_F(Settings, ScrollDividersOutsideOneToSixteenAreCorrected) {
    struct Case {
        const char* scroll;
        const char* ai;
        int want_scroll, want_ai;
    } cases[] = {
        {"0", "17", 4, 2}, {"1", "1", 1, 1},   {"16", "16", 16, 16},
        {"-3", "0", 4, 2}, {"17", "-1", 4, 2},
    };
    for (const Case& c : cases) {
        select(std::string("[quillfrontsettings]\nscrolldivider = ") + c.scroll +
               "\nAIscrolldivider = " + c.ai + "\n");
        load_global_settings();
        EXPECT_EQ(global.scroll_divider, c.want_scroll) << c.scroll;
        EXPECT_EQ(global.AI_scroll_divider, c.want_ai) << c.ai;
    }
    // The corrected values reach the file with the write-back.
    select("[quillfrontsettings]\nscrolldivider = 0\n");
    load_global_settings();
    ASSERT_TRUE(save_global_settings());
    set_config_file(SETTINGS_FILE);
    EXPECT_EQ(get_config_int("quillfrontsettings", "scrolldivider", -1), 4);
}

// Every number goes through one checked conversion: what isn't a whole number of 32 bits or
// lies outside its range is logged and replaced by its default, which is what is written
// back too.
TEST_F(Settings, HostileNumbersFallBackToTheirDefaultsWithALogLine) {
    struct Case {
        const char* key;
        const char* value;
        int used;
        const char* log; // after "Setting <key> = <value>"; "" for none
    } cases[] = {
        {"mousespeed", "2147483647", 2, " lies outside 1 to 9, using 2"},
        {"mousespeed", "0", 2, " lies outside 1 to 9, using 2"},
        {"mousespeed", "9", 9, ""},
        {"battleanimation", "2147483647", 2147483647, ""}, // any number but 1 skips battles
        {"battleanimation", "2147483648", 1, " is not a whole number, using 1"},
        {"sfxvolume", "99999999999999", 50, " is not a whole number, using 50"},
        {"sfxvolume", "1e14", 50, " is not a whole number, using 50"},
        {"sfxvolume", "-1", 50, " lies outside 0 to 100, using 50"},
        {"musicvolume", "101", 50, " lies outside 0 to 100, using 50"},
        {"musicvolume", "0x10", 16, ""},
        {"maporder", "3", 0, " lies outside 0 to 2, using 0"},
        {"maporder", "two", 0, " is not a whole number, using 0"},
        {"fullscreen", "99999999999999", 0, " is not a whole number, using 0"},
        {"fullscreen", "-7", 1, ""},
        {"screen_width", "-800", 800, " lies outside 1 to 2147483647, using 800"},
        {"screen_height", "16385", 16385, ""}, // start-up fits it to the desktop
        {"scrolldivider", "12abc", 4, " is not a whole number, using 4"},
        {"AIscrolldivider", "", 2, ""}, // Allegro reads an empty value as a missing key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        select(std::string("[quillfrontsettings]\n") + c.key + " = " + c.value + "\n");
        write_file("qfdebug.txt", "");
        load_global_settings();
        const std::string line = std::string("Setting ") + c.key + " = " + c.value + c.log;
        if (*c.log) {
            EXPECT_NE(read_file("qfdebug.txt").find(line + "\n"), std::string::npos)
                << read_file("qfdebug.txt");
        } else {
            EXPECT_EQ(read_file("qfdebug.txt"), "");
        }
        ASSERT_TRUE(save_global_settings());
        EXPECT_EQ(access("data/quillfront.ini.tmp", F_OK), -1);
        set_config_file(SETTINGS_FILE);
        // What is used is what the write-back stores; a flag is stored as 0 or 1.
        const int want = std::string(c.key) == "fullscreen" ? c.used != 0 : c.used;
        EXPECT_EQ(get_config_int("quillfrontsettings", c.key, -12345), want);
    }
}

TEST_F(Settings, AllegroReadsCNumberPrefixes) {
    // Allegro's documented parsing: "010" is octal.
    select("[quillfrontsettings]\nsfxvolume = 010\n");
    load_global_settings();
    EXPECT_EQ(global.volume, 8);
}

TEST_F(Settings, WriteBackKeepsOtherSectionsAndWritesTheConfiguredName) {
    select("# the tables\n[unitnames]\nunit0 = Infantry\n\n[Infantry]\nmove = 3\n"
           "\n[quillfrontsettings]\nfullscreen = 5\nnetname = Quill\n");
    load_global_settings();
    global.netname = "Quill2"; // replaced by the lobby: not saved
    global.screen_width = 800;
    global.screen_height = 600;
    global.lastmap = "(4P) Crossroads";
    ASSERT_TRUE(save_global_settings());

    std::string text = read_file(SETTINGS_FILE);
    EXPECT_NE(text.find("# the tables"), std::string::npos);
    set_config_file(SETTINGS_FILE);
    EXPECT_STREQ(get_config_string("unitnames", "unit0", ""), "Infantry");
    EXPECT_EQ(get_config_int("Infantry", "move", 0), 3);
    EXPECT_EQ(get_config_int("quillfrontsettings", "fullscreen", -1), 1);
    EXPECT_STREQ(get_config_string("quillfrontsettings", "netname", ""), "Quill");
    EXPECT_STREQ(get_config_string("quillfrontsettings", "lastmap", ""), "(4P) Crossroads");
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_width", 0), 800);
    EXPECT_EQ(access("data/quillfront.ini.tmp", F_OK), -1);
}

TEST_F(Settings, EveryKeyIsWrittenBackAsItReadsBack) {
    set_config_file("data/none.ini");
    load_global_settings();
    global.mspeed = 7;
    global.volume = 0;
    global.music_volume = 100;
    global.fullscreen = true;
    global.maporder = 1;
    global.screen_width = 1280;
    global.screen_height = 1024;
    global.scroll_divider = 16;
    global.AI_scroll_divider = 1;
    global.battle_animation = 0;
    global.orignetname = "  Quill  "; // Allegro reads it back without the blanks
    global.netlobby = "lobby.example";
    global.lastmap = "";
    ASSERT_TRUE(save_global_settings());
    _globalsettings written = global;
    global = _globalsettings();
    set_config_file(SETTINGS_FILE);
    load_global_settings();
    EXPECT_EQ(global.mspeed, written.mspeed);
    EXPECT_EQ(global.volume, written.volume);
    EXPECT_EQ(global.music_volume, written.music_volume);
    EXPECT_EQ(global.fullscreen, written.fullscreen);
    EXPECT_EQ(global.maporder, written.maporder);
    EXPECT_EQ(global.screen_width, written.screen_width);
    EXPECT_EQ(global.screen_height, written.screen_height);
    EXPECT_EQ(global.scroll_divider, written.scroll_divider);
    EXPECT_EQ(global.AI_scroll_divider, written.AI_scroll_divider);
    EXPECT_EQ(global.battle_animation, written.battle_animation);
    EXPECT_EQ(global.orignetname, "Quill");
    EXPECT_EQ(global.netlobby, written.netlobby);
    EXPECT_EQ(global.lastmap, "");
}

TEST_F(Settings, WriteBackWithoutAFileCreatesTheSection) {
    set_config_file("data/none.ini");
    load_global_settings();
    ASSERT_TRUE(save_global_settings());
    set_config_file(SETTINGS_FILE);
    EXPECT_EQ(get_config_int("quillfrontsettings", "sfxvolume", 0), 50);
    EXPECT_STREQ(get_config_string("quillfrontsettings", "netlobby", ""), "localhost");
}

// What is at the names writers once used is nobody's business of the save: a folder stays, a
// link is never written through.
TEST_F(Settings, NothingAtATemporaryNameIsOpenedOrRemoved) {
    const std::string original =
        "[unitnames]\nunit0 = Tank\n[quillfrontsettings]\nsfxvolume = 20\n";
    select(original);
    load_global_settings();
    global.volume = 90;
    write_file("elsewhere", "not the settings");
    ASSERT_EQ(symlink("../elsewhere", "data/quillfront.ini.tmp"), 0);
    ASSERT_EQ(mkdir("data/quillfront.ini.tmp.tmp", 0755), 0);
    EXPECT_TRUE(save_global_settings());
    EXPECT_EQ(read_file("elsewhere"), "not the settings");
    struct stat st {};
    EXPECT_EQ(lstat("data/quillfront.ini.tmp", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(stat("data/quillfront.ini.tmp.tmp", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(lstat(SETTINGS_FILE, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(read_file(SETTINGS_FILE).find("sfxvolume = 90"), std::string::npos);
}

// The shipped settings with a change that makes the file longer, on a disk with room for one
// copy of the old file: made page-exact, a copy fits and the new file, one page longer, doesn't.
// The write-back is the whole new file or none, never one cut short, and a failure is said.
TEST_F(Settings, ADiskWithRoomForACopyOfTheOldFileGetsTheWholeNewOneOrNone) {
    std::string shipped = read_file(std::string(QF_SOURCE_DIR) + "/data/quillfront.ini");
    const std::size_t PAGE = 4096, PAGES = 4;
    ASSERT_GT(shipped.size(), (PAGES - 1) * PAGE);
    ASSERT_LT(shipped.size(), PAGES * PAGE - 200);
    // Comment lines in front bring the file to a few bytes short of a page's end.
    std::string padding;
    while (shipped.size() + padding.size() + 62 < PAGES * PAGE - 4)
        padding += "# " + std::string(59, '-') + "\n";
    padding +=
        "# " + std::string(PAGES * PAGE - 4 - shipped.size() - padding.size() - 3, '-') + "\n";
    shipped = padding + shipped;
    ASSERT_EQ(shipped.size(), PAGES * PAGE - 4);
    // What the write-back makes of it where there is room.
    select(shipped);
    load_global_settings();
    global.volume = 7;
    global.lastmap = "(2P) Twin Rivers";
    const _globalsettings changed = global;
    ASSERT_TRUE(save_global_settings());
    const std::string whole = read_file(SETTINGS_FILE);
    ASSERT_GT(whole.size(), PAGES * PAGE);
    for (const std::size_t room : {PAGES * PAGE, (PAGES + 1) * PAGE}) {
        qf_test::SmallDisk disk(512 * 1024);
        if (!disk.ready()) GTEST_SKIP() << disk.why_not();
        mkdir("data", 0755);
        select(shipped);
        load_global_settings();
        global = changed;
        ASSERT_TRUE(disk.leave_room("filler", room)) << room;
        const files::Result r = save_settings();
        const std::string now = read_file(SETTINGS_FILE);
        if (room > PAGES * PAGE) {
            EXPECT_TRUE(r) << files::system_reason(r);
            EXPECT_EQ(now, whole) << room;
            continue;
        }
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(now, shipped) << "a cut file of " << now.size() << " bytes";
        EXPECT_EQ(settings_failure_line(r), "Your settings were not saved: The disk is full");
        EXPECT_TRUE(log_has("Error writing settings to data/quillfront.ini: " +
                            std::string(std::strerror(ENOSPC))));
    }
}

// What Allegro 4.4's reader never gets past, found by feeding it: a character of 2^30 or more
// (its decoder keeps 32 bits), and a lead byte that could make one cut short by the end.
TEST_F(Settings, TextsTheReaderCanTakeAndTheOnesItCant) {
    const std::string loops = "it holds a character the reader can't get past";
    const struct {
        std::string text, problem;
    } cases[] = {
        {"", ""},
        {"[quillfrontsettings]\nnetname = J\xc3\xb6rg\n", ""}, // UTF-8
        {"[quillfrontsettings]\nnetname = J\xf6rg\n", ""},     // Latin-1: read as '^'
        {"\xfc\xbf\xbf\xbf\xbf\xbf\n", ""},                    // 2^30 - 1
        {"\xfd\x80\x80\x80\x80\x41\n", ""},                    // stops at the 'A'
        {"\xfe\x82\x80\x80\x80\x80\x80\n", ""},                // wraps past 2^31
        {"\xff\x80\x80\x80\x80\x80\x80\x80\n", ""},            // wraps to 0
        {"x\xc3", ""},                                         // cut short, but small
        {std::string(1 << 20, '#'), ""},
        {"\xfd\x9b\x9b\x9b\x9b\x9b", loops + " (byte 0)"}, // the six bytes that hung start-up
        {"[quillfrontsettings]\nnetname = \xfd\x80\x80\x80\x80\x80\n", loops + " (byte 31)"},
        {"#\xfe\x81\x80\x80\x80\x80\x80\n", loops + " (byte 1)"},
        {"\xff\x80\x81\x80\x80\x80\x80\x80\n", loops + " (byte 0)"},
        {"a\xfd\x80\x80\x80\x80", "it ends inside a character (byte 1)"},
        {"\xfe", "it ends inside a character (byte 0)"},
        {std::string("a\0b", 3), "it holds a NUL byte (byte 1)"},
        {std::string((1 << 20) + 1, '#'), "it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings_text_problem(c.text), c.problem) << c.text.substr(0, 40);
        // What passes, the reader reads to its end.
        if (c.problem.empty()) {
            set_config_data(c.text.data(), static_cast<int>(c.text.size()));
            EXPECT_STREQ(get_config_string("quillfrontsettings", "none", "end"), "end");
        }
    }
}

TEST_F(Settings, AFileTheReaderCantTakeIsSetAsideForTheShippedSettings) {
    const std::string bad = "[quillfrontsettings]\nsfxvolume = 20\n\xfd\x9b\x9b\x9b\x9b\x9b";
    write_file(SETTINGS_FILE, bad);
    const std::string notice = select_settings_file();
    EXPECT_EQ(notice, "The settings file data/quillfront.ini can't be read: it holds a character "
                      "the reader can't get past (byte 36).\nIt is kept as "
                      "data/quillfront.ini.bad, and the game runs on the shipped settings.");
    EXPECT_TRUE(log_has("The settings file data/quillfront.ini can't be read: it holds a "
                        "character the reader can't get past (byte 36). It is kept as "
                        "data/quillfront.ini.bad, and the game runs on the shipped settings."));
    EXPECT_EQ(read_file("data/quillfront.ini.bad"), bad);
    EXPECT_EQ(access(SETTINGS_FILE, F_OK), -1);
    // The shipped settings, tables and all.
    load_global_settings();
    EXPECT_EQ(global.volume, 50);
    EXPECT_STREQ(get_config_string("unitnames", "unit0", ""), "Infantry");

    // At exit a fresh file: the shipped one with the settings of this run.
    global.volume = 30;
    ASSERT_TRUE(save_global_settings());
    const std::string fresh = read_file(SETTINGS_FILE);
    EXPECT_EQ(settings_text_problem(fresh), "");
    EXPECT_NE(fresh.find("sfxvolume = 30"), std::string::npos);
    const std::string shipped =
        read_file(std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini");
    EXPECT_EQ(fresh.substr(fresh.rfind("\n[unitnames]")),
              shipped.substr(shipped.rfind("\n[unitnames]")));
    EXPECT_EQ(read_file("data/quillfront.ini.bad"), bad);
    // The next start reads it as it is.
    EXPECT_EQ(select_settings_file(), "");
    load_global_settings();
    EXPECT_EQ(global.volume, 30);
}

TEST_F(Settings, ABadFileThatCantBeSetAsideIsNeverWrittenOver) {
    const std::string bad(6, '\0');
    write_file(SETTINGS_FILE, bad);
    // A folder in the way of the rename.
    ASSERT_EQ(mkdir("data/quillfront.ini.bad", 0755), 0);
    write_file("data/quillfront.ini.bad/keep", "x");
    EXPECT_EQ(select_settings_file(), "The settings file data/quillfront.ini can't be read: it "
                                      "holds a NUL byte (byte 0).\nIt can't be renamed to "
                                      "data/quillfront.ini.bad: the game runs on the shipped "
                                      "settings and writes none at exit.");
    load_global_settings();
    EXPECT_STREQ(get_config_string("unitnames", "unit0", ""), "Infantry");
    EXPECT_FALSE(save_global_settings());
    EXPECT_TRUE(log_has("Not writing settings over data/quillfront.ini, which can't be read: it "
                        "holds a NUL byte (byte 0)"));
    EXPECT_EQ(read_file(SETTINGS_FILE), bad);

    // Nor is one that went bad while the game ran.
    select("[quillfrontsettings]\nsfxvolume = 20\n");
    load_global_settings();
    write_file(SETTINGS_FILE, "\xff\x80\x81\x80\x80\x80\x80\x80");
    EXPECT_FALSE(save_global_settings());
    EXPECT_EQ(read_file(SETTINGS_FILE), "\xff\x80\x81\x80\x80\x80\x80\x80");
}

// A map's file name, say, becomes the last map: written as it is, the next start would refuse
// the whole file.
TEST_F(Settings, ATextTheReaderCouldntTakeIsWrittenAsItsDefault) {
    select("[quillfrontsettings]\nnetname = Quill\n");
    load_global_settings();
    global.lastmap = "(2P) \xfd\x80\x80\x80\x80\x80";
    ASSERT_TRUE(save_global_settings());
    EXPECT_TRUE(log_has("Setting lastmap can't be written as it is, writing "));
    EXPECT_EQ(settings_text_problem(read_file(SETTINGS_FILE)), "");
    EXPECT_EQ(select_settings_file(), "");
    load_global_settings();
    EXPECT_EQ(global.lastmap, "");
    EXPECT_EQ(global.orignetname, "Quill");
}

// A named pipe in the settings file's place would keep start-up waiting for a writer: it is no
// file, so unreadable, and set aside like any other; nor is one written over at exit.
TEST_F(Settings, WhatIsNoFileIsSetAsideForTheShippedSettings) {
    std::string notice;
    EXPECT_TRUE(returns_beside_a_pipe(SETTINGS_FILE, [&] { notice = select_settings_file(); }));
    EXPECT_EQ(notice, "The settings file data/quillfront.ini can't be read: it is not a regular "
                      "file.\nIt is kept as data/quillfront.ini.bad, and the game runs on the "
                      "shipped settings.");
    struct stat st;
    ASSERT_EQ(lstat("data/quillfront.ini.bad", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    load_global_settings();
    EXPECT_STREQ(get_config_string("unitnames", "unit0", ""), "Infantry");
    ASSERT_TRUE(save_global_settings());
    EXPECT_NE(read_file(SETTINGS_FILE).find("[unitnames]"), std::string::npos);

    // One put there while the game ran.
    select("[quillfrontsettings]\nsfxvolume = 20\n");
    load_global_settings();
    std::remove(SETTINGS_FILE);
    bool written = true;
    EXPECT_TRUE(returns_beside_a_pipe(SETTINGS_FILE, [&] { written = save_global_settings(); }));
    EXPECT_FALSE(written);
    EXPECT_TRUE(log_has("Not writing settings over data/quillfront.ini, which can't be read: it is "
                        "not a regular file"));
    ASSERT_EQ(lstat(SETTINGS_FILE, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

// The shipped tables' pictures, as empty files: what start-up's check counts. units more
// types than the shipped table, each with all the pictures a type can need.
void make_unit_pictures(int units) {
    for (const char* d : {"data/graphics", "data/graphics/units", "data/graphics/units/big"})
        mkdir(d, 0755);
    for (int i = 0; i < units; ++i) {
        write_file("data/graphics/units/big/" + std::to_string(100 + i) + ".png", "");
        const std::string dir = "data/graphics/units/unit" + std::to_string(i);
        mkdir(dir.c_str(), 0755);
        for (int k = 0; k < 50; ++k) write_file(dir + "/" + std::to_string(100 + k) + ".png", "");
    }
}

const char* const ARMIES = "[Crimson]\npricefraction = 100\n[Cobalt]\npricefraction = 100\n"
                           "[Pine]\npricefraction = 100\n";

} // namespace

// Start-up can't go on without a unit table, an army table and a picture set for every unit
// type: a file short of them is set aside like an unreadable one, and the shipped settings
// are used, when they do better.
TEST_F(Settings, AFileWithoutUsableTablesIsSetAsideForTheShippedSettings) {
    const int SHIPPED_UNITS = 20;
    make_unit_pictures(SHIPPED_UNITS);
    std::string tables =
        qf_test::read_file(std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini");
    tables = tables.substr(tables.find("[unitnames]"));
    std::string one_more = tables;
    one_more.replace(one_more.find("unit20 = -"), 10, "unit20 = Infantry");
    const struct {
        const char* what;
        std::string text, problem;
    } cases[] = {
        {"empty", "", "it holds no unit table"},
        {"only comments", "# the settings\n; and more\n", "it holds no unit table"},
        {"no unit table", "[quillfrontsettings]\nsfxvolume = 20\n" + std::string(ARMIES),
         "it holds no unit table"},
        {"no army table", "[unitnames]\nunit0 = Tank\n[Tank]\nmove = 5\n[Cobalt]\n[Pine]\n",
         "it holds no army table Crimson"},
        {"an army without a key",
         "[unitnames]\nunit0 = Tank\n[Crimson]\npricefraction = 90\n"
         "[Cobalt]\n# none\n[Pine]\npricefraction = 90\n",
         "it holds no army table Cobalt"},
        {"more unit types than pictures", one_more,
         "it names 21 unit types, and data/graphics/units/big holds pictures for 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(SETTINGS_FILE, c.text);
        EXPECT_EQ(select_settings_file(SETTINGS_FILE, settings_tables_problem),
                  "The settings file data/quillfront.ini can't be used: " + c.problem +
                      ".\nIt is kept as data/quillfront.ini.bad, and the game runs on the "
                      "shipped settings.");
        EXPECT_EQ(read_file("data/quillfront.ini.bad"), c.text);
        EXPECT_EQ(access(SETTINGS_FILE, F_OK), -1);
        EXPECT_EQ(NUM_UNITS, SHIPPED_UNITS) << "the shipped tables are read";
        EXPECT_EQ(unit_name(0), "Infantry");
        ASSERT_TRUE(save_global_settings());
        EXPECT_EQ(settings_tables_problem(), "");
        // The fresh file starts on its own.
        EXPECT_EQ(select_settings_file(SETTINGS_FILE, settings_tables_problem), "");
    }

    // Usable tables are used as they are.
    write_file(SETTINGS_FILE,
               "[unitnames]\nunit0 = Tank\n[Tank]\nmove = 5\n" + std::string(ARMIES));
    EXPECT_EQ(select_settings_file(SETTINGS_FILE, settings_tables_problem), "");
    EXPECT_EQ(NUM_UNITS, 1);
    EXPECT_EQ(unit_name(0), "Tank");

    // No file: the shipped settings, and a fresh file at exit.
    std::remove(SETTINGS_FILE);
    EXPECT_EQ(select_settings_file(SETTINGS_FILE, settings_tables_problem),
              "The settings file data/quillfront.ini is missing.\nThe game runs on the shipped "
              "settings.");
    EXPECT_EQ(NUM_UNITS, SHIPPED_UNITS);
    ASSERT_TRUE(save_global_settings());
    EXPECT_NE(read_file(SETTINGS_FILE).find("[unitnames]"), std::string::npos);

    // When the shipped tables fail too (the pictures are missing), the file is not to blame: it
    // stays, for the start-up step that needs the pictures to say what is wrong.
    std::remove("data/graphics/units/big/119.png");
    write_file(SETTINGS_FILE, one_more);
    std::remove("data/quillfront.ini.bad");
    EXPECT_EQ(select_settings_file(SETTINGS_FILE, settings_tables_problem), "");
    EXPECT_EQ(read_file(SETTINGS_FILE), one_more);
    EXPECT_EQ(access("data/quillfront.ini.bad", F_OK), -1);
    EXPECT_EQ(NUM_UNITS, SHIPPED_UNITS + 1) << "the file's own tables";
}

TEST(SettingsUse, OutOfRangeValuesFallBackWhereUsed) {
    global = _globalsettings();
    struct Case {
        int volume, want;
    } cases[] = {{-1, 50}, {0, 0}, {100, 100}, {101, 50}, {37, 37}};
    for (const Case& c : cases) {
        global.volume = c.volume;
        global.music_volume = c.volume;
        EXPECT_EQ(effective_volume(), c.want);
        EXPECT_EQ(effective_music_volume(), c.want);
    }
    global.maporder = 3;
    EXPECT_EQ(effective_maporder(), 0);
    global.maporder = 2;
    EXPECT_EQ(effective_maporder(), 2);
}
