// The lobby server as a real process on a free loopback port, spoken to by
// raw TCP clients (and once by the networking library's own engine).
#include "lobbyserver/lobby_testutil.h"

#include "Varnex/Varnex.h"
#include "libvnx/mosuro/MosuroEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <random>
#include <thread>

using namespace lobby_test;
using net_test::wait_until;

namespace {

// A record that can't be encoded stops at the && and nothing goes out, so false means either that
// encoding failed or that the send did. Success says only that the bytes were sent: callers
// confirm through the log or a list that the server took the record.
bool send_full(lobby_peer& p, const lobby_record& r) {
    VxBytes m;
    return lobby_gupd_full(r, m) && p.send(m);
}

// Both counts are narrowed to one byte, so 256 would go out as 0. The update carries the two
// counts and no map, which is why the server needs a full record from the same host first.
bool send_minimal(lobby_peer& p, int players, int maxplayers) {
    VxBytes m;
    return lobby_gupd_minimal(uint8_t(players), uint8_t(maxplayers), m) && p.send(m);
}

// Entries in the short form are passed over, so a game the server reports as unchanged counts as
// not found here. The result points into l and dies with it, or with the next list read into it;
// null means no full record has that name.
const lobby_list::game* find_game(const lobby_list& l, const std::string& name) {
    for (const lobby_list::game& g : l.games)
        if (!g.unchanged && g.record.name == name) return &g;
    return nullptr;
}

bool has_player(const lobby_list& l, const std::string& name) {
    return std::find(l.players.begin(), l.players.end(), name) != l.players.end();
}

// Logs in and reads the opening answers (MOTD and LOBD).
std::unique_ptr<lobby_peer> logged_in(int port, const std::string& name) {
    auto p = std::make_unique<lobby_peer>();
    std::string payload;
    // The two answers are awaited in the order they come, and their text is thrown away. Having
    // both consumed matters to the callers: a later quiet_for or wait_for then sees only what the
    // test itself causes. Any failed step gives null, and the half-open peer is closed on the way
    // out.
    if (!p->connect(port) || !p->log_in(name) || !p->wait_for(TAG_MOTD, payload) ||
        !p->wait_for(TAG_LOBD, payload))
        return nullptr;
    return p;
}

// Lists from c until pred holds for the list (the server notices a closed
// connection within a few of its passes). The requests are paced below the
// rate budget: a dropped one would use up the wait for its answer.
bool list_until(lobby_peer& c, const std::function<bool(const lobby_list&)>& pred,
                int timeout_ms = 30000) {
    // Each pass asks for a new list, and a list that fails to arrive counts as "not yet" and not
    // as an error. The list lives only inside the pass, so a caller that wants to look at the
    // matching game has to ask for the list again.
    return wait_until(
        [&] {
            lobby_list l;
            if (c.list(l) && pred(l)) return true;
            // One request per 60 ms is at most about 16 a second, under the default budget of 20.
            // A server started with a lower --rate would need a longer pause here.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return false;
        },
        timeout_ms);
}

// Runs cmd through the shell and collects its standard output alone; standard error isn't
// captured. Reading goes on to the end of the stream before pclose, so the command can't block on
// a full pipe.
std::string run_for_output(const std::string& cmd, int& code) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int status = pclose(f);
    // pclose returns a wait status and not the exit code itself. A command ended by a signal has
    // no exit code and gives -1, which no test takes for success.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

// Only fragments are looked for, so wording and layout may change, but a changed default has to be
// changed here as well. The text printed on a mismatch is the fragment that wasn't found.
TEST(LobbyCommandLine, HelpListsEveryFlagWithItsDefaultAndMemory) {
    int code = -1;
    std::string help = run_for_output(lobby_process::binary() + " --help", code);
    EXPECT_EQ(code, 0);
    for (const char* text : {"--port N",
                             "(default 41135)",
                             "--max-clients N",
                             "(default 1024)",
                             "--max-games N",
                             "(default 256)",
                             "--motd TEXT",
                             "--game-timeout S",
                             "(default 30)",
                             "--probe-ports",
                             "(default 41136,41137)",
                             "--rate N",
                             "(default 20)",
                             "--max-per-address N",
                             "or none (default 16)",
                             "--max-per-prefix N",
                             "IPv4 /24",
                             "--chat-rate KIB",
                             "(default 64)",
                             "--chat-total KIB",
                             "(default 1024)",
                             "--help",
                             "worst case: about",
                             "KiB received at most",
                             "Open files needed"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}

// Each row breaks one rule: an unknown flag, a flag without its value, zero where at least one is
// needed, a port past 65535, trailing letters, an empty element in a list ("41136,", ",1",
// "1,,2"), a number or text too large, a --keepalive without exactly three positive numbers, or a
// value given to --help.
TEST(LobbyCommandLine, BadFlagsPrintTheUsageAndExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--max-clients"},
        {"--max-clients", "0"},
        {"--port", "70000"},
        {"--port", "12ab"},
        {"--max-games", "-3"},
        {"--rate", "0"},
        {"--probe-ports", "41136,"},
        {"--probe-ports", ",1"},
        {"--probe-ports", "1,,2"},
        {"--game-timeout", "99999999999"},
        {"--motd", std::string(70000, 'm')},
        {"--max-per-address", "0"},
        {"--max-per-address", "all"},
        {"--max-per-prefix", "0"},
        {"--chat-rate", "0"},
        {"--chat-total", "4k"},
        {"--keepalive", "1,1"},
        {"--keepalive", "0,1,1"},
        {"--keepalive", "1,1,1,"},
        {"--help=yes"},
    };
    for (const auto& args : cases) {
        // Each row starts a process of its own, which is expected to end by itself. The failure
        // label is just the flag, so rows that share a flag are told apart by their order.
        lobby_process server(args);
        EXPECT_EQ(server.exit_code(), 2) << args[0];
        EXPECT_NE(server.errors().find("Usage: qflobby"), std::string::npos) << args[0];
    }
}

TEST(LobbyCommandLine, PortTakenAndTooFewDescriptorsExitWith1) {
    lobby_process first({"--max-clients", "4"});
    ASSERT_TRUE(first.ready());
    // The first server stays alive in this scope and keeps its port, which the second is told to
    // use. Were the first one gone by then, the second would start and the test would wait on a
    // running server.
    lobby_process second({"--max-clients", "4"}, 0, first.port());
    EXPECT_EQ(second.exit_code(), 1);
    EXPECT_NE(second.errors().find("can't listen on port " + std::to_string(first.port())),
              std::string::npos)
        << second.errors();

    lobby_process starved({}, 256); // 1,024 clients cannot fit 256 descriptors
    EXPECT_EQ(starved.exit_code(), 1);
    EXPECT_NE(starved.errors().find("1024 clients need"), std::string::npos) << starved.errors();
    EXPECT_NE(starved.errors().find("lower --max-clients or raise the limit"), std::string::npos);

    // A soft limit short of the need is raised within the hard one.
    lobby_process raised({"--max-clients", "600"}, 256, 0, 8000);
    // The process starts with a soft limit of 256 and a hard one of 8000. Being ready at all shows
    // that it raised its own soft limit, since 600 clients don't fit in 256 descriptors.
    EXPECT_TRUE(raised.ready()) << raised.errors();
    std::ifstream limits("/proc/" + std::to_string(raised.pid()) + "/limits");
    std::string line;
    long soft = 0;
    // The limits file has a row per resource, with the soft limit in the first column after the
    // label. "Max open files" is 14 characters long, so reading starts there, and atol skips the
    // padding before the number.
    while (std::getline(limits, line))
        if (line.rfind("Max open files", 0) == 0) soft = std::atol(line.c_str() + 14);
    // 600 clients plus one slot more are 601 slots at two descriptors each, so at least 1202. The
    // upper check shows that the raise stayed within the hard limit.
    EXPECT_GE(soft, 2 * 601); // a socket and a wake-up descriptor a slot
    EXPECT_LE(soft, 8000);
}

TEST(LobbyCommandLine, SigtermStopsCleanly) {
    lobby_process server({"--max-clients", "4"});
    ASSERT_TRUE(server.ready());
    auto a = logged_in(server.port(), "Stopper");
    ASSERT_TRUE(a);
    // A client is still logged in when the signal arrives, so the stop has to deal with an open
    // connection: the exit code is 0, the log counts that client, and the client sees its
    // connection closed.
    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_TRUE(server.has("stopping on SIGTERM (clients: 1, games: 0, "));
    EXPECT_TRUE(a->closed_within(30000));
}

// One server process serves all tests of this suite, which keeps them fast but makes them share
// its names, log and slots. Each test therefore uses player names of its own, and a log line
// without such a name can't be tied to one test.
class LobbyRules : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Probing is off so that hosting a game never brings an EPRT that a quiet_for would trip
        // over. The limit per address keeps its default of 16, and all clients come from loopback,
        // so a test here can't hold more than 16 connections at once.
        server = new lobby_process(
            {"--max-clients", "64", "--motd", "Hello there", "--probe-ports", "none"});
        ASSERT_TRUE(server->ready()) << server->errors();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    int port() const { return server->port(); }
    static lobby_process* server;
};
lobby_process* LobbyRules::server = nullptr;

TEST_F(LobbyRules, OpeningBurstGetsTheMotdAndTheList) {
    lobby_peer a;
    ASSERT_TRUE(a.connect(port()));
    ASSERT_TRUE(a.log_in("Ann"));
    std::string motd, lobd;
    std::vector<std::string> skipped;
    // The same skipped list is handed to both waits, so a NAME that arrived before either answer
    // would be in it. That is how the test shows that a free name is accepted without an answer.
    ASSERT_TRUE(a.wait_for(TAG_MOTD, motd, 3000, &skipped));
    EXPECT_EQ(motd, "Hello there");
    ASSERT_TRUE(a.wait_for(TAG_LOBD, lobd, 3000, &skipped));
    lobby_list l;
    ASSERT_TRUE(read_lobd(lobd, l));
    EXPECT_TRUE(l.players_given);
    EXPECT_TRUE(has_player(l, "Ann"));
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), "NAME"), 0); // the name was free
    EXPECT_TRUE(server->wait_log("name #"));
}

