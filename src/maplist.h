// The list of map files in "maps/" that every map-picking screen shows.
#pragma once

#include <string>
#include <vector>

// Labels "(%dP) %s" (player count from the file's header, 0 when it can't be
// read or lies outside what the map reader takes, and the map's name) in the
// order of the map-order setting.
extern std::vector<std::string> maplist;
// The bare file name (without "maps/" and ".map") of each label, same index.
// Paths are made from these, never from a label: a name holding "(2P) "
// would make cutting the label wrong.
extern std::vector<std::string> mapfiles;

// Rebuilds both lists from the regular files "maps/*.map".
void refresh_maplist();

// Reads the headers of the names in `maplist`, sorts by the map order
// (0 name, 1 players, 2 area; names decide ties, case-insensitively) and
// turns the names into labels, filling `mapfiles` to match.
void arrange_mapnames();

// "maps/" + the bare name + ".map" of entry i; empty outside the list.
std::string maplist_path(int i);

// The entry whose label is `label`, -1 when none is.
int maplist_find(const std::string& label);
