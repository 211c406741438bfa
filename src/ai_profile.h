// The production profile: a weight and a limit per unit type for the
// computer players' building. The one in use travels with the map.
#pragma once

#include "tables.h"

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