TEST_F(LobbyRules, TheLibrarysOwnEngineIsServedLikeTheGame) {
    // The library has to be started before an engine is made from it, and the engine initialized
    // before it connects.
    ASSERT_TRUE(Varnex::startup());
    MosuroEngine engine;
    ASSERT_TRUE(engine.initialize());
    ASSERT_TRUE(engine.connectToHost("127.0.0.1", port()));
    int slot = -1, server_index = -1;
    // Connecting doesn't finish in the call: checkConnection is polled until it gives a slot.
    // VX_NOTOPEN ends the wait early, so a refused connection fails at once with the engine's
    // message instead of after the full timeout.
    ASSERT_TRUE(wait_until([&] {
        slot = engine.checkConnection(server_index);
        return slot >= 0 || slot == VX_NOTOPEN;
    }));
    ASSERT_GE(slot, 0) << engine.getErrMsg();
    for (VxBytes m : {lobby_message(TAG_NAME, "Eng"), lobby_message(TAG_CVER, LOBBY_VERSION),
                      lobby_message(TAG_MOTD), lobby_message(TAG_QLOB)})
        engine.sendTCP(slot, m);
    bool motd = false, lobd = false;
    // The two answers may arrive in different passes, so the flags stay set once true. The result
    // of the wait is left alone because the two checks after it say which answer didn't come.
    wait_until([&] {
        VxBytes m;
        std::string tag;
        // lobby_take_tag removes the tag from the front of the message, so what getAsString then
        // reads is the payload alone. The order of the two calls in the condition matters for that
        // reason.
        while (engine.getMessage(slot, m) && lobby_take_tag(m, tag)) {
            motd = motd || (tag == TAG_MOTD && m.getAsString() == "Hello there");
            lobd = lobd || tag == TAG_LOBD;
        }
        return motd && lobd;
    });
    EXPECT_TRUE(motd);
    EXPECT_TRUE(lobd);
}

TEST_F(LobbyRules, NamesAreCleanedCutAndMadeUnique) {
    const std::string long49(49, 'L');
    auto holder = logged_in(port(), "Bob");
    auto holder49 = logged_in(port(), long49);
    ASSERT_TRUE(holder && holder49);
    // The rows depend on their order: "Bob3" is given only because the row before still holds
    // "Bob2". In the row of 49 bytes the number replaces the last letter, so 49 times L becomes 48
    // times L and "2", still within the limit.
    struct Case {
        const char* what;
        std::string chosen;
        std::string given;
        bool answered; // a NAME comes back
    } cases[] = {
        {"taken", "Bob", "Bob2", true},
        {"taken twice", "Bob", "Bob3", true},
        {"control bytes", std::string("Ca\x01t\x7f"), "Ca?t?", false},
        {"cut to 49 bytes", std::string(300, 'x'), std::string(49, 'x'), false},
        {"a number within 49 bytes", long49, std::string(48, 'L') + "2", true},
        {"empty", "", "Player", false},
    };
    // Keeps every client of the table connected to the end. If each were closed after its row, its
    // name would become free again and the next row could be given it.
    std::vector<std::unique_ptr<lobby_peer>> peers;
    for (const Case& c : cases) {
        auto p = std::make_unique<lobby_peer>();
        ASSERT_TRUE(p->connect(port()));
        ASSERT_TRUE(p->log_in(c.chosen));
        std::vector<std::string> skipped;
        std::string payload;
        // The NAME answer comes before the list, so it lands among the skipped tags here. Its
        // absence from them is proof that none was sent.
        ASSERT_TRUE(p->wait_for(TAG_LOBD, payload, 3000, &skipped)) << c.what;
        lobby_list l;
        ASSERT_TRUE(read_lobd(payload, l));
        EXPECT_TRUE(has_player(l, c.given)) << c.what;
        // Only a number added to make the name unique is answered with NAME. A name that was
        // cleaned, cut or empty is changed silently, and the client finds the result in the player
        // list.
        EXPECT_EQ(std::count(skipped.begin(), skipped.end(), "NAME") > 0, c.answered) << c.what;
        peers.push_back(std::move(p));
    }
    // The NAME of a taken name carries the given one; choosing the same name
    // again keeps it and gets no answer.
    lobby_peer& bob2 = *peers[0];
    ASSERT_TRUE(bob2.send(TAG_NAME, "Bob"));
    std::string got;
    EXPECT_TRUE(bob2.quiet_for(400, &got)) << got;
    lobby_list l;
    ASSERT_TRUE(bob2.list(l));
    EXPECT_TRUE(has_player(l, "Bob2"));
    // Exactly one "Bob" is left, the holder's: asking again neither gave the name away nor listed
    // it twice.
    EXPECT_EQ(std::count(l.players.begin(), l.players.end(), "Bob"), 1);
}

TEST_F(LobbyRules, BeforeNameOnlyVersionMotdAndListAreAnswered) {
    lobby_peer p;
    ASSERT_TRUE(p.connect(port()));
    std::string payload, tag;
    // The checks read with next and not with wait_for, so any extra message between request and
    // answer would fail them. A chat line before NAME is answered with a request for the name, and
    // the list that follows shows that the prefix "Early" in the line didn't log anyone in.
    ASSERT_TRUE(p.send(TAG_CHAT, "Early: hi"));
    ASSERT_TRUE(p.next(tag, payload));
    EXPECT_EQ(tag, "QNAM");
    ASSERT_TRUE(p.send(TAG_MOTD));
    ASSERT_TRUE(p.next(tag, payload));
    EXPECT_EQ(tag, "MOTD");
    lobby_list l;
    ASSERT_TRUE(p.list(l));
    EXPECT_FALSE(has_player(l, "Early"));
    // Unlike the chat line, these three get no answer at all, so the only trace to check is in the
    // log. GUPD is sent without a body, yet it is logged as coming before NAME: that test comes
    // ahead of any look at its contents.
    for (const char* t : {TAG_JOIN, TAG_INLB, TAG_GUPD}) ASSERT_TRUE(p.send(t));
    EXPECT_TRUE(p.quiet_for(300));
    EXPECT_TRUE(server->wait_log("JOIN: before NAME"));
    EXPECT_TRUE(server->wait_log("GUPD: before NAME"));
    ASSERT_TRUE(p.send(TAG_NAME, "Early"));
    // No wait is needed between NAME and the list, since both travel on one connection and are
    // read in order.
    ASSERT_TRUE(p.list(l));
    EXPECT_TRUE(has_player(l, "Early"));
}

