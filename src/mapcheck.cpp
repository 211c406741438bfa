#include "mapcheck.h"

#include "map.h"
#include "player.h"

static std::string numbered(const char* before, int plyr, const char* after) {
    return before + std::to_string(plyr + 1) + after;
}

static bool owns_tile(int plyr, bool (*wanted)(const _tile&)) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->owned_by(plyr) && wanted(*t)) return true;
        }
    return false;
}

bool HQ_exists(int plyr) {
    return owns_tile(plyr, [](const _tile& t) { return t.is_HQ(); });
}

bool base_exists(int plyr) {
    return owns_tile(plyr, [](const _tile& t) { return t.is_unit_producing(); });
}

std::vector<std::string> map_problems() {
    std::vector<std::string> out;
    if (!HQ_exists(0)) out.push_back("Player 1 has no HQ");
    if (!HQ_exists(1)) out.push_back("Player 2 has no HQ");
    bool hq[NUM_PLAYERS];
    int highest = -1, hq_tiles = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        hq[p] = HQ_exists(p);
        if (hq[p]) highest = p;
        const bool owns = base_exists(p) || player[p].units_in_play() > 0;
        if (hq[p] && !owns) out.push_back(numbered("Player ", p, " has no bases or units"));
        if (!hq[p] && owns) out.push_back(numbered("Player ", p, " has no HQ"));
    }
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            hq_tiles += worldmap.get_tile(x, y)->is_HQ();

    // A game counts its players by HQs and seats them from player 1 up: the
    // highest player with an HQ won't play when a lower one has none, and a
    // player beyond the count doesn't play at all (his buildings turn
    // neutral at the start).
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!hq[p] && p < highest)
            out.push_back(numbered("Player ", p, " has no HQ but Player ") +
                          std::to_string(highest + 1) + " does");
        if (p >= hq_tiles && owns_tile(p, [](const _tile&) { return true; }))
            out.push_back(numbered("Player ", p, " has buildings but won't play"));
    }
    return out;
}
