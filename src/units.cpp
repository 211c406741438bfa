/*
 * Keeps unit records and the map's tile references in step while units are made, walk, are
 * carried, set down or die. create fills a record from the type's table row and its army's
 * modifiers; set_moves then queues directions, and repeated do_movement calls walk them off
 * through do_move. Cargo is no unit of its own: load_unit copies type and health into a slot, and
 * unload_unit builds a new record from them. The shield queries search the map around a tile.
 * Outside effects go through the unitevents hooks, each tested before its call.
 */
#include "units.h"

#include "debuglog.h"
#include "map.h"
#include "movement.h"
#include "player.h"
#include "tables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

_unitevents unitevents;

static bool valid_type(int t) {
    return t >= 0 && t < NUM_UNITS;
}

// A player of no army (a fresh record) buys and fights at the table's values.
static const _armystats& army_or_neutral(int army) {
    // Built once, on first use. A fraction of 100 cancels against the 100 subtracted in unit_price
    // and create.
    static const _armystats neutral = [] {
        _armystats a;
        a.pricefraction = 100;
        for (int k = 0; k < 3; ++k) a.attackfraction[k] = a.resistfraction[k] = 100;
        return a;
    }();
    return (army >= 0 && army < NUM_ARMIES) ? armystats[army] : neutral;
}

static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int unit_price(int type, int army) {
    if (!valid_type(type)) return 0;
    int p = unitstats[type]._price;
    // Integer arithmetic, with the adjustment cut toward zero: a price of 55 at 90 percent gives
    // -550 / 100 = -5, so 50.
    return p + (p * (army_or_neutral(army).pricefraction - 100)) / 100;
}

// A full turn is 256 steps, clockwise on the screen. DIR_RIGHT and unknown directions give 0.
int angle(int direction) {
    switch (direction) {
    case DIR_DOWN:
        return 64;
    case DIR_UP:
        return 192;
    case DIR_LEFT:
        return 128;
    default:
        return 0;
    }
}

int angle_direction(int rot) {
    // Adding 32 centres each quarter on its direction; the second modulo lifts the negative
    // remainder C++ gives for negative input. 250 becomes 26, right; -40 becomes -8, then 248, up.
    int a = ((rot + 32) % 256 + 256) % 256;
    if (a < 64) return DIR_RIGHT;
    if (a < 128) return DIR_DOWN;
    if (a < 192) return DIR_LEFT;
    return DIR_UP;
}

// The checks come first, so a refused call changes nothing. tnum must be this record's index in
// the owner's roster, since the tile will name the unit by it.
bool _unit::create(int utype, int tx, int ty, int towner, int tnum) {
    if (!valid_type(utype) || towner < 0 || towner >= NUM_PLAYERS || tnum < 0 ||
        tnum >= MAX_ROSTER || !worldmap.tile_in_bounds(tx, ty)) {
        qfdebug(format("Can't create a unit of type %d for player %d on tile (%d, %d)", utype,
                       towner, tx, ty));
        return false;
    }
    const unitprops& row = unitstats[utype];
    const int army = player[towner].number;
    const _armystats& a = army_or_neutral(army);

    move = row._move;
    rangemin = row._rangemin;
    rangemax = row._rangemax;
    price = unit_price(utype, army);
    for (int k = 0; k < 3; ++k) {
        attack[k] = row._attack[k];
        // A table value of 30 with a fraction of 110 gives 40, not 33.
        resist[k] = static_cast<int16_t>(row._resist[k] + a.resistfraction[k] - 100);
        // Percentages are added as points, not multiplied.
        if (row.attacktype != -1)
            attack[k] = static_cast<int16_t>(attack[k] + a.attackfraction[k] - 100);
    }
    move = static_cast<int16_t>(move + a.movemod);
    // Tested after the army's modifier, so no unit is created with a move below 2.
    if (move <= 1) move = 2;
    rangemax = static_cast<int16_t>(rangemax + a.rangemaxmod);

    attackdelay = 0;
    shielding = false;
    health = 10;
    x = static_cast<int16_t>(tx * MAP_TILE_SIZE);
    y = static_cast<int16_t>(ty * MAP_TILE_SIZE);
    rotation = 0;
    destx = desty = 0;
    tilex = static_cast<int16_t>(tx);
    tiley = static_cast<int16_t>(ty);
    worldmap.get_tile(tx, ty)->set_unit(towner, tnum);

    type = static_cast<int16_t>(utype);
    number = static_cast<int16_t>(tnum);
    exists = 1;
    owner = static_cast<int16_t>(towner);
    direction = DIR_RIGHT;
    frame = 0;
    ready = 0;
    moving = 0;

    for (_loadedunit& l : load) {
        l.loaded = 0;
        l.type = -1;
        l.health = -1;
        for (_subload& s : l.subload) s.loaded = 0;
    }
    mlist.clear();
    return true;
}

