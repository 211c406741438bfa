/*
 * Holds the map in play and the operations on its tiles, camera and player count. Tile lookups
 * pass a bounds test and give null off the map, so a caller must test the pointer. Giving a map
 * its tiles by size or by assignment ends the program when memory runs out, while a resize that
 * fails keeps the old map. The camera is a whole-tile position plus a pixel shift, and the mouse
 * lookup undoes both. The player count is a stored number, recounted from the HQ tiles on a resize
 * or on request.
 */
#include "map.h"

#include "debuglog.h"

#include <cmath>
#include <cstdlib>
#include <new>

uint16_t XTILES = 800 / MAP_TILE_SIZE - 5;
uint16_t YTILES = 600 / MAP_TILE_SIZE;

_map worldmap;

bool _loc::valid() const {
    return worldmap.tile_in_bounds(x, y);
}

void _tile::change_type(int s, int n) {
    set = static_cast<int16_t>(s);
    number = static_cast<int16_t>(n);
}

// Ignored unless the tile is already a building, so a caller that changes both must call
// change_type first. A player number outside the valid range becomes -1, neutral.
void _tile::change_owner(int p) {
    if (set != SET_BUILDING) return;
    owner = static_cast<int16_t>((p >= -1 && p < NUM_PLAYERS) ? p : -1);
}

void _tile::set_unit(int o, int slot) {
    unit = static_cast<int16_t>((o == -1 || slot == -1) ? -1 : unit_ref(o, slot));
}

// A default tile has x and y of -1, so the tile's place is saved and put back.
void _tile::reset() {
    int16_t keepx = x, keepy = y;
    *this = _tile();
    burnedfor = 0;
    x = keepx;
    y = keepy;
}

// Leaves both offsets in 0..MAP_TILE_SIZE - 1 by trading whole tiles for scroll steps. With 32
// pixel tiles, an offsetx of 28 scrolled by 10 makes 38, so scrollx drops by one and offsetx ends
// as 6.
void _camera::scroll(int h, int v) {
    offsetx += h;
    offsety += v;
    while (offsetx >= MAP_TILE_SIZE) {
        --scrollx;
        offsetx -= MAP_TILE_SIZE;
    }
    while (offsetx < 0) {
        ++scrollx;
        offsetx += MAP_TILE_SIZE;
    }
    while (offsety < 0) {
        ++scrolly;
        offsety += MAP_TILE_SIZE;
    }
    while (offsety >= MAP_TILE_SIZE) {
        --scrolly;
        offsety -= MAP_TILE_SIZE;
    }
}

void _camera::jump_to(int x, int y) {
    jump_to_x(x);
    jump_to_y(y);
}

void _camera::jump_to_x(int x) {
    scrollx = x;
    offsetx = 0;
}

void _camera::jump_to_y(int y) {
    scrolly = y;
    offsety = 0;
}

_map::_map() : name("newmap") {}

_map::_map(int l, int h) : name("newmap") {
    allocate(l, h);
}

_map::_map(const _map& other) {
    *this = other;
}

static void out_of_memory(int l, int h) {
    qfdebug("Error allocating memory for map (" + std::to_string(l) + " x " + std::to_string(h) +
            ")");
    std::exit(1);
}

// New tiles of land 3 that know their place.
static bool make_tiles(std::vector<_tile>& out, int l, int h) {
    // Tested before the casts below, which would turn a negative size into a huge count.
    if (l < 0 || h < 0) return false;
    try {
        out.assign(static_cast<size_t>(l) * static_cast<size_t>(h), _tile());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x) {
            _tile& t = out[x + y * l];
            t.x = static_cast<int16_t>(x);
            t.y = static_cast<int16_t>(y);
        }
    return true;
}

void _map::allocate(int l, int h) {
    if (!make_tiles(tiles, l, h)) out_of_memory(l, h);
    length = l;
    height = h;
}

_map& _map::operator=(const _map& other) {
    if (this == &other) return *this;
    try {
        tiles = other.tiles;
    } catch (const std::bad_alloc&) {
        out_of_memory(other.length, other.height);
    }
    name = other.name;
    length = other.length;
    height = other.height;
    numplayers = other.numplayers;
    camera = other.camera;
    return *this;
}

void _map::close() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<_tile>().swap(tiles);
    camera = _camera();
    name.clear();
    length = height = numplayers = 0;
}

void _map::resize(int l, int h) {
    std::vector<_tile> fresh;
    if (!make_tiles(fresh, l, h)) {
        qfdebug("Error resizing map!");
        return;
    }
    // Old and new rows differ in length, so each side has its own index: going from 20 to 15
    // columns, tile (2, 1) moves from 22 to 17.
    for (int y = 0; y < h && y < height; ++y)
        for (int x = 0; x < l && x < length; ++x) fresh[x + y * l] = tiles[x + y * length];
    tiles.swap(fresh);
    length = l;
    height = h;
    refresh_numplayers();
}

void _map::get_dimensions(unsigned& l, unsigned& h) const {
    l = static_cast<unsigned>(length);
    h = static_cast<unsigned>(height);
}

void _map::force_numplayers(int n) {
    numplayers = n;
    if (n < 2 || n > 4)
        qfdebug("Forcing numplayers to " + std::to_string(n) +
                ", but I don't think this'll end well...");
}

// Neutral HQs count too, since only the tile type is tested.
void _map::refresh_numplayers() {
    int count = 0;
    for (const _tile& t : tiles)
        if (t.is_HQ()) ++count;
    numplayers = count;
    if (count < 2 || count > 4)
        qfdebug("Map error!  " + name + " has " + std::to_string(count) + "HQs");
}

_tile* _map::get_tile(int x, int y) {
    return tile_in_bounds(x, y) ? &tiles[x + y * length] : nullptr;
}

const _tile* _map::get_tile(int x, int y) const {
    return tile_in_bounds(x, y) ? &tiles[x + y * length] : nullptr;
}

_tile* _map::get_mouseover_tile(int mx, int my) {
    // Real division: pixels left of or above the offset lie in column or row -1.
    int col = camera.scrollx + static_cast<int>(std::floor((mx - camera.offsetx) / 32.0));
    int row = camera.scrolly + static_cast<int>(std::floor((my - camera.offsety) / 32.0));
    return get_tile(col, row);
}

int any_unit_here(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t ? t->unit_here() : -1;
}

