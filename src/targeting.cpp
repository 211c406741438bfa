/*
 * Works out which tiles a unit can attack or unload onto, and queues the overlays that show them.
 * type_can_attack holds the type and cooldown rule; attackable_unit_here adds owner, team and the
 * distance from the unit's present tile. Direct attackers may move first, so their target list and
 * range overlay use mark_direct_reach instead, which reads the steps held in worldmap's tiles: the
 * path map must have been built for that same unit beforehand. The moving overlays keep their turn
 * or pulse in function statics, advanced by each call.
 */
#include "targeting.h"

#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "moveselect.h"
#include "player.h"
#include "tables.h"
#include "units.h"

#include <algorithm>
#include <cstdint>

static bool valid_type(int t) {
    return t >= 0 && t < NUM_UNITS;
}

// Compares owner and roster slot rather than addresses, so a copy of a unit still matches its
// roster record.
static bool same_unit(const _unit& a, const _unit& b) {
    return a.owner == b.owner && a.number == b.number;
}

bool type_can_attack(const _unit& a, const _unit& d) {
    if (a.attackdelay > 0 || !valid_type(a.type) || !valid_type(d.type)) return false;
    int bit = 0;
    // Turns the defender's base type into its canhit bit. A sea unit (2) gives bit 4, so an
    // attacker with canhit 5 (1 + 4) hits ground and sea but not air.
    switch (unitstats[d.type].basetype) {
    case 0:
        bit = 1;
        break;
    case 1:
        bit = 2;
        break;
    case 2:
        bit = 4;
        break;
    default:
        return false;
    }
    return (unitstats[a.type].canhit & bit) != 0;
}

int attackable_unit_here(const _unit& a, int tx, int ty, bool ignore_teams) {
    if (!worldmap.tile_in_bounds(tx, ty)) return -1;
    // The owner is checked here because it indexes player[] in the team test below.
    if (a.attackdelay > 0 || !valid_type(a.type) || a.owner < 0 || a.owner >= NUM_PLAYERS)
        return -1;
    const _unit* d = living_unit_here(tx, ty);
    if (!d || d->owner == a.owner) return -1;
    if (!ignore_teams && player[d->owner].team == player[a.owner].team) return -1;
    if (!type_can_attack(a, *d)) return -1;
    const int dist = tile_distance(a.tilex, a.tiley, tx, ty);
    // A direct attacker needs a distance of exactly 1 and its range fields are ignored; a ranged
    // one needs rangemin..rangemax, both included. Type -1 matches neither and never attacks.
    const int kind = unitstats[a.type].attacktype;
    const bool reached =
        (kind == 1 && dist == 1) || (kind == 0 && dist >= a.rangemin && dist <= a.rangemax);
    return reached ? unit_ref(d->owner, d->number) : -1;
}

int attackable_unit_here(const _unit& a, int tx, int ty) {
    return attackable_unit_here(a, tx, ty, false);
}

// One byte per tile of the largest map, kept on the stack.
using markgrid = uint8_t[MAP_MAX_L * MAP_MAX_H];

// Clamped so that loops over the map stay inside a markgrid.
static int grid_length() {
    return std::min<int>(worldmap.get_length(), MAP_MAX_L);
}
static int grid_height() {
    return std::min<int>(worldmap.get_height(), MAP_MAX_H);
}

// Marks the neighbours of every tile that u reaches within limit in the
// path map and may stop on (free, or its own): where a direct attack can
// land after the move.
static void mark_direct_reach(const _unit& u, int limit, markgrid& mark) {
    // The callers' grids start uninitialised on the stack, so every byte is cleared first.
    std::fill(std::begin(mark), std::end(mark), uint8_t(0));
    const int l = grid_length(), h = grid_height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x) {
            if (worldmap.get_tile(x, y)->step > limit) continue;
            const _unit* here = living_unit_here(x, y);
            // A tile held by another unit is no place to attack from, even when its step is within
            // the limit. The unit's own tile stays allowed, so it can attack without moving.
            if (here && !same_unit(*here, u)) continue;
            // Neighbours off the map are dropped. Rows are MAP_MAX_L apart however short the map
            // is, and readers of the grid must index it the same way.
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : nb)
                if (n[0] >= 0 && n[0] < l && n[1] >= 0 && n[1] < h)
                    mark[n[0] + n[1] * MAP_MAX_L] = 1;
        }
}

