// The production profile: a weight and a limit per unit type for the
// computer players' building. The one in use travels with the map.
//
// Files: "maps/<map>.ai" beside a map and named presets "ai/<name>.ai", for
// each unit type in table order its weight and its limit as decimal
// integers separated by whitespace (written one a line).
#pragma once

#include "tables.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct _ai_type {
    std::string name;                    // travels with copies only, never in a file
    int32_t weight[MAX_UNIT_TYPES] = {}; // 0: never preferred
    int32_t limit[MAX_UNIT_TYPES] = {};  // preferred while fewer are owned
};

// The profile in use, all zero until one is loaded, and the default profile
// (nothing fills it).
extern _ai_type theai;
extern _ai_type defaultai;

// Reads "maps/" + mapname + ".ai" into `theai`. A file that can't be opened,
// that is no regular file (a named pipe, a folder) or that holds more than
// files::TEXT_FILE_MAX bytes gives the default profile and one line "Couldn't find <path>, using
// default instead." appended to "ai_error.txt"; the game goes on either way.
// Reading stops at the first missing or non-numeric number: that type and
// the ones after it keep what they had (a weight without its limit is not
// stored). The profile's name is never touched.
void load_ai(const std::string& mapname);
void load_ai_from_file(const std::string& path);
void load_default_ai();

// The longest map name (what the map list shows) and preset name (what the
// preset box shows).
const size_t MAP_NAME_MAX = 25;
const size_t PRESET_NAME_MAX = 35;
// The one check of a name that becomes a file name in maps/ or ai/: 1 to
// max_length characters, no "/", "\", "..", control characters or leading
// ".".
bool valid_file_name(const std::string& name, size_t max_length);
// valid_file_name with PRESET_NAME_MAX.
bool valid_preset_name(const std::string& name);
// Writes `theai` to "ai/" + name + ".ai", replacing the old file whole or
// not at all. False, logged, for a refused name or a failed write.
bool save_new_aiprofile(const std::string& name);
// Writes `theai` to the given path the same way (the map's own profile).
bool save_ai_to_file(const std::string& path);
// The bytes save_ai_to_file writes.
std::string ai_profile_text();
