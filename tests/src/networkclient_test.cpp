/*
 * Runs the joining screen against a scripted host over real local connections. The fixture links
 * the game and chat engines to two raw engines, then each test sends host messages and ticks
 * net_joingame() until the screen has taken them. Results are read from three places: the global
 * room state, the text and images queued for drawing, and the messages that arrive back at the
 * host. The screen works on globals such as net, player and connectmsg, so set-up and tear-down
 * reset the ones that matter here.
 */
#include "networkclient.h"

#include "gamestate.h"
#include "map.h"
#include "mouse.h"
#include "net_fixture.h"
#include "netchat.h"
#include "netdata.h"
#include "netlobby.h"
#include "netprotocol.h"
#include "player.h"
#include "room_fixture.h"
#include "room_peers.h"
#include "textline.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// A scripted host: a raw engine listening on free ports for our game and
// chat engines, which connect to it as the connect screen would.
class JoinRoom : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        setup_tables();
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(false));
        // No lobby connection is open; the tests that leave the room still expect NET_LOBBY.
        net.lobbythread = -1;
        global.netname = "Ann";
        // The leaving tests compare this notice, so an old one must not linger.
        connectmsg.clear();
        for (MosuroEngine* e : {&host, &hostchat}) {
            e->setMaxConnections(2);
            ASSERT_TRUE(e->initialize());
        }
        const int gport = listen(host), cport = listen(hostchat);
        net.thread = link(*net.engine, host, gport, hslot);
        net.chatthread = link(*net.chatengine, hostchat, cport, hcslot);
        ASSERT_TRUE(net.thread >= 0 && net.chatthread >= 0);
        // The screen runs once before any message, and must stay up with nothing received.
        ASSERT_EQ(tick(), NET_CLIENT);
    }
    void TearDown() override {
        net.unload();
        net.thread = net.chatthread = -1;
        net.client_pnum = -1;
        leave_room_screen();
    }
    // A port that was free when asked for can be taken before the listen call, hence up to five
    // tries with a new port each time.
    static int listen(MosuroEngine& e) {
        for (int tries = 0; tries < 5; ++tries) {
            const int p = net_test::free_port();
            if (e.enableTCPListen(p)) return p;
        }
        ADD_FAILURE() << "no port to listen on";
        return -1;
    }
    // Returns our end's connection number and stores the host's in their_slot; the two are
    // separate numbers and needn't match.
    static int link(MosuroEngine& ours, MosuroEngine& theirs, int port, int& their_slot) {
        const auto [mine, at_host] = connect_engines(ours, theirs, port);
        their_slot = at_host;
        return mine;
    }
    // The mouse is updated before the screen runs so that it sees a click in the same frame.
    int tick() {
        check_mouse_stuff();
        drawqueue.clear();
        last = net_joingame();
        return last;
    }
    // Sends m and ticks until the screen took it (or left).
    int deliver(VxBytes m) {
        host.sendTCP(hslot, m);
        // Reading the count after sending is fine: the log line is written by the screen, which
        // doesn't run until the ticks below.
        const size_t before = taken();
        run_until([&] { tick(); }, [&] { return last != NET_CLIENT || taken() > before; });
        return last;
    }
    // Messages the screen has taken, by the log's lines.
    static size_t taken() {
        // Relies on the exact wording of the client's log line. If that text changes, deliver() no
        // longer notices that a message was taken and waits until run_until gives up.
        const std::string log = read_file("qfdebug.txt");
        size_t n = 0;
        for (size_t at = log.find("Client received data:"); at != std::string::npos;
             at = log.find("Client received data:", at + 1))
            ++n;
        return n;
    }
    std::vector<VxBytes> from_us() {
        std::vector<VxBytes> v;
        // The condition is never true, so this waits out its full limit to let sent messages
        // arrive. An empty result therefore means nothing came in that time.
        net_test::wait_until([] { return false; }, 50);
        VxBytes m;
        while (host.getMessage(hslot, m)) v.push_back(m);
        return v;
    }
    void click(int x, int y) {
        click_at([&] { tick(); }, x, y);
    }
    TempDir dir;
    MosuroEngine host, hostchat;
    int hslot = -1, hcslot = -1;
    int last = NET_CLIENT;
};

