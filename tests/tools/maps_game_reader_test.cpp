// Every shipped map loads for a game through the game's own reader, with the
// shipped unit table.
#include <gtest/gtest.h>

#include "allegro_env.h"
#include "map.h"
#include "mapfile.h"
#include "player.h"
#include "tables.h"
#include "testutil.h"

#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

// Collects the bare file names that end in ".map", in whatever order readdir gives them. A name
// must be longer than the extension, so a file called just ".map" is left out. If the directory
// cannot be opened the list is empty, and the tests fail at their minimum of six maps instead of
// looping over nothing.
static std::vector<std::string> shipped_maps() {
    std::vector<std::string> maps;
    std::string dir = std::string(QF_SOURCE_DIR) + "/maps";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".map") == 0) maps.push_back(f);
        }
        closedir(d);
    }
    return maps;
}

TEST(ShippedMapsInTheGame, EveryMapStartsAGame) {
    qf_test::start_allegro_headless();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    // With no unit types loaded the test stops here, before a map is blamed for it.
    ASSERT_GT(NUM_UNITS, 0);
    qf_test::TempDir dir;

    std::vector<std::string> maps = shipped_maps();
    ASSERT_GE(maps.size(), 6u);
    for (const std::string& f : maps) {
        std::string path = std::string(QF_SOURCE_DIR) + "/maps/" + f;
        ASSERT_TRUE(load_map(mapname_from_filename(f), path, true)) << f;
        int n = worldmap.get_num_players();
        EXPECT_GE(n, 2) << f;
        EXPECT_LE(n, 4) << f;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            // Playing slots must be the lowest ones without a gap: with n = 3, players 0, 1 and 2
            // play and the rest do not.
            EXPECT_EQ(player[p].playing, p < n) << f << " player " << p;
            if (p < n) {
                EXPECT_GT(player[p].units_in_play(), 0) << f << " player " << p;
            }
        }
    }
}

namespace {

// Everything of a map the file carries: tiles, owners and each roster in
// slot order.
std::string map_snapshot() {
    std::string s =
        std::to_string(worldmap.get_length()) + "x" + std::to_string(worldmap.get_height()) + "\n";
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            // Set and number are joined into one tile code, so set 4, number 2 gives 402.
            s += std::to_string(t->set * 100 + t->number) + "/" + std::to_string(t->owner) + " ";
        }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        s += "\nplayer " + std::to_string(p) + ":";
        // Units are written in slot order, so the same units in a different order give a different
        // text.
        for (const _unit& u : player[p].unit)
            if (u.exists == 1)
                s += " " + std::to_string(u.type) + "@" + std::to_string(u.tilex) + "," +
                     std::to_string(u.tiley);
    }
    return s;
}

} // namespace

// What the editor writes of a shipped map reads back as it was, every unit
// the file lists included, and writing that again changes nothing.
TEST(ShippedMapsInTheGame, EveryMapSurvivesASaveAndARead) {
    qf_test::start_allegro_headless();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    qf_test::TempDir dir;

    std::vector<std::string> maps = shipped_maps();
    ASSERT_GE(maps.size(), 6u);
    for (const std::string& f : maps) {
        const std::string path = std::string(QF_SOURCE_DIR) + "/maps/" + f;
        std::ifstream in(path);
        map_contents listed;
        ASSERT_EQ(read_map_file(in, path, listed), "") << f;
        ASSERT_TRUE(worldmap.load(path, true)) << f;
        const std::string before = map_snapshot();
        int units = 0;
        for (const _player& p : player) units += p.units_in_play();
        // Both snapshots are taken after a load, so they could not show a unit that the first load
        // drops. This count against the file's own list does.
        EXPECT_EQ(units, static_cast<int>(listed.units.size())) << f;

        ASSERT_TRUE(write_map("written.map")) << f;
        ASSERT_TRUE(worldmap.load("written.map", true)) << f;
        EXPECT_EQ(map_snapshot(), before) << f;
        ASSERT_TRUE(write_map("again.map")) << f;
        // Comparing the bytes of two successive writes also catches differences in what the
        // snapshot leaves out.
        EXPECT_EQ(qf_test::read_file("again.map"), qf_test::read_file("written.map")) << f;
    }
}
