// Stand-ins for what later modules provide: the screens of the game and the
// editor, the map list, the computer players' profiles, the scan of beaches
// and teleporters, and saved games. Each keeps the real name and fails the way the game allows (a
// screen that leaves at once), so the module that brings the real one
// deletes its part here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Screens: each goes back to the front end (game status 0).
int32_t logic();
int32_t mapedit();
int32_t show_winner();

// The map list: the labels "(%dP) %s" of the map files. No map is listed yet.
extern std::vector<std::string> maplist;
void refresh_maplist();
// A map's production profile: the one in use stays.
void load_ai(const std::string& mapname);

// The beach and teleporter scan of a game's start: nothing is listed.
void get_connected_beaches();
void get_teleports();

// Saved games: nothing can be written yet, so every save fails the way a
// file that can't be opened fails.
bool save_game_to_file(const std::string& savetitle, const std::string& path);