// Placement 1 makes Ann's slot ours, and her team is 2, which the team click later sends back.
net_playertable table_for_ann() {
    net_playertable t;
    t.placement = 1;
    t.slot[0] = {true, "Host", 0, NET, 1, player_color(0, 0), ""};
    t.slot[1] = {true, "Ann", 1, NET, 2, player_color(1, 0), "127.0.0.1"};
    return t;
}

VxBytes map_message() {
    net_mapdata m;
    m.length = 4;
    m.height = 3;
    m.numplayers = 2;
    // The tile count has to match the size: 4 x 3 = 12. Tiles 0 and 3 then get 0 and 1 as their
    // last value in place of -1.
    for (int i = 0; i < 12; ++i) m.tiles.push_back({0, 3, -1});
    m.tiles[0] = {4, 0, 0};
    m.tiles[3] = {4, 0, 1};
    m.weight.assign(size_t(NUM_UNITS), 1);
    m.limit.assign(size_t(NUM_UNITS), 5);
    m.name = "(2P) Tiny";
    return msg_mapdata(m);
}

// What the room holds, as text, so that a dropped message shows it changed
// nothing.
std::string room_state() {
    // A dropped message is judged by this text, so a field has to be listed here for a change in
    // it to be noticed.
    std::string s = std::to_string(net.client_pnum) + " " + std::to_string(gameoptions.funding);
    for (const _player& p : player)
        s += " [" + p.name + " " + std::to_string(p.number) + " " + std::to_string(p.team) + " " +
             std::to_string(p.tintcolor) + " " + std::to_string(p.cash) + "]";
    return s;
}

TEST_F(JoinRoom, TheRoomTakesTheHostsMessagesInAnyOrder) {
    EXPECT_TRUE(queued_text("Loading..."));
    EXPECT_TRUE(queued_text("Loading map..."));
    deliver(msg_playertable(table_for_ann()));
    EXPECT_EQ(net.client_pnum, 1);
    EXPECT_EQ(player[1].name, "Ann");
    // Sent ahead of the menu data, whose 5000 replaces this 10 for every check below.
    deliver(msg_setting(NET_STARTINGCASH, 10));
    deliver(map_message());
    EXPECT_EQ(worldmap.get_name(), "(2P) Tiny");
    deliver(msg_menudata({10, 5000, 3, 4000, true}));
    deliver(msg_signal(NET_ASK_PLAYERDATA));
    EXPECT_EQ(player[0].cash, 5000);
    // One more frame, since deliver() returns right after the frame that took the message and its
    // text may have been queued before that.
    tick();
    EXPECT_FALSE(queued_text("Loading..."));
    EXPECT_FALSE(queued_text("Loading map..."));
    EXPECT_TRUE(queued_text("Starting Cash: 5000"));
    EXPECT_TRUE(queued_text("Derricks Last: 10 Turns"));

    std::vector<VxBytes> got = from_us();
    // Loading the map and the request for player data are answered once each, in the order the
    // host's messages came. The other messages get no reply.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(bytes_of(got[0]), std::vector<int>{NET_MAPLOADED});
    std::string name;
    EXPECT_EQ(got[1].getByte(0), NET_PLAYERDATA);
    ASSERT_TRUE(read_client_playerdata(body_of(got[1]), name));
    EXPECT_EQ(name, "Ann");

    // Ready twice: 1, then 0.
    click(740, 577);
    tick();
    EXPECT_TRUE(queued_text("Ready!"));
    click(740, 577);
    tick();
    EXPECT_TRUE(queued_text("Ready?"));
    got = from_us();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(bytes_of(got[0]), (std::vector<int>{NET_CLIENTREADY, 1}));
    EXPECT_EQ(bytes_of(got[1]), (std::vector<int>{NET_CLIENTREADY, 0}));

    // A team click sends our current team and waits for the host's answer.
    click(170, 210);
    got = from_us();
    ASSERT_EQ(got.size(), 1u);
    // Slot 1 with its present team 2: the client doesn't pick the next team itself.
    EXPECT_EQ(bytes_of(got[0]), (std::vector<int>{NET_PLAYERTEAM, 1, 2}));
    click(170, 210);
    EXPECT_TRUE(from_us().empty()) << "locked until the answer";
    // The host's answer sets team 3 and lifts the lock, so the next click sends 3.
    deliver(msg_playerteam(1, 3));
    click(170, 210);
    got = from_us();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(bytes_of(got[0]), (std::vector<int>{NET_PLAYERTEAM, 1, 3}));

    // A map change hides the map and the Ready button stops working.
    deliver(msg_signal(NET_MAPCHANGE));
    click(740, 577);
    EXPECT_TRUE(from_us().empty());

    ASSERT_EQ(deliver(msg_signal(NET_GO)), NET_PLAY);
    // The table listed our slot as NET; the start turns it into the local player.
    EXPECT_EQ(player[1].controller, HUMAN);
}

