// Internals shared by the map editor and its tests; not for the game, which runs the editor
// through mapedit() (mapedit.h).
#pragma once

#include <string>

enum maineditstate { MFIRST, MLOAD, MNEW, MEDIT, MEXIT, MCHECK, MSAVE };
// The painting screen's sub-screens.
enum editstate { NORMAL, MAPCHECK, AIPROFILE, RESIZE, MOVETILES, NAMEMAP };

// The editor's screens, each one tick, returning the next `maineditstate`.
int mfirst();
int mnew();
int mload();
int medit();
int mcheck();
int save_map();

// The painting screen's sub-screens, each one tick, returning the next
// `editstate`.
int name_map();
int moving_tiles();
int resize_map();

// The preview of a map file at (x, y): the file is read into `worldmap` (the
// players reset) unless it was the last one read.
void draw_minimap(int x, int y, const std::string& file);
// "CLEAR" empties the message box's list, "-" draws the box over the map
// view, any other text is added to the list.
void map_message(const std::string& text);
// Sets up the 18 palette buttons for the page of `set` from item first.
void draw_selection(int set, int first);
// Queues the tile picture at 0.66 opacity.
void draw_trans_tile(int set, int number, int x, int y);
