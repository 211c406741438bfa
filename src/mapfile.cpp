#include "mapfile.h"

#include "debuglog.h"
#include "map.h"
#include "player.h"
#include "structs.h"
#include "tables.h"

#include "platform/files.h"

#include <fstream>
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

// Armies 0, 1, 2, 0; the fourth slot takes the first army's third tint.
static void reset_players_for_map() {
    static const int army[NUM_PLAYERS] = {0, 1, 2, 0};
    static const int tint[NUM_PLAYERS] = {0, 0, 0, 2};
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].reset();
        player[i].number = army[i];
        player[i].tintcolor = player_color(army[i], tint[i]);
    }
}

static const char* const BAD_NUMBER = ": unexpected end or bad number";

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
    const std::string prefix = "Error loading map " + filename;
    const std::string bad_number = prefix + BAD_NUMBER;

    // Every read is checked: a value that is missing or no number ends the load.
    auto next = [&](int& v) { return static_cast<bool>(in >> v); };
    map_header head;
    const std::string bad_header = read_map_header(in, head);
    if (!bad_header.empty()) return refuse(prefix + bad_header);
    const int l = head.length, h = head.height, players = head.players;
    numplayers = players;
    allocate(l, h);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x) {
            int code, owner;
            if (!next(code) || !next(owner)) return refuse(bad_number);
            // A code outside the picture sets has nothing to draw, nor a terrain
            // the rules know.
            if (!valid_tile_code(code))
                return refuse(prefix + ", tile code is " + std::to_string(code) + " on tile " +
                              std::to_string(x) + ", " + std::to_string(y));
            _tile& t = tiles[x + y * l];
            t.change_type(code / 100, code % 100);
            t.change_owner(owner);
        }

    for (int i = 0; i < players * MAX_ROSTER; ++i) {
        int x, y, type, owner;
        if (!next(x)) return refuse(bad_number);
        if (x == -1) break;
        if (!next(y) || !next(type) || !next(owner)) return refuse(bad_number);
        if (owner < 0 || owner >= NUM_PLAYERS)
            return refuse(prefix + ", unit owner is " + std::to_string(owner));
        if (type < 0 || type >= NUM_UNITS)
            return refuse(prefix + ", unit type is " + std::to_string(type));
        if (!tile_in_bounds(x, y))
            return refuse(prefix + ", unit tile is " + std::to_string(x) + ", " +
                          std::to_string(y));
        const std::string taken = second_unit_refusal(*this, x, y);
        if (!taken.empty()) return refuse(prefix + ": " + taken);
        if (player[owner].create_unit(type, x, y, owner) < 0)
            return refuse("Error loading predeployed units.  Probably managed to have more "
                          "units than the limit allows for a player");
    }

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

// The header's count bounds how many units the reader takes (count * 50), so
// it follows the highest HQ owner; units of higher slots are still written.
static int header_players() {
    bool owns_hq[NUM_PLAYERS] = {};
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->is_HQ() && t->owner >= 0 && t->owner < NUM_PLAYERS) owns_hq[t->owner] = true;
        }
    if (owns_hq[3]) return 4;
    if (owns_hq[2]) return 3;
    return 2;
}

bool write_map(const std::string& path) {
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
    if (!files::write_atomically(path, out.str())) {
        qfdebug("Error writing map file: " + path);
        return false;
    }
    return true;
}
