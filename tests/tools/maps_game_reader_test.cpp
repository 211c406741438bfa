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
#include <string>
#include <vector>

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
            EXPECT_EQ(player[p].playing, p < n) << f << " player " << p;
            if (p < n) {
                EXPECT_GT(player[p].units_in_play(), 0) << f << " player " << p;
            }
        }
    }
}
