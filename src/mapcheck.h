// The map checker's rules: what makes the map in `worldmap` with the four
// rosters unplayable. It only reports; the editor shows the texts.
#pragma once

#include <string>
#include <vector>

// Some tile is an HQ owned by plyr.
bool HQ_exists(int plyr);
// Some tile is a factory, airfield or shipyard owned by plyr.
bool base_exists(int plyr);

// The problems in the order the checker lists them, players counted from 1.
// Players 1 and 2 are always tested for an HQ, and every player who owns
// something again, so such a player may be listed twice with one text.
std::vector<std::string> map_problems();
