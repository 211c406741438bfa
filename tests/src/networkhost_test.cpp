/*
 * Runs the host's game room one tick at a time inside the test process, with real TCP links over
 * loopback playing the joiners. The fixture writes two small maps, opens a game port and a chat
 * port, and enters the room; a test then clicks or sends messages, ticks until the answer arrives,
 * and compares message ids, chat lines and the host's tables. The host's state lives in globals
 * such as clients, player, net and worldmap, so each test begins with the fixture's setup and ends
 * by leaving the room through Back. Host and joiner share one thread here, so a wait has to keep
 * ticking the host while it looks at the joiner.
 */
#include "networkhost.h"

#include "hostslots.h"
#include "map.h"
#include "maplist.h"
#include "mouse.h"
#include "net_fixture.h"
#include "netlobby.h"
#include "netprotocol.h"
#include "room_fixture.h"
#include "room_peers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qf_test;

namespace {

// One joiner's side of the room. What has arrived shows up in got and heard only once drain() has
// run, so a test that looks at them must drain first, directly or through gets().
struct joiner {
    raw_link game, chat;
    std::vector<VxBytes> got;       // game messages in arrival order
    std::vector<std::string> heard; // chat lines
    std::string proof;              // what the host gave the game link for the chat link
    // Set when the proof goes out, so that repeated drains send it a single time.
    bool proved = false;
    // As the joining screen does, the chat link shows the proof that the
    // game link got once both stand; the proof isn't kept among the messages.
    void drain() {
        VxBytes m;
        while (game.take(m)) {
            if (m.size() > 0 && m.getByte(0) == NET_CHATPROOF)
                proof = body_of(m).getAsString();
            else
                got.push_back(m);
        }
        // Tested on every drain because either half may come first: the proof over the game link,
        // or the chat link's own connection.
        if (!proved && !proof.empty() && chat.connected()) {
            chat.send(raw_text(proof));
            proved = true;
        }
        while (chat.take(m)) heard.push_back(m.getAsString());
    }
    // Sends the line as it stands. No name is put in front, so a caller writes the whole of it,
    // such as "Ann: hello".
    void say(const std::string& line) { chat.send(raw_text(line)); }
    // Both links closed by the host; what it sent before is read first.
    bool gone() {
        drain();
        return !game.connected() && !chat.connected();
    }
    // The first byte of each kept message, in order. Comparing the whole list catches a missing,
    // extra or misplaced message, but says nothing about the contents.
    std::vector<int> ids() const {
        std::vector<int> v;
        for (const VxBytes& m : got) v.push_back(m.getByte(0));
        return v;
    }
};

// The host sits in player[0], so client slot n is player[n + 1]: the first joiner is clients[0]
// and player[1], the second clients[1] and player[2].
class HostRoom : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        // The map files must exist before the list is refreshed, and lastmap must be set before
        // the first tick, for the room to open on the three-player map.
        write_room_map("Two", 2);
        write_room_map("Three", 3);
        refresh_maplist();
        global.lastmap = "(3P) Three";
        global.netname = "Host";
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(true));
        gport = listen(net.engine.get());
        cport = listen(net.chatengine.get());
        net.lobbythread = -1;
        ASSERT_EQ(tick(), NET_HOST);
    }
    void TearDown() override {
        // Back, then the closing screen until it lets go.
        click(50, 580);
        run_until([&] { last = net_hostgame(); }, [&] { return last == NET_FIRST; });
        EXPECT_EQ(last, NET_FIRST);
        net.unload();
        // These lists are globals that outlive the fixture; left filled, they would carry over
        // into the next test.
        maplist.clear();
        mapfiles.clear();
        clients.clear();
        leave_room_screen();
    }
    // A port found free can be taken by another process before the engine listens on it, hence up
    // to five tries. On failure it returns -1 and records a failure that doesn't stop SetUp.
    static int listen(netengine* e) {
        for (int tries = 0; tries < 5; ++tries) {
            const int p = net_test::free_port();
            if (e->enableTCPListen(p)) return p;
        }
        ADD_FAILURE() << "no port to listen on";
        return -1;
    }
    // One tick as the main loop runs it.
    int tick() {
        check_mouse_stuff();
        // Emptied before the room draws, so that text a test finds in the queue comes from the
        // latest tick and not from an earlier one.
        drawqueue.clear();
        last = net_hostgame();
        return last;
    }
    void click(int x, int y) {
        click_at([&] { tick(); }, x, y);
    }
    // n bounds the wait. Several tests pass a predicate that is never true with a bound such as
    // 20, just to give an unwanted message time to show up; the false result is then ignored.
    bool ticks_until(const std::function<bool()>& pred, int n = -1) {
        return run_until([&] { tick(); }, pred, n);
    }
    // Game connection first, then chat, as the connect screen does; the host
    // ticks meanwhile. With the room full the game link may close at once.
    // The chat link is paired by its proof before the next joiner comes.
    void connect(joiner& j, bool chat = true) {
        // A failed assertion in here returns from connect() only; the calling test is marked as
        // failed but goes on.
        ASSERT_TRUE(j.game.start(gport));
        ASSERT_TRUE(ticks_until([&] { return j.game.poll(); })) << j.game.error;
        if (!chat) return;
        const auto paired = [] {
            return std::count_if(clients.begin(), clients.end(),
                                 [](const hostclient& c) { return c.chatthread >= 0; });
        };
        // Counted before the chat link starts, so that its own pairing is what raises the number:
        // with one joiner already paired this is 1, and the wait below ends at 2.
        const auto before = paired();
        ASSERT_TRUE(j.chat.start(cport));
        ASSERT_TRUE(ticks_until([&] { return j.chat.poll(); }));
        // Draining is part of the wait, since drain() is what sends the proof back over the chat
        // link. Without it the link would stay unpaired.
        ASSERT_TRUE(ticks_until([&] {
            j.drain();
            return paired() > before;
        }));
    }
    // Counts all that got holds since it was last cleared, not just new arrivals. A joiner who is
    // connected and then named waits for 8: the six messages of the room, then NET_PLAYER_UPDATE
    // and NET_PLAYERDATA.
    bool gets(joiner& j, size_t n) {
        return ticks_until([&] {
            j.drain();
            return j.got.size() >= n;
        });
    }
    int gport = -1, cport = -1;
    // The result of the latest net_hostgame call; TearDown repeats the call until this is
    // NET_FIRST.
    int last = NET_HOST;
    TempDir dir;
    // The library's clock stands still unless a test moves it: a joiner
    // these tests leave nameless would otherwise be dropped after the join
    // limit's 5 s, which a loaded machine takes for the tests' own steps.
    net_test::FakeClock clock;
};

