/*
 * Changes the owners of buildings and carries out what follows from it. capture_building takes the
 * building under a unit; for an HQ with a valid owner it also passes on that player's production
 * buildings, kills the units and marks the player as out. update_cities handles the remaining
 * buildings, which are held just while a unit stands on them. Both rebuild the minimap after the
 * owners have changed, and their texts are placed by get_good_textpos.
 */
#include "buildings.h"

#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "minimap.h"
#include "particles.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "targeting.h"

#include <cstdio>

static const int WHITE = qf_rgb(255, 255, 255);

static bool valid_player(int p) {
    return p >= 0 && p < NUM_PLAYERS;
}

// Positions use the big font, in which the fading texts are drawn.
void get_good_textpos(const _tile& t, const std::string& text, int& x, int& y) {
    const _camera& c = worldmap.camera;
    const int sx = t.x - c.scrollx, sy = t.y - c.scrolly;
    const int w = big.width(text), h = big.height(text);
    // Below the tile where there is room, above it in the last two rows of the view.
    if (sy < YTILES - 2)
        y = (sy + 1) * MAP_TILE_SIZE + c.offsety;
    else
        y = sy * MAP_TILE_SIZE - h;
    // A 100 pixel text over column 0 gets 16 - 50 = -34, which the next line lifts to 10.
    x = sx * MAP_TILE_SIZE + 16 - w / 2;
    if (x <= 9) x = 10;
    // The right edge is checked last and wins: a text wider than the map view less 20 pixels
    // starts left of 10.
    if (x + w > XTILES * MAP_TILE_SIZE - 10) x = XTILES * MAP_TILE_SIZE - w - 10;
}

static void fade_text(const _tile& t, const std::string& text) {
    int x = 0, y = 0;
    get_good_textpos(t, text, x, y);
    create_particle(x, y, P_FADETEXT, WHITE, text);
}

void announce_defeat(int plyr) {
    char text[32];
    std::snprintf(text, sizeof text, "Player %d Defeated", plyr + 1);
    const int x = (global.screen_width - SIDEBAR_WIDTH) / 2 - normal.width(text) / 2;
    create_particle(x, global.screen_height / 2, P_FADETEXT, WHITE, text);
}

void destroy_player_units(int plyr) {
    if (!valid_player(plyr)) {
        qfdebug("Can't destroy the units of player " + std::to_string(plyr));
        return;
    }
    for (_unit& u : player[plyr].unit)
        if (u.exists == 1) u.kill();
    announce_defeat(plyr);
}

void transform_buildings(int plyr, int plyr2) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile& t = *worldmap.get_tile(x, y);
            if (!(t.is_unit_producing() || t.is_HQ()) || t.owner != plyr) continue;
            // The HQ becomes a city, so the new owner doesn't gain an HQ by it. Plain cities
            // aren't matched above and keep their owner until update_cities.
            if (t.is_HQ()) t.change_to_city();
            t.change_owner(plyr2);
        }
    minimap.create(false);
}

void capture_building(_unit& u) {
    qfdebug("Capturing building...");
    _tile* t = worldmap.get_tile(u.tilex, u.tiley);
    if (!t || !(t->is_unit_producing() || t->is_HQ())) {
        qfdebug("Wait, this building can't be captured...  ERROR!!!");
        qfdebug(u.tilex);
        qfdebug(u.tiley);
        return;
    }
    if (t->is_HQ()) {
        // Kept before transform_buildings runs, since that gives this very tile to the captor and
        // t->owner would then name the wrong player.
        const int o = t->owner;
        // An HQ nobody holds puts nobody out: it simply changes hands.
        if (valid_player(o)) {
            transform_buildings(o, u.owner);
            game->state = PLAYER_DEFEATED;
            destroy_player_units(o);
            player[o].playing = false;
        } else {
            t->change_owner(u.owner);
        }
        fade_text(*t, "HQ Captured");
    } else {
        t->change_owner(u.owner);
        // A map file may hold building numbers the game has no name for.
        switch (t->number) {
        case B_FACTORY:
            fade_text(*t, "Factory Captured");
            break;
        case B_AIRFIELD:
            fade_text(*t, "Airfield Captured");
            break;
        case B_SHIPYARD:
            fade_text(*t, "Shipyard Captured");
            break;
        default:
            break;
        }
    }
    minimap.create(false);
    qfdebug("Building capture function complete.");
}

void update_cities() {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile& t = *worldmap.get_tile(x, y);
            if (!t.is_building() || t.is_unit_producing() || t.is_HQ()) continue;
            // No living unit resets the owner to -1, a capturing unit of another owner takes the
            // tile, and anything else leaves it as it was. The text shows on a change of owner,
            // not on every call.
            const _unit* u = living_unit_here(x, y);
            if (!u) {
                t.change_owner(-1);
            } else if (u->type >= 0 && u->type < NUM_UNITS && unitstats[u->type].cancapture &&
                       u->owner != t.owner) {
                t.change_owner(u->owner);
                fade_text(t, "Derrick Held");
            }
        }
    minimap.create(false);
}

bool secure_base(int plyr) {
    if (!valid_player(plyr)) return false;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile& t = *worldmap.get_tile(x, y);
            if (!t.is_unit_producing() || t.owner != plyr) continue;
            const _unit* u = living_unit_here(x, y);
            // One building is enough, if it is empty or held by plyr's own team; a unit of another
            // team on it rules it out. A player without production buildings gets false.
            if (!u || player[u->owner].team == player[plyr].team) return true;
        }
    return false;
}
