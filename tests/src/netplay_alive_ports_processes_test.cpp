// A real joiner's game facing a scripted host: the host walks it through the
// room into play, then sends nothing but its signs of life on both links.
// The joiner keeps the links on which they arrive.
#include <gtest/gtest.h>

#include "game_machines.h"
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "net_fixture.h"
#include "netprotocol.h"
#include "networking.h"
#include "room_peers.h"
#include "structs.h"
#include "tables.h"

#include <sstream>

using namespace std::chrono_literals;
using qf_test::machine;

namespace {

using steady = std::chrono::steady_clock;

const int MAP_W = 16, MAP_H = 12;

// The unit types of the tables a game's folder is given: the keys of its
// [unitnames] section.
size_t shipped_unit_types() {
    std::istringstream in(qf_test::shipped_tables());
    std::string line;
    bool names = false;
    size_t n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            names = line == "[unitnames]";
        else if (names && line.rfind("unit", 0) == 0)
            ++n;
    }
    return n;
}

net_mapdata plain_map() {
    net_mapdata m;
    m.length = MAP_W;
    m.height = MAP_H;
    m.numplayers = 2;
    for (int i = 0; i < MAP_W * MAP_H; ++i) m.tiles.push_back({0, 3, -1});
    m.tiles[size_t(2 + 2 * MAP_W)] = {4, 0, 0};
    m.tiles[size_t(13 + 9 * MAP_W)] = {4, 0, 1};
    // An army each, or both would be out at once.
    m.units = {{0, 3, 2, 0}, {0, 12, 9, 1}};
    m.weight.assign(shipped_unit_types(), 1);
    m.limit.assign(shipped_unit_types(), 5);
    m.name = "(2P) Plain";
    return m;
}

// The game starts in the host's turn; true: it goes on to the joiner's own.
class ScriptedHost : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_TRUE(server.ready());
        for (MosuroEngine* e : {&game, &chat}) e->setMaxConnections(NET_GAME_SLOTS);
        if (!qf_test::listen_on_game_ports(game, chat))
            GTEST_SKIP() << "another program holds port 41136 or 41137";
        // The room's card in the lobby, at the address the server sees.
        ASSERT_TRUE(card.connect(server.port()));
        ASSERT_TRUE(card.log_in("Hedda"));
        VxBytes full;
        ASSERT_TRUE(lobby_gupd_full(lobby_test::host_record("(2P) Plain", MAP_W, MAP_H), full));
        ASSERT_TRUE(card.send(full));

        ASSERT_TRUE(ann.start(qf_test::settings_for(ann.name, server.port()), cwd));
        ASSERT_TRUE(qf_test::into_lobby(ann, server));
        ann.x("mousemove --window " + ann.window + " 110 134");
        const auto outlined = [](const gfx::Bitmap& b) {
            for (int x = 18; x <= 22; ++x)
                if (b.pixel(x, 134) == gfx::Bitmap::Pixel{255, 255, 255, 255}) return true;
            return false;
        };
        ASSERT_TRUE(outlined(ann.ui().screenshot_until(outlined))) << "no card";
        ann.click(110, 134);
        ASSERT_TRUE(accepted(game, gslot)) << ann.log();
        ASSERT_TRUE(accepted(chat, cslot)) << ann.log();
        walk_into_play();
    }
    static bool accepted(MosuroEngine& e, int& slot) {
        return net_test::wait_until(
            [&] {
                for (int t = 0; t < NET_GAME_SLOTS; ++t)
                    if (e.acceptClient(t)) slot = t;
                return slot >= 0;
            },
            30000);
    }
    // What a host sends a joiner from his arrival to the game's start.
    void walk_into_play() {
        const std::string proof = "0123456789abcdef";
        net_playertable t;
        t.placement = 1;
        t.slot[0] = {true, "Hedda", 0, NET, 1, player_color(0, 0), "127.0.0.1"};
        t.slot[1] = {true, ann.name, 1, NET, 2, player_color(1, 0), "127.0.0.1"};
        for (const VxBytes& m : {msg_signal(NET_ASK_PLAYERDATA), msg_chatproof(proof),
                                 msg_menudata({10, 5000, 3, 4000, true}), msg_mapdata(plain_map()),
                                 msg_playertable(t)})
            game.sendTCP(gslot, m);
        std::string shown;
        ASSERT_TRUE(net_test::wait_until(
            [&] {
                VxBytes m;
                while (chat.getMessage(cslot, m)) shown = m.getAsString();
                drain();
                return shown == proof;
            },
            30000))
            << ann.log();
        ASSERT_TRUE(ann.wait_for("  NET_MAPDATA")) << ann.log();
        game.sendTCP(gslot, msg_go("k3v9q0x2m7w1r8t5"));
        ASSERT_TRUE(ann.wait_for("  NET_GO")) << ann.log();
        // The first turn's synchronisation: every tile as it is, then its end.
        std::vector<net_tilerecord> tiles;
        for (const net_maptile& m : plain_map().tiles)
            tiles.push_back({false, -1, int16_t(m.set), int16_t(m.number), int16_t(m.owner)});
        game.sendTCP(gslot, msg_updatingtiles(tiles));
        game.sendTCP(gslot, msg_finishedsync());
        ASSERT_TRUE(ann.wait_for("New turn")) << ann.log();
        if (GetParam()) {
            // The host ends its turn: the joiner's own follows, in which he
            // waits for nothing from the host.
            game.sendTCP(gslot, msg_newturn(1));
            game.sendTCP(gslot, msg_updatingtiles(tiles));
            game.sendTCP(gslot, msg_finishedsync());
            ASSERT_TRUE(ann.wait_for_more("New turn", 1)) << ann.log();
        }
    }
    // What the joiner says is read and dropped.
    void drain() {
        VxBytes m;
        while (game.getMessage(gslot, m)) {
        }
        while (chat.getMessage(cslot, m)) {
        }
    }
    qf_test::TempDir root;
    char cwd[4096] = {};
    lobby_test::lobby_process server{{"--probe-ports", "none"}};
    lobby_test::lobby_peer card;
    MosuroEngine game, chat;
    int gslot = -1, cslot = -1;
    machine ann{"Annika"};
};

TEST_P(ScriptedHost, SignsOfLifeAloneKeepBothLinksPastTheSilenceLimit) {
    const steady::time_point start = steady::now();
    const auto limit = std::chrono::milliseconds(SILENCE_LIMIT_MS) + 6s;
    steady::time_point last = start - 2s;
    while (steady::now() - start < limit) {
        if (steady::now() - last >= 1s) {
            last = steady::now();
            game.sendAlive(gslot);
            chat.sendAlive(cslot);
        }
        drain();
        if (ann.log().find("Lost the host's link") != std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    std::printf("the joiner watched signs of life alone for %.1f s\n",
                std::chrono::duration<double>(steady::now() - start).count());
    for (const char* line : {"Lost the host's link", "the game went on without it"})
        EXPECT_EQ(ann.log().find(line), std::string::npos) << ann.log();
    EXPECT_TRUE(game.isOpen(gslot));
    EXPECT_TRUE(chat.isOpen(cslot));
}

INSTANTIATE_TEST_SUITE_P(Turn, ScriptedHost, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "TheJoiners" : "TheHosts");
});

} // namespace
