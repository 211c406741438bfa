// qf_mapmake: turns the map sources of tools/maps into the game's map files
// (maps/<name>.map) and production profiles (maps/<name>.ai), and preset
// sources into ai/<name>.ai.
// Usage: qf_mapmake <unit table ini> <repository root> <source>...
//
// A source is text:
//   name: Duel            (or "preset: Balanced" for a profile preset)
//   symmetry: none | rot180 | rot4
//   terrain:              rows of one character per tile (see TERRAIN)
//   units:                rows of the same size, one character per unit (see UNITS)
//   unit: <player> <type> <x> <y>       a unit with an explicit owner
//   profile: <type> <weight> <limit>    overrides of the default profile
// With rot180 the rows give the top half and the bottom half is the same
// turned half a turn; with rot4 they give the top-left quarter of a square
// map and the other quarters are it turned by quarter turns. HQ digits
// 1..4 belong to players 0..3 and advance by one in each turned copy.
// Upper-case buildings and the units of the grid belong to the player of
// the nearest HQ; lower-case buildings are neutral.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/common/ini.h"

namespace {

// Ends the whole run with exit code 1: later sources are not processed, while files already
// written for earlier ones stay. Being noreturn, it may stand last in functions that return a
// value, such as land_code.
[[noreturn]] void fail(const std::string& src, const std::string& msg) {
    std::fprintf(stderr, "qf_mapmake: %s: %s\n", src.c_str(), msg.c_str());
    std::exit(1);
}

// Position in tiles of the full map, type as an index into the unit table, owner as player 0..3.
struct Unit {
    int x, y, type, owner;
};

// One parsed source, with the grids still holding just the part that was drawn; expand applies the
// symmetry. The name becomes the file name of the outputs.
struct Source {
    std::string path, name;
    bool preset = false;
    std::string symmetry = "none";
    std::vector<std::string> terrain, units;
    std::vector<Unit> explicit_units;
    std::vector<std::pair<std::string, std::pair<int, int>>> profile;
};

// Default production profile by unit name: weight, limit.
const std::map<std::string, std::pair<int, int>> DEFAULT_PROFILE = {
    {"Infantry", {40, 8}},
    {"Trooper", {25, 5}},
    {"Mechanic", {6, 2}},
    {"Recon", {18, 3}},
    {"Tank", {30, 6}},
    {"Artillery", {20, 4}},
    {"Rockets", {8, 2}},
    {"Flak", {12, 3}},
    {"APC", {8, 2}},
    {"Shield Generator", {4, 1}},
    {"Deployable Portal", {1, 1}},
    {"Flamer", {14, 3}},
    {"Gunship", {15, 3}},
    {"Fighter", {10, 2}},
    {"Bomber", {8, 2}},
    {"T Copter", {5, 1}},
    {"Cruiser", {12, 2}},
    {"Submarine", {10, 2}},
    {"Lander", {5, 1}},
    {"Battleship", {8, 1}},
};

// Letter case matters here: 't' is a Trooper and 'T' a Tank. '.' is not listed because main skips
// it as an empty tile before looking here.
const std::map<char, std::string> UNITS = {
    {'i', "Infantry"},
    {'t', "Trooper"},
    {'m', "Mechanic"},
    {'r', "Recon"},
    {'T', "Tank"},
    {'a', "Artillery"},
    {'R', "Rockets"},
    {'k', "Flak"},
    {'p', "APC"},
    {'s', "Shield Generator"},
    {'o', "Deployable Portal"},
    {'f', "Flamer"},
    {'g', "Gunship"},
    {'j', "Fighter"},
    {'b', "Bomber"},
    {'c', "T Copter"},
    {'C', "Cruiser"},
    {'u', "Submarine"},
    {'l', "Lander"},
    {'B', "Battleship"},
};

// Takes in HQ digits and neutral buildings too, since this test serves the joining of roads and
// not ownership.
bool is_building(char c) {
    return std::string("1234FfAaSsDd").find(c) != std::string::npos;
}
// Buildings count as road, so a road tile gets an arm toward a building beside it. The 0 that
// stands for "off the map" does not count.
bool is_roadlike(char c) {
    return c == '#' || c == '=' || is_building(c);
}
// Leaves out '~' and 'b'; the callers in land_code add those where rivers and shoals need them.
bool is_water(char c) {
    return c == 'o' || c == 'O' || c == 'w';
}

// Reads a source line by line; grid points at the row list being filled, or is null between grids.
// Checks here are about line syntax and the name, while sizes are checked in expand and unit names
// in main.
Source parse(const std::string& path) {
    std::ifstream f(path);
    if (!f) fail(path, "cannot open");
    Source s;
    s.path = path;
    std::string line;
    std::vector<std::string>* grid = nullptr;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = qfini::trim(line);
        // Inside a grid every line up to the next blank one is a row, so
        // that rows may start with '#' (road) or hold ':' (dirt).
        if (grid) {
            // The end of the file closes a grid as well. Rows are stored trimmed, so a space at
            // either end of a row is not a tile and would shorten the row.
            if (t.empty()) {
                grid = nullptr;
            } else {
                grid->push_back(t);
            }
            continue;
        }
        if (t.empty() || t[0] == '#') continue;
        auto after = [&](const char* key) {
            return qfini::trim(t.substr(std::string(key).size()));
        };
        if (t.rfind("name:", 0) == 0) {
            s.name = after("name:");
        } else if (t.rfind("preset:", 0) == 0) {
            s.name = after("preset:");
            s.preset = true;
        } else if (t.rfind("symmetry:", 0) == 0) {
            s.symmetry = after("symmetry:");
        } else if (t == "terrain:") {
            grid = &s.terrain;
        } else if (t == "units:") {
            grid = &s.units;
        } else if (t.rfind("unit:", 0) == 0) {
            // Owner, type and position are split at white space, so a type name of two words has
            // to be written with an underscore: "0 T_Copter 3 4" gives player 0 a "T Copter" at
            // 3,4.
            std::istringstream in(after("unit:"));
            Unit u{};
            std::string type;
            if (!(in >> u.owner >> type >> u.x >> u.y)) fail(path, "bad unit line: " + t);
            for (char& c : type)
                if (c == '_') c = ' ';
            // The unit table is not known here, so the type number stays -1 until main fills it
            // in.
            u.type = -1;
            s.explicit_units.push_back(u);
            // The '@' entries lie in profile in the same order as explicit_units, and main relies
            // on this to pair the two lists. Adding to one without the other would give units the
            // wrong type.
            s.profile.push_back({"@" + type, {0, 0}}); // the type, resolved later by name
        } else if (t.rfind("profile:", 0) == 0) {
            std::istringstream in(after("profile:"));
            std::string type;
            int w, l;
            if (!(in >> type >> w >> l)) fail(path, "bad profile line: " + t);
            for (char& c : type)
                if (c == '_') c = ' ';
            s.profile.push_back({type, {w, l}});
        } else {
            fail(path, "unexpected line: " + t);
        }
    }
    if (s.name.empty()) fail(path, "no name");
    return s;
}

