// The turn cycle's rules: what a player earns at the start of his turn.
#pragma once

#include <cstdint>

// The tiles of `worldmap` that are an HQ or an oil derrick owned by plyr:
// the buildings that earn funds each turn. 0 for a player outside 0..3.
int32_t money_producing_buildings_owned(int plyr);
