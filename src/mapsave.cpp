#include "mapsave.h"

#include "ai_profile.h"
#include "debuglog.h"
#include "mapfile.h"
#include "platform/files.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

const char* const MAP_NAME_RULE = "1-25 characters, no / or \\, no leading dot";

namespace {

const char* const MAP_FOLDER = "maps";

bool folder_ready() {
    struct stat st;
    if (::stat(MAP_FOLDER, &st) == 0) return S_ISDIR(st.st_mode);
    return ::mkdir(MAP_FOLDER, 0777) == 0;
}

// A rename can't replace a folder: finding that only after the profile was
// renamed would leave a new profile beside the old map.
bool replaceable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> store_map(const std::string& name) {
    if (name.empty()) return {"The map needs a name"};
    qfdebug("Saving map:");
    qfdebug(name);
    const std::string failed = "Unable to save " + name;
    if (!valid_file_name(name, MAP_NAME_MAX)) {
        qfdebug("Refused the map name \"" + name + "\"");
        return {failed, MAP_NAME_RULE};
    }
    const std::string map = std::string(MAP_FOLDER) + "/" + name + ".map";
    const std::string ai = std::string(MAP_FOLDER) + "/" + name + ".ai";
    const std::string map_tmp = map + ".tmp", ai_tmp = ai + ".tmp";
    if (!folder_ready()) {
        qfdebug("Error saving map: can't make the folder maps");
        return {failed};
    }
    if (!replaceable(map) || !replaceable(ai) || !replaceable(map_tmp) || !replaceable(ai_tmp)) {
        qfdebug("Error saving map: something that is no file is in the way of " + map);
        return {failed};
    }
    const bool map_written = write_map(map_tmp);
    const bool ai_written = map_written && save_ai_to_file(ai_tmp);
    if (ai_written && files::rename_into_place(ai_tmp, ai) &&
        files::rename_into_place(map_tmp, map))
        return {};
    qfdebug("Error saving map " + map);
    // Only what this save wrote: something else in the way stays.
    if (map_written) std::remove(map_tmp.c_str());
    if (ai_written) std::remove(ai_tmp.c_str());
    return {failed};
}

void delete_map(const std::string& mapname) {
    // Files only: a folder of that name stays.
    ::unlink(("maps/" + mapname + ".map").c_str());
    ::unlink(("maps/" + mapname + ".ai").c_str());
}