// Both grids are indexed [y][x] and have h rows of w characters; '.' in u means no unit.
struct Map {
    int w = 0, h = 0;
    std::vector<std::string> t, u; // full terrain and unit grids
    std::vector<int> hq_digit_shift;
};

// Builds the whole map from the given part and the symmetry.
Map expand(const Source& s) {
    // The sizes are checked before anything is copied, because the loops below index each row up
    // to pw and both grids up to ph.
    Map m;
    int pw = int(s.terrain.empty() ? 0 : s.terrain[0].size()), ph = int(s.terrain.size());
    for (const std::string& r : s.terrain)
        if (int(r.size()) != pw) fail(s.path, "terrain rows differ in length");
    std::vector<std::string> units = s.units;
    // A source without a unit grid gets one of empty tiles, so the code below need not tell the
    // two cases apart.
    if (units.empty()) units.assign(ph, std::string(pw, '.'));
    if (int(units.size()) != ph) fail(s.path, "unit grid has a different height");
    for (const std::string& r : units)
        if (int(r.size()) != pw) fail(s.path, "unit rows differ in length from the terrain");
    // Advances an HQ digit by k players, wrapping after 4, and leaves other characters alone: '4'
    // with k = 1 gives (3 + 1) % 4 = 0, hence '1'.
    auto shift_hq = [](char c, int k) {
        return (c >= '1' && c <= '4') ? char('1' + (c - '1' + k) % 4) : c;
    };
    if (s.symmetry == "none") {
        m.w = pw;
        m.h = ph;
        m.t = s.terrain;
        m.u = units;
    } else if (s.symmetry == "rot180") {
        // Tile x,y goes to w-1-x, h-1-y in the lower half. With a part of 10 by 5 the map is 10 by
        // 10, and 2,1 is repeated at 7,8.
        m.w = pw;
        m.h = ph * 2;
        m.t.assign(m.h, std::string(m.w, '.'));
        m.u = m.t;
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) {
                m.t[y][x] = s.terrain[y][x];
                m.u[y][x] = units[y][x];
                m.t[m.h - 1 - y][m.w - 1 - x] = shift_hq(s.terrain[y][x], 1);
                // Units are copied unchanged: their owner comes from the nearest HQ, which is
                // another player's in the turned half.
                m.u[m.h - 1 - y][m.w - 1 - x] = units[y][x];
            }
    } else if (s.symmetry == "rot4") {
        if (pw != ph) fail(s.path, "rot4 needs a square quarter");
        int n = pw * 2;
        m.w = m.h = n;
        m.t.assign(n, std::string(n, '.'));
        m.u = m.t;
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) {
                // Follows one tile through its four places, turning about the centre of the full
                // map. With n = 20, tile 2,3 goes to 16,2, then 17,16, then 3,17; a further turn
                // would lead back to 2,3. The turn number k is also the HQ shift.
                int px = x, py = y;
                for (int k = 0; k < 4; k++) {
                    m.t[py][px] = shift_hq(s.terrain[y][x], k);
                    m.u[py][px] = units[y][x];
                    int nx = n - 1 - py, ny = px; // a quarter turn clockwise
                    px = nx;
                    py = ny;
                }
            }
    } else {
        fail(s.path, "unknown symmetry " + s.symmetry);
    }
    return m;
}

