#include "ai_query.h"
#include "ai_query_internal.h"
#include "allegro_env.h"
#include "computer_game.h"
#include "mapfile.h"
#include "mapscan.h"
#include "movement.h"
#include "player.h"
#include "tables.h"
#include "testutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The flood fill as first written: depth first E, W, N, S from the origin's
// neighbours, entering a tile again whenever a cheaper route reaches it, and
// the first goal entered is the answer.
struct reference_fill {
    int plyr, mtype;
    std::function<bool(int, int)> goal;
    std::vector<int> cost;
    _loc found;

    bool enter(int x, int y, int k) {
        const int m = moves_needed(mtype, x, y, plyr);
        if (m >= UNREACHABLE) return false;
        k += m;
        int& c = cost[size_t(x + y * worldmap.get_length())];
        if (c <= k) return false;
        c = k;
        if (goal(x, y)) {
            found = _loc(x, y);
            return true;
        }
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next)
            if (worldmap.tile_in_bounds(n[0], n[1]) && enter(n[0], n[1], k)) return true;
        return false;
    }

    _loc from(int ox, int oy) {
        if (goal(ox, oy)) return _loc(ox, oy);
        cost.assign(size_t(worldmap.get_length() * worldmap.get_height()), UNREACHABLE);
        const int next[4][2] = {{ox + 1, oy}, {ox - 1, oy}, {ox, oy - 1}, {ox, oy + 1}};
        for (const auto& n : next)
            if (worldmap.tile_in_bounds(n[0], n[1]) && enter(n[0], n[1], 0)) break;
        return found;
    }
};

} // namespace

// From every beach tile and teleporter of every shipped map, for every
// player of its own team: the friendly search as a lander leaving its base
// asks it (on foot over mountains) and the enemy searches for every move
// type, with and without neutral buildings, with and without derricks. The
// answers of whether there is a goal, and the goals themselves, are the
// reference's.
TEST(AiQuery, FloodFillsAgreeWithTheDepthFirstReferenceOnEveryShippedMap) {
    qf_test::TempDir dir;
    qf_test::start_allegro_headless();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    const std::vector<std::string> maps = qf_test::shipped_maps();
    ASSERT_FALSE(maps.empty());
    int found = 0, none = 0;
    const auto check = [&](const std::string& what, const _loc& reference, bool reachable,
                           const _loc& goal) {
        EXPECT_EQ(reachable, reference.valid()) << what;
        EXPECT_EQ(goal, reference) << what;
        ++(reference.valid() ? found : none);
    };
    for (const std::string& m : maps) {
        ASSERT_TRUE(load_map(m, std::string(QF_SOURCE_DIR) + "/maps/" + m + ".map", true)) << m;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            player[p].team = p;
            player[p].number = p % 3; // army 2 crosses forest at one point
        }
        get_connected_beaches();
        get_teleports();
        std::vector<_loc> origins = teleports;
        for (const _connectedlocs& g : beaches)
            origins.insert(origins.end(), g.loc.begin(), g.loc.end());
        for (const _loc& o : origins)
            for (int p = 0; p < NUM_PLAYERS; ++p) {
                const std::string at = m + " from " + std::to_string(o.x) + "," +
                                       std::to_string(o.y) + " for player " + std::to_string(p);
                reference_fill mine{
                    p, 4, [p](int x, int y) { return friendly_building(p, x, y) == 1; }, {}, {}};
                check(at, mine.from(o.x, o.y), friendly_building_reachable(p, 4, o.x, o.y),
                      reachable_friendly_building(p, 4, o.x, o.y));
                for (int mt = 0; mt < NUM_MOVETYPES; ++mt)
                    for (int cap = 0; cap < 2; ++cap)
                        for (int non_city = 0; non_city < 2; ++non_city) {
                            reference_fill theirs{p,
                                                  mt,
                                                  [=](int x, int y) {
                                                      return enemy_building(p, x, y, cap, non_city);
                                                  },
                                                  {},
                                                  {}};
                            check(at + ", move type " + std::to_string(mt) +
                                      (cap ? ", neutral too" : "") +
                                      (non_city ? ", no derricks" : ""),
                                  theirs.from(o.x, o.y),
                                  enemy_building_reachable(p, mt, o.x, o.y, cap, non_city),
                                  reachable_enemy_building(p, mt, o.x, o.y, cap, non_city));
                        }
            }
    }
    // Both answers occur, or the comparison shows little.
    EXPECT_GT(found, 0);
    EXPECT_GT(none, 0);
}
