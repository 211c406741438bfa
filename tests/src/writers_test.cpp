// Every writer of a file the player would miss, on a machine that fails under it: a full disk,
// a read-only one, a folder of another user, and two processes writing at once. Each case
// checks the old file byte for byte, the writer's result and the line the player is shown.
#include "allegro_env.h"
#include "disk_faults.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "luastate.h"
#include "mapsave.h"
#include "settings.h"
#include "world_fixture.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qf_test;

namespace {

const char* const OLD_SETTINGS = "[quillfrontsettings]\nsfxvolume = 20\n\n[armies]\narmy1_name = A\n";

// A writer: the files it writes, how their old versions are made, and one run of it that
// returns the player's line ("" when it reports success). `variant` makes two runs differ.
struct writer {
    const char* name;
    std::vector<std::string> paths;
    std::function<void()> prepare;
    std::function<std::string(int variant)> run;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " / ") + l;
    return out;
}

const writer WRITERS[] = {
    {"the settings at exit",
     {"data/quillfront.ini"},
     [] {
         mkdir("data", 0755);
         write_file("data/quillfront.ini", OLD_SETTINGS);
         EXPECT_EQ(select_settings_file(), "");
         load_global_settings();
     },
     [](int variant) {
         global.volume = 60 + variant;
         return settings_failure_line(save_settings());
     }},
    {"a save slot",
     {"saves/game0.sav"},
     [] {
         mkdir("saves", 0755);
         write_file("saves/game0.sav", "savedgame { title = 'old' }\n");
     },
     [](int variant) {
         const files::Result r =
             save_game_to_file(variant ? "Evening" : "Morning", save_slot_path(0));
         return r ? "" : save_failure_line("The game", r, save_slot_path(0));
     }},
    {"the turn's debug save",
     {"saves/gamedebug.sav"},
     [] {
         mkdir("saves", 0755);
         write_file("saves/gamedebug.sav", "savedgame { title = 'old' }\n");
     },
     [](int variant) {
         game->pturn = variant;
         save_game_in_background("Debuggery", DEBUG_SAVE_PATH, "Error creating debug save file",
                                 "This turn");
         finish_background_saves();
         return take_background_save_failure();
     }},
    {"an editor map",
     {"maps/Keep.map", "maps/Keep.ai"},
     [] {
         mkdir("maps", 0755);
         write_file("maps/Keep.map", "old map\n");
         write_file("maps/Keep.ai", "old profile\n");
     },
     [](int variant) {
         worldmap.get_tile(1, 1)->owner = static_cast<int16_t>(variant - 1);
         return joined(store_map("Keep"));
     }},
};

// The folder's entries, dot names too: a temporary file left behind shows here.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

class Writers : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(6, 5);
        game = gamestate::getinstance();
        game->pturn = 0;
        global = _globalsettings();
        select_settings_file("data/none.ini");
        load_script();
    }
    void TearDown() override { lua_state::close_instance(); }
    // The saved-game script, read now: a disk mounted later over the folder hides it.
    void load_script() {
        lua_state::close_instance();
        mkdir("scripts", 0755);
        write_file("scripts/gamesaves.lua",
                   read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
        ASSERT_NE(lua_state::get_instance(), nullptr);
    }
    // What each file held, and the entries of their folders.
    struct snapshot {
        std::vector<std::string> texts, folders;
    };
    static snapshot take(const writer& w) {
        snapshot s;
        for (const std::string& p : w.paths) {
            s.texts.push_back(read_file(p));
            s.folders.push_back(joined(entries(folder_of(p))));
        }
        return s;
    }
    static void expect_kept(const writer& w, const snapshot& before, const std::string& why) {
        const snapshot now = take(w);
        for (std::size_t i = 0; i < w.paths.size(); ++i) {
            EXPECT_EQ(now.texts[i], before.texts[i]) << w.name << ", " << why << ": " << w.paths[i];
            EXPECT_EQ(now.folders[i], before.folders[i])
                << w.name << ", " << why << ": left behind";
        }
    }
    TempDir dir;
};

} // namespace

TEST_F(Writers, AFullOrReadOnlyDiskKeepsTheOldFilesAndSaysWhy) {
    for (const writer& w : WRITERS) {
        for (const bool read_only : {false, true}) {
            const char* const how = read_only ? "read-only" : "full";
            SmallDisk disk(1 << 20);
            if (!disk.ready()) GTEST_SKIP() << disk.why_not();
            w.prepare();
            const snapshot before = take(w);
            if (read_only)
                ASSERT_TRUE(disk.make_read_only());
            else
                ASSERT_TRUE(disk.leave_room("filler", 0));
            const std::string line = w.run(1);
            const std::string folder = folder_of(w.paths[0]) + "/";
            const std::string why =
                read_only ? "The folder " + folder + " is read-only" : "The disk is full";
            EXPECT_NE(line.find(why), std::string::npos) << w.name << ", " << how << ": " << line;
            expect_kept(w, before, how);
        }
    }
}

TEST_F(Writers, AFolderOfAnotherUserKeepsTheOldFilesAndSaysWhy) {
    ASSERT_EQ(chmod(".", 0755), 0); // the other user may enter, not write
    for (const writer& w : WRITERS) {
        w.prepare();
        const snapshot before = take(w);
        std::string why_not;
        const std::string line = as_other_user([&] { return w.run(1); }, why_not);
        if (line == "-") GTEST_SKIP() << why_not;
        const std::string why = "The folder " + folder_of(w.paths[0]) + "/ belongs to another user";
        EXPECT_NE(line.find(why), std::string::npos) << w.name << ": " << line;
        expect_kept(w, before, "another user's folder");
    }
}

// Host and joiner started from one folder write the same files: each file is always the whole of
// one writer's, and nothing is left beside it.
TEST_F(Writers, TwoProcessesWritingAtOnceLeaveWholeFiles) {
    for (const writer& w : WRITERS) {
        w.prepare();
        // What each of the two writes, alone.
        std::vector<std::string> alone[2];
        for (int v = 0; v < 2; ++v) {
            ASSERT_EQ(w.run(v), "") << w.name;
            alone[v] = take(w).texts;
        }
        const snapshot written = take(w);
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(race(2,
                             [&](int v) {
                                 if (!w.run(v).empty()) _exit(1);
                             }))
                << w.name << ", round " << round;
            const snapshot now = take(w);
            for (std::size_t i = 0; i < w.paths.size(); ++i) {
                ASSERT_TRUE(now.texts[i] == alone[0][i] || now.texts[i] == alone[1][i])
                    << w.name << ", round " << round << ": " << w.paths[i] << " is mixed";
                ASSERT_EQ(now.folders[i], written.folders[i]) << w.name << ": left behind";
            }
        }
    }
}

TEST_F(Writers, DeletingWhereNothingMayBeRemovedKeepsTheFilesAndSaysWhy) {
    SmallDisk disk(1 << 20);
    if (!disk.ready()) GTEST_SKIP() << disk.why_not();
    mkdir("maps", 0755);
    write_file("maps/Gone.map", "old map\n");
    write_file("maps/Gone.ai", "old profile\n");
    ASSERT_TRUE(disk.make_read_only());
    EXPECT_EQ(delete_map("Gone"), "The map was not deleted: The folder maps/ is read-only");
    EXPECT_EQ(read_file("maps/Gone.map"), "old map\n");
    EXPECT_EQ(read_file("maps/Gone.ai"), "old profile\n");
}