TEST_F(LobbyRules, AVersionMismatchGetsAWarning) {
    auto p = logged_in(port(), "Old");
    ASSERT_TRUE(p);
    // The login has already sent a version, and this one replaces it. The warning has to quote
    // both the client's version and the server's; sending the right one afterwards brings nothing.
    ASSERT_TRUE(p->send(TAG_CVER, "1.1.99"));
    std::string text;
    ASSERT_TRUE(p->wait_for(TAG_TEXT, text));
    EXPECT_NE(text.find("\"1.1.99\""), std::string::npos) << text;
    EXPECT_NE(text.find("1.2.00"), std::string::npos) << text;
    ASSERT_TRUE(p->send(TAG_CVER, LOBBY_VERSION));
    EXPECT_TRUE(p->quiet_for(300));
}

TEST_F(LobbyRules, ChatIsPrefixedCutAndRelayedToTheLobbyAndTheSender) {
    auto ann = logged_in(port(), "Chatter");
    auto bea = logged_in(port(), "Listener");
    auto joiner = logged_in(port(), "Joiner");
    ASSERT_TRUE(ann && bea && joiner);
    lobby_peer fresh; // no NAME yet: not in the lobby
    ASSERT_TRUE(fresh.connect(port()));
    ASSERT_TRUE(joiner->send(TAG_JOIN));
    // JOIN and the chat lines below come over different connections, so nothing orders them but
    // this wait. Without it the first line could reach the joiner while it still counted as in the
    // lobby.
    ASSERT_TRUE(server->wait_log("join #"));

    // The prefix is added unless the line already begins with the sender's own name, so nobody can
    // speak as "Listener" without "Chatter: " in front. Control bytes turn into blanks. The cut of
    // 300 applies to the text after the prefix: the last row comes back as 9 + 300 = 309 bytes.
    struct Case {
        const char* what;
        std::string sent, shown;
    } cases[] = {
        {"with its prefix", "Chatter: hello", "Chatter: hello"},
        {"without it", "hello", "Chatter: hello"},
        {"someone else's", "Listener: hi", "Chatter: Listener: hi"},
        {"control bytes",
         "a\tb\x01"
         "c",
         "Chatter: a b c"},
        {"cut to 300", "Chatter: " + std::string(400, 'w'), "Chatter: " + std::string(300, 'w')},
    };
    // Both the sender and the listener are read in every row. That also empties their queues, so a
    // row can't take a line left over from the one before.
    for (const Case& c : cases) {
        ASSERT_TRUE(ann->send(TAG_CHAT, c.sent));
        std::string a, b;
        ASSERT_TRUE(ann->wait_for(TAG_TEXT, a)) << c.what;
        ASSERT_TRUE(bea->wait_for(TAG_TEXT, b)) << c.what;
        EXPECT_EQ(a, c.shown) << c.what;
        EXPECT_EQ(b, c.shown) << c.what;
    }
    EXPECT_TRUE(joiner->quiet_for(200)); // joining: not in the lobby
    // This client was idle through the 200 ms wait just before, so anything sent to it would have
    // arrived by now and a short look is enough.
    EXPECT_TRUE(fresh.quiet_for(10));

    // A joining sender still gets its own line back.
    ASSERT_TRUE(joiner->send(TAG_CHAT, "Joiner: bye"));
    std::string j, b;
    ASSERT_TRUE(joiner->wait_for(TAG_TEXT, j));
    ASSERT_TRUE(bea->wait_for(TAG_TEXT, b));
    EXPECT_EQ(j, "Joiner: bye");
    EXPECT_EQ(b, "Joiner: bye");
}

TEST_F(LobbyRules, JoiningLeavesThePlayerListAndInlbComesBack) {
    auto a = logged_in(port(), "Watcher");
    auto j = logged_in(port(), "Traveller");
    ASSERT_TRUE(a && j);
    lobby_list l;
    ASSERT_TRUE(a->list(l));
    EXPECT_TRUE(has_player(l, "Traveller"));
    ASSERT_TRUE(j->send(TAG_JOIN));
    // The JOIN and the list request come over different connections, so the first list may still
    // show the player; hence the polling.
    EXPECT_TRUE(list_until(*a, [](const lobby_list& l) { return !has_player(l, "Traveller"); }));
    ASSERT_TRUE(j->send(TAG_INLB));
    EXPECT_TRUE(list_until(*a, [](const lobby_list& l) { return has_player(l, "Traveller"); }));
}

TEST_F(LobbyRules, AHostedGameIsListedUpdatedCachedAndGoesWithItsHost) {
    auto a = logged_in(port(), "Seeker");
    auto h = logged_in(port(), "Hal");
    ASSERT_TRUE(a && h);
    const lobby_record sent = host_record("(2P) Twin Lakes");
    ASSERT_TRUE(send_full(*h, sent));
    ASSERT_TRUE(server->wait_log("game #"));

    lobby_list l;
    ASSERT_TRUE(list_until(*a, [](const lobby_list& l) { return find_game(l, "Hal"); }));
    // The list that satisfied the predicate is gone with its pass, so it is asked for again to
    // look at the record.
    ASSERT_TRUE(a->list(l));
    const lobby_list::game* g = find_game(l, "Hal");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->record.address, "127.0.0.1");
    EXPECT_EQ(g->record.mapname, "(2P) Twin Lakes");
    EXPECT_EQ(g->record.data_set, sent.data_set);
    EXPECT_EQ(g->record.data_num, sent.data_num);
    EXPECT_FALSE(has_player(l, "Hal")); // hosting, not in the lobby
    // The checksum is taken over the record as the server sent it, with the address in it, and not
    // over the one the host sent: a client's cache holds what it received.
    const uint32_t crc = lobby_record_crc(g->record);

    // Cached with its CRC: the short form; with another CRC: the record.
    std::vector<lobby_cached> cache = {{"Hal", crc}};
    ASSERT_TRUE(a->list(l, &cache));
    ASSERT_FALSE(l.games.empty());
    // A short-form entry carries its name in the entry itself, so it is searched by that field;
    // find_game would pass over it.
    auto unchanged = std::find_if(l.games.begin(), l.games.end(),
                                  [](const lobby_list::game& x) { return x.name == "Hal"; });
    ASSERT_NE(unchanged, l.games.end());
    EXPECT_TRUE(unchanged->unchanged);
    // Flipping one bit gives a checksum that is certain to differ, so the server has to send the
    // whole record again.
    cache[0].crc ^= 1;
    ASSERT_TRUE(a->list(l, &cache));
    EXPECT_TRUE(find_game(l, "Hal"));

    // A minimal update changes the counts, and so the CRC.
    ASSERT_TRUE(send_minimal(*h, 2, 2));
    cache[0].crc = crc;
    ASSERT_TRUE(list_until(*a, [](const lobby_list& l) {
        const lobby_list::game* g = find_game(l, "Hal");
        return g && g->record.players == 2;
    }));

    // The host closes without a farewell message. Its game has to go because the connection ended,
    // well before the default game timeout of 30 s would remove it.
    h->close_now();
    EXPECT_TRUE(list_until(*a, [](const lobby_list& l) { return !find_game(l, "Hal"); }));
    EXPECT_TRUE(server->wait_log("gone: its host left"));
}

TEST_F(LobbyRules, UnknownTagsAndShortMessagesAreDropped) {
    auto p = logged_in(port(), "Odd");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->send("ZZZZ", "whatever"));
    // A tag is four bytes, so a payload of three can't hold one. The frame itself is well formed
    // and reaches the server, which drops it with a log line.
    ASSERT_TRUE(p->send_raw(frame(0, "abc")));
    ASSERT_TRUE(p->send(TAG_LOBD)); // a server's tag from a client
    EXPECT_TRUE(p->quiet_for(300));
    EXPECT_TRUE(server->wait_log("\"Odd\" ZZZZ: unknown tag"));
    EXPECT_TRUE(server->wait_log("\"Odd\" message: shorter than a tag (3 bytes)"));
    EXPECT_TRUE(server->wait_log("\"Odd\" LOBD: unknown tag"));
    // The connection has to survive all three dropped messages, which only an answer on the same
    // connection shows.
    ASSERT_TRUE(p->send(TAG_MOTD));
    std::string motd;
    EXPECT_TRUE(p->wait_for(TAG_MOTD, motd));
}

