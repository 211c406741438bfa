#include "logic.h"
#include "player.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

void set_playing(std::initializer_list<int> who) {
    for (auto& p : player) p.playing = false;
    for (int p : who) player[p].playing = true;
}

struct NextTurnCase {
    std::initializer_list<int> playing;
    int from;
    int expected;
};

TEST(GameState, NextTurnGoesToTheNextPlayingPlayerInCyclicOrder) {
    qf_test::TempDir dir; // for the log
    const NextTurnCase cases[] = {
        {{0, 1}, 0, 1},    {{0, 1}, 1, 0}, {{0, 2, 3}, 0, 2}, {{0, 2, 3}, 3, 0},
        {{1, 2, 3}, 3, 1}, {{2}, 2, 2},    {{}, 1, 0},
    };
    for (const auto& c : cases) {
        set_playing(c.playing);
        gamestate* g = gamestate::getinstance();
        g->pturn = c.from;
        g->new_turn = false;
        g->state = UNIT_SELECTED;
        _unit u;
        g->unitselected = &u;
        g->next_turn();
        EXPECT_EQ(g->pturn, c.expected) << "from " << c.from;
        EXPECT_TRUE(g->new_turn);
        EXPECT_EQ(g->unitselected, nullptr);
        EXPECT_EQ(g->state, NOTHING_HAPPENING);
        const bool stuck =
            qf_test::read_file("qfdebug.txt")
                .find("Error: next_turn() is stuck in an infinite loop!  Setting pturn "
                      "to 0.\n") != std::string::npos;
        EXPECT_EQ(stuck, c.playing.size() == 0) << "from " << c.from;
    }
    set_playing({});
}

TEST(GameState, ResetKeepsTheTurnOfALoadedGame) {
    gamestate* g = gamestate::getinstance();
    EXPECT_EQ(g, gamestate::getinstance());
    g->pturn = 2;
    g->state = IN_BATTLE;
    g->unload_slot = 1;
    g->techlevel = 3;
    g->loaded_from_file = true;
    g->reset();
    EXPECT_EQ(g->pturn, 2);
    EXPECT_EQ(g->state, NOTHING_HAPPENING);
    EXPECT_EQ(g->unload_slot, -1);
    EXPECT_EQ(g->techlevel, 3);
    g->loaded_from_file = false;
    g->reset();
    EXPECT_EQ(g->pturn, 0);
}

TEST(GameOptions, ResetGivesTheDefaults) {
    gameoptions.show_damage = false;
    gameoptions.funding = 7;
    gameoptions.time = 100;
    gameoptions.reset();
    EXPECT_TRUE(gameoptions.show_damage);
    EXPECT_EQ(gameoptions.funding, 4000);
    EXPECT_EQ(gameoptions.time, NO_TIME_LIMIT);
}

} // namespace
