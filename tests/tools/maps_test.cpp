// The shipped maps, their production profiles and the profile presets,
// read with a reader of the map format written for these tests, and held
// to the rules a shipped map must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <queue>
#include <set>

#include "testutil.h"
#include "tools/data_util.h"

using namespace qf_data;

namespace {

// These are three of the building codes of set 4. The HQ (400) and the derrick (401) build nothing
// and do not count.
bool is_production(int code) {
    return code == 402 || code == 403 || code == 404;
}

// Picture counts of the tile sets, by set number.
std::map<int, int> tile_counts() {
    // The index is the set number, the hundreds of a tile code. The nullptr leaves set 5 out of
    // the map, so check_map reports codes 500 to 599 as having no picture.
    const char* dirs[7] = {"land", "river", "sea", "shoal", "buildings", nullptr, "special"};
    std::map<int, int> m;
    for (int s = 0; s < 7; s++)
        if (dirs[s]) m[s] = int(list_files(root() + "/data/graphics/tiles/" + dirs[s]).size());
    return m;
}

// Every problem of a map; empty when it keeps every rule.
std::vector<std::string> check_map(const MapFile& m, const Tables& t,
                                   const std::map<int, int>& tiles) {
    std::vector<std::string> p;
    auto bad = [&](const std::string& s) { p.push_back(s); };
    if (m.length < 10 || m.height < 10 || m.length > 50 || m.height > 50)
        bad("size outside 10..50");
    std::vector<int> hqs(4, 0);
    int neutral_hq = 0, hq_tiles = 0;
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.length; x++) {
            int c = m.at(x, y), o = m.owner_at(x, y), set = c / 100, num = c % 100;
            // The sign is tested first because division truncates towards zero: -5 would give set
            // 0 and number -5, which passes the count test. Looking up the set before at() keeps
            // an unknown set from throwing.
            if (c < 0 || !tiles.count(set) || num >= tiles.at(set))
                bad("tile code without a picture: " + std::to_string(c));
            if (set != 4 && o != -1) bad("owner on a tile that is not a building");
            if (set == 4 && (o < -1 || o > 3)) bad("building owner outside -1..3");
            if (c == 400) {
                hq_tiles++;
                // An owner above 3 goes into neither count. It is already reported above, and
                // leaving it out keeps the index into hqs within its four slots.
                if (o < 0)
                    neutral_hq++;
                else if (o <= 3)
                    hqs[size_t(o)]++;
            }
        }
    // The number of HQ tiles, whoever owns them, decides how many slots play in the checks that
    // follow.
    int n = hq_tiles;
    if (neutral_hq) bad("neutral HQ");
    if (n < 2 || n > 4) bad("HQ count outside 2..4");
    // Slots must be filled from 0 with one HQ apiece. HQs of owners 0 and 2 give n = 2, so slot 1
    // is reported for having none and slot 2 for not playing.
    for (int s = 0; s < 4; s++) {
        if (s < n && hqs[size_t(s)] != 1)
            bad("slot " + std::to_string(s) + " has " + std::to_string(hqs[size_t(s)]) + " HQs");
        if (s >= n && hqs[size_t(s)]) bad("HQ of a slot that does not play");
    }
    // The expected header follows the highest slot that has an HQ, not the number of HQs: owners
    // 0, 1 and 3 give 4.
    int header = hqs[3] ? 4 : hqs[2] ? 3 : 2;
    if (m.header_players != header) bad("header player count differs from the writer's");
    // This needs a second pass over the tiles, since n is known only once all HQs are counted.
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.length; x++)
            if (m.at(x, y) / 100 == 4 && m.owner_at(x, y) >= n)
                bad("building of a slot that does not play");
    std::vector<int> per_player(4, 0);
    std::set<std::pair<int, int>> taken;
    // The owner, type and position checks each skip the unit on failure, because the lines after
    // them use these values as indexes into per_player, the unit table and the map.
    for (const MapFile::Unit& u : m.units) {
        std::string at = " at " + std::to_string(u.x) + "," + std::to_string(u.y);
        if (u.owner < 0 || u.owner >= n) {
            bad("unit of a slot that does not play" + at);
            continue;
        }
        if (u.type < 0 || u.type >= int(t.units.size())) {
            bad("unit type outside the table" + at);
            continue;
        }
        if (u.x < 0 || u.y < 0 || u.x >= m.length || u.y >= m.height) {
            bad("unit off the map" + at);
            continue;
        }
        // The set also serves the last check below, where a production building with a unit on it
        // does not count.
        if (!taken.insert({u.x, u.y}).second) bad("two units on one tile" + at);
        if (++per_player[size_t(u.owner)] > 50) bad("more than 50 units of one player");
        // A move cost of 9999 or more means that the movement type cannot enter the tile.
        if (move_cost(m.at(u.x, u.y), int(t.units[size_t(u.type)].movetype)) >= 9999)
            bad(t.units[size_t(u.type)].name + " on terrain it cannot enter" + at);
    }
    // Not defeated at the start, and what the editor's checker reports.
    for (int s = 0; s < n; s++) {
        bool base = false;
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.length; x++)
                if (is_production(m.at(x, y)) && m.owner_at(x, y) == s) base = true;
        // One production building or one unit is enough; an HQ alone is not.
        if (!base && per_player[size_t(s)] == 0)
            bad("player " + std::to_string(s + 1) + " has no bases or units");
    }
    // Production buildings can put out what they build.
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.length; x++) {
            int c = m.at(x, y);
            if (!is_production(c)) continue;
            // The movement type tried at the exits depends on the building: 4 for 402, 3 for 403
            // and 5 for 404.
            int mt = c == 402 ? 4 : c == 403 ? 3 : 5;
            bool out = false;
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4; k++) {
                int xx = x + dx[k], yy = y + dy[k];
                // The bounds are tested before the tile is read, so a building at the map's edge
                // is judged by the neighbours it has. One passable neighbour is enough, and
                // neutral buildings are held to this too.
                if (xx >= 0 && yy >= 0 && xx < m.length && yy < m.height &&
                    move_cost(m.at(xx, yy), mt) < 9999)
                    out = true;
            }
            if (!out)
                bad("production building with no way out at " + std::to_string(x) + "," +
                    std::to_string(y));
        }
    // Computer players build only where an enemy unit stands within 10
    // tiles of one of their empty production buildings: each player must
    // have one such building at the start.
    for (int s = 0; s < n; s++) {
        bool front = false;
        for (int y = 0; y < m.height; y++)
            for (int x = 0; x < m.length; x++) {
                if (!is_production(m.at(x, y)) || m.owner_at(x, y) != s) continue;
                if (taken.count({x, y})) continue; // it builds only onto its own empty tile
                for (const MapFile::Unit& u : m.units)
                    if (u.owner != s && std::abs(u.x - x) <= 10 && std::abs(u.y - y) <= 10)
                        front = true;
            }
        if (!front)
            bad("player " + std::to_string(s + 1) + " has no production building near an enemy");
    }
    return p;
}

