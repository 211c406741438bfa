// Games of computer players on the shipped maps, as the soak test plays them
// and the game benchmark times them, and the game screen's sizes in the
// default 800 x 600 window.
#pragma once

#include "ai.h"
#include "ai_profile.h"
#include "camera.h"
#include "fire.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "mapfile.h"
#include "mapscan.h"
#include "minimap.h"
#include "particles.h"
#include "player.h"
#include "settings.h"
#include "sidebar.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace qf_test {

// The names of maps/*.map in name order.
inline std::vector<std::string> shipped_maps() {
    std::vector<std::string> maps;
    const std::string dir = std::string(QF_SOURCE_DIR) + "/maps";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".map") == 0)
                maps.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

// The default 800 x 600 window: its sidebar, bottom bar and view of tiles.
inline void game_screen_sizes() {
    SIDEBAR_WIDTH = 160;
    BOTTOMBAR_HEIGHT = 24;
    global.screen_width = 800;
    global.screen_height = 600;
    global.battle_animation = 0;
    global.scroll_divider = 1;
    XTILES = 20;
    YTILES = 18;
}

// The game screen meets the world in place as a new game: the minimap, the
// camera at the top left, the game's flags and the sidebar.
inline void new_game_on_screen() {
    minimap.create(false);
    worldmap.camera = _camera();
    game = gamestate::getinstance();
    game->game_just_started = true;
    game->loaded_from_file = false;
    game->unitselected = nullptr;
    do_sidebar(0, nullptr, false, true);
}

// A shipped map with its own profile for four computer players, each a team
// of its own, armies 0, 1, 2, 0, the random numbers from seed; the game
// screen starts the game at its next tick. False when the map doesn't load.
inline bool start_computer_game(const std::string& map, unsigned seed) {
    std::srand(seed);
    p_effects.clear();
    boom.clear();
    for (_player& p : player) p = _player();
    if (!load_map(map, std::string(QF_SOURCE_DIR) + "/maps/" + map + ".map", true)) return false;
    load_ai_from_file(std::string(QF_SOURCE_DIR) + "/maps/" + map + ".ai");
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].controller = AI;
        player[p].team = p;
        player[p].number = p % 3;
    }
    get_connected_beaches();
    get_teleports();
    new_game_on_screen();
    return true;
}

} // namespace qf_test