// Outside text reaches the log escaped and on its own line: nothing a client
// sends forges an event line or reaches the operator's terminal.
TEST_F(LobbyRules, OutsideTextIsLoggedEscapedOnItsLine) {
    lobby_peer early;
    ASSERT_TRUE(early.connect(port()));
    // The four bytes are a line feed, an escape, "[" and "2", which together make a whole tag. The
    // client hasn't named itself, so the tag is logged as "before NAME", with the two control
    // bytes spelled out.
    ASSERT_TRUE(early.send(std::string("\n\x1b[2", 4)));
    auto h = logged_in(port(), "Back\\slash \"q\"");
    ASSERT_TRUE(h);
    // The map name holds a line feed followed by what looks like a log line of its own, then a
    // terminal escape sequence. The tail tries the encoding: \xff is no valid UTF-8, \xc2\x85 is
    // valid but a control character, and \xc3\xa9 is a printable letter, the only one of the three
    // expected unescaped.
    const std::string mapname =
        "(2P) Lake\n2031-01-01 00:00:00 game #1 \"x\" listed\x1b]0;owned\x07"
        " \xff\xc2\x85 \xc3\xa9";
    ASSERT_TRUE(send_full(*h, host_record(mapname)));
    struct Case {
        const char* what;
        std::string logged;
    } cases[] = {
        {"a tag", "\\x0a\\x1b[2: before NAME"},
        {"a name", "name #"},
        {"a backslash and quotes", "\"Back\\x5cslash \\x22q\\x22\""},
        {"a map name", "listed: \"(2P) Lake\\x0a2031-01-01 00:00:00 game #1 \\x22x\\x22 "
                       "listed\\x1b]0;owned\\x07 \\xff\\xc2\\x85 \xc3\xa9\" 12x9"},
    };
    for (const Case& c : cases) EXPECT_TRUE(server->wait_log(c.logged)) << c.what;
    std::istringstream lines(server->log());
    std::string line;
    // The whole log is scanned, not just the expected lines. A line feed that got through would
    // put the rest of the map name at the start of a line, where the search for "2031-" finds it.
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("2031-", 0), std::string::npos) << line;
        // The cast is needed where char is signed: a byte such as \xc3 would be negative and count
        // as below 0x20, and the printable letter would fail the check.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
            return uint8_t(ch) < 0x20 || ch == 0x7F;
        })) << line;
    }
}

// A frame for a module the server never reads, larger than its store, or
// several that fill it, are refused by the library: the frames after them
// are served.
TEST_F(LobbyRules, FramesNobodyReadsDoNotStopTheConnection) {
    auto p = logged_in(port(), "Wedger");
    ASSERT_TRUE(p);
    // All three frames go out in one write: one of 10 KiB, then two of 4000 bytes that fill up the
    // store together. The MOTD request behind them is answered only if the connection got past all
    // of them.
    ASSERT_TRUE(p->send_raw(frame(5, std::string(10 * 1024, 'w')) +
                            frame(5, std::string(4000, 'v')) + frame(5, std::string(4000, 'v'))));
    ASSERT_TRUE(p->send(TAG_MOTD));
    std::string motd;
    EXPECT_TRUE(p->wait_for(TAG_MOTD, motd));
    EXPECT_EQ(motd, "Hello there");
}

TEST(LobbyRate, MessagesPastTheBudgetAreReadAndDropped) {
    lobby_process server({"--max-clients", "8", "--rate", "5", "--probe-ports", "none"});
    ASSERT_TRUE(server.ready());
    lobby_peer p;
    ASSERT_TRUE(p.connect(server.port()));
    // NAME and the 40 lines go out as a single write, so they meet the budget together. Sent one
    // by one, a slow machine could spread them out and let the budget refill in between.
    std::string burst = message_frame(TAG_NAME, "Flood");
    for (int i = 0; i < 40; ++i) burst += message_frame(TAG_CHAT, "Flood: " + std::to_string(i));
    ASSERT_TRUE(p.send_raw(burst));
    int echoes = 0;
    std::string tag, payload;
    // Until the server has been quiet a while: it read the whole burst at once,
    // so waiting longer adds no refill.
    while (p.next(tag, payload, 3000))
        if (tag == TAG_TEXT) ++echoes;
    // The budget holds 5 (the NAME takes one); a second refills a few more.
    EXPECT_GE(echoes, 4);
    // NAME takes one of the 5 messages and leaves 4 lines, the least that must come back. The
    // upper bound of 8 allows four more from the refill, which at 5 a second is 0.8 s of reading.
    EXPECT_LE(echoes, 8);
    EXPECT_TRUE(server.wait_log("over the rate budget of 5/s"));
    // Later, with the budget refilled, the client is served again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // At 5 a second, the 1100 ms pause has earned the client messages again, so this request isn't
    // dropped. Being over the budget costs messages, not the connection.
    ASSERT_TRUE(p.send(TAG_MOTD));
    EXPECT_TRUE(p.wait_for(TAG_MOTD, payload));
}

TEST(LobbyGames, AGameWithoutUpdatesAgesOutAndComesBackWithTheNext) {
    lobby_process server({"--max-clients", "8", "--game-timeout", "2", "--probe-ports", "none"});
    ASSERT_TRUE(server.ready());
    auto a = logged_in(server.port(), "Ager");
    auto h = logged_in(server.port(), "Sleepy");
    ASSERT_TRUE(a && h);
    ASSERT_TRUE(send_full(*h, host_record("(2P) Dunes")));
    ASSERT_TRUE(list_until(*a, [](const lobby_list& l) { return find_game(l, "Sleepy"); }));
    // The clock starts when the game is seen in a list, which is some time after the server took
    // the update. The check below therefore asks for 1.5 s and not for the full 2 s.
    const auto listed = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.wait_log("no update for 2 s"));
    EXPECT_GE(std::chrono::steady_clock::now() - listed, std::chrono::milliseconds(1500));
    lobby_list l;
    ASSERT_TRUE(a->list(l));
    EXPECT_FALSE(find_game(l, "Sleepy"));
    // Two counts are enough to bring the game back, so the server has to keep the full record of a
    // game that aged out for as long as its host is connected.
    ASSERT_TRUE(send_minimal(*h, 2, 2));
    EXPECT_TRUE(list_until(*a, [](const lobby_list& l) { return find_game(l, "Sleepy"); }));
}

// The game sends its whole record only when its map changes, so one
// refused while the list is full must be listed once there is room.
TEST(LobbyGames, AGameRefusedForAFullListIsListedOnceThereIsRoom) {
    lobby_process server({"--max-clients", "8", "--max-games", "1", "--probe-ports", "none"});
    ASSERT_TRUE(server.ready());
    auto a = logged_in(server.port(), "Looker");
    auto first = logged_in(server.port(), "Early");
    auto second = logged_in(server.port(), "Late");
    ASSERT_TRUE(a && first && second);
    ASSERT_TRUE(send_full(*first, host_record("(2P) First")));
    ASSERT_TRUE(list_until(*a, [](const lobby_list& l) { return find_game(l, "Early"); }));
    // The map is 20 wide, so the width checked at the end can only come from this record. The full
    // list doesn't refuse it with an answer; the log says that it waits.
    ASSERT_TRUE(send_full(*second, host_record("(2P) Second", 20, 18)));
    ASSERT_TRUE(server.wait_log("\"Late\" waits: the list is full (1 games)"));
    ASSERT_TRUE(send_minimal(*second, 2, 2)); // the updates it keeps sending
    std::string motd;
    // Messages of one connection are read in order, so the MOTD answer proves that the minimal
    // update before it has been handled. Without this step, the list below could be asked for too
    // early to prove anything.
    ASSERT_TRUE(second->send(TAG_MOTD) && second->wait_for(TAG_MOTD, motd)); // read by now
    lobby_list l;
    ASSERT_TRUE(a->list(l));
    EXPECT_FALSE(find_game(l, "Late"));
    first->close_now();
    // The second host sends nothing after the first one leaves: the server has to list the waiting
    // game by itself once the place is free. The predicate wants both changes in the same list.
    ASSERT_TRUE(list_until(*a, [](const lobby_list& l) {
        const lobby_list::game* g = find_game(l, "Late");
        return g && !find_game(l, "Early");
    }));
    ASSERT_TRUE(a->list(l));
    const lobby_list::game* g = find_game(l, "Late");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->record.mapname, "(2P) Second");
    EXPECT_EQ(g->record.mapw, 20);
    // The counts come from the minimal update sent while the game was waiting, the map from the
    // full record before it. Both have to be in the listed record.
    EXPECT_EQ(g->record.players, 2);
    EXPECT_EQ(g->record.address, "127.0.0.1");
}

