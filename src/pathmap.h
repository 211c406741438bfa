// Path maps: the least cost of reaching every tile of a map from one start
// for one unit, kept in the tiles' step fields. The searches are members of
// `_map` (map.h); this module holds them, the limit of the last limited
// search and the generation of the path map in place.
#pragma once

#include <cstdint>

// The cost limit of the limited path map last built.
extern int32_t pathmap_limit;

// Moves on with every search (48 bits of it are kept with each step: it never
// runs out); steps of an older generation read UNREACHABLE.
extern uint64_t pathmap_generation;
