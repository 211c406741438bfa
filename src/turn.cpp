#include "turn.h"

#include "debuglog.h"
#include "map.h"
#include "player.h"
#include "stubs.h"
#include "tables.h"

#include <algorithm>
#include <cstdio>

static const float FULL_HEALTH = 10.0f;
static const float REPAIR_STEP = 2.0f;

// The building of player plyr that repairs a unit of base type basetype.
static bool repairs(const _tile* t, int plyr, int basetype) {
    if (!t->owned_by(plyr)) return false;
    switch (basetype) {
    case 0:
        return t->number == B_HQ || t->number == B_DERRICK || t->number == B_FACTORY;
    case 1:
        return t->number == B_AIRFIELD;
    case 2:
        return t->number == B_SHIPYARD;
    default:
        return false;
    }
}

void repair_units(int plyr) {
    _player& p = player[plyr];
    for (int i = 0; i < MAX_ROSTER; ++i) {
        _unit& u = p.unit[i];
        if (!u.exists) continue;
        const _tile* t = worldmap.get_tile(u.tilex, u.tiley);
        if (!t) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "ERROR: In repair_units, get_tile() returned NULL for player %d unit %d "
                          "(tile %d,%d)",
                          plyr, i, u.tilex, u.tiley);
            qfdebug(line);
            continue;
        }
        if (u.type < 0 || u.type >= NUM_UNITS) continue;
        if (!repairs(t, plyr, unitstats[u.type].basetype) || u.health >= FULL_HEALTH) continue;
        const float old = u.health;
        u.health = std::min(u.health + REPAIR_STEP, FULL_HEALTH);
        const int32_t cost = static_cast<int32_t>((u.health - old) / 20.0f * float(u.price));
        p.cash -= cost;
        p.stats.spent += cost;
        if (p.cash < 0) p.cash = 0;
    }
}

bool one_team_left() {
    int team = -1;
    bool any = false;
    for (const _player& p : player) {
        if (!p.playing) continue;
        if (any && p.team != team) return false;
        team = p.team;
        any = true;
    }
    return true;
}

void debug_savegame() {
    if (!save_game_to_file("Debuggery", "saves/gamedebug.sav"))
        qfdebug("Error creating debug save file");
}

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
