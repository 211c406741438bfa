#include "mapfile.h"

#include "debuglog.h"
#include "map.h"
#include "player.h"
#include "structs.h"
#include "tables.h"

#include "platform/files.h"

#include <algorithm>
#include <sstream>

std::string mapname_from_filename(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ending = ".map";
    if (name.size() >= ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        name.resize(name.size() - ending.size());
    return name;
}

static void reset_players_for_map() {
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].reset();
        player[i].number = SLOT_ARMY[i];
        player[i].tintcolor = player_color(SLOT_ARMY[i], SLOT_TINT[i]);
    }
}

static const char* const BAD_NUMBER = ": unexpected end or bad number";
static const char* const ROSTER_FULL = "Error loading predeployed units.  Probably managed to have "
                                       "more units than the limit allows for a player";

std::string read_map_header(std::istream& in, map_header& h) {
    h = map_header();
    int v[3] = {0, 0, 0};
    int read = 0;
    while (read < 3 && in >> v[read]) ++read;
    // The minimap, previews and messages hold at most 50 by 50 tiles.
    static const struct {
        int map_header::*field;
        const char* says;
        int min, max;
    } bounds[3] = {{&map_header::length, ", length is ", 0, MAP_MAX_L},
                   {&map_header::height, ", height is ", 0, MAP_MAX_H},
                   {&map_header::players, ", number of players is ", 2, 4}};
    int kept = 0;
    for (; kept < read && v[kept] >= bounds[kept].min && v[kept] <= bounds[kept].max; ++kept)
        h.*bounds[kept].field = v[kept];
    if (read < 3) return BAD_NUMBER;
    if (kept < 3) return bounds[kept].says + std::to_string(v[kept]);
    return std::string();
}

std::string second_unit_refusal(const _map& map, int x, int y) {
    const _tile* t = map.get_tile(x, y);
    if (!t || t->unit_here() < 0) return std::string();
    return "two units on tile " + std::to_string(x) + ", " + std::to_string(y);
}

std::string read_map_file(std::istream& in, const std::string& filename, map_contents& m) {
    m = map_contents();
    const std::string prefix = "Error loading map " + filename;
    const std::string bad_number = prefix + BAD_NUMBER;
    // Every read is checked: a value that is missing or no number ends the load.
    auto next = [&](int& v) { return static_cast<bool>(in >> v); };
    const std::string bad_header = read_map_header(in, m.head);
    if (!bad_header.empty()) return prefix + bad_header;
    const int l = m.head.length, h = m.head.height;
    m.codes.reserve(size_t(l) * size_t(h));
    m.owners.reserve(size_t(l) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x) {
            int code, owner;
            if (!next(code) || !next(owner)) return bad_number;
            // A code outside the picture sets has nothing to draw, nor a terrain
            // the rules know.
            if (!valid_tile_code(code))
                return prefix + ", tile code is " + std::to_string(code) + " on tile " +
                       std::to_string(x) + ", " + std::to_string(y);
            m.codes.push_back(code);
            m.owners.push_back(owner);
        }

    // The list runs to its terminator, whatever the header's count: a unit of a
    // player without an HQ is a map the editor makes. Four full rosters bound it.
    std::vector<bool> taken(size_t(l) * size_t(h), false);
    int per_player[NUM_PLAYERS] = {};
    for (;;) {
        map_contents::unit u;
        if (!next(u.x)) return bad_number;
        if (u.x == -1) break;
        if (!next(u.y) || !next(u.type) || !next(u.owner)) return bad_number;
        if (u.owner < 0 || u.owner >= NUM_PLAYERS)
            return prefix + ", unit owner is " + std::to_string(u.owner);
        if (u.type < 0 || u.type >= NUM_UNITS)
            return prefix + ", unit type is " + std::to_string(u.type);
        if (u.x < 0 || u.x >= l || u.y < 0 || u.y >= h)
            return prefix + ", unit tile is " + std::to_string(u.x) + ", " + std::to_string(u.y);
        // A second unit would take the tile from the first, which would stay in
        // its roster as a ghost.
        const size_t at = size_t(u.x) + size_t(u.y) * size_t(l);
        if (taken[at])
            return prefix + ": two units on tile " + std::to_string(u.x) + ", " +
                   std::to_string(u.y);
        taken[at] = true;
        if (++per_player[u.owner] > MAX_ROSTER) return ROSTER_FULL;
        m.units.push_back(u);
    }
    return std::string();
}