// Gives map names without the extension, so that callers can add ".map" or ".ai" to the same name.
std::vector<std::string> shipped_maps() {
    std::vector<std::string> out;
    for (const std::string& f : list_files(root() + "/maps"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".map") == 0)
            out.push_back(f.substr(0, f.size() - 4));
    return out;
}

// Whole numbers of a profile; false when anything else is in it.
bool read_profile(const std::string& path, std::vector<long>& v) {
    if (!exists(path)) return false;
    std::istringstream in(read_text(path));
    std::string tok;
    while (in >> tok) {
        char* end;
        long x = std::strtol(tok.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
        // refused, while "12" leaves it on the terminator. Numbers read before a bad one stay in
        // v.
        if (*end) return false;
        v.push_back(x);
    }
    return true;
}

// Ground tiles a foot unit reaches from a tile, with or without jumping
// between teleporters.
std::set<std::pair<int, int>> reach(const MapFile& m, int sx, int sy, bool teleport) {
    // A breadth-first search. The start tile counts as reached without a look at its move cost.
    std::set<std::pair<int, int>> seen{{sx, sy}};
    std::queue<std::pair<int, int>> q;
    q.push({sx, sy});
    std::vector<std::pair<int, int>> ports;
    for (int y = 0; y < m.height; y++)
        for (int x = 0; x < m.length; x++)
            if (m.at(x, y) == 600) ports.push_back({x, y});
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop();
        std::vector<std::pair<int, int>> next = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        // Standing on a teleporter makes all teleporters of the map neighbours, itself included;
        // the seen set drops those already visited.
        if (teleport && m.at(x, y) == 600) next.insert(next.end(), ports.begin(), ports.end());
        for (auto [xx, yy] : next) {
            if (xx < 0 || yy < 0 || xx >= m.length || yy >= m.height) continue;
            // The cost is tested before the insert, so a tile that cannot be entered never gets
            // into the result.
            if (move_cost(m.at(xx, yy), 0) >= 9999 || !seen.insert({xx, yy}).second) continue;
            q.push({xx, yy});
        }
    }
    return seen;
}

// Loads the unit tables and counts the tile pictures afresh for each test. A fatal failure in
// SetUp keeps the test body from running on empty tables.
class ShippedMaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(load_tables(shipped_ini(), t)) << t.error;
        tiles = tile_counts();
    }
    Tables t;
    std::map<int, int> tiles;
};

} // namespace

