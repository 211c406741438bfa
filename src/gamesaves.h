// Saved games: the writer of the Lua text a save is, and the loader that
// rebuilds the game from it through the saved-game script.
//
// A save is one call `savedgame { ... }` with one table literal holding the
// title, the map, the options, the four player slots with their statistics
// and units, and the units carried in transports. The script runs a save in
// a sandbox that can only hand over that table (luastate.h), checks its
// shape, and rebuilds the game through the ten loader functions registered
// here, each of which checks its values against the model's bounds and
// raises a Lua error on the first bad one.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <string>

struct lua_State;

// Slot files "saves/game%-1d.sav" for slots 0..8, and the save written at the
// start of every turn outside network games.
const int NUM_SAVE_SLOTS = 9;
std::string save_slot_path(int slot);
extern const char* const DEBUG_SAVE_PATH; // "saves/gamedebug.sav"

// Writes the game in play to path, titled savetitle, whole or not at all
// (platform/files.h), creating the path's folder when missing. Failed, with
// "Error writing to " + path and the system's reason in the log, when
// anything fails; the old file is then untouched.
files::Result save_game_to_file(const std::string& savetitle, const std::string& path);
// The player's line for a save that failed: what + " was not saved: " and
// why (files::failure_reason), as in "The game was not saved: The disk is
// full".
std::string save_failure_line(const std::string& what, const files::Result& r,
                              const std::string& path);
// The same, the text made now and written on a thread of its own, so that
// the caller doesn't wait on the disk; on a failure failure_line follows in
// the log, and take_background_save_failure gives the player's line for
// what was not saved. A save to a path still waiting for the thread is
// replaced.
void save_game_in_background(const std::string& savetitle, const std::string& path,
                             const std::string& failure_line, const std::string& what);
// The player's line for the last background save that failed since the last
// call, or empty; the main thread shows it.
std::string take_background_save_failure();
// Returns once every save handed to the thread is written or has failed.
// Loading a save waits for this first; so does the end of the program.
void finish_background_saves();

// num blanks.
std::string spaces(unsigned int num);
// The Lua literal of str from the script's serialize; "''" on any failure,
// which is logged.
std::string lua_serialized(const std::string& str);

// Loads the save at path; true on success. A save that can't even be read
// (missing, no regular file, too big, not Lua text, running code it may
// not, listing more than the game holds, tiles that aren't length times
// height, one table twice) changes nothing. Funding is brought into
// 0..FUNDING_MAX and the statistics into 0..INT32_MAX; a map name longer
// than SAVE_MAP_NAME_MAX or a player name longer than NET_NAME_MAX is
// refused.
// Once the rebuild has begun, a refused value leaves a blank 10 by 10 map
// with every player slot reset. The reason goes to the log.
bool load_game_from_file(const std::string& path);

// The longest map name: the map list's label, "(4P) " and a file name of the
// longest the file system takes without its ".map".
const size_t SAVE_MAP_NAME_MAX = 5 + 255 - 4;

// The longest title: what the save menu's box takes.
const size_t SAVE_TITLE_MAX = 20;

// The save's title, cut to SAVE_TITLE_MAX bytes; empty on any failure.
// Reading a title never touches the game.
std::string read_savefile_name(const std::string& path);

// What a slot list shows for a save file: its title, UNTITLED_SAVE for a
// readable save whose title is empty, and empty for a missing or unreadable
// file (a slot that can't be loaded).
extern const char* const UNTITLED_SAVE; // "(untitled)"
std::string saved_game_title(const std::string& path);

// Fields of the table on top of the Lua stack, which is left as it was. Each
// raises "Error reading fieldname %s, was expecting a string (a number) but
// didn't get it" for a missing field or one of the wrong kind; numbers that
// are NaN or infinite count as the wrong kind. Integers beyond the int range
// saturate. The string is a copy.
std::string get_string_field(lua_State* L, const char* name);
int get_int_field(lua_State* L, const char* name);
float get_float_field(lua_State* L, const char* name);
