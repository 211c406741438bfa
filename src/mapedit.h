// The map editor, game status 2: one editor screen a tick on the shared
// model (`worldmap`, the four rosters, `theai`), which it edits in place.
#pragma once

#include <cstdint>

// One editor tick: 2 to stay, 0 back to the front end.
int32_t mapedit();