TEST(LobbyGames, EprtOnlyWhenAProbedPortIsClosed) {
    // Two real listeners stand for a host with open ports and outlive all rows, while closed_port
    // is a number nobody listens on. The probes go to loopback because that is where the hosts
    // connect from.
    net_test::RawListener game_port, chat_port;
    const int closed_port = net_test::free_port();
    struct Case {
        const char* what;
        std::string ports;
        bool eprt;
        const char* logged;
    } cases[] = {
        {"both open", std::to_string(game_port.port()) + "," + std::to_string(chat_port.port()),
         false, " open, "},
        {"one closed", std::to_string(game_port.port()) + "," + std::to_string(closed_port), true,
         "closed (Connection refused): EPRT sent"},
        {"no probes", "none", false, nullptr},
    };
    for (const Case& c : cases) {
        lobby_process server({"--max-clients", "4", "--probe-ports", c.ports});
        ASSERT_TRUE(server.ready()) << c.what;
        auto h = logged_in(server.port(), "Prober");
        ASSERT_TRUE(h) << c.what;
        ASSERT_TRUE(send_full(*h, host_record("(2P) Ports")));
        ASSERT_TRUE(server.wait_log("game #")) << c.what;
        if (c.logged) {
            EXPECT_TRUE(server.wait_log(c.logged)) << c.what << server.log();
        }
        std::string got;
        if (c.eprt) {
            std::string payload;
            EXPECT_TRUE(h->wait_for(TAG_EPRT, payload, 30000)) << c.what;
        } else {
            // In the row with two open ports the probe result has already been awaited in the log,
            // so a wrong EPRT would be on its way. The row without probes has nothing to wait for
            // but the silence itself.
            EXPECT_TRUE(h->quiet_for(500, &got)) << c.what << " got " << got;
            if (!c.logged) {
                EXPECT_FALSE(server.has("probe #")) << c.what;
            }
        }
        // A second full update probes nothing again.
        ASSERT_TRUE(send_full(*h, host_record("(2P) Ports again")));
        EXPECT_TRUE(h->quiet_for(300, &got)) << c.what << " got " << got;
        // The count is an upper bound because the row without probes logs none. A second full
        // update must not add a line: a host is probed once per connection.
        EXPECT_LE(server.count("probe #"), 1u) << c.what;
    }
    // Each accepted probe connection was closed at once, with no handshake.
    for (net_test::RawListener* l : {&game_port, &chat_port}) {
        // The probe connections have been waiting in the listener's queue since the rows ran. A
        // listener with none waiting gives a peer that isn't ok, which is passed over after 100
        // ms.
        net_test::RawPeer probe = l->accept_one(100);
        if (probe.ok()) {
            EXPECT_TRUE(probe.wait_closed(30000));
        }
    }
}

TEST(LobbyLimits, OneClientTooManyIsRefusedAndItsPlaceFreesAgain) {
    lobby_process server({"--max-clients", "2", "--probe-ports", "none"});
    ASSERT_TRUE(server.ready());
    auto a = logged_in(server.port(), "First");
    auto b = logged_in(server.port(), "Second");
    ASSERT_TRUE(a && b);
    lobby_peer c;
    // Connects without a handshake and sends it by hand, together with the messages. Neither
    // result is checked, since the server may close the connection at any point; what counts is
    // that no MOTD comes back.
    c.connect(server.port(), false);
    c.send_raw(join_frame() + message_frame(TAG_NAME, "Third") + message_frame(TAG_MOTD));
    std::string t, p;
    EXPECT_FALSE(c.wait_for(TAG_MOTD, p, 3000));
    EXPECT_TRUE(server.wait_log("the server is full (2 clients)"));
    a->close_now();
    // Once the server has seen the first leave and a slot is free again.
    EXPECT_TRUE(wait_until([&] { return logged_in(server.port(), "Fourth") != nullptr; }));
}

TEST(LobbyLimits, OneAddressHoldsAtMostItsShareOfTheSlots) {
    lobby_process server(
        {"--max-clients", "16", "--max-per-address", "3", "--probe-ports", "none"});
    ASSERT_TRUE(server.ready());
    std::vector<std::unique_ptr<lobby_peer>> peers;
    // These three stay open in peers and use up the whole share of the loopback address, while 13
    // of the 16 slots are still free. A refusal below can therefore only come from the limit per
    // address.
    for (int i = 0; i < 3; ++i) {
        peers.push_back(logged_in(server.port(), "Share" + std::to_string(i)));
        ASSERT_TRUE(peers.back()) << i;
    }
    // Refused before it is served: nothing of the lobby, only the close. One
    // that lands on the slot the last one left while that one closes may see
    // the library's acknowledgement of its handshake first, and no more.
    for (int i = 0; i < 5; ++i) {
        net_test::RawPeer extra = net_test::RawPeer::connect_to(server.port());
        ASSERT_TRUE(extra.ok());
        extra.send_bytes(join_frame());
        std::string before;
        EXPECT_TRUE(extra.wait_closed(3000, &before)) << i;
        // An acknowledgement frame is recognised by its first four bytes: the three letters and
        // the module. A frame header is six bytes, the last two being the length of what follows.
        const std::string ack_start = std::string("MOS") + char(libvnx::VX_MOD_HACK);
        if (before.size() >= 6 && before.compare(0, 4, ack_start) == 0) {
            // The length is sent high byte first: bytes 0 and 9 mean 9, so 6 + 9 = 15 bytes are
            // taken off. The minimum covers a frame cut short by the close. Whatever is left came
            // from the lobby and fails the check.
            const size_t length = size_t(uint8_t(before[4])) << 8 | uint8_t(before[5]);
            before.erase(0, std::min(before.size(), 6 + length));
        }
        EXPECT_EQ(before, "") << i;
    }
    EXPECT_TRUE(server.wait_log("refused 127.0.0.1: 3 connections from that address already"));
    // Written down at once, those after it within a second as their count.
    EXPECT_LE(server.count("connections from that address already"), 2u);
    EXPECT_TRUE(server.wait_log("more from 127.0.0.1 (--max-per-address)", 3000));
    peers[0]->close_now();
    // The slot is free only once the server has noticed the close, so the login is tried again
    // until it works. Each failed try is a refused connection that leaves nothing behind.
    EXPECT_TRUE(wait_until([&] { return logged_in(server.port(), "Share3") != nullptr; }, 5000));
}

