// The debug dumps of a game in play, written while Left Ctrl and D are held.
#pragma once

void save_debug_info();    // "quillfrontdump.txt": every playing player's roster
void save_pathmap_info();  // "pathmap.txt": the path map in place
void save_unitmap_info();  // "unitmap.txt": the unit reference on every tile
void save_ownermap_info(); // "ownermap.txt": the owner of every tile
