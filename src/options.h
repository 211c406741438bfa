// The options screen: screen mode and size, volumes, network name and
// lobby server, scroll speed, map order, mouse speed, battle animation. It
// changes `global` in memory; the settings file is written at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One call per tick. From the front end (ingame false) 13 to stay and 10 to
// leave; in a game 1 to stay and 0 to close.
int32_t do_gameoptions(bool ingame);

// The first entry of `global.screenmodes` equal to (w, h); the list's size
// when there is none.
size_t resolution_index(int w, int h);

// A custom size "WIDTHxHEIGHT": digits around one lowercase x, each number
// at most 5 digits (an empty one counts as 0). x and y receive the numbers
// whenever the text has that form; true when the width lies in 800..4096 and
// the height in 600..4096.
bool get_customres(const std::string& text, int& x, int& y);

// What the screen can't label is mended on entry: a scroll divider between
// the five steps goes to the nearest step (the faster at a tie), the map
// order to 0..2, the mouse speed to 1..9 and the volumes to their checked
// values.
void clamp_option_settings();