// Gives the number the map file stores for a tile. The preview reads it as tile set times 100 plus
// picture number, so 105 is picture 5 of set 1. Roads, bridges, rivers and shoals depend on their
// four neighbours, the rest on the character alone.
int land_code(const Map& m, int x, int y, const std::string& path) {
    // Gives 0 beyond the edges, so a neighbour test can tell the outside from a tile.
    auto at = [&](int xx, int yy) -> char {
        if (xx < 0 || yy < 0 || xx >= m.w || yy >= m.h) return 0;
        return m.t[yy][xx];
    };
    char c = m.t[y][x];
    // Neighbour bits: 1 above, 2 right, 4 below, 8 left. Matching tiles above and below give 1 + 4
    // = 5, left and right give 2 + 8 = 10.
    auto mask_of = [&](bool (*pred)(char)) {
        int mk = 0;
        if (pred(at(x, y - 1))) mk |= 1;
        if (pred(at(x + 1, y))) mk |= 2;
        if (pred(at(x, y + 1))) mk |= 4;
        if (pred(at(x - 1, y))) mk |= 8;
        return mk;
    };
    switch (c) {
    case '.':
        return 3;
    case 't':
        return 2;
    case 'm':
        return 4;
    case ':':
        return 16;
    case '*':
        return 17;
    case 'y':
        return 18;
    case 'v':
        return 19;
    case 'o':
        return 200;
    case 'O':
        return 201;
    case 'w':
        return 325;
    case '@':
        return 600;
    case 'X':
        return 601;
    case '1':
    case '2':
    case '3':
    case '4':
        return 400;
    case 'D':
    case 'd':
        return 401;
    case 'F':
    case 'f':
        return 402;
    case 'A':
    case 'a':
        return 403;
    case 'S':
    case 's':
        return 404;
    case '#': {
        // Indexed by the neighbour mask: road above and below (5) gives picture 1, left and right
        // (10) picture 0, above and right (3) picture 5.
        static const int road_num[16] = {0, 1, 0, 5, 1, 1, 6, 12, 0, 8, 0, 11, 7, 10, 9, 13};
        return road_num[mask_of([](char k) { return is_roadlike(k); })];
    }
    case '=': {
        int mk = mask_of([](char k) { return is_roadlike(k); });
        // 10 is the right and left bits together, so road on either side selects 14, and a bridge
        // without one gets 15.
        return (mk & 10) ? 14 : 15;
    }
    case '~':
        // A river runs on past the edge of the map.
        return 100 + mask_of([](char k) {
                   return k == 0 || k == '~' || k == '=' || is_water(k) || k == 'b';
               });
    // Unlike a river, a shoal does not count the outside as water, so at the edge that bit stays
    // clear.
    case 'b':
        return 300 + mask_of([](char k) { return is_water(k) || k == '~'; });
    }
    fail(path, std::string("unknown terrain character '") + c + "' at " + std::to_string(x) + "," +
                   std::to_string(y));
}

