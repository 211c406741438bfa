/*
 * Keeps the weights and limits that steer the computer players' building in theai and moves them
 * between memory and text files. Loading overwrites theai pair by pair, or with defaultai when the
 * file can't be read; saving turns theai into text and hands it to an atomic write.
 * ai_profile_text and load_ai_from_file must agree on the order, weight then limit for each type.
 */
#include "ai_profile.h"

#include "debuglog.h"
#include "names.h"
#include "platform/files.h"

#include <string>

_ai_type theai;
_ai_type defaultai;

namespace {

const char* const AI_ERROR_FILE = "ai_error.txt";

void note_missing(const std::string& path) {
    files::append_line(AI_ERROR_FILE, "Couldn't find " + path + ", using default instead.");
}

// Clamps the unit count to the size of the profile's arrays, so a loop up to it stays within
// weight and limit; a negative count gives 0.
int profile_types() {
    return NUM_UNITS < 0 ? 0 : (NUM_UNITS > MAX_UNIT_TYPES ? MAX_UNIT_TYPES : NUM_UNITS);
}

} // namespace

void load_default_ai() {
    theai = defaultai;
}

void load_ai_from_file(const std::string& path) {
    std::istringstream in = files::read_regular_stream(path);
    if (!in) {
        load_default_ai();
        note_missing(path);
        return;
    }
    for (int i = 0; i < profile_types(); ++i) {
        int32_t w = 0, l = 0;
        // Both numbers or neither: a lone weight would pair with a stale limit.
        if (!(in >> w >> l)) break;
        theai.weight[i] = w;
        theai.limit[i] = l;
    }
}

void load_ai(const std::string& mapname) {
    load_ai_from_file("maps/" + mapname + ".ai");
}

bool valid_file_name(const std::string& name, size_t max_length) {
    return valid_map_name(name) && name.size() <= max_length && name[0] != '.';
}

bool valid_preset_name(const std::string& name) {
    return valid_file_name(name, PRESET_NAME_MAX);
}

std::string ai_profile_text() {
    std::string text;
    for (int i = 0; i < profile_types(); ++i)
        text += std::to_string(theai.weight[i]) + "\n" + std::to_string(theai.limit[i]) + "\n";
    return text;
}

bool save_ai_to_file(const std::string& path) {
    if (!files::write_atomically(path, ai_profile_text())) {
        qfdebug("Couldn't write the production profile " + path);
        return false;
    }
    return true;
}

bool save_new_aiprofile(const std::string& name) {
    if (!valid_preset_name(name)) {
        qfdebug("Refused the profile name \"" + name + "\"");
        return false;
    }
    return save_ai_to_file("ai/" + name + ".ai");
}
