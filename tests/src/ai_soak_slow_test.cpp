// Computer players only, on every shipped map with the shipped unit table
// and each map's own profile, through the game screen tick by tick with the
// world's invariants checked after every tick: every turn ends within its
// bound, the game ends or reaches its turn bound, and the same seed plays
// the same game.
#include "ai.h"
#include "computer_game.h"
#include "fire.h"
#include "game_fixture.h"
#include "minimap.h"
#include "particles.h"
#include "startup.h"
#include "units.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

const int TURNS = 40;               // turns of all players together, per game
const int TURN_TICKS = 40000;       // a turn that takes longer has stalled
const unsigned SEEDS[] = {3, 1234}; // each map is played from these

struct _outcome {
    int turns = 0;
    bool ended = false; // one team was left
    int ticks = 0;
    std::string world; // cash, units and building owners at the end
};

class AiSoak : public GameScreen {
protected:
    void SetUp() override {
        GameScreen::SetUp();
        set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
        load_army_settings();
        load_unit_settings();
        for (int t = 0; t < NUM_UNITS; ++t) fill_set(units[t], 60);
        install_game_hooks(); // explosions, landing smoke and captures, as in the game
    }
    void TearDown() override {
        unitevents = _unitevents();
        for (_player& p : player) p.controller = HUMAN;
        GameScreen::TearDown();
    }

    std::string fingerprint() const {
        std::ostringstream s;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            s << "P" << p << " " << player[p].playing << " " << player[p].cash << ":";
            for (const _unit& u : player[p].unit)
                if (u.exists)
                    s << " " << u.type << "@" << u.tilex << "," << u.tiley << "/"
                      << int(u.health * 100);
            s << "\n";
        }
        for (int y = 0; y < worldmap.get_height(); ++y)
            for (int x = 0; x < worldmap.get_length(); ++x)
                if (worldmap.get_tile(x, y)->is_building()) s << worldmap.get_tile(x, y)->owner;
        return s.str();
    }

    _outcome play(const std::string& map, unsigned seed) {
        _outcome o;
        if (!start_computer_game(map, seed)) {
            ADD_FAILURE() << map << " didn't load";
            return o;
        }

        int last = -1, ticks = 0;
        while (o.turns < TURNS) {
            const int s = idle();
            ++o.ticks;
            if (HasFatalFailure()) break;
            if (s != STATUS_GAME) {
                o.ended = s == STATUS_WINNER;
                EXPECT_TRUE(o.ended) << map << ": left the game with status " << s;
                break;
            }
            if (game->pturn != last) {
                if (last != -1) ++o.turns;
                last = game->pturn;
                ticks = 0;
            }
            if (++ticks > TURN_TICKS) {
                ADD_FAILURE() << map << ": player " << last << "'s turn " << o.turns
                              << " never ended (state " << game->state << ")";
                break;
            }
        }
        o.world = fingerprint();
        return o;
    }
};

} // namespace

TEST_F(AiSoak, EveryShippedMapPlaysToItsEndOrItsBoundTheSameWayTwice) {
    const std::vector<std::string> maps = shipped_maps();
    ASSERT_FALSE(maps.empty());
    for (const std::string& m : maps) {
        for (unsigned seed : SEEDS) {
            const _outcome a = play(m, seed);
            if (HasFailure()) return;
            EXPECT_TRUE(a.ended || a.turns == TURNS) << m;
            std::printf("%s seed %u: %d turns%s, %d ticks\n", m.c_str(), seed, a.turns,
                        a.ended ? ", won" : "", a.ticks);
            const _outcome b = play(m, seed);
            if (HasFailure()) return;
            EXPECT_EQ(a.turns, b.turns) << m << " seed " << seed;
            EXPECT_EQ(a.ended, b.ended) << m << " seed " << seed;
            EXPECT_EQ(a.world, b.world) << m << " seed " << seed;
        }
    }
}