std::vector<_loc> find_attackables(const _unit& u) {
    std::vector<_loc> list;
    if (u.attackdelay > 0 || !valid_type(u.type)) return list;
    const int kind = unitstats[u.type].attacktype;
    if (kind == 1) {
        markgrid mark;
        // A limit of 0 leaves just the tile the unit stands on, for one that has already moved.
        mark_direct_reach(u, u.canmove ? u.move : 0, mark);
        for (int y = 0; y < grid_height(); ++y)
            for (int x = 0; x < grid_length(); ++x) {
                if (!mark[x + y * MAP_MAX_L]) continue;
                const _unit* d = living_unit_here(x, y);
                // attackable_unit_here won't do here: it measures from the present tile, while
                // this target may be adjacent only after the move.
                if (d && d->owner != u.owner && type_can_attack(u, *d)) list.emplace_back(x, y);
            }
    } else if (kind == 0) {
        // Scans the square around the unit, clipped to the map, then keeps the band by tile
        // distance. With rangemax 3, the tile 2 across and 2 down lies in the square but at
        // distance 4, so it is left out.
        for (int y = std::max(u.tiley - u.rangemax, 0);
             y <= u.tiley + u.rangemax && y < worldmap.get_height(); ++y)
            for (int x = std::max(u.tilex - u.rangemax, 0);
                 x <= u.tilex + u.rangemax && x < worldmap.get_length(); ++x) {
                const int d = tile_distance(u.tilex, u.tiley, x, y);
                if (d >= u.rangemin && d <= u.rangemax && attackable_unit_here(u, x, y, true) != -1)
                    list.emplace_back(x, y);
            }
    }
    return list;
}

