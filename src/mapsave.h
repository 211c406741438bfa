// Storing the editor's map: "maps/NAME.map" (worldmap and the four rosters)
// beside its production profile "maps/NAME.ai" (`theai`), and deleting them.
#pragma once

#include <string>
#include <vector>

// The red line under a refused map name.
extern const char* const MAP_NAME_RULE;

// Writes both files under name (refused unless `valid_file_name` with
// MAP_NAME_MAX, ai_profile.h, takes it), making maps/ when it is missing. Each
// is written to a temporary file of its own in maps/ and flushed to the disk;
// only when both were written are they renamed into place, the profile
// first. Nothing of an old map is deleted beforehand, so on any failure both
// old files stay byte for byte and no temporary file is left. Empty on
// success, else the lines that tell the player why: "The map needs a name",
// or "Unable to save NAME" with MAP_NAME_RULE after it for a refused name,
// or with the reason the files couldn't be written (files::failure_reason).
std::vector<std::string> store_map(const std::string& name);

// Deletes "maps/NAME.map" and then "maps/NAME.ai"; a file that is missing is
// skipped, a folder of that name stays. Empty when nothing is left, else the
// line for the player, "The map was not deleted: " and the reason, and the
// system's reason in the log.
std::string delete_map(const std::string& mapname);