// The whole list is checked before anything changes, so one bad direction leaves the old list and
// the tile's reference alone. do_movement puts the unit back on the tile where the walk ends.
bool _unit::set_moves(const path& list) {
    for (int d : list)
        if (!valid_direction(d)) {
            qfdebug(format("Error in move list.  Direction is %d", d));
            return false;
        }
    if (_tile* t = worldmap.get_tile(tilex, tiley)) t->unit = -1;
    mlist = list;
    return true;
}

// Reached or passed the destination along the walking axis. A unit nudged
// off the tile grid would otherwise never meet the exact pixel.
static bool arrived(const _unit& u) {
    const int px = u.destx * MAP_TILE_SIZE, py = u.desty * MAP_TILE_SIZE;
    switch (u.direction) {
    case DIR_RIGHT:
        return u.x >= px;
    case DIR_DOWN:
        return u.y >= py;
    case DIR_UP:
        return u.y <= py;
    case DIR_LEFT:
        return u.x <= px;
    default:
        return true;
    }
}

// One tick of walking. The front of mlist is the step under way until it is finished. The order of
// the blocks matters: arriving clears moving, so the next step can start in the same tick, and the
// idle block runs only when none is left.
void _unit::do_movement() {
    if (moving == 1) {
        rotation = angle(direction);
        do_move();
        if (arrived(*this)) {
            // Removes any overshoot: a unit shifted by reposition need not land on the exact
            // pixel. Both axes are corrected, though only the walking one decides arrival.
            x = static_cast<int16_t>(destx * MAP_TILE_SIZE);
            y = static_cast<int16_t>(desty * MAP_TILE_SIZE);
            tilex = destx;
            tiley = desty;
            if (!mlist.empty()) mlist.erase(mlist.begin());
            moving = 0;
            if (!mlist.empty()) direction = static_cast<int16_t>(mlist.front());
        }
        frame += 0.08f;
    }
    if (moving == 0 && !mlist.empty()) {
        int dx = tilex, dy = tiley;
        step_towards(mlist.front(), dx, dy);
        destx = static_cast<int16_t>(dx);
        desty = static_cast<int16_t>(dy);
        direction = static_cast<int16_t>(mlist.front());
        moving = 1;
    }
    if (moving == 0) {
        // r is 0 to 9, so an idle unit sways from -5 to +4, well inside the range angle_direction
        // reads as the same direction.
        int r = rand() % 10;
        rotation = angle(direction) + r - 5;
        // Repeated on each idle tick; after a walk it restores the reference set_moves cleared.
        if (_tile* t = worldmap.get_tile(tilex, tiley)) t->set_unit(owner, number);
    }
}

void _unit::do_move() {
    switch (direction) {
    case DIR_RIGHT:
        x += 4;
        break;
    case DIR_DOWN:
        y += 4;
        break;
    case DIR_UP:
        y -= 4;
        break;
    case DIR_LEFT:
        x -= 4;
        break;
    default:
        break;
    }
    // The division truncates, so from a grid position a unit going left or up counts as on the
    // next tile from its first step, one going right or down only on reaching it.
    tilex = static_cast<int16_t>(x / MAP_TILE_SIZE);
    tiley = static_cast<int16_t>(y / MAP_TILE_SIZE);
}

// A jump without walking. The old tile is cleared before the new one is written, so naming the
// tile already stood on keeps its reference.
void _unit::set_tiles(int tx, int ty) {
    if (_tile* t = worldmap.get_tile(tilex, tiley)) t->unit = -1;
    tilex = static_cast<int16_t>(tx);
    tiley = static_cast<int16_t>(ty);
    x = static_cast<int16_t>(tx * MAP_TILE_SIZE);
    y = static_cast<int16_t>(ty * MAP_TILE_SIZE);
    if (_tile* t = worldmap.get_tile(tx, ty)) t->set_unit(owner, number);
}

// Shifts the pixels only. The next walking step works out the tile from them, and arrival snaps
// them back to the grid.
void _unit::reposition(int h, int v) {
    x = static_cast<int16_t>(x + h);
    y = static_cast<int16_t>(y + v);
}

void _unit::kill() {
    health = 0;
    exists = 0;
    if (unitevents.explode) unitevents.explode(tilex, tiley);
}

int load_capacity(int type) {
    // Capped at 2 because callers index the record's two load slots with it.
    return valid_type(type) ? std::min(effective_loadcapacity(unitstats[type]), 2) : 0;
}