void draw_attackables(const std::vector<_loc>& list) {
    // Shared by all calls: the crosshairs turn 3/256 of a circle per call, and 258 wraps to 2.
    static int32_t r = 0;
    r += 3;
    if (r > 256) r -= 256;
    const _camera& c = worldmap.camera;
    const int green = qf_rgb(0, 255, 0);
    const int team = player[game->pturn].team;
    for (const _loc& l : list) {
        const int sx = (l.x - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
        const int sy = (l.y - c.scrolly) * MAP_TILE_SIZE + c.offsety;
        const _unit* v = living_unit_here(l.x, l.y);
        if (v && player[v->owner].team == team) {
            // Offsets 0, 1 and 30, 31 make lines two pixels thick along all four edges; the gap
            // between 10 and 21 leaves only the corners drawn.
            for (int d : {0, 1, 30, 31}) {
                buffer_hline(sx, sy + d, sx + 10, green, 0.9f);
                buffer_hline(sx + 21, sy + d, sx + 31, green, 0.9f);
                buffer_vline(sx + d, sy, sy + 10, green, 0.9f);
                buffer_vline(sx + d, sy + 21, sy + 31, green, 0.9f);
            }
        } else {
            buffer_rotate_sprite(glb.bmp(12), sx + 16, sy + 16, r, 1.0f);
        }
    }
}

int enemy_in_range(const _unit& u) {
    // The square is bounded by rangemax and tiles nearer than rangemin are skipped before the
    // attack test, so a direct attacker finds a neighbour only with rangemin at most 1 and
    // rangemax at least 1.
    for (int j = std::max(u.tiley - u.rangemax, 0);
         j <= u.tiley + u.rangemax && j < worldmap.get_height(); ++j)
        for (int i = std::max(u.tilex - u.rangemax, 0);
             i <= u.tilex + u.rangemax && i < worldmap.get_length(); ++i) {
            if (tile_distance(u.tilex, u.tiley, i, j) < u.rangemin) continue;
            const int ref = attackable_unit_here(u, i, j, true);
            if (ref != -1) return ref;
        }
    return -1;
}

// The overlays pulse: the opacity moves by change each call and turns back
// at the bounds.
static void pulse(float& alpha, float& change, float low) {
    // Alpha may pass a bound by less than one step; the reversed change brings it back inside on
    // the next call. It has to start within the bounds, or the direction would flip on every call.
    alpha += change;
    if (alpha >= 0.66f || alpha <= low) change = -change;
}

void draw_attackrange(const _unit& u) {
    // One pulse serves all units, so drawing several ranges in a frame speeds it up.
    static float alpha = 0.3f, alphachange = 0.01f;
    const int red = qf_rgb(255, 0, 0);
    const int kind = valid_type(u.type) ? unitstats[u.type].attacktype : -1;
    if (kind == 0) {
        // Bounded by the view only: nothing to its right or below is seen.
        const _camera& c = worldmap.camera;
        // The ends are exclusive, hence the + 1: a unit at column 10 with rangemax 3 is drawn up
        // to column 13.
        const int x1 = std::min<int>(u.tilex + u.rangemax + 1, c.scrollx + XTILES);
        const int y1 = std::min<int>(u.tiley + u.rangemax + 1, c.scrolly + YTILES);
        for (int x = std::max(u.tilex - u.rangemax, 0); x < x1; ++x)
            for (int y = std::max(u.tiley - u.rangemax, 0); y < y1; ++y) {
                const int d = tile_distance(x, y, u.tilex, u.tiley);
                if (d >= u.rangemin && d <= u.rangemax) tile_square(x, y, red, alpha);
            }
    } else if (kind == 1 || unit_name(u.type) == "Mechanic") {
        markgrid mark;
        // Takes every tile the path map reached, without looking at u.move or canmove as
        // find_attackables does.
        mark_direct_reach(u, UNREACHABLE - 1, mark);
        for (int y = 0; y < grid_height(); ++y)
            for (int x = 0; x < grid_length(); ++x)
                if (mark[x + y * MAP_MAX_L]) tile_square(x, y, red, alpha);
    }
    pulse(alpha, alphachange, 0.2f);
}

void draw_shieldrange(const _unit& u) {
    static float alpha = 0.3f, alphachange = 0.007f;
    const int blue = qf_rgb(0, 0, 255);
    // The reach of a Shield Generator's protection.
    const int reach = 3;
    for (int j = std::max(u.tiley - reach, 0); j <= u.tiley + reach && j < worldmap.get_height();
         ++j)
        for (int i = std::max(u.tilex - reach, 0);
             i <= u.tilex + reach && i < worldmap.get_length(); ++i) {
            // The generator's own tile is left clear. The rest is a diamond, not a square: 2
            // across and 1 down is covered, 2 across and 2 down is not.
            if (i == u.tilex && j == u.tiley) continue;
            if (tile_distance(i, j, u.tilex, u.tiley) <= reach) tile_square(i, j, blue, alpha);
        }
    pulse(alpha, alphachange, 0.3f);
}

std::vector<_loc> find_unload_locations(const _unit& u, int type) {
    std::vector<_loc> list;
    // West, east, north, south: the first offered tile is the first of these.
    const int nb[4][2] = {{u.tilex - 1, u.tiley},
                          {u.tilex + 1, u.tiley},
                          {u.tilex, u.tiley - 1},
                          {u.tilex, u.tiley + 1}};
    // The bounds test must come first, so that unit_unloadable_here is asked only about tiles on
    // the map. An empty list means the unit can't be put down from here.
    for (const auto& n : nb)
        if (worldmap.tile_in_bounds(n[0], n[1]) &&
            unit_unloadable_here(u.tilex, u.tiley, n[0], n[1], type))
            list.emplace_back(n[0], n[1]);
    return list;
}

void show_unload_locations(const std::vector<_loc>& list) {
    const int white = qf_rgb(255, 255, 255);
    // The opacity is fixed at the level where the pulsing overlays turn back, so these squares
    // hold steady.
    for (const _loc& l : list) tile_square(l.x, l.y, white, 0.66f);
}
