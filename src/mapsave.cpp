/*
 * Stores and deletes a map together with its production profile. Saving checks the name, makes
 * sure the folder exists and then hands both texts to one joint write, so the pair changes
 * together or stays as it was. The first step that fails ends the call and gives the caller the
 * lines to show.
 */
#include "mapsave.h"

#include "ai_profile.h"
#include "debuglog.h"
#include "mapfile.h"
#include "platform/files.h"

const char* const MAP_NAME_RULE = "1-25 characters, no / or \\, no leading dot";

namespace {

const char* const MAP_FOLDER = "maps";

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
    files::Result r = files::make_folder(MAP_FOLDER);
    if (!r) {
        qfdebug("Error saving map: can't make the folder maps: " + files::system_reason(r));
        return {failed, files::failure_reason(r, map)};
    }
    // The profile first: a map without its profile plays with the default one.
    r = files::write_together({{ai, ai_profile_text()}, {map, map_text()}});
    if (r) return {};
    // A failure that names no file is reported against the map.
    const std::string& which = r.path.empty() ? map : r.path;
    qfdebug("Error saving map " + which + ": " + files::system_reason(r));
    return {failed, files::failure_reason(r, which)};
}

std::string delete_map(const std::string& mapname) {
    // The map goes first: if it can't be removed, the return leaves its profile in place and the
    // map keeps playing with it.
    for (const char* ending : {".map", ".ai"}) {
        const std::string path = std::string(MAP_FOLDER) + "/" + mapname + ending;
        const files::Result r = files::remove_file(path);
        if (r) continue;
        qfdebug("Error deleting " + path + ": " + files::system_reason(r));
        return "The map was not deleted: " + files::failure_reason(r, path);
    }
    return "";
}