TEST_F(ShippedMaps, EveryMapKeepsTheRules) {
    std::vector<std::string> names = shipped_maps();
    ASSERT_GE(names.size(), 6u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), 15u);
        for (char c : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char may hold for non-ASCII bytes.
            EXPECT_TRUE(std::isalnum((unsigned char)c) || c == ' ' || c == '_' || c == '-');
        }
        EXPECT_NE(name[0], '.');
        MapFile m;
        ASSERT_EQ(read_map(read_text(root() + "/maps/" + name + ".map"), m), "");
        for (const std::string& problem : check_map(m, t, tiles)) ADD_FAILURE() << problem;
        std::vector<long> prof;
        ASSERT_TRUE(read_profile(root() + "/maps/" + name + ".ai", prof))
            << "profile missing or not numbers";
        // A profile holds a weight and a limit for each unit type in table order, so type 3 is at
        // 6 and 7. Asserting the size keeps the indexing below within bounds.
        ASSERT_EQ(prof.size(), 2 * t.units.size());
        for (size_t i = 0; i < t.units.size(); i++) {
            EXPECT_TRUE(prof[2 * i] >= 1 && prof[2 * i] <= 101) << "weight of " << t.units[i].name;
            EXPECT_TRUE(prof[2 * i + 1] >= 1 && prof[2 * i + 1] <= 51)
                << "limit of " << t.units[i].name;
        }
    }
}

// Together the maps offer every player count twice, the largest size, and
// every kind of terrain and route the rules know.
TEST_F(ShippedMaps, TogetherTheyCoverTheGame) {
    std::map<int, int> by_players;
    bool big = false, river = false, sea = false, rocky = false, beach = false, shallow = false,
         forest = false, mountain = false, derrick = false, teleporters = false, transports = false,
         portal_only = false;
    for (const std::string& name : shipped_maps()) {
        MapFile m;
        ASSERT_EQ(read_map(read_text(root() + "/maps/" + name + ".map"), m), "") << name;
        by_players[m.header_players]++;
        big = big || (m.length == 50 && m.height == 50);
        int ports = 0;
        for (int c : m.code) {
            river |= c / 100 == 1;
            sea |= c == 200;
            rocky |= c == 201;
            // The shoal set is split by picture number: 324 still counts as beach, 325 as shallow.
            beach |= c / 100 == 3 && c % 100 <= 24;
            shallow |= c / 100 == 3 && c % 100 > 24;
            forest |= c == 2;
            mountain |= c == 4;
            derrick |= c == 401;
            ports += c == 600;
        }
        teleporters |= ports >= 2;
        for (const MapFile::Unit& u : m.units) {
            const UnitType& ty = t.units[size_t(u.type)];
            transports |= ty.loadtype != 0;
        }
        // A building that a foot soldier reaches only by teleporter.
        for (int y = 0; y < m.height && ports >= 2; y++)
            for (int x = 0; x < m.length; x++) {
                if (m.at(x, y) != 400) continue;
                // Both searches start at an HQ. A building found with jumps but not on foot proves
                // that the teleporters open a route walking does not.
                auto walk = reach(m, x, y, false), jump = reach(m, x, y, true);
                for (auto tile : jump)
                    if (m.at(tile.first, tile.second) / 100 == 4 && !walk.count(tile))
                        portal_only = true;
            }
    }
    for (int n = 2; n <= 4; n++) {
        // Indexing the map yields 0 for a player count no map has, so a missing count fails here
        // like a low one.
        EXPECT_GE(by_players[n], 2) << n << " players";
    }
    EXPECT_TRUE(big);
    EXPECT_TRUE(river && sea && rocky && beach && shallow && forest && mountain && derrick);
    EXPECT_TRUE(teleporters);
    EXPECT_TRUE(portal_only);
    EXPECT_TRUE(transports);
}

