/*
 * Keeps each player's roster in step with the tiles of `worldmap`, and loads the army characters.
 * A tile names its unit by one reference that splits into an owner and a roster slot, so a unit's
 * slot is its identity on the map. Emptying or sorting a roster therefore has to update the tiles
 * along with the records. Lookups go the other way, from tile to reference to roster slot.
 */
#include "player.h"

#include "map.h"
#include "platform/inifile.h"
#include "tables.h"

#include <vector>

_player player[NUM_PLAYERS];
_character* currentcharacter[NUM_PLAYERS] = {nullptr, nullptr, nullptr, nullptr};
std::vector<std::unique_ptr<_character>> character;

// The pointer leads to a roster slot, not to a particular unit: after sort_units the same address
// may hold another one.
_unit* _tile::unit_here_ptr() const {
    int ref = unit_here();
    if (ref < 0) return nullptr;
    return &player[ref_owner(ref)].unit[ref_slot(ref)];
}

_unit* living_unit_here(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    _unit* u = t ? t->unit_here_ptr() : nullptr;
    return u && u->exists ? u : nullptr;
}

_player::_player() : tintcolor(player_color(0, 0)) {}

void _player::reset() {
    clear_units();
    stats.reset();
    playing = everplaying = false;
    cash = 0;
}

// The tile is released before the record is overwritten, because the position is read from that
// record.
void _player::clear_units() {
    for (_unit& u : unit) {
        if (u.exists == 1)
            if (_tile* t = worldmap.get_tile(u.tilex, u.tiley)) t->unit = -1;
        // Whole records: an empty slot shows nothing of a map loaded before,
        // so equal worlds give equal dumps whatever each machine loaded.
        u = _unit();
    }
}

int _player::first_free_slot() const {
    for (int i = 0; i < MAX_ROSTER; ++i)
        if (unit[i].exists != 1) return i;
    return -1;
}

// The slot is sought in this roster but `p` becomes the owner, so `p` must be this player's own
// index or tiles would lead to the wrong roster.
int _player::create_unit(int type, int x, int y, int p) {
    int slot = first_free_slot();
    if (slot < 0) return -1;
    return unit[slot].create(type, x, y, p, slot) ? slot : -1;
}

void _player::ready_units() {
    for (_unit& u : unit) {
        u.ready = 1;
        u.canmove = true;
    }
}

int _player::units_in_play() const {
    int n = 0;
    for (const _unit& u : unit)
        if (u.exists == 1) ++n;
    return n;
}

// Past the first test this roster has no unit in play. An owned production building then averts
// defeat if it is empty or if the unit its tile names has `ready` at 1.
bool _player::defeated(int pnum) const {
    if (units_in_play() > 0) return false;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (!t->is_unit_producing() || t->owner != pnum) continue;
            const _unit* u = t->unit_here_ptr();
            if (!u || u->ready == 1) return false;
        }
    return true;
}

void _player::reapply_unitstats() {
    for (int i = 0; i < MAX_ROSTER; ++i) {
        _unit& u = unit[i];
        if (u.exists == 1) u.create(u.type, u.tilex, u.tiley, u.owner, i);
    }
}

int move_priority(const _unit& u) {
    if (u.type < 0 || u.type >= NUM_UNITS) return 4;
    const unitprops& t = unitstats[u.type];
    if (t.attacktype == 0) return 0;
    if (t.attacktype == 1) return t.cancapture ? 2 : 1;
    return 3;
}

void _player::sort_units() {
    mergesort_units(0, MAX_ROSTER - 1);
}

// For slots 0 to 49 the pivot is 24: slots 0-24 and 25-49 are sorted first, then merged.
void _player::mergesort_units(int min, int max) {
    if (min == max) return;
    const int pivot = (min + max) / 2;
    mergesort_units(min, pivot);
    mergesort_units(pivot + 1, max);

    // Merging reads from a copy, since writing a slot could destroy a unit not yet taken. Both
    // indices count within the copy: `l` from 0 to 24, `r` from 25 to 49 in that example. Only a
    // strictly greater left key yields to the right, which keeps equal units in order.
    std::vector<_unit> copy(unit + min, unit + max + 1);
    int l = 0, lend = pivot - min + 1;
    int r = lend, rend = max - min + 1;
    for (int i = 0; i <= max - min; ++i) {
        const _unit* taken;
        if (r == rend)
            taken = &copy[l++];
        else if (l == lend)
            taken = &copy[r++];
        else if (move_priority(copy[l]) > move_priority(copy[r]))
            taken = &copy[r++];
        else
            taken = &copy[l++];
        // Number and tile are rewritten at each merge level, so they match the slots after every
        // pass.
        _unit& dest = unit[min + i];
        dest = *taken;
        dest.number = static_cast<int16_t>(min + i);
        if (dest.exists == 1)
            if (_tile* t = worldmap.get_tile(dest.tilex, dest.tiley))
                t->set_unit(dest.owner, min + i);
    }
}

int32_t load_characters() {
    for (int n = 0; n < NUM_ARMIES; ++n) {
        std::string name = "army" + std::to_string(n + 1) + "_name";
        std::string desc = "army" + std::to_string(n + 1) + "_description";
        std::string picture = "data/graphics/army" + std::to_string(n + 1) + ".png";
        if (static_cast<int>(character.size()) <= n)
            character.push_back(std::make_unique<_character>());
        // An existing record is refilled in place, and emptied first so that nothing of the
        // previous load remains.
        _character& c = *character[n];
        c.destroy();
        c.setname(ini::text("armies", name.c_str(), "army"));
        c.setdescription(ini::text("armies", desc.c_str(), "-"));
        c.loadpicture(picture);
    }
    return 0;
}

void free_characters() {
    for (auto& c : character) c->destroy();
    character.clear();
}