TEST_F(JoinRoom, BadMessagesAreDroppedAndTheRoomStaysAsItWas) {
    deliver(msg_playertable(table_for_ann()));
    const std::string before = room_state();
    // Several stop short of their fields, such as NET_PLAYERTEAM with slot 1 and no team; others
    // carry a value that doesn't fit, and 99 ends the list as an id the room has no use for.
    const VxBytes bad[] = {
        raw({NET_PLAYERTINT, 9, 0, 0, 0, 1}),
        raw({NET_PLAYERTINT, 1, 0}),
        raw({NET_PLAYERTEAM, 1}),
        raw({NET_CHARACTER}),
        raw({NET_CLIENTREADY, 7, 1}),
        raw({NET_FUNDSPERBUILDING, 0}),
        raw({NET_STARTINGCASH}),
        raw({NET_PLAYERDATA, 1, 2, 3}),
        zipped(raw({NET_MENUDATA, 1})),
        raw({NET_INIDATA, 0xFF}),
        raw({NET_MAPDATA, 1, 2}),
        raw({99}),
    };
    for (const VxBytes& m : bad) {
        EXPECT_EQ(deliver(m), NET_CLIENT) << "id " << m.getByte(0);
        // Compared after every message, so a failure names the id that caused it.
        EXPECT_EQ(room_state(), before) << "id " << m.getByte(0);
    }
}

TEST_F(JoinRoom, TheChatLinkShowsTheProofTheHostGaveAndTheStartBringsTheGamesToken) {
    deliver(msg_playertable(table_for_ann()));
    deliver(raw({NET_CHATPROOF, 'x'})); // cut short: dropped
    deliver(msg_chatproof("0123456789abcdef"));
    std::vector<std::string> said;
    // Collects for the whole 100 instead of stopping at the first line, so that an extra message,
    // or one caused by the short proof, would show up in the list.
    net_test::wait_until(
        [&] {
            VxBytes m;
            while (hostchat.getMessage(hcslot, m)) said.push_back(m.getAsString());
            return false;
        },
        100);
    EXPECT_EQ(said, std::vector<std::string>{"0123456789abcdef"}) << "the proof alone, as sent";

    ASSERT_EQ(deliver(msg_go("k3v9q0x2m7w1r8t5")), NET_PLAY);
    EXPECT_EQ(net.gametoken, "k3v9q0x2m7w1r8t5");
    // The name a new host asks for after a migration carries it.
    send_client_playerdata();
    const std::vector<VxBytes> got = from_us();
    ASSERT_EQ(got.size(), 1u);
    std::string name, token;
    ASSERT_TRUE(read_client_playerdata(body_of(got[0]), name, token));
    EXPECT_EQ(name, "Ann");
    EXPECT_EQ(token, "k3v9q0x2m7w1r8t5");
    // The token is global and would otherwise go out with the player data of later tests.
    net.gametoken.clear();
}