bool type_carries(int carrier, int cargo) {
    if (!valid_type(carrier) || !valid_type(cargo)) return false;
    const unitprops& c = unitstats[carrier];
    const unitprops& u = unitstats[cargo];
    if (c.loadtype == 1) return u.movetype == 0 || u.movetype == 4;
    if (c.loadtype == 2) return u.basetype == 0;
    return false;
}

bool _unit::can_load_unit(const _unit& u) const {
    if (u.owner != owner || !valid_type(type) || !valid_type(u.type)) return false;
    // Cargo of cargo is kept one level deep only.
    for (const _loadedunit& l : u.load)
        if (l.loaded == 1 && (l.subload[0].loaded == 1 || l.subload[1].loaded == 1)) return false;
    if (!type_carries(type, u.type)) return false;
    for (int k = 0; k < load_capacity(type); ++k)
        if (load[k].loaded == 0) return true;
    return false;
}

// Returns 0 on success, -1 on refusal. The cargo is copied and u is left as it was; taking its
// record off the map is the caller's job.
int _unit::load_unit(const _unit& u) {
    if (!can_load_unit(u)) return -1;
    // can_load_unit has found a free slot within the capacity, so if 0 is taken it is 1.
    const int k = load[0].loaded == 1 ? 1 : 0;
    _loadedunit& l = load[k];
    l.loaded = 1;
    l.type = u.type;
    l.health = u.health;
    for (int d = 0; d < 2; ++d)
        if (u.load[d].loaded == 1) {
            l.subload[d].loaded = 1;
            l.subload[d].type = u.load[d].type;
            l.subload[d].health = u.load[d].health;
        }
    qfdebug(format("Player %d's unit %d (%s) has loaded unit %d (%s)", owner, number,
                   unit_name(type).c_str(), u.number, unit_name(u.type).c_str()));
    return 0;
}

int _unit::units_loaded() const {
    return (load[0].loaded == 1) + (load[1].loaded == 1);
}

static bool slot_loaded(const _unit& carrier, int slot) {
    return slot >= 0 && slot <= 1 && carrier.load[slot].loaded == 1;
}

bool _unit::can_unload_unit(int n) const {
    if (!slot_loaded(*this, n)) return false;
    const _tile* t = worldmap.get_tile(tilex, tiley);
    if (!t || t->set == SET_SEA) return false;
    // One acceptable neighbour is enough; those off the map are rejected by unit_unloadable_here.
    const int nb[4][2] = {
        {tilex + 1, tiley}, {tilex - 1, tiley}, {tilex, tiley + 1}, {tilex, tiley - 1}};
    for (const auto& p : nb)
        if (unload_allowed(*this, n, p[0], p[1])) return true;
    return false;
}

// Distance, terrain and an occupied tile are not tested here; unload_allowed is the test for them.
bool _unit::unload_unit(int unum, int tx, int ty) {
    const std::string who = format("ERROR!  Player %d's %s (#%d) tried to unload loaded unit #(%d)",
                                   owner, unit_name(type).c_str(), type, unum);
    if (unum != 0 && unum != 1) {
        qfdebug(who + ", which is out of bounds!");
        return false;
    }
    _loadedunit& slot = load[unum];
    if (slot.loaded == 0) {
        qfdebug(who + ", but that load slot is empty!");
        return false;
    }
    // Everything that could fail is checked before the slot is touched, so a
    // refused unload keeps the cargo aboard.
    if (!worldmap.tile_in_bounds(tx, ty)) {
        qfdebug(who + format(" onto tile (%d, %d), which is off the map!", tx, ty));
        return false;
    }
    if (!valid_type(slot.type)) {
        qfdebug(who + ", but that load slot holds no known unit type!");
        return false;
    }
    if (owner < 0 || owner >= NUM_PLAYERS || player[owner].first_free_slot() < 0) {
        qfdebug(who + ", but all unit slots are in use!");
        return false;
    }

    _player& pl = player[owner];
    const int n = pl.create_unit(slot.type, tx, ty, owner);
    slot.loaded = 0;
    _unit& u = pl.unit[n];
    // Written after the creation, because create sets health to 10.
    u.health = slot.health;
    qfdebug(format("Player %d's unit %d (%s) has unloaded %s from load slot %d", owner, number,
                   unit_name(type).c_str(), unit_name(u.type).c_str(), unum));
    // Sub-cargo moves up into the new unit's own slots. Clearing it here keeps the next cargo of
    // this slot from inheriting it.
    for (int d = 0; d < 2; ++d) {
        _subload& s = slot.subload[d];
        if (s.loaded != 1) continue;
        u.load[d].loaded = 1;
        u.load[d].type = s.type;
        u.load[d].health = s.health;
        s.loaded = 0;
    }
    for (int i = 0; i < 20; ++i) {
        // The random numbers are drawn whether or not a smoke hook is set.
        int rx = rand() % 32, ry = rand() % 32;
        const int px = tx * MAP_TILE_SIZE + rx, py = ty * MAP_TILE_SIZE + ry;
        if (unitevents.smoke) unitevents.smoke(px, py);
    }
    const _tile* t = worldmap.get_tile(tx, ty);
    // Any unloaded unit takes the building, even one that cannot capture.
    if ((t->is_unit_producing() || t->is_HQ()) && t->owner != u.owner && unitevents.capture)
        unitevents.capture(u);
    return true;
}

