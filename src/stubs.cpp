#include "stubs.h"

#include "debuglog.h"
#include "netprotocol.h"
#include "settings.h"

int32_t logic() {
    return STATUS_MENU;
}

int32_t mapedit() {
    return STATUS_MENU;
}

int32_t show_winner() {
    return STATUS_MENU;
}

std::vector<std::string> maplist;

void refresh_maplist() {
    maplist.clear();
}

void load_ai(const std::string&) {}

void get_connected_beaches() {}

void get_teleports() {}

bool save_game_to_file(const std::string&, const std::string& path) {
    qfdebug("Error writing to " + path);
    return false;
}