// Both slots are marked ready first, so a count of 2 would mean nothing was cleared and 0 that the
// host's mark went too.
TEST_F(JoinRoom, UnreadyAllLeavesTheHostsReadyMark) {
    deliver(msg_playertable(table_for_ann()));
    deliver(msg_slotready(0, true));
    deliver(msg_slotready(1, true));
    deliver(msg_signal(NET_UNREADYALL));
    tick();
    // One ready mark left: the host's (image 28 at slot 0's row).
    int marks = 0;
    for (const drawthing& d : drawqueue)
        if (d.bmp == glb.bmp(28)) ++marks;
    EXPECT_EQ(marks, 1);
}

// Each parameter is the id of the message that ends the stay and the notice the player should then
// see.
class JoinRoomLeaving : public JoinRoom,
                        public testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(JoinRoomLeaving, ForTheLobbyWithItsNoticeAndBothLinksClosed) {
    const auto [id, notice] = GetParam();
    VxBytes m = msg_signal(netids(id));
    if (id == NET_INIDATA) {
        net_inidata more;
        // The end pointer is exclusive, so NUM_UNITS + 1 entries are sent and the count differs
        // from ours.
        more.units.assign(unitstats, unitstats + NUM_UNITS + 1);
        m = msg_inidata(more);
    }
    EXPECT_EQ(deliver(m), NET_LOBBY);
    EXPECT_EQ(connectmsg, notice);
    // The host learns of a closed link a little later, so both checks poll.
    EXPECT_TRUE(net_test::wait_until([&] { return !host.isConnected(hslot); }));
    EXPECT_TRUE(net_test::wait_until([&] { return !hostchat.isConnected(hcslot); }));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, JoinRoomLeaving,
    testing::Values(std::make_pair(int(NET_DISCONNECT), "The game's host decided to stop hosting"),
                    std::make_pair(int(NET_INIDATA),
                                   "Couldn't join game: You have a different number of "
                                   "units, crashing would be certain!"),
                    // A start before any player table: we have no slot to play.
                    std::make_pair(int(NET_GO), "Lost connection to game's host")),
    [](const testing::TestParamInfo<std::pair<int, const char*>>& i) {
        // The id makes the name of each case unique, using just letters and digits as GoogleTest
        // requires.
        return "id" + std::to_string(i.param.first);
    });

// The game link stays up here; losing either one is enough to end the stay.
TEST_F(JoinRoom, ALostChatConnectionAloneLeaves) {
    hostchat.disconnectHost(hcslot);
    run_until([&] { tick(); }, [&] { return last != NET_CLIENT; });
    EXPECT_EQ(last, NET_LOBBY);
    EXPECT_EQ(connectmsg, "Lost connection to game's host");
}

TEST_F(JoinRoom, ChatLinesGoOutWithOurNameAndComeBackFromTheHost) {
    _listbox box;
    box.init(0, 0, 300, 200);
    do_clientchat(&box, "hello");
    VxBytes m;
    ASSERT_TRUE(net_test::wait_until([&] { return hostchat.getMessage(hcslot, m); }));
    EXPECT_EQ(m.getAsString(), "Ann: hello");
    EXPECT_EQ(box.size(), 0) << "shown only when the host relays it";
    // Plays the host's relay by sending the same bytes back.
    hostchat.sendTCP(hcslot, m);
    // NOTHING_YET stands for no typed line, so the call just polls for incoming chat, and it
    // returns true once a line has been added.
    ASSERT_TRUE(net_test::wait_until([&] { return do_clientchat(&box, NOTHING_YET); }));
    EXPECT_EQ(box.getitem(0), "Ann: hello");
}

} // namespace
