#include "stubs.h"

#include "debuglog.h"
#include "netprotocol.h"
#include "settings.h"

std::string do_generalmenu() {
    return "Cancel";
}

int32_t do_savemenu() {
    return 0;
}

int32_t do_ai(int) {
    return 1;
}

bool ai_unit_animating = false;

int32_t do_gameload() {
    return 10;
}

bool save_game_to_file(const std::string&, const std::string& path) {
    qfdebug("Error writing to " + path);
    return false;
}