// The hostile table: every row is answered or dropped, and afterwards a
// fresh client is served and the server's memory stayed bounded.
TEST(LobbyHostile, EveryRowIsAnsweredOrDroppedAndAFreshClientIsServed) {
    // All clients share the loopback address and stay connected to the end, so the limit per
    // address is off and there are 40 slots. The budget of 200 a second keeps it out of the way of
    // every row but the flood.
    lobby_process server({"--max-clients", "40", "--rate", "200", "--probe-ports", "none",
                          "--max-per-address", "none"});
    ASSERT_TRUE(server.ready());
    const int port = server.port();
    const long rss_before = server.status_kib("VmRSS");

    // The slow rows first: a connection that never handshakes is closed by
    // the library after 20 s, and one that handshakes and never sends NAME
    // by the server after 20 s, while every other row goes on.
    lobby_peer silent, babbler, mute;
    ASSERT_TRUE(silent.connect(port, false));
    ASSERT_TRUE(babbler.connect(port, false));
    ASSERT_TRUE(mute.connect(port));
    // 5000 times the same letter can never form a frame, so this client sends plenty and still
    // counts as one that never handshakes.
    ASSERT_TRUE(babbler.send_raw(std::string(5000, '\x5a')));
    const auto slow_start = std::chrono::steady_clock::now();

    // The rows' sign of life: the request goes behind whatever the row has sent on the same
    // connection, so an answer shows that the server got through all of it and kept the connection
    // open.
    auto motd_answered = [](lobby_peer& p) {
        std::string payload;
        return p.send(TAG_MOTD) && p.wait_for(TAG_MOTD, payload);
    };
    // Only waits, because the row has sent its own list request. A list that can't be parsed fails
    // just like one that doesn't come.
    auto lobd_answered = [](lobby_peer& p) {
        std::string payload;
        lobby_list l;
        return p.wait_for(TAG_LOBD, payload) && read_lobd(payload, l);
    };
    // Three hosts with maps that don't compress make every list about 15 KB.
    std::vector<std::unique_ptr<lobby_peer>> hosts;
    for (unsigned i = 1; i <= 3; ++i) {
        hosts.push_back(logged_in(port, "Big" + std::to_string(i)));
        ASSERT_TRUE(hosts.back());
        ASSERT_TRUE(send_full(*hosts.back(), host_record("(4P) Noise", 50, 50, i)));
    }

    struct Row {
        const char* what;
        std::function<void(lobby_peer&)> run;
    };
    const Row rows[] = {
        {"garbage frame of 3 bytes",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send_raw(frame(0, "abc")));
             EXPECT_TRUE(server.wait_log("shorter than a tag (3 bytes)"));
             EXPECT_TRUE(motd_answered(p));
         }},
        {"garbage frame of 65,527 bytes",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send_raw(frame(0, std::string(65527, 'g'))));
             EXPECT_TRUE(motd_answered(p));
         }},
        {"bytes that are no frames",
         [&](lobby_peer& p) {
             // The values run from 0 to 76, and "M" is 77, so no frame can begin by chance in the
             // 20,000 bytes. The fixed seed makes each run send the same ones. The MOTD request
             // after them is found only if the library skips ahead to the next frame.
             std::string junk;
             std::mt19937 rng(7);
             for (int i = 0; i < 20000; ++i) junk.push_back(char(rng() % 77)); // no "M"
             ASSERT_TRUE(p.send_raw(junk));
             EXPECT_TRUE(motd_answered(p));
         }},
        {"empty name",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.log_in(""));
             lobby_list l;
             ASSERT_TRUE(p.list(l));
             EXPECT_TRUE(has_player(l, "Player"));
         }},
        {"300-byte name",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.log_in(std::string(300, 'n')));
             lobby_list l;
             ASSERT_TRUE(p.list(l));
             EXPECT_TRUE(has_player(l, std::string(49, 'n')));
         }},
        {"duplicate name",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.log_in("Big1"));
             std::string given;
             ASSERT_TRUE(p.wait_for(TAG_NAME, given));
             // The name is "Big1" with a 2 added, since one of the hosts holds "Big1"; it isn't a
             // count of twelve.
             EXPECT_EQ(given, "Big12");
         }},
        {"early CHAT",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_CHAT, "x: early"));
             std::string payload;
             EXPECT_TRUE(p.wait_for(TAG_QNAM, payload));
         }},
        {"100 KB CHAT",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Talker"));
             // The header is written by hand because it states 65,535 bytes, while 4 + 102,400 =
             // 102,404 follow. The remaining 36,869 belong to no frame and have to be skipped
             // before the MOTD request is found.
             std::string big = "MOS";
             big += std::string{'\0', '\xff', '\xff'};
             big += "CHAT" + std::string(100 * 1024, 'c');
             ASSERT_TRUE(p.send_raw(big));
             EXPECT_TRUE(motd_answered(p)); // the MOTD comes, no echo before it
         }},
        {"QLOB counts past the end",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Counter"));
             // Six bytes: a count far larger than the data, then the beginning of one entry. The
             // literal is split because "B" is a hex digit and would be read as part of \x03, and
             // the length is given explicitly. The server is expected to answer with a list all
             // the same.
             ASSERT_TRUE(p.send(TAG_QLOB, std::string("\xff\xff\x03"
                                                      "Big",
                                                      6)));
             EXPECT_TRUE(lobd_answered(p));
         }},
        {"GUPD not zlib",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Plain"));
             ASSERT_TRUE(p.send(TAG_GUPD, "not a stream at all"));
             EXPECT_TRUE(server.wait_log("\"Plain\" GUPD: not a zlib stream"));
         }},
        {"GUPD bomb",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Bomber"));
             // 4 MiB of zeros shrink to a message small enough to send. The server has to stop
             // inflating at its limit of 6 KiB and not after unpacking it all.
             VxBytes bomb = to_bytes(std::string(4 << 20, '\0'));
             ASSERT_TRUE(lobby_compressed(TAG_GUPD, bomb, bomb));
             ASSERT_TRUE(p.send(bomb));
             EXPECT_TRUE(server.wait_log("\"Bomber\" GUPD: inflates past 6 KiB"));
         }},
        {"GUPD bad sizes",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Sizer"));
             VxBytes bad;
             lobby_record r = host_record("(2P) Bad");
             // One past the largest allowed size of 50. The encoder doesn't object, so it is the
             // server's own check that is tried here.
             r.mapw = 51;
             ASSERT_TRUE(lobby_gupd_full(r, bad));
             ASSERT_TRUE(p.send(bad));
             EXPECT_TRUE(server.wait_log("\"Sizer\" GUPD: a map size outside 1..50"));
         }},
        {"GUPD minimal first",
         [&](lobby_peer& p) {
             ASSERT_TRUE(p.send(TAG_NAME, "Minimal"));
             ASSERT_TRUE(send_minimal(p, 1, 2));
             EXPECT_TRUE(server.wait_log("\"Minimal\" GUPD: a minimal update before a full one"));
         }},
        {"a flood",
         [&](lobby_peer& p) {
             // 5,001 messages in one write against a budget of 200 a second. NAME comes first so
             // that the log lines carry the player's name and can be told from those of other
             // rows.
             std::string flood = message_frame(TAG_NAME, "Flooder");
             for (int i = 0; i < 5000; ++i) flood += message_frame(TAG_CHAT, "spam");
             ASSERT_TRUE(p.send_raw(flood));
             EXPECT_TRUE(server.wait_log("\"Flooder\" messages: "));
             EXPECT_TRUE(server.wait_log("over the rate budget of 200/s"));
         }},
    };
    std::vector<std::unique_ptr<lobby_peer>> kept;
    // The clients are kept until the end, so each row runs beside the leftovers of all rows before
    // it. An ASSERT inside a row leaves only that row's function, and the remaining rows still
    // run.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto p = std::make_unique<lobby_peer>();
        ASSERT_TRUE(p->connect(port));
        row.run(*p);
        kept.push_back(std::move(p));
    }

    // A client that stops reading while it keeps asking for lists is closed
    // once 1 MiB waits to be sent to it.
    {
        // A plain socket is used because the receive buffer has to be made small before
        // connecting, when the window is settled. With a small buffer the unread lists pile up on
        // the server's side sooner.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        net_test::RawPeer reader(fd);
        ASSERT_TRUE(reader.send_bytes(join_frame()));
        // The answer to the handshake, 15 bytes, is the last thing this client ever reads. From
        // here on everything sent to it stays queued.
        ASSERT_EQ(reader.recv_exact(15).size(), 15u);
        ASSERT_TRUE(reader.send_bytes(message_frame(TAG_NAME, "Deaf")));
        const std::string asks = [] {
            // 20 requests every 100 ms are 200 a second, just the budget. At about 15 KB a list,
            // some 70 lists make up 1 MiB, so the limit is reached within the time allowed even
            // with what the kernel buffers on top.
            std::string s;
            for (int i = 0; i < 20; ++i) s += message_frame(TAG_QLOB);
            return s;
        }();
        EXPECT_TRUE(wait_until(
            [&] {
                reader.send_bytes(asks);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return server.has("\"Deaf\": closed: over 1 MiB unsent");
            },
            15000));
    }

    // A fresh client is served, and memory stayed bounded.
    auto fresh = logged_in(port, "Fresh");
    EXPECT_TRUE(fresh);
    const long hwm = server.status_kib("VmHWM");
    // This is the highest the process has ever stood, so a short peak during the bomb or the
    // unread lists counts too, even if the memory has been given back since.
    EXPECT_LT(hwm, 64 * 1024) << "before " << rss_before << " KiB";
    std::printf("hostile table: RSS %ld KiB before, peak %ld KiB\n", rss_before, hwm);

    // The connections without a handshake were served nothing and closed.
    const int left = 25000 - int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - slow_start)
                                     .count());
    // The waiting time is counted from when the slow clients connected: if the rows took 12 s, 13
    // s are left of the 25, plus 10 to spare. If they took longer than 25 s, the 10 s still
    // remain.
    EXPECT_TRUE(silent.closed_within(std::max(left, 0) + 10000));
    EXPECT_TRUE(babbler.closed_within(30000));
    EXPECT_TRUE(mute.closed_within(30000));
    EXPECT_TRUE(server.wait_log("no handshake from 127.0.0.1"));
    EXPECT_TRUE(server.wait_log(": closed: no NAME in 20 s"));
    EXPECT_TRUE(logged_in(port, "Fresh2") != nullptr);
}