VxBytes name_message(const std::string& name) {
    return msg_client_playerdata(name);
}

// The placement is the receiver's own slot in the table, with the host in slot 0. A table that
// can't be read gives -1, which no test expects, so it fails the comparison.
int placement_of(const VxBytes& table) {
    net_playertable t;
    return read_playertable(body_of(table), t) ? t.placement : -1;
}

TEST_F(HostRoom, AJoinerThatAnswersAtOnceHoldsTheWholeRoomWithinFifteenTicks) {
    joiner ann;
    ASSERT_TRUE(ann.game.start(gport));
    // Real ticks of 20 ms, counted from the tick that accepts the joiner.
    int tick_no = 0, accepted = -1;
    bool named = false, done = false;
    // At 20 ms a round, 500 rounds end the test after some ten seconds if the table never comes.
    for (; tick_no < 500 && !done; ++tick_no) {
        tick();
        if (accepted < 0 && !clients.empty()) accepted = tick_no;
        ann.game.poll();
        ann.drain();
        // got is never cleared here and is scanned afresh each round, so named keeps the first
        // request from being answered again.
        for (const VxBytes& m : ann.got) {
            if (m.getByte(0) == NET_ASK_PLAYERDATA && !named) {
                ann.game.send(name_message("Ann"));
                named = true;
            }
            done = done || m.getByte(0) == NET_PLAYERDATA;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(done);
    ASSERT_GE(accepted, 0);
    // The loop adds one more to tick_no after the round that found the table. Accepted in round 3
    // and done in round 10, tick_no ends at 11, and 11 - 1 - 3 gives 7 ticks.
    const int ticks = tick_no - 1 - accepted;
    RecordProperty("ticks_to_room", ticks);
    std::printf("the whole room %d ticks after the joiner's acceptance\n", ticks);
    EXPECT_LE(ticks, 15);
    EXPECT_EQ(ann.ids(),
              (std::vector<int>{NET_ASK_PLAYERDATA, NET_UNREADYALL, NET_INIDATA, NET_MENUDATA,
                                NET_MAPCHANGE, NET_MAPDATA, NET_PLAYER_UPDATE, NET_PLAYERDATA}));
}

TEST_F(HostRoom, ANewJoinerGetsTheWholeRoomThenItsPlacementOnceNamed) {
    joiner ann;
    connect(ann);
    ASSERT_EQ(clients.size(), 1u);
    ASSERT_TRUE(gets(ann, 6));
    EXPECT_EQ(ann.ids(), (std::vector<int>{NET_ASK_PLAYERDATA, NET_UNREADYALL, NET_INIDATA,
                                           NET_MENUDATA, NET_MAPCHANGE, NET_MAPDATA}));
    tick();
    EXPECT_TRUE(queued_text("Getting Player Data..."));
    EXPECT_EQ(player[1].controller, NET);
    // Teams follow the player index plus one: player[1] is on team 2, and the computer player in
    // player[2] further down is on team 3.
    EXPECT_EQ(player[1].team, 2);
    EXPECT_EQ(net.address[1], "127.0.0.1");

    ann.got.clear();
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(gets(ann, 2));
    EXPECT_EQ(ann.ids(), (std::vector<int>{NET_PLAYER_UPDATE, NET_PLAYERDATA}));
    EXPECT_EQ(placement_of(ann.got[1]), 1);
    EXPECT_EQ(player[1].name, "Ann");
    tick();
    EXPECT_FALSE(queued_text("Getting Player Data..."));
    EXPECT_TRUE(queued_text("Ann"));

    joiner bob;
    connect(bob);
    ASSERT_TRUE(gets(bob, 6));
    bob.got.clear();
    // Ann hasn't been drained since Bob came, so the NET_UNREADYALL from his joining is still
    // waiting in her link and is counted below. Draining her before this line would lose it.
    ann.got.clear();
    bob.game.send(name_message("Bob"));
    ASSERT_TRUE(gets(bob, 2));
    ASSERT_TRUE(gets(ann, 3));
    EXPECT_EQ(ann.ids(), (std::vector<int>{NET_UNREADYALL, NET_PLAYER_UPDATE, NET_PLAYERDATA}))
        << "one table per joiner";
    EXPECT_EQ(placement_of(ann.got[2]), 1);
    EXPECT_EQ(placement_of(bob.got[1]), 2);
    net_playertable t;
    ASSERT_TRUE(read_playertable(body_of(bob.got[1]), t));
    EXPECT_EQ(t.slot[0].name, "Host");
    EXPECT_EQ(t.slot[1].name, "Ann");
    EXPECT_EQ(t.slot[2].name, "Bob");
}

TEST_F(HostRoom, BrowsedMapsStayOnTheHostUntilOkAndCancelBringsTheMapInForceBack) {
    joiner ann;
    connect(ann);
    ASSERT_TRUE(gets(ann, 6));
    // The order matters for the clicks: the row at y 416 is the three-player map, and the one at
    // 429 the two-player map.
    ASSERT_EQ(maplist, (std::vector<std::string>{"(3P) Three", "(2P) Two"}));
    EXPECT_EQ(worldmap.get_name(), "(3P) Three");

    click(500, 570); // "Change map"
    click(500, 429); // the list's second row
    tick();
    EXPECT_EQ(worldmap.get_name(), "(2P) Two") << "loaded here";
    ticks_until([] { return false; }, 20);
    ann.got.clear();
    ann.drain();
    EXPECT_TRUE(ann.got.empty()) << "nothing for the joiners while browsing";

    // Set by hand on the host, so that the check after OK can see both flags being taken back.
    clients[0].ready = clients[0].maploaded = true;
    click(460, 585); // "OK"
    ASSERT_TRUE(gets(ann, 3));
    EXPECT_EQ(ann.ids(), (std::vector<int>{NET_UNREADYALL, NET_MAPCHANGE, NET_MAPDATA}));
    EXPECT_FALSE(clients[0].ready || clients[0].maploaded);

    // The two-player map is now in force, so Cancel has to bring back that one and not the map the
    // room opened with.
    click(500, 570);
    click(500, 416); // the first row
    tick();
    EXPECT_EQ(worldmap.get_name(), "(3P) Three");
    click(550, 585); // "Cancel"
    tick();
    EXPECT_EQ(worldmap.get_name(), "(2P) Two") << "the map in force again";
}

TEST_F(HostRoom, ToggleAiAddsAComputerPlayerInTheFreeSlotAndTakesItOutAgain) {
    joiner ann;
    connect(ann);
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(gets(ann, 8));
    ann.got.clear();
    click(300, 326); // client slot 1's "Toggle AI"
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(player[2].controller, AI);
    EXPECT_EQ(player[2].team, 3);
    ASSERT_TRUE(gets(ann, 1));
    EXPECT_EQ(ann.ids(), std::vector<int>{NET_PLAYERDATA}) << "no one is unreadied";
    net_playertable t;
    ASSERT_TRUE(read_playertable(body_of(ann.got[0]), t));
    EXPECT_EQ(t.slot[2].name, "AI");
    // The same player is AI in the host's own table but NETAI in the one sent to joiners.
    EXPECT_EQ(t.slot[2].controller, NETAI);

    ann.got.clear();
    click(300, 326);
    EXPECT_EQ(clients.size(), 1u);
    EXPECT_TRUE(player[2].name.empty());
    ASSERT_TRUE(gets(ann, 1));
    ASSERT_TRUE(read_playertable(body_of(ann.got[0]), t));
    EXPECT_FALSE(t.slot[2].filled);
}

TEST_F(HostRoom, AFourthJoinerIsDisconnectedWithNothingSent) {
    joiner j[4];
    // Named one after the other: one address may have only two on their way
    // in at a time.
    for (int i = 0; i < 3; ++i) {
        connect(j[i]);
        j[i].game.send(name_message("J" + std::to_string(i)));
        ASSERT_TRUE(gets(j[i], 8));
    }
    ASSERT_EQ(clients.size(), 3u);
    // Its handshake completes on the host, which closes the link at once.
    ASSERT_TRUE(j[3].game.start(gport));
    // The refusal can show in two ways, and either ends the wait: the link fails while starting,
    // or it stood for a moment, with a slot of 0 or more, and was then closed. A failed link is
    // not polled again.
    EXPECT_TRUE(ticks_until([&] {
        if (!j[3].game.failed) j[3].game.poll();
        j[3].drain();
        return j[3].game.failed || (j[3].game.slot >= 0 && !j[3].game.connected());
    }));
    ticks_until([] { return false; }, 20);
    j[3].drain();
    EXPECT_TRUE(j[3].got.empty());
    EXPECT_EQ(clients.size(), 3u);
    EXPECT_TRUE(j[0].game.connected() && j[1].game.connected() && j[2].game.connected());
}

TEST_F(HostRoom, AnEmptyNameIsAStrikeAndTheThirdStrikeDisconnects) {
    joiner ann, bob;
    connect(ann);
    connect(bob);
    ASSERT_TRUE(gets(ann, 6));
    ann.got.clear();
    // Bad input is answered with a new request for the name while baddata counts up; at the third
    // strike the joiner is dropped instead.
    ann.game.send(name_message(""));
    ASSERT_TRUE(gets(ann, 1));
    EXPECT_EQ(ann.ids(), std::vector<int>{NET_ASK_PLAYERDATA});
    EXPECT_EQ(clients[0].baddata, 1);

    // A ready without its byte, twice: asked for the name each time, then out.
    ann.got.clear();
    ann.game.send(raw({NET_CLIENTREADY}));
    ASSERT_TRUE(gets(ann, 1));
    EXPECT_EQ(ann.ids(), std::vector<int>{NET_ASK_PLAYERDATA});
    EXPECT_EQ(clients[0].baddata, 2);
    ann.game.send(raw({NET_CLIENTREADY}));
    ASSERT_TRUE(ticks_until([&] { return clients.size() == 1; }));
    EXPECT_TRUE(ticks_until([&] { return ann.gone(); }));
    EXPECT_TRUE(ticks_until([&] {
        bob.drain();
        return !bob.heard.empty();
    }));
    ASSERT_EQ(bob.heard.size(), 1u);
    // Ann never gave a usable name, so she goes by "Unknown player". Her client slot 0 counts as
    // player 2 because the host is player 1.
    EXPECT_EQ(bob.heard[0], "Unknown player has left the game (Player 2 disconnected)");
    // Bob's entry moves from clients[1] to clients[0] but keeps connection 1, so a position in the
    // list must not be used as a connection index.
    EXPECT_EQ(clients[0].thread, 1) << "Bob moved down";
}

TEST_F(HostRoom, AReadyFromANamelessJoinerCountsAndItIsAskedAgain) {
    joiner ann;
    connect(ann);
    ASSERT_TRUE(gets(ann, 6));
    ann.got.clear();
    // A complete ready message, unlike the one cut short in the strike test, costs no strike even
    // before a name is given; it is passed on and baddata stays 0.
    ann.game.send(msg_clientready(true));
    ASSERT_TRUE(gets(ann, 2));
    EXPECT_EQ(ann.ids(), (std::vector<int>{NET_ASK_PLAYERDATA, NET_CLIENTREADY}));
    EXPECT_EQ(bytes_of(ann.got[1]), (std::vector<int>{NET_CLIENTREADY, 1, 1}));
    EXPECT_TRUE(clients[0].ready);
    EXPECT_EQ(clients[0].baddata, 0);
}

TEST_F(HostRoom, AKickClosesTheKickedJoinersOwnPairWhenTheChatIndicesAreSkewed) {
    joiner stray, ann, bob;
    // With no game link the stray never receives a proof, so it stays unpaired while holding the
    // first chat slot. That puts Ann on game index 0 but chat index 1.
    ASSERT_TRUE(stray.chat.start(cport));
    ASSERT_TRUE(ticks_until([&] { return stray.chat.poll(); }));
    connect(ann);
    connect(bob);
    ASSERT_TRUE(ticks_until([&] {
        ann.drain();
        bob.drain();
        return clients.size() == 2 && clients[0].chatthread >= 0 && clients[1].chatthread >= 0;
    }));
    EXPECT_EQ(clients[0].thread, 0);
    EXPECT_EQ(clients[0].chatthread, 1) << "the stray holds chat slot 0";
    EXPECT_EQ(clients[1].chatthread, 2);

    // The kick has to go by chatthread. Closing chat index 0, Ann's game index, would cut off the
    // stray and leave her own chat link open.
    click(300, 210); // Ann's "Kick!"
    ASSERT_TRUE(ticks_until([&] { return ann.gone(); }));
    ASSERT_TRUE(ticks_until([&] { return clients.size() == 1; }));
    EXPECT_TRUE(bob.game.connected() && bob.chat.connected());
    EXPECT_TRUE(stray.chat.connected());
    EXPECT_EQ(clients[0].thread, 1);
    EXPECT_EQ(clients[0].chatthread, 2);
}

TEST_F(HostRoom, ANameThatIsTheHostsOrAnotherJoinersIsAStrike) {
    joiner ann, bob;
    connect(ann);
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(gets(ann, 8));
    connect(bob);
    ASSERT_TRUE(gets(bob, 6));
    // Both differ from the names in use only by case, so the comparison must ignore it.
    const char* taken[] = {"ann", "HOST"};
    for (const char* name : taken) {
        SCOPED_TRACE(name);
        bob.got.clear();
        bob.game.send(name_message(name));
        ASSERT_TRUE(gets(bob, 1));
        EXPECT_EQ(bob.ids(), std::vector<int>{NET_ASK_PLAYERDATA});
        EXPECT_TRUE(player[2].name.empty());
    }
    EXPECT_EQ(clients[1].baddata, 2);
    EXPECT_EQ(player[1].name, "Ann");

    bob.got.clear();
    // "Anne" merely begins with "Ann": whole names are compared. Bob has two strikes by now, so
    // one more refusal would disconnect him.
    bob.game.send(name_message("Anne"));
    ASSERT_TRUE(gets(bob, 2));
    EXPECT_EQ(bob.ids(), (std::vector<int>{NET_PLAYER_UPDATE, NET_PLAYERDATA}));
    EXPECT_EQ(player[2].name, "Anne");
    bob.got.clear();
    bob.game.send(name_message("ANNE"));
    ASSERT_TRUE(gets(bob, 2)) << "his own name in other letters is no one else's";
    EXPECT_EQ(player[2].name, "ANNE");
    EXPECT_EQ(clients[1].baddata, 2);
}

namespace {

// A plain TCP connection to the room from another loopback address than the
// joiners', 127.0.0.2.
net_test::RawPeer connect_from_elsewhere(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    // Binding before connecting fixes the address the host sees; the port is left at zero, so the
    // system picks one. If either call fails, the socket is closed here and the caller gets a peer
    // whose ok() is false.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return net_test::RawPeer();
    }
    return net_test::RawPeer(fd);
}

// The library's join message, as a joiner's engine sends it first.
bool send_join(net_test::RawPeer& p) {
    // The length is given because the text holds zero bytes: without it the string would end after
    // "1.80", 4 bytes instead of 7.
    return p.send_bytes(net_test::frame(libvnx::VX_MOD_JOIN, std::string("1.80\0\0\0", 7)));
}

} // namespace

TEST_F(HostRoom, AJoinerGetsInWhileAnotherAddressKeepsConnectionsWaitingToJoin) {
    // Held until closed: a closed one stays closed.
    const auto closed = [](std::vector<net_test::RawPeer>& peers) {
        // A peer the host has closed is closed on this side too, so its ok() stays false and later
        // calls go on counting it.
        for (net_test::RawPeer& p : peers)
            if (p.ok() && p.wait_closed(1)) p.close_now();
        int n = 0;
        for (net_test::RawPeer& p : peers) n += !p.ok();
        return n;
    };
    // On each engine, one at a time, three connections that join the
    // library and then neither name themselves nor show a proof: each is
    // answered, the third closed. Then two that never send the join message.
    std::vector<net_test::RawPeer> waiting;
    for (int port : {gport, cport}) {
        std::vector<net_test::RawPeer> joined;
        for (int i = 0; i < 3; ++i) {
            joined.push_back(connect_from_elsewhere(port));
            net_test::RawPeer& p = joined.back();
            ASSERT_TRUE(p.ok() && send_join(p));
            // The zero timeout makes this a mere look at the socket, so the host's ticks are not
            // held up.
            ASSERT_TRUE(ticks_until([&] {
                pollfd f{p.fd(), POLLIN, 0};
                return poll(&f, 1, 0) > 0;
            })) << "the acknowledgement";
        }
        ASSERT_TRUE(ticks_until([&] { return closed(joined) == 1; }));
        for (int i = 0; i < 2; ++i) {
            joined.push_back(connect_from_elsewhere(port));
            ASSERT_TRUE(joined.back().ok());
        }
        // Two of the three joined peers and both silent ones remain, 4 for each port. They are
        // moved out to keep them open past this loop, and make up the 8 whose closing is awaited
        // at the end.
        for (net_test::RawPeer& p : joined)
            if (p.ok()) waiting.push_back(std::move(p));
    }
    ticks_until([] { return false; }, 20);
    EXPECT_EQ(closed(waiting), 0);
    EXPECT_EQ(clients.size(), 2u) << "two of one address wait for their names at a time";

    // A joiner from another address gets in, his chat link paired.
    joiner ann;
    connect(ann);
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(gets(ann, 8));
    // The two nameless connections on the game port hold client slots 0 and 1, so Ann gets slot 2,
    // which is player[3]. Once those two are dropped she moves down to player[1].
    EXPECT_EQ(player[3].name, "Ann");

    // Their time to join runs out: every one of them is closed, she stays.
    clock.advance(JOIN_TIMEOUT_MS);
    EXPECT_TRUE(ticks_until([&] { return closed(waiting) == 8; }));
    ASSERT_TRUE(ticks_until([&] { return clients.size() == 1; }));
    EXPECT_EQ(player[1].name, "Ann");
    EXPECT_TRUE(ann.game.connected() && ann.chat.connected());
    // The host relays a line to its sender as well, so hearing her own words shows that her chat
    // link works both ways.
    ann.say("Ann: still here");
    EXPECT_TRUE(ticks_until([&] {
        ann.drain();
        return std::find(ann.heard.begin(), ann.heard.end(), "Ann: still here") != ann.heard.end();
    }));
}

TEST_F(HostRoom, AStrayChatConnectionBetweenAJoinersTwoLinksDoesNotTakeHisChat) {
    joiner bob, ann, stray;
    connect(bob);
    bob.game.send(name_message("Bob"));
    ASSERT_TRUE(gets(bob, 8));
    ASSERT_TRUE(ticks_until([&] {
        bob.drain();
        return clients[0].chatthread >= 0;
    }));

    // Ann's game link, then a stranger's chat link from the same address,
    // then Ann's chat link.
    ASSERT_TRUE(ann.game.start(gport));
    // connect() can't be used for Ann, as the stray has to come in between her two links. Waiting
    // for the second client makes sure the host knows of her before it does.
    ASSERT_TRUE(ticks_until([&] { return ann.game.poll() && clients.size() == 2; }));
    ASSERT_TRUE(stray.chat.start(cport));
    ASSERT_TRUE(ticks_until([&] { return stray.chat.poll(); }));
    // Gives the host time to pair the stray with Ann, as it would if it went by address or order
    // of arrival instead of by the proof.
    ticks_until([] { return false; }, 10);
    ASSERT_TRUE(ann.chat.start(cport));
    ASSERT_TRUE(ticks_until([&] { return ann.chat.poll(); }));
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(ticks_until([&] {
        ann.drain();
        return !player[2].name.empty() && clients[1].chatthread >= 0;
    }));

    stray.say("Ann: gg, I resign");
    ann.say("Ann: hello");
    ASSERT_TRUE(ticks_until([&] {
        bob.drain();
        return !bob.heard.empty();
    }));
    // The first line heard doesn't settle it; a relayed line from the stray could still be on its
    // way, so the host runs on before the exact comparison.
    ticks_until([] { return false; }, 20);
    bob.drain();
    EXPECT_EQ(bob.heard, std::vector<std::string>{"Ann: hello"}) << "the stranger is not relayed";
}

TEST_F(HostRoom, StartWaitsForAFullReadyRoomThenTakesEveryoneIntoTheGame) {
    joiner ann;
    connect(ann);
    ASSERT_TRUE(gets(ann, 6));
    ann.game.send(name_message("Ann"));
    ASSERT_TRUE(gets(ann, 8));
    tick();
    EXPECT_TRUE(queued_text("Not enough players for this map."));

    // Ann, the host and this computer player make the three the map needs. The computer player has
    // to send neither a ready nor a loaded map, so from here only Ann holds up the start.
    click(300, 326); // "Toggle AI" of client slot 1
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[1].isai);
    EXPECT_EQ(player[2].name, "AI");
    tick();
    EXPECT_FALSE(queued_text("Not enough players for this map."));
    EXPECT_FALSE(queued_text("Start!")) << "Ann isn't ready";

    ann.game.send(msg_clientready(true));
    ASSERT_TRUE(ticks_until([&] { return clients[0].ready; }));
    tick();
    EXPECT_FALSE(queued_text("Start!")) << "Ann hasn't loaded the map";
    ann.game.send(raw({NET_MAPLOADED}));
    ASSERT_TRUE(ticks_until([&] { return queued_text("Start!"); }));

    ann.got.clear();
    // Pressed and released by hand instead of through click(), so that the result of the very tick
    // that sees the release can be checked.
    put_mouse(740, 577, 1);
    tick();
    put_mouse(740, 577, 0);
    ASSERT_EQ(tick(), NET_PLAY);
    // Indexed by client slot: Ann plays over connection 0, while the computer player has none and
    // gets -1.
    EXPECT_EQ(net.clientthread[0], 0);
    EXPECT_EQ(net.clientthread[1], -1);
    EXPECT_EQ(player[0].controller, HUMAN);
    EXPECT_EQ(player[1].controller, NET);
    EXPECT_EQ(player[2].controller, AI);
    EXPECT_EQ(global.lastmap, "(3P) Three");
    ASSERT_TRUE(ticks_until(
        [&] {
            // NET_GO has to be the last message, not just one among them.
            ann.drain();
            return !ann.got.empty() && ann.got.back().getByte(0) == NET_GO;
        },
        200));
    // The game took the host; a fresh entry follows, which Back leaves.
    ASSERT_EQ(tick(), NET_HOST);
}

} // namespace