// Writes weight and limit for each name in table order, without the name, so a pair's place in the
// file tells the unit type. Names missing from the defaults get 1 and 1.
std::string profile_text(const Source& s, const std::vector<std::string>& names) {
    std::ostringstream out;
    for (const std::string& n : names) {
        std::pair<int, int> wl = {1, 1};
        auto d = DEFAULT_PROFILE.find(n);
        if (d != DEFAULT_PROFILE.end()) wl = d->second;
        // There is no break, so the last of several overrides wins. The '@' entries carry that
        // mark in their name and so do not match the plain unit name.
        for (const auto& p : s.profile)
            if (p.first == n) wl = p.second;
        out << wl.first << "\n" << wl.second << "\n";
    }
    return out.str();
}

// Comes back only when the write succeeded; otherwise the run ends.
void write(const std::string& path, const std::string& text) {
    if (!files::write_atomically(path, text)) fail(path, "cannot write");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qf_mapmake <unit table ini> <repository root> <source>...\n");
        return 2;
    }
    qfini::File ini;
    std::string err;
    if (!qfini::load(argv[1], ini, err)) fail(argv[1], err);
    std::vector<std::string> names;
    // A unit's place in this list is its type number in the map file, so reading stops at the
    // first gap instead of skipping it; later entries would otherwise move down to wrong numbers.
    for (int k = 0; k < 30; k++) {
        std::string n = ini.get("unitnames", "unit" + std::to_string(k), "-");
        if (n == "-") break;
        for (char& c : n)
            if (c == '_') c = ' ';
        names.push_back(n);
    }
    // Must compare with spaces, as both the table names and the source names had their underscores
    // replaced.
    auto type_of = [&](const std::string& n, const std::string& src) {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == n) return int(i);
        fail(src, "unknown unit type " + n);
    };
    std::string root = argv[2];
    for (int a = 3; a < argc; a++) {
        Source s = parse(argv[a]);
        // Called for its check alone: a misspelt override would otherwise match nothing in
        // profile_text and be lost without a message. This comes before the preset branch so that
        // presets are checked too.
        for (const auto& p : s.profile)
            if (p.first[0] != '@') type_of(p.first, s.path);
        if (s.preset) {
            write(root + "/ai/" + s.name + ".ai", profile_text(s, names));
            continue;
        }
        Map m = expand(s);
        // Tests the expanded size, so a rot4 quarter may be 5 to 25 tiles wide.
        if (m.w < 10 || m.h < 10 || m.w > 50 || m.h > 50) fail(s.path, "size outside 10..50");
        // HQs and the owner of everything else by the nearest HQ.
        std::vector<std::pair<int, int>> hq(4, {-1, -1});
        for (int y = 0; y < m.h; y++)
            for (int x = 0; x < m.w; x++) {
                char c = m.t[y][x];
                if (c >= '1' && c <= '4') {
                    if (hq[c - '1'].first >= 0) fail(s.path, std::string("two HQs of player ") + c);
                    hq[c - '1'] = {x, y};
                }
            }
        // Player whose HQ is closest in a straight line. A tie ends the run instead of favouring
        // the lower player number: with HQs at 0,0 and 10,0 a unit at 5,0 has no clear owner.
        auto nearest = [&](int x, int y) {
            int best = -1;
            double bd = 1e9;
            bool tie = false;
            for (int p = 0; p < 4; p++) {
                if (hq[p].first < 0) continue;
                double d = std::hypot(double(hq[p].first - x), double(hq[p].second - y));
                // The tolerance makes distances that differ just by rounding count as equal. A tie
                // is final only if no nearer HQ follows: distances 5, 5, 3 set the flag at the
                // second and clear it at the third.
                if (std::fabs(d - bd) < 1e-9) tie = true;
                if (d < bd - 1e-9) {
                    bd = d;
                    best = p;
                    tie = false;
                }
            }
            if (tie)
                fail(s.path,
                     "tie for the nearest HQ at " + std::to_string(x) + "," + std::to_string(y));
            return best;
        };
        int count = hq[3].first >= 0 ? 4 : hq[2].first >= 0 ? 3 : 2;
        std::ostringstream out;
        out << m.w << "\n" << m.h << "\n" << count << "\n";
        for (int y = 0; y < m.h; y++) {
            for (int x = 0; x < m.w; x++) {
                char c = m.t[y][x];
                int owner = -1;
                if (c >= '1' && c <= '4') owner = c - '1';
                if (c == 'F' || c == 'A' || c == 'S') owner = nearest(x, y);
                out << land_code(m, x, y, s.path) << " " << owner << " ";
            }
            out << "\n";
        }
        // Collecting by owner first makes the file list player 0's units, then player 1's and so
        // on, with grid units before explicit ones within a player.
        std::vector<std::vector<Unit>> by_owner(4);
        for (int y = 0; y < m.h; y++)
            for (int x = 0; x < m.w; x++) {
                char c = m.u[y][x];
                if (c == '.') continue;
                auto it = UNITS.find(c);
                if (it == UNITS.end())
                    fail(s.path, std::string("unknown unit character '") + c + "'");
                by_owner[nearest(x, y)].push_back(
                    {x, y, type_of(it->second, s.path), nearest(x, y)});
            }
        size_t k = 0;
        // Walks the '@' entries and explicit_units in step; k advances just for those entries.
        for (const auto& p : s.profile) {
            if (p.first[0] != '@') continue;
            Unit u = s.explicit_units[k++];
            u.type = type_of(p.first.substr(1), s.path);
            // Checked before the owner is used as an index into by_owner.
            if (u.owner < 0 || u.owner > 3) fail(s.path, "unit owner outside 0..3");
            by_owner[u.owner].push_back(u);
        }
        for (const auto& list : by_owner)
            for (const Unit& u : list)
                out << u.x << "\n" << u.y << "\n" << u.type << "\n" << u.owner << "\n";
        // Ends the unit list; the preview stops reading when it finds -1 where an x would stand.
        out << "-1\n";
        write(root + "/maps/" + s.name + ".map", out.str());
        write(root + "/maps/" + s.name + ".ai", profile_text(s, names));
        std::printf("%s: %dx%d, %d players\n", s.name.c_str(), m.w, m.h, count);
    }
    return 0;
}
