#include "mapscan.h"

#include "map.h"

std::vector<_connectedlocs> beaches;
std::vector<_loc> teleports;

namespace {

const int MAX_BEACH_SHOAL = 24; // shoal numbers above this are open water

// Per-tile group index of the scan, so the fill's listed-test is a lookup;
// beach_already_listed keeps the plain search for outside callers.
std::vector<int> listed_in;
bool scanning = false;

bool listed(int x, int y) {
    return listed_in[size_t(x + y * worldmap.get_length())] >= 0;
}

void list_in(int bnum, int x, int y) {
    beaches[size_t(bnum)].loc.push_back(_loc(x, y));
    listed_in[size_t(x + y * worldmap.get_length())] = bnum;
}

} // namespace

bool is_beach(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    if (!t) return false;
    return (t->set == SET_SHOAL && t->number <= MAX_BEACH_SHOAL) || t->is_building(B_SHIPYARD);
}

bool beach_already_listed(int x, int y) {
    for (const _connectedlocs& g : beaches)
        for (const _loc& l : g.loc)
            if (l.x == x && l.y == y) return true;
    return false;
}

void get_teleports() {
    teleports.clear();
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->same_type(SET_SPECIAL, S_TELEPORTER))
                teleports.push_back(_loc(x, y));
}

void add_surrounding_beaches(int bnum, int x, int y) {
    if (bnum < 0 || size_t(bnum) >= beaches.size() || !worldmap.tile_in_bounds(x, y)) return;
    bool own_scan = !scanning;
    if (own_scan) {
        // Called on its own: mark what the groups already hold.
        listed_in.assign(size_t(worldmap.get_length() * worldmap.get_height()), -1);
        for (size_t g = 0; g < beaches.size(); ++g)
            for (const _loc& l : beaches[g].loc)
                if (worldmap.tile_in_bounds(l.x, l.y))
                    listed_in[size_t(l.x + l.y * worldmap.get_length())] = int(g);
    }
    // An explicit stack with each frame's next neighbour keeps the order of
    // the recursive walk without its depth (a group can hold 2500 tiles).
    struct frame {
        int x, y, next;
    };
    static const int dx[4] = {-1, 1, 0, 0}; // west, east, north, south
    static const int dy[4] = {0, 0, -1, 1};
    std::vector<frame> stack;
    stack.push_back({x, y, 0});
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == 4) {
            stack.pop_back();
            continue;
        }
        int nx = f.x + dx[f.next], ny = f.y + dy[f.next];
        ++f.next;
        if (!worldmap.tile_in_bounds(nx, ny) || !is_beach(nx, ny) || listed(nx, ny)) continue;
        list_in(bnum, nx, ny);
        stack.push_back({nx, ny, 0});
    }
    if (own_scan) listed_in.clear();
}

void get_connected_beaches() {
    beaches.clear();
    beaches.reserve(5);
    listed_in.assign(size_t(worldmap.get_length() * worldmap.get_height()), -1);
    scanning = true;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            if (!is_beach(x, y) || listed(x, y)) continue;
            beaches.emplace_back();
            beaches.back().loc.reserve(10);
            list_in(int(beaches.size()) - 1, x, y);
            add_surrounding_beaches(int(beaches.size()) - 1, x, y);
        }
    scanning = false;
    listed_in.clear();
}
