// The map in play: tiles, the camera and path maps.
#pragma once

#include "structs.h"

#include <cstdint>
#include <string>
#include <vector>

struct _unit;

const uint16_t MAP_MAX_L = 50; // largest map length in tiles
const uint16_t MAP_MAX_H = 50;
const uint16_t XMIN = 10; // smallest map the editor makes
const uint16_t YMIN = 10;
const int16_t UNREACHABLE = 9999; // path-map step of a tile that cannot be reached

// Visible map columns and rows, set from the screen size.
extern uint16_t XTILES;
extern uint16_t YTILES;

// A tile's step in the last path map, read and written as a number. A search
// ends the path map before it by moving `pathmap_generation` on, so it writes
// only the tiles it reaches: a step written under an older generation reads
// UNREACHABLE. That ends the steps of every map, copies of tiles included;
// only `worldmap` holds path maps.
// The generation moves on with every search (pathmap.cpp); 48 bits of it are
// kept with each step, so it never runs out.
extern uint64_t pathmap_generation;
class path_step {
public:
    operator int16_t() const {
        return bits >> 16 == pathmap_generation ? static_cast<int16_t>(bits) : UNREACHABLE;
    }
    path_step& operator=(int s) {
        bits = pathmap_generation << 16 | static_cast<uint16_t>(s);
        return *this;
    }

private:
    uint64_t bits = static_cast<uint16_t>(UNREACHABLE); // generation << 16 | step
};

struct _tile {
    int16_t unit = -1; // unit reference
    int16_t set = SET_LAND;
    int16_t number = 3;
    path_step step;             // cost in the last path map
    int16_t temp = UNREACHABLE; // path-map backup
    int16_t animated = -1;
    int16_t owner = -1; // only buildings take an owner
    int16_t oldset = -1;
    int16_t oldnum = -1;
    float animframe = 0;
    float burnframe = 0;
    bool burning = false;
    int16_t turnsused = 0;
    int16_t burnedfor = -1;
    int16_t x = -1;
    int16_t y = -1;

    bool is_building() const { return set == SET_BUILDING; }
    bool is_building(int n) const { return set == SET_BUILDING && number == n; }
    int building_type() const { return set == SET_BUILDING ? number : -1; }
    bool is_unit_producing() const { return set == SET_BUILDING && number > B_DERRICK; }
    bool is_HQ() const { return set == SET_BUILDING && number == B_HQ; }
    bool owned_by(int p) const { return set == SET_BUILDING && owner == p; }
    bool same_type(int code) const { return set == code / 100 && number == code % 100; }
    bool same_type(int s, int n) const { return set == s && number == n; }
    // The reference of the unit standing here, -1 for none (also for a
    // reference that names no roster slot).
    int unit_here() const { return valid_unit_ref(unit) ? unit : -1; }
    // Its roster record, nullptr for none (player.cpp, beside the rosters).
    _unit* unit_here_ptr() const;
    int get_owner() const { return owner; }
    int get_set() const { return set; }
    int get_number() const { return number; }
    int get_step() const { return step; }
    int get_temp() const { return temp; }

    void change_type(int s, int n);
    void change_owner(int p);
    void change_to_city() {
        number = B_DERRICK;
        set = SET_BUILDING;
    }
    void set_unit(int owner, int slot);
    void set_step(int s) { step = static_cast<int16_t>(s); }
    void set_temp(int t) { temp = static_cast<int16_t>(t); }
    void reset();

    // Queues the tile with its top left corner at screen pixel (x, y),
    // advancing its animation and fire (mapdraw.h).
    void draw(int x, int y);
    // Queues other_unit_here when given, then the unit standing here.
    void draw_unit(int x, int y, _unit* other_unit_here = nullptr);
};

// The view position: the tile in the view's top left cell and how far the
// picture is shifted right and down from that grid, in pixels.
struct _camera {
    int32_t scrollx = 0;
    int32_t scrolly = 0;
    int32_t offsetx = 0;
    int32_t offsety = 0;

    // A positive h moves the picture right, so the view shows tiles further
    // left. Never clamps to the map.
    void scroll(int h, int v);
    void jump_to(int x, int y);
    void jump_to_x(int x);
    void jump_to_y(int y);
    int get_scroll_x() const { return scrollx; }
    int get_scroll_y() const { return scrolly; }
    int get_offset_x() const { return offsetx; }
    int get_offset_y() const { return offsety; }
};

class _map {
public:
    _map();
    _map(int length, int height);
    _map(const _map& other);
    _map& operator=(const _map& other);

    void close();
    // Reads a map file; see mapfile.h. Only `worldmap` loads maps, since
    // the units of the file register on its tiles.
    bool load(const std::string& filename, bool reset_players);
    // Keeps the tiles that remain inside; new tiles are land 3. Units are
    // not touched.
    void resize(int length, int height);

    int get_length() const { return length; }
    int get_height() const { return height; }
    int get_num_players() const { return numplayers; }
    const std::string& get_name() const { return name; }
    void set_name(const std::string& n) { name = n; }
    void get_dimensions(unsigned& l, unsigned& h) const;
    void force_numplayers(int n);
    // The player count becomes the number of HQ tiles.
    void refresh_numplayers();

    bool tile_in_bounds(int x, int y) const { return x >= 0 && x < length && y >= 0 && y < height; }
    _tile* get_tile(int x, int y);
    const _tile* get_tile(int x, int y) const;
    _tile* get_mouseover_tile(int mx, int my);

    // Path maps (pathmap.cpp): every tile's step becomes the least cost of reaching it
    // from the start for a unit of player plyr with move type mtype
    // (UNREACHABLE where it cannot). Tiles of units of other teams block;
    // own and allied units are passed. Nothing happens for a start off the
    // map or a player outside 0..3.
    void create_pathmap(int plyr, int mtype, int startx, int starty);
    // Tiles costing more than limit stay UNREACHABLE.
    void create_limited_pathmap(int plyr, int mtype, int startx, int starty, int limit);
    void create_pathmap(int plyr, int mtype, int startx, int starty, bool limited);
    void backup_pathmap();  // temp = step on every tile
    void restore_pathmap(); // step = temp on every tile

    // Queues the view: a black backdrop, every visible tile, then (with
    // showunits) the units on them, row by row (mapdraw.h).
    void draw(bool showunits);

    _camera camera;

private:
    void allocate(int length, int height); // ends the program when memory runs out

    std::string name;
    int32_t length = 0;
    int32_t height = 0;
    int32_t numplayers = 0;
    std::vector<_tile> tiles; // (x, y) at x + y * length
};

extern _map worldmap;

// The unit reference on a tile of `worldmap`, -1 for none or off the map.
int any_unit_here(int x, int y);