bool _map::load(const std::string& filename, bool reset_players) {
    if (this != &worldmap) {
        qfdebug("Error loading map " + filename + ": maps load only into the map in play");
        return false;
    }
    std::istringstream in = files::read_regular_stream(filename);
    if (!in) {
        qfdebug("Couldn't load map file: " + filename);
        return false;
    }
    close();
    if (reset_players) reset_players_for_map();

    // A refused file leaves no map and, as no unit can stand on it, no unit.
    auto refuse = [&](const std::string& why) {
        qfdebug(why);
        close();
        for (_player& p : player) p.clear_units();
        return false;
    };
    map_contents m;
    const std::string problem = read_map_file(in, filename, m);
    if (!problem.empty()) return refuse(problem);

    const int l = m.head.length, h = m.head.height;
    numplayers = m.head.players;
    allocate(l, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x) {
            const size_t i = size_t(x) + size_t(y) * size_t(l);
            _tile& t = tiles[i];
            t.change_type(m.codes[i] / 100, m.codes[i] % 100);
            t.change_owner(m.owners[i]);
        }
    // Rosters that were not emptied before the load may still fill up here.
    for (const map_contents::unit& u : m.units)
        if (player[u.owner].create_unit(u.type, u.x, u.y, u.owner) < 0) return refuse(ROSTER_FULL);

    name = mapname_from_filename(filename);
    refresh_numplayers();
    return true;
}

bool load_map(const std::string& mapname, const std::string& path, bool reset_players) {
    worldmap.close();
    if (reset_players) {
        reset_players_for_map();
    } else {
        for (_player& p : player) {
            p.clear_units();
            p.stats.reset();
        }
    }
    bool loaded = worldmap.load(path, reset_players);
    worldmap.set_name(mapname);
    const int n = worldmap.get_num_players();
    for (int i = 0; i < NUM_PLAYERS; ++i) player[i].playing = player[i].everplaying = i < n;
    worldmap.camera.jump_to(worldmap.get_length() / 2 - XTILES / 2,
                            worldmap.get_height() / 2 - YTILES / 2);

    // Units of a slot that does not play stay on the map, on team 0 unless
    // the set-up says otherwise.
    for (int p = n; p < NUM_PLAYERS; ++p)
        for (const _unit& u : player[p].unit)
            if (u.exists == 1)
                qfdebug("Player " + std::to_string(p) + " does not play on " + mapname +
                        ", but its " + unit_name(u.type) + " stays on tile " +
                        std::to_string(u.tilex) + ", " + std::to_string(u.tiley));
    return loaded && n >= 2 && n <= 4;
}

// The count covers every player the file names, by an HQ or by a unit, so
// that count * 50 bounds the unit list as the format has it.
static int header_players() {
    int highest = 1;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->is_HQ() && t->owner >= 0 && t->owner < NUM_PLAYERS)
                highest = std::max(highest, int(t->owner));
        }
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (const _unit& u : player[p].unit)
            if (u.exists == 1) highest = std::max(highest, p);
    return highest + 1;
}

std::string map_text() {
    std::ostringstream out;
    const int l = worldmap.get_length(), h = worldmap.get_height();
    out << l << "\n" << h << "\n" << header_players() << "\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < l; ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            out << t->set * 100 + t->number << " " << t->owner << " ";
        }
        out << "\n";
    }
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (const _unit& u : player[p].unit)
            if (u.exists == 1)
                out << u.tilex << "\n" << u.tiley << "\n" << u.type << "\n" << p << "\n";
    out << "-1\n";
    return out.str();
}

bool write_map(const std::string& path) {
    if (!files::write_atomically(path, map_text())) {
        qfdebug("Error writing map file: " + path);
        return false;
    }
    return true;
}