// Floods that keep inside the message budget, and servers full of
// connections that never name themselves: each row on a server of its own.
// Others are served meanwhile; named clients are never closed to make room.
TEST(LobbyHostile, FloodsInsideTheBudgetsLeaveRoomForEveryoneElse) {
    // args holds only what a row is about. The loop at the end adds the flags common to all rows
    // and starts the server.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::function<void(lobby_process&)> run;
    };
    const Row rows[] = {
        {"a chat flood inside the message budget",
         {"--max-clients", "64", "--chat-total", "256"},
         [](lobby_process& server) {
             const int port = server.port();
             auto ear = logged_in(port, "Ear");
             auto talker = logged_in(port, "Talker");
             ASSERT_TRUE(ear && talker);
             // Standing is earned with time: the talker's, an eighth of the
             // 64 KiB a second, pays for a few of its lines by now.
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
             std::vector<std::unique_ptr<lobby_peer>> flooders;
             for (int i = 0; i < 30; ++i) {
                 // Each flooder is named and stays connected, so every line goes to 30 flooders,
                 // the listener and the talker: the 32 recipients the bound below counts with.
                 flooders.push_back(logged_in(port, "Flood" + std::to_string(i)));
                 ASSERT_TRUE(flooders.back()) << i;
             }
             const int recipients = 32;
             // 16 lines of 300 bytes a second each: with the opening burst's
             // 4 messages, within the budget of 20.
             std::string burst;
             for (int i = 0; i < 16; ++i) burst += message_frame(TAG_CHAT, std::string(300, 'f'));
             int flood_heard = 0;
             double worst_ms = 0;
             const auto start = std::chrono::steady_clock::now();
             for (int round = 0; round < 3; ++round) {
                 // All flooders send before the talker does, so its lines have to get past up to
                 // 30 × 16 = 480 waiting ones. Three rounds make the 1,440 lines.
                 for (auto& f : flooders) ASSERT_TRUE(f->send_raw(burst));
                 for (int k = 0; k < 3; ++k) {
                     // The lines are numbered 0 to 8 across the rounds, so a late one can't be
                     // taken for the one being waited for.
                     const std::string line = "Talker: line " + std::to_string(round * 3 + k);
                     const auto said = std::chrono::steady_clock::now();
                     ASSERT_TRUE(talker->send(TAG_CHAT, line));
                     bool heard = false;
                     std::string tag, text;
                     // The listener has to read through the flood to reach the talker's line, and
                     // counts the flood lines it passes. They are known by the name the server
                     // puts in front.
                     while (!heard && ear->next(tag, text, 5000)) {
                         if (tag != TAG_TEXT) continue;
                         if (text.rfind("Flood", 0) == 0) ++flood_heard;
                         heard = text == line;
                     }
                     EXPECT_TRUE(heard) << line;
                     worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(
                                                       std::chrono::steady_clock::now() - said)
                                                       .count());
                     // Three lines a second, and the flood within its rate.
                     const auto next_line = said + std::chrono::milliseconds(333);
                     for (auto now = std::chrono::steady_clock::now(); now < next_line;
                          now = std::chrono::steady_clock::now()) {
                         // The rest of the time is cut to whole milliseconds, so one is added:
                         // with 0.4 ms left the wait is 1 and not 0, and the loop doesn't spin.
                         // The listener goes on reading meanwhile, so unread flood lines don't
                         // delay the next measurement.
                         const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  next_line - now)
                                                  .count()) +
                                          1;
                         if (ear->next(tag, text, left) && tag == TAG_TEXT &&
                             text.rfind("Flood", 0) == 0)
                             ++flood_heard;
                     }
                 }
             }
             const double elapsed_s =
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
             // A loaded machine's bound: the figure itself is the load bench's.
             EXPECT_LT(worst_ms, 2000);
             // The server's budget, full at the start and refilled since,
             // bounds what was relayed (a line counted at its text alone);
             // unbounded, all 1,440 lines would have come.
             const double bound = (1 + elapsed_s) * 256 * 1024 / (recipients * 300.0);
             EXPECT_GT(flood_heard, 0);
             EXPECT_LE(flood_heard, bound) << "in " << elapsed_s << " s";
             std::string tag, text;
             bool told = false;
             // The flooder's queue holds relayed lines first, so they are read past until the
             // server's own notice comes. The sender has to learn that its lines were dropped.
             while (!told && flooders.back()->next(tag, text, 3000))
                 told = tag == TAG_TEXT && text.rfind("Server: ", 0) == 0;
             EXPECT_TRUE(told);
             EXPECT_TRUE(server.wait_log("lines over the chat budgets"));
             std::printf("chat flood: the worst of 9 lines took %.0f ms; %d of 1440 flood "
                         "lines relayed\n",
                         worst_ms, flood_heard);
         }},
        {"full of handshaken connections that never name themselves",
         {"--max-clients", "6"},
         [](lobby_process& server) {
             const int port = server.port();
             std::vector<std::unique_ptr<lobby_peer>> unnamed;
             for (int i = 0; i < 4; ++i) {
                 unnamed.push_back(std::make_unique<lobby_peer>());
                 ASSERT_TRUE(unnamed.back()->connect(port)) << i;
                 // Waits until the server has logged each connection before making the next. Their
                 // age then follows the index, which the displacement below relies on.
                 ASSERT_TRUE(
                     wait_until([&] { return server.count("connect #") == size_t(i + 1); }));
             }
             auto stays = logged_in(port, "Stays");
             auto stays2 = logged_in(port, "Stays2");
             ASSERT_TRUE(stays && stays2);
             // Full: each fresh client takes the place of the oldest unnamed one.
             std::vector<std::unique_ptr<lobby_peer>> fresh;
             // Six slots are taken by four unnamed and two named clients. Fresh client i must push
             // out unnamed client i, so the oldest goes first, and by then it has itself become a
             // named client that can't be pushed out.
             for (int i = 0; i < 4; ++i) {
                 fresh.push_back(logged_in(port, "Fresh" + std::to_string(i)));
                 EXPECT_TRUE(fresh.back()) << i;
                 EXPECT_TRUE(unnamed[size_t(i)]->closed_within(5000)) << i;
             }
             EXPECT_EQ(server.count("closed: unnamed, and the server is full"), 4u);
             // Full of named clients: a fresh one is turned away, and none of
             // them is closed for it.
             EXPECT_FALSE(logged_in(port, "OneTooMany"));
             EXPECT_TRUE(server.wait_log("the server is full (6 clients)"));
             lobby_list l;
             ASSERT_TRUE(stays->list(l));
             // The two early clients and the first and last of the fresh ones are looked up: if
             // any named client had been closed for the one turned away, a name would be gone.
             for (const char* name : {"Stays", "Stays2", "Fresh0", "Fresh3"})
                 EXPECT_TRUE(has_player(l, name)) << name;
         }},
        {"full of connections that never handshake",
         {"--max-clients", "4"},
         [](lobby_process& server) {
             std::vector<std::unique_ptr<lobby_peer>> silent;
             // Ten times as many connections as slots, all open and silent. The honest client may
             // fail a few times while they are being cleared, so its login is repeated for up to
             // 10 s.
             for (int i = 0; i < 40; ++i) {
                 silent.push_back(std::make_unique<lobby_peer>());
                 ASSERT_TRUE(silent.back()->connect(server.port(), false)) << i;
             }
             EXPECT_TRUE(
                 wait_until([&] { return logged_in(server.port(), "Honest") != nullptr; }, 10000));
             EXPECT_TRUE(server.has("in its handshake: unnamed, and the server's slots are"));
         }},
        {"one /24 network holds at most its share",
         {"--max-clients", "32", "--max-per-prefix", "5"},
         [](lobby_process& server) {
             const int port = server.port();
             auto from = [&](const std::string& source, const std::string& name) {
                 auto p = std::make_unique<lobby_peer>();
                 std::string payload;
                 if (!p->connect(port, true, source) || !p->log_in(name) ||
                     !p->wait_for(TAG_MOTD, payload) || !p->wait_for(TAG_LOBD, payload))
                     return std::unique_ptr<lobby_peer>();
                 return p;
             };
             std::vector<std::unique_ptr<lobby_peer>> net3;
             for (int i = 1; i <= 5; ++i) {
                 // Five different addresses of the same /24 use up its share. The limit per
                 // address is off, so only the one for the network can refuse the sixth.
                 net3.push_back(from("127.0.3." + std::to_string(i), "Net" + std::to_string(i)));
                 ASSERT_TRUE(net3.back()) << i;
             }
             // Refused before its handshake: no acknowledgement, only the close.
             lobby_peer sixth;
             ASSERT_TRUE(sixth.connect(port, false, "127.0.3.6"));
             ASSERT_TRUE(sixth.send_raw(join_frame()));
             std::string t, p;
             EXPECT_FALSE(sixth.next(t, p, 3000));
             EXPECT_TRUE(sixth.closed_within(3000));
             EXPECT_TRUE(server.wait_log(
                 "refused 127.0.3.6: 5 connections from 127.0.3.0/24 already (--max-per-prefix)"));
             // A neighbouring /24 gets in while the first is full, which shows that the count is
             // kept per network and that slots are still free.
             EXPECT_TRUE(from("127.0.4.1", "OtherNet"));
             net3[0]->close_now();
             EXPECT_TRUE(wait_until([&] { return from("127.0.3.7", "Net7") != nullptr; }, 5000));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows are constant, so the arguments are copied before the common flags are added.
        // The server is made anew for each row and ends with it, so its log counts start at zero.
        std::vector<std::string> args = row.args;
        for (const char* a : {"--probe-ports", "none", "--max-per-address", "none"})
            args.push_back(a);
        lobby_process server(args);
        ASSERT_TRUE(server.ready()) << server.errors();
        row.run(server);
    }
}

