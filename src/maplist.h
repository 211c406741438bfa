// The list of map files in "maps/" that every map-picking screen shows.
#pragma once

#include <string>
#include <vector>

// Labels "(%dP) %s" (player count from the file's header, 0 when the map
// reader refuses the file, and the map's name as `shown_map_name` shows it)
// in the order of the map-order setting.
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

// A file's name as the list shows it, one line of printable text that the
// settings file holds as it is (a label becomes the last map played): control
// bytes (C0, DEL and C1), the backslash, bytes that are not UTF-8 and a blank
// that ends the name are written as \xNN. Names without them stay as they are.
std::string shown_map_name(const std::string& name);

// "maps/" + the bare name + ".map" of entry i; empty outside the list.
std::string maplist_path(int i);

// The entry whose label is `label`, -1 when none is.
int maplist_find(const std::string& label);
