#include "turn.h"

#include "map.h"

int32_t money_producing_buildings_owned(int plyr) {
    // Neutral buildings carry owner -1; they earn nobody anything.
    if (plyr < 0 || plyr >= NUM_PLAYERS) return 0;
    int32_t n = 0;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->owned_by(plyr) && (t->number == B_HQ || t->number == B_DERRICK)) ++n;
        }
    return n;
}
