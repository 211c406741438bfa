// Path maps: the least cost of reaching every tile of a map from one start
// for one unit, kept in the tiles' step fields. The searches are members of
// `_map` (map.h); this module holds them, the limit of the last limited
// search; the generation of the path map in place is declared beside the
// tiles' steps in map.h.
#pragma once

#include <cstdint>

// The cost limit of the limited path map last built.
extern int32_t pathmap_limit;