// A peer whose machine vanished (no close, no reset: from one moment on its
// packets are dropped) is found by keep-alive, leaves the list and frees its
// name. Keep-alive is set short for the test; shipped, it finds one in 45 s.
TEST(LobbyKeepAlive, AVanishedPeerLeavesTheListAndFreesItsName) {
    private_network net;
    // Where the machine doesn't allow a network of its own to be set up, the test is skipped with
    // the reason and doesn't fail.
    if (!net.ok()) GTEST_SKIP() << net.why();
    lobby_process server({"--max-clients", "8", "--probe-ports", "none", "--keepalive", "1,1,2"});
    ASSERT_TRUE(server.ready()) << server.errors();
    auto watcher = logged_in(server.port(), "Watcher");
    // The order of the two logins matters: the ghost is the second connection, and the log line
    // checked below names it as #2.
    auto ghost = logged_in(server.port(), "Ghost");
    ASSERT_TRUE(watcher && ghost);
    ASSERT_TRUE(send_full(*ghost, host_record("(2P) Haunt")));
    ASSERT_TRUE(list_until(*watcher, [](const lobby_list& l) { return find_game(l, "Ghost"); }));

    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The client's own port is what sets this connection apart, since the watcher talks to the
    // same server port. Dropping by that number cuts off the ghost alone.
    ASSERT_EQ(getsockname(ghost->fd(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The ghost's socket stays open in the test, so the server gets neither a close nor a reset.
    // With its packets dropped, only unanswered keep-alive probes can tell that it is gone.
    ASSERT_TRUE(net.drop_port(ntohs(a.sin_port)));
    const auto vanished = std::chrono::steady_clock::now();
    EXPECT_TRUE(list_until(
        *watcher, [](const lobby_list& l) { return !find_game(l, "Ghost"); }, 15000));
    EXPECT_TRUE(server.wait_log("disconnect #2 \"Ghost\""));
    std::printf("the vanished peer left the list after %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - vanished).count());

    // Its name is free again: taken with no NAME answer.
    lobby_peer back;
    ASSERT_TRUE(back.connect(server.port()));
    ASSERT_TRUE(back.log_in("Ghost"));
    std::vector<std::string> skipped;
    std::string payload;
    ASSERT_TRUE(back.wait_for(TAG_LOBD, payload, 3000, &skipped));
    EXPECT_EQ(std::count(skipped.begin(), skipped.end(), "NAME"), 0);
}

// Clients that stream the largest frames as fast as they can make the
// server grow by no more than --help states a client's received data may
// take, and all of it goes once they have left.
TEST(LobbyMemory, StreamingClientsStayWithinWhatHelpStatesAndLeaveNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory is no measure";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) // clang's way of saying so
    GTEST_SKIP() << "the sanitizer's own memory is no measure";
#endif
#endif
    // The limit is read from the help text and not written here, so the test holds the server to
    // what it tells its operator. A text that gives no number fails the check below.
    const long stated_kib = help_receive_kib();
    ASSERT_GT(stated_kib, 0);
    const int clients = 100;
    lobby_process server(
        {"--probe-ports", "none", "--max-per-address", "none", "--max-per-prefix", "none"});
    ASSERT_TRUE(server.ready());
    // Measured before the first client connects, so all the growth counts as the clients',
    // including what a connection costs while it does nothing.
    const long idle_kib = server.status_kib("VmRSS");

    std::vector<std::unique_ptr<lobby_peer>> peers;
    for (int i = 0; i < clients; ++i) {
        peers.push_back(std::make_unique<lobby_peer>());
        ASSERT_TRUE(peers.back()->connect(server.port())) << i;
    }
    // NAME of the same name again is read and answers nothing: all the
    // server keeps of it is what it has received and not yet read.
    const std::string big = message_frame(TAG_NAME, std::string(65527 - 4, 'n'));
    // For each client, how far into the frame it has got. A send may take only part of it, and the
    // next one has to go on at that very byte, or the server would no longer find where frames
    // begin.
    std::vector<size_t> sent(size_t(clients), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < clients; ++i) {
            const int fd = peers[size_t(i)]->fd();
            size_t& at = sent[size_t(i)];
            // Nothing here may block: a client whose socket is full is passed over so that the
            // others keep streaming. MSG_NOSIGNAL turns a closed connection into an error instead
            // of a signal that would end the test.
            ssize_t n = ::send(fd, big.data() + at, big.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            // An error or a full socket leaves the position as it was. Reaching the end of the
            // frame wraps to 0, and the same frame starts over.
            if (n > 0) at = (at + size_t(n)) % big.size();
        }
    }
    // Read while all clients are still connected. The highest value ever reached is taken, since a
    // current reading could fall between two peaks.
    const long peak_kib = server.status_kib("VmHWM");
    std::printf("idle %ld KiB, peak %ld KiB: %ld KiB a streaming client (stated %ld)\n", idle_kib,
                peak_kib, (peak_kib - idle_kib) / clients, stated_kib);
    EXPECT_LE(peak_kib - idle_kib, clients * stated_kib);

    peers.clear();
    long rss_kib = 0;
    EXPECT_TRUE(wait_until(
        [&] {
            rss_kib = server.status_kib("VmRSS");
            // At most a tenth above the idle value, written in whole numbers: with 5,000 KiB idle,
            // up to 5,500 pass. It is polled because the server needs a few passes to notice 100
            // closed connections and release what they held.
            return rss_kib * 10 <= idle_kib * 11;
        },
        10000))
        << "idle " << idle_kib << " KiB, after " << rss_kib << " KiB";
    EXPECT_TRUE(logged_in(server.port(), "Fresh"));
}
