#include "config.h"

#include <allegro.h>

std::string config_string(const char* section, const char* key, const char* missing) {
    const char* s = get_config_string(section, key, missing);
    return s ? std::string(s) : std::string();
}