bool unit_unloadable_here(int ox, int oy, int tx, int ty, int type) {
    if (!worldmap.tile_in_bounds(tx, ty) || !valid_type(type)) return false;
    if (moves_needed(unitstats[type].movetype, tx, ty, 0) >= UNREACHABLE) return false;
    if (any_unit_here(tx, ty) != -1) return false;
    return tile_distance(ox, oy, tx, ty) == 1;
}

bool unload_allowed(const _unit& carrier, int slot, int x, int y) {
    if (!slot_loaded(carrier, slot)) return false;
    return unit_unloadable_here(carrier.tilex, carrier.tiley, x, y, carrier.load[slot].type);
}

bool unload_from(_unit& carrier, int slot, int x, int y) {
    if (!slot_loaded(carrier, slot)) return false;
    // The unit taken off would share its tile, which can name only one.
    if (!worldmap.tile_in_bounds(x, y) || any_unit_here(x, y) >= 0) return false;
    return carrier.unload_unit(slot, x, y);
}

int rounded_health(float h) {
    const int w = static_cast<int>(h);
    const int t = static_cast<int>((h - w) * 10);
    if (w == 0 && h > 0) return 1;
    if (w == 10) return 10;
    if (t > 4) return w + 1;
    return w;
}

bool can_merge(const _unit& a, const _unit& b) {
    if (a.type != b.type || a.owner != b.owner) return false;
    if (a.number == b.number) return false; // the same record
    if (a.health >= 10 && b.health >= 10) return false;
    if (a.type < 0 || a.type >= NUM_UNITS) return false;
    // Both loads must fit in one unit: with a capacity of 2, one and one pass, two and one do not.
    return a.units_loaded() + b.units_loaded() <= effective_loadcapacity(unitstats[a.type]);
}

bool is_shield_generator(int type) {
    // Matched by name, so renaming the type in the table would switch the shield rules off.
    return valid_type(type) && unitstats[type].name == "Shield Generator";
}

// During a step do_movement sets the direction, so facing is taken from the rotation only at rest.
// The shielding flag is as fresh as the last call here, which matters to shieldgen_nearby.
void _unit::update_facing_and_shield() {
    if (!valid_type(type)) return;
    if (moving != 1) {
        rotation = (rotation % 256 + 256) % 256;
        direction = static_cast<int16_t>(angle_direction(rotation));
    }
    if (is_shield_generator(type)) shielding = shield_up(*this);
}

// The search ignores shield status, so a generator whose own shield is down still blocks its
// neighbours, and two in reach put each other out. Asking for their status through shield_up
// instead would recurse without end.
bool shield_up(const _unit& g) {
    return is_shield_generator(g.type) && !shieldgen_nearby(g.tilex, g.tiley, -1, true);
}

// Whether a Shield Generator of the team (any team when negative) that passes
// the test stands within 3 tiles of (tx, ty), that tile itself not counted.
template <class Test> static bool shieldgen_within_reach(int tx, int ty, int team, Test passes) {
    // Clamped to the map, this visits at most 7 by 7 tiles; tile_distance decides which count.
    for (int j = std::max(ty - 3, 0); j <= ty + 3 && j < worldmap.get_height(); ++j)
        for (int i = std::max(tx - 3, 0); i <= tx + 3 && i < worldmap.get_length(); ++i) {
            if ((i == tx && j == ty) || tile_distance(i, j, tx, ty) > 3) continue;
            int ref = any_unit_here(i, j);
            if (ref < 0) continue;
            const _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
            if (!is_shield_generator(u.type)) continue;
            if (team >= 0 && player[ref_owner(ref)].team != team) continue;
            if (passes(u)) return true;
        }
    return false;
}

bool shieldgen_nearby(int tx, int ty, int team, bool ignore_shieldstatus) {
    return shieldgen_within_reach(
        tx, ty, team, [&](const _unit& u) { return u.shielding || ignore_shieldstatus; });
}

bool shieldgen_protects(int tx, int ty, int team) {
    // Each generator found is tested by a search around itself. With two at (5, 5) and (7, 5),
    // both are down and neither protects (4, 5).
    return shieldgen_within_reach(tx, ty, team, [](const _unit& u) { return shield_up(u); });
}