// The checker itself finds the faults it is there for.
TEST_F(ShippedMaps, CheckerFindsFaults) {
    // A 10x10 plain map: HQs at (0,0) and (9,9), factories beside them,
    // an infantry of each player in the middle.
    auto make = [](std::map<std::pair<int, int>, std::pair<int, int>> extra, std::string units) {
        // The text holds length, height and player count, then code and owner of each tile row by
        // row, then x, y, type and owner of each unit, closed by -1.
        std::ostringstream s;
        s << "10\n10\n2\n";
        for (int y = 0; y < 10; y++) {
            for (int x = 0; x < 10; x++) {
                std::pair<int, int> tile = {3, -1};
                if (x == 0 && y == 0) tile = {400, 0};
                if (x == 9 && y == 9) tile = {400, 1};
                if (x == 1 && y == 0) tile = {402, 0};
                if (x == 8 && y == 9) tile = {402, 1};
                // Extra tiles are applied last, so a case can also replace an HQ or a factory.
                auto e = extra.find({x, y});
                if (e != extra.end()) tile = e->second;
                s << tile.first << " " << tile.second << " ";
            }
            s << "\n";
        }
        s << units << "-1\n";
        return s.str();
    };
    // Each infantry is in range of the other side's factory: from (1,0) to (5,5) is 4 and 5 tiles,
    // and from (8,9) to (4,4) the same.
    const std::string base_units = "4\n4\n0\n0\n5\n5\n0\n1\n";
    struct Case {
        const char* what;
        std::string text;
        const char* problem; // nullptr: no problem
    };
    // A problem is a fragment of the expected message, and others may come with it: the third HQ
    // also brings in a player without bases or units.
    const Case cases[] = {
        {"good", make({}, base_units), nullptr},
        {"neutral HQ", make({{{5, 0}, {400, -1}}}, base_units), "neutral HQ"},
        {"third HQ", make({{{5, 0}, {400, 2}}}, base_units), "header player count"},
        {"derrick of slot 3", make({{{5, 0}, {401, 3}}}, base_units), "building of a slot"},
        {"owner on land", make({{{5, 0}, {3, 1}}}, base_units), "owner on a tile"},
        {"unit off the map", make({}, base_units + "12\n3\n0\n0\n"), "unit off the map"},
        {"unknown type", make({}, base_units + "3\n3\n99\n0\n"), "unit type outside"},
        {"two on a tile", make({}, base_units + "4\n4\n0\n1\n"), "two units on one tile"},
        {"tank on sea", make({{{6, 6}, {200, -1}}}, base_units + "6\n6\n4\n0\n"), "cannot enter"},
        {"no picture", make({{{6, 6}, {399, -1}}}, base_units), "without a picture"},
        {"no enemy near", make({}, ""), "near an enemy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapFile m;
        // Even the faulty texts must parse, since their faults are for check_map to find.
        ASSERT_EQ(read_map(c.text, m), "");
        std::vector<std::string> p = check_map(m, t, tiles);
        if (!c.problem) {
            EXPECT_TRUE(p.empty()) << p[0];
            continue;
        }
        bool found = false;
        for (const std::string& s : p) found |= s.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << "expected: " << c.problem;
    }
    MapFile m;
    // Faults of the format are the reader's own to report: a player count of 5, then a single tile
    // where 100 are due.
    EXPECT_EQ(read_map("10\n10\n5\n", m), "player count outside 2..4");
    EXPECT_EQ(read_map("10\n10\n2\n3 -1\n", m), "file ends inside the tiles");
}

TEST_F(ShippedMaps, PresetsParse) {
    std::vector<std::string> files = list_files(root() + "/ai");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // Longer than the extension, so that the subtractions below cannot wrap around.
        ASSERT_GT(f.size(), 3u);
        EXPECT_EQ(f.substr(f.size() - 3), ".ai");
        EXPECT_LE(f.size() - 3, 35u);
        std::vector<long> v;
        ASSERT_TRUE(read_profile(root() + "/ai/" + f, v));
        EXPECT_EQ(v.size(), 2 * t.units.size());
    }
}

// The committed maps, profiles and presets are what the map maker makes of
// their sources, so an edit of a source is not lost on the next run.
TEST(MapSources, CommittedFilesMatchTheirSources) {
    qf_test::TempDir dir;
    // The map maker is given "." as its output directory, and its results are read back from these
    // two.
    ASSERT_EQ(std::system("mkdir -p maps ai"), 0);
    std::string cmd =
        "'" + std::string(QF_BINARY_DIR) + "/tools/qf_mapmake' '" + shipped_ini() + "' . ";
    for (const std::string& f : list_files(root() + "/tools/maps"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".txt") == 0)
            cmd += "'" + root() + "/tools/maps/" + f + "' ";
    ASSERT_EQ(std::system((cmd + "> /dev/null").c_str()), 0);
    for (const char* sub : {"maps", "ai"}) {
        std::vector<std::string> made = list_files(sub);
        std::vector<std::string> shipped = list_files(root() + "/" + sub);
        // Comparing the lists as well as the contents catches a shipped file that no source
        // produces any more.
        EXPECT_EQ(made, shipped) << sub;
        for (const std::string& f : made)
            EXPECT_EQ(read_text(std::string(sub) + "/" + f),
                      read_text(root() + "/" + sub + "/" + f))
                << f;
    }
}
