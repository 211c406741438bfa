#include "names.h"

std::string usable_netname(const std::string& name) {
    if (name.empty()) return "Player";
    return name.substr(0, NET_NAME_MAX);
}

bool valid_map_name(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}
