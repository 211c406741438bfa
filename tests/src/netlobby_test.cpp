// The lobby client without a display: the listed-game record and its
// preview, the lists a LOBD builds, the list request and the hosting
// machine's updates; the two screens on the draw queue, fed by a scripted
// server; and two processes of the lobby code meeting on the real lobby
// server.
#include "graphics.h"
#include "lobbyscreens.h"
#include "lobbyserver/lobby_testutil.h"
#include "map.h"
#include "minimap.h"
#include "netlobby.h"
#include "netlobby_internal.h"
#include "networking.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "settings.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <thread>

using net_test::wait_until;
using qf_test::put_mouse;

namespace {

// ---- Records and LOBD payloads ----

lobby_record record(const std::string& name, int w = 4, int h = 3, int players = 1,
                    int maxplayers = 2, const std::string& address = "10.0.0.1") {
    // The tiles only have to be valid and repeatable: sets run 0, 1, 2, 3 and numbers 0, 1, 2 over
    // and over. Two calls with the same arguments give equal records, so a test can rebuild one to
    // compare its CRC. The map name comes from the game's name, "g" giving "(2P) g map".
    lobby_record r;
    r.players = uint8_t(players);
    r.maxplayers = uint8_t(maxplayers);
    r.mapw = uint8_t(w);
    r.maph = uint8_t(h);
    for (int i = 0; i < w * h; ++i) {
        r.data_set.push_back(int8_t(i % 4));
        r.data_num.push_back(int8_t(i % 3));
    }
    r.name = name;
    r.mapname = "(2P) " + name + " map";
    r.address = address;
    return r;
}

// Appends the low 16 bits of v, high byte first: 1025 goes out as 4, 1. The counts of games and of
// players are both written this way.
void u16(VxBytes& b, unsigned v) {
    b.appendByte(uint8_t(v >> 8));
    b.appendByte(uint8_t(v));
}

// Writes one length byte and then the text without a terminator, so s has to be shorter than 256
// bytes or the length byte would wrap.
void str8(VxBytes& b, const std::string& s) {
    b.appendByte(uint8_t(s.size()));
    b.appendString(s);
}

// An uncompressed LOBD payload, written entry by entry.
struct lobd {
    // The payload as built so far. The list tests hand it straight to get_lobby_data, while the
    // screens get it through message(), as they read tagged and compressed messages.
    VxBytes b;
    // Writes n as the number of games announced and doesn't tie it to the entries that follow, so
    // a case can announce 1025 games and carry just one.
    explicit lobd(unsigned n) { u16(b, n); }
    // An entry that starts with 1 carries a whole record.
    lobd& game(const lobby_record& r) {
        b.appendByte(1);
        lobby_append_record(b, r);
        return *this;
    }
    // An entry that starts with 0 carries just a name, and stands for a game the receiver already
    // holds under that name.
    lobd& kept(const std::string& name) {
        b.appendByte(0);
        str8(b, name);
        return *this;
    }
    // Puts bytes in unchecked, for entries that are refused or cut short and that game() and
    // kept() can't produce.
    lobd& raw(std::initializer_list<int> bytes) {
        for (int x : bytes) b.appendByte(uint8_t(x));
        return *this;
    }
    // Closes the payload with the player count and names. Leaving the call out is a case of its
    // own: a payload that ends after the games leaves the player list alone.
    lobd& players(const std::vector<std::string>& names) {
        u16(b, unsigned(names.size()));
        for (const std::string& n : names) str8(b, n);
        return *this;
    }
    // The whole message: tag and zlib stream.
    VxBytes message() const {
        VxBytes m;
        EXPECT_TRUE(lobby_compressed(TAG_LOBD, b, m));
        return m;
    }
};

// A message as it comes, however short.
VxBytes bytes_of(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

// Names in list order, so that a comparison checks the order of the games as well as which ones
// are there.
std::vector<std::string> game_names() {
    std::vector<std::string> v;
    for (const auto& g : gamelist) v.push_back(g->name);
    return v;
}

// Builds the game by writing the record out and reading it back with get_from, the way one from
// the server is made, so its preview is rendered too. A record that get_from refuses fails the
// calling test.
std::unique_ptr<listedgame> listed(const lobby_record& r) {
    VxBytes b;
    lobby_append_record(b, r);
    auto g = std::make_unique<listedgame>();
    EXPECT_TRUE(g->get_from(b));
    return g;
}

// ---- The scripted lobby server ----

std::deque<VxBytes> inbox;
// What the code under test has sent through the scripted link. Messages pile up until a test
// clears them, so a count is only meaningful after a clear.
std::vector<VxBytes> outbox;
bool link_up = true;

// Hands over the oldest message in the inbox. An empty inbox reads as a server with nothing to
// say, which is how the silent-server ticks are made.
bool script_receive(VxBytes& m) {
    if (inbox.empty()) return false;
    m = inbox.front();
    inbox.pop_front();
    return true;
}
void script_send(VxBytes& m) {
    outbox.push_back(m);
}
bool script_connected() {
    return link_up;
}

std::string tag_of(const VxBytes& m) {
    return m.getAsString().substr(0, 4);
}

std::vector<std::string> tags_sent() {
    std::vector<std::string> v;
    for (const VxBytes& m : outbox) v.push_back(tag_of(m));
    return v;
}

// Finds the first queued text that equals the one given in full. The pointer goes into the draw
// queue, so it has to be used before the queue is next cleared or filled.
const drawthing* find_text(const std::string& text) {
    for (const drawthing& d : drawqueue)
        if (d.str == text) return &d;
    return nullptr;
}

// Compares addresses and doesn't look at the picture, so it can also be asked about a bitmap that
// has been deleted.
bool queued_picture(const gfx::Bitmap* b) {
    return std::any_of(drawqueue.begin(), drawqueue.end(),
                       [b](const drawthing& d) { return d.bmp == b; });
}

// The queued strings, in queue order.
std::vector<std::string> texts() {
    std::vector<std::string> v;
    for (const drawthing& d : drawqueue)
        if (!d.str.empty()) v.push_back(d.str);
    return v;
}

// The cards on the queue: their black 180 x 168 outlines.
std::vector<std::pair<int, int>> cards() {
    std::vector<std::pair<int, int>> v;
    for (const drawthing& d : drawqueue)
        if (d.type == RECT && d.w == 180 && d.h == 168 && d.color == qf_rgb(0, 0, 0))
            v.push_back({d.x, d.y});
    return v;
}

// The opacity of misc picture i on the queue, -1 when it isn't there.
float picture_alpha(int i) {
    for (const drawthing& d : drawqueue)
        if (d.bmp == glb.b[size_t(i)].get()) return d.alpha;
    return -1.0f;
}

// Shared by the fixture and the peer processes: Allegro without a display,
// fonts, stand-in pictures and an 800 x 600 screen.
void set_up_screens() {
    // The order follows need: Allegro first, then the fonts and pictures that are made with it.
    qf_test::start_allegro_headless();
    qf_test::load_test_fonts();
    // The pictures are made once a process and then stay, unlike the fonts, which TearDown
    // unloads. The 58 misc pictures give indexes 0 to 57, enough for the arrows at 56 and 57.
    if (glb.size == 0) {
        qf_test::stand_in_pictures(glb, 58, "misc bitmaps");
        qf_test::stand_in_pictures(mouse, 1, "mouse");
    }
    global.screen_width = 800;
    global.screen_height = 600;
}

// Runs the lobby screens one tick at a time over the scripted link. The screens and lists keep
// their state in globals that outlive a test, so SetUp empties those and TearDown makes sure the
// lobby screen has been left.
class Lobby : public testing::Test {
protected:
    void SetUp() override {
        set_up_screens();
        ASSERT_TRUE(init_networking());
        put_mouse(0, 0, 0);
        drawqueue.clear();
        global.orignetname = global.netname = "Tester";
        MOTD.clear();
        connectmsg.clear();
        connectaddr.clear();
        clear_gamelist();
        playerlist.clear();
        inbox.clear();
        outbox.clear();
        link_up = true;
        script();
    }
    void TearDown() override {
        // The lobby screen remembers between ticks that it is set up. Left that way, the next
        // test's first tick would carry on with this test's screen instead of entering.
        if (in_lobby) {
            // Esc leaves and sets the screen up afresh for the next test.
            script();
            input::sim::press(input::K_ESC);
            EXPECT_EQ(net_lobby(), NET_QUIT);
            input::sim::release(input::K_ESC);
        }
        // A fresh _lobbylink drops the scripted functions, so nothing later talks to the inbox and
        // outbox by accident.
        lobbylink = _lobbylink();
        net.unload();
        clear_gamelist();
        qf_test::unload_test_fonts();
    }
    void script() {
        lobbylink.receive = script_receive;
        lobbylink.send = script_send;
        lobbylink.connected = script_connected;
    }
    void screen(int w, int h) {
        global.screen_width = w;
        global.screen_height = h;
    }
    // Runs one tick of screen s with the mouse as given. The queue is emptied first, so afterwards
    // it holds just what this tick drew, and in_lobby follows the lobby screen's result for
    // TearDown.
    int32_t tick(int32_t (*s)(), int x = 0, int y = 0, int buttons = 0) {
        put_mouse(x, y, buttons);
        drawqueue.clear();
        const int32_t r = s();
        if (s == net_lobby) in_lobby = r == NET_LOBBY;
        return r;
    }
    // Pressed in one tick, released in the next; the second tick's result.
    int32_t click(int32_t (*s)(), int x, int y) {
        const int32_t r = tick(s, x, y, 1);
        // When the press alone already leaves the lobby, a release tick would enter it again and
        // hide the result.
        if (s == net_lobby && r != NET_LOBBY) return r;
        return tick(s, x, y, 0);
    }
    // Enters the lobby with the games given (their records, in list order).
    void enter_lobby(const std::vector<lobby_record>& games) {
        // The games go in before the first tick because that tick sets the screen up from them. It
        // also counts as the first tick after entry for the tests that time the list request.
        clear_gamelist();
        for (const lobby_record& r : games) gamelist.push_back(listed(r));
        ASSERT_EQ(tick(net_lobby), NET_LOBBY);
    }
    bool in_lobby = false;
    qf_test::TempDir dir;
};

// ---- The record and its preview ----

TEST_F(Lobby, TheRecordOfATwoByOneMapIs21BytesAndReadsBackWithItsPreview) {
    // The 21 bytes are 4 for players, maxplayers, width and height, 2 x 2 for the sets and numbers
    // of two tiles, 1 + 1 for the name, 1 for the empty map name and 1 + 9 for the address.
    lobby_record r = record("a", 2, 1, 1, 2, "127.0.0.1");
    r.mapname = "";
    listedgame g;
    VxBytes b;
    lobby_append_record(b, r);
    ASSERT_TRUE(g.get_from(b));
    EXPECT_EQ(b.size(), 0u) << "the whole record is taken";
    VxBytes again;
    g.append_to(again);
    EXPECT_EQ(again.size(), 21u);
    EXPECT_EQ(lobby_crc(again), lobby_record_crc(r));
    EXPECT_EQ(g.get_name(), "a");
    EXPECT_EQ(g.get_address(), "127.0.0.1");
    EXPECT_EQ(g.preview.l, 2u);
    EXPECT_EQ(g.preview.h, 1u);
    // Each tile is 3 x 3 pixels in the preview, so 2 x 1 tiles make 6 x 3.
    EXPECT_EQ(g.preview.bmp.width(), 6);
    EXPECT_EQ(g.preview.bmp.height(), 3);
}

TEST_F(Lobby, ARefusedRecordLeavesTheGameAsItWasAndTheBytesWhereReadingStopped) {
    struct refused {
        const char* what;
        std::vector<int> bytes;
        unsigned long left; // of the bytes, after the reader
    };
    // The reader takes bytes a step at a time, and the count left shows where it gave up. Three
    // bytes are too few for the header and all stay. A bad header is taken whole, 4 of 6 bytes.
    // Tile data that falls short, 3 bytes where 2 x 1 tiles need 4, stays untouched. For the short
    // name its length byte is gone but the two letters remain.
    const std::vector<refused> cases = {
        {"three bytes", {1, 2, 3}, 3},
        {"maxplayers 5", {1, 5, 2, 1, 9, 9}, 2},
        {"players 5", {5, 2, 2, 1, 9, 9}, 2},
        {"mapw 0", {1, 2, 0, 1, 9, 9}, 2},
        {"maph 51", {1, 2, 1, 51, 9, 9}, 2},
        {"tiles cut short", {1, 2, 2, 1, 0, 0, 0}, 3},
        {"name cut short", {1, 2, 1, 1, 0, 0, 5, 'a', 'b'}, 2},
        {"address missing", {1, 2, 1, 1, 0, 0, 1, 'a', 0}, 0},
    };
    for (const refused& c : cases) {
        listedgame g;
        // A name set beforehand shows whether the refused record wrote anything into the game
        // before it failed.
        g.name = "old";
        VxBytes b;
        for (int x : c.bytes) b.appendByte(uint8_t(x));
        EXPECT_FALSE(g.get_from(b)) << c.what;
        EXPECT_EQ(b.size(), c.left) << c.what;
        EXPECT_EQ(g.name, "old") << c.what;
        EXPECT_FALSE(g.preview.bmp.valid()) << c.what;
    }
}

TEST_F(Lobby, ThePreviewPaintsTheTerrainWithMarksOnBuildingsAndTeleporters) {
    // Row 0: HQ, factory, teleporter, plain; row 1: sea everywhere.
    const int8_t sets[8] = {SET_BUILDING, SET_BUILDING, SET_SPECIAL, SET_LAND,
                            SET_SEA,      SET_SEA,      SET_SEA,     SET_SEA};
    const int8_t nums[8] = {B_HQ, B_FACTORY, S_TELEPORTER, 2, 0, 0, 0, 0};
    map_preview p;
    p.create_preview(4, 2, sets, nums);
    ASSERT_EQ(p.bmp.width(), 12);
    ASSERT_EQ(p.bmp.height(), 6);
    using P = gfx::Bitmap::Pixel;
    // Pixel (x, y) lies in tile (x / 3, y / 3): (7, 0) is the middle of the teleporter's top row,
    // (10, 1) the centre of the plain tile and (8, 5) the last pixel of the third sea tile.
    auto at = [&](int x, int y) { return p.bmp.pixel(x, y); };
    const P white{255, 255, 255, 255}, grey{128, 128, 128, 255}, neutral{192, 192, 192, 255};
    EXPECT_EQ(at(0, 0), white) << "the HQ's mark";
    EXPECT_EQ(at(1, 1), white);
    EXPECT_EQ(at(2, 2), neutral) << "an unowned building's fill";
    EXPECT_EQ(at(3, 0), grey) << "a factory's mark";
    EXPECT_EQ(at(5, 2), neutral);
    EXPECT_EQ(at(7, 0), white) << "the teleporter's mark";
    EXPECT_EQ(at(6, 2), white);
    EXPECT_EQ(at(6, 0), (P{128, 128, 255, 255})) << "special terrain";
    EXPECT_EQ(at(10, 1), (P{0, 100, 0, 255})) << "plain";
    EXPECT_EQ(at(8, 5), (P{0, 0, 255, 255})) << "sea";

    // Rendering again replaces the picture; commands that pointed at the old
    // one are dropped rather than left to draw it.
    p.draw(5, 5);
    ASSERT_TRUE(queued_picture(&p.bmp));
    // Without arguments the preview is rendered again from the tiles it kept, hence the same width
    // of 12. The bitmap's address stays the same too, so the check below can only pass if the
    // queued command itself was removed.
    p.create_preview();
    EXPECT_FALSE(queued_picture(&p.bmp));
    EXPECT_EQ(p.bmp.width(), 12);
}

TEST_F(Lobby, TheCardCentresThePreviewAndShowsThePlayersUnderTheMouse) {
    struct size_case {
        int w, h, px, py;
    };
    // The offsets centre the picture in a 180 x 168 card. A 10 x 20 map makes 30 x 60 pixels, so
    // (180 - 30) / 2 = 75 and (168 - 60) / 2 = 54. The largest map, 50 x 50, makes 150 x 150 and
    // leaves 15 and 9.
    for (const size_case& c : {size_case{10, 20, 75, 54}, size_case{50, 50, 15, 9}}) {
        std::unique_ptr<listedgame> g = listed(record("g", c.w, c.h, 2, 4));
        drawqueue.clear();
        put_mouse(0, 0, 0);
        g->draw(100, 200);
        const drawthing* pic = nullptr;
        for (const drawthing& d : drawqueue)
            if (d.bmp == &g->preview.bmp) pic = &d;
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->x, 100 + c.px) << c.w;
        EXPECT_EQ(pic->y, 200 + c.py) << c.h;
        EXPECT_NE(find_text("g"), nullptr);
        EXPECT_NE(find_text("(2P) g map"), nullptr);
        EXPECT_EQ(find_text("Players: 2 / 4"), nullptr);
        drawqueue.clear();
        // The card starts at (100, 200), so adding 180 and 168 gives this point: the edges belong
        // to the card.
        put_mouse(280, 368, 0); // the far corner still counts
        g->draw(100, 200);
        EXPECT_NE(find_text("Players: 2 / 4"), nullptr);
    }
}

// ---- The lists ----

TEST_F(Lobby, ALobdBuildsTheListsFromItsEntriesAndTheCachedGames) {
    struct lobd_case {
        const char* what;
        std::vector<std::string> cached; // game names, each a record of that name
        lobd payload;
        std::vector<std::string> games;   // after
        std::vector<int> kept;            // index in cached of each game, -1 new
        std::vector<std::string> players; // after; the list starts as {"old"}
    };
    // Each case starts from its own cached games and the player list {"old"}. A result of {"old"}
    // therefore means that the players were not touched, while an empty list means that they were
    // replaced by nobody.
    std::vector<lobd_case> cases;
    cases.push_back({"both lists emptied", {"A"}, lobd(0).players({}), {}, {}, {}});
    cases.push_back({"just n = 0: the players stay", {"A"}, lobd(0), {}, {}, {"old"}});
    {
        // The two count bytes are thrown away and a single zero put in their place, too short even
        // for the number of games.
        lobd one(0);
        one.b.clear();
        one.b.appendByte(0);
        cases.push_back({"one byte changes nothing", {"A"}, one, {"A"}, {0}, {"old"}});
    }
    // The three raw entries are records with maxplayers 5, width 0 and height 51. Each is refused
    // once its four header bytes are taken, so the next entry starts right behind it and B is
    // still read. Refused entries count towards the four announced.
    cases.push_back({"records read after a refused one's header",
                     {},
                     lobd(4)
                         .raw({1, 1, 5, 2, 1})
                         .raw({1, 1, 2, 0, 1})
                         .raw({1, 1, 2, 1, 51})
                         .game(record("B"))
                         .players({"p", "q"}),
                     {"B"},
                     {-1},
                     {"p", "q"}});
    // C is new, while B and A must be the very objects that were cached, in the order of the
    // message and not of the old list.
    cases.push_back({"unchanged games kept in the message's order",
                     {"A", "B"},
                     lobd(3).game(record("C")).kept("B").kept("A").players({"x"}),
                     {"C", "B", "A"},
                     {-1, 1, 0},
                     {"x"}});
    cases.push_back({"of two cached games of one name the first is kept",
                     {"A", "A"},
                     lobd(1).kept("A").players({}),
                     {"A"},
                     {0},
                     {}});
    // Z uses up one of the two announced entries without giving a game, and reading goes on with
    // A.
    cases.push_back({"a name no cached game has adds nothing",
                     {"A"},
                     lobd(2).kept("Z").kept("A").players({}),
                     {"A"},
                     {0},
                     {}});
    // The second entry announces a name of 9 bytes and has one. A, read before it, is kept and B
    // is dropped as not named. The players can't be found behind a broken entry, so they stay.
    cases.push_back({"an unchanged entry cut short ends the entries",
                     {"A", "B"},
                     lobd(3).kept("A").raw({0, 9, 'B'}),
                     {"A"},
                     {0},
                     {"old"}});
    // Three players are announced. "pp" is complete, the next name claims 7 bytes and has one, so
    // the list becomes the names read up to there.
    cases.push_back({"a player name cut short ends the players",
                     {},
                     lobd(0).raw({0, 3, 2, 'p', 'p', 7, 'q'}),
                     {},
                     {},
                     {"pp"}});
    // The count is one above the limit of 1024, and the message is refused as a whole: the record
    // of B, complete as it is, isn't taken.
    cases.push_back({"more games than a lobby lists change nothing",
                     {"A"},
                     lobd(1025).game(record("B")).players({"p"}),
                     {"A"},
                     {0},
                     {"old"}});
    // The bytes 0x80, 0 make 32768, one above the limit. The games come first in the message, yet
    // the cached list stays as well, so a bad player count must be found before either list is
    // replaced.
    cases.push_back({"more players than the box holds change nothing",
                     {"A"},
                     lobd(1).game(record("B")).raw({0x80, 0}),
                     {"A"},
                     {0},
                     {"old"}});
    for (lobd_case& c : cases) {
        clear_gamelist();
        // Addresses of the cached games, to tell a game that was kept from one built anew with the
        // same name. They are compared and not followed, as some of those games are deleted by
        // then.
        std::vector<listedgame*> before;
        for (const std::string& n : c.cached) {
            gamelist.push_back(listed(record(n)));
            before.push_back(gamelist.back().get());
        }
        playerlist = {"old"};
        get_lobby_data(c.payload.b);
        EXPECT_EQ(game_names(), c.games) << c.what;
        // This one is an assertion because the loop below indexes gamelist by the size of kept.
        ASSERT_EQ(gamelist.size(), c.kept.size()) << c.what;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            if (c.kept[i] >= 0) {
                EXPECT_EQ(gamelist[i].get(), before[size_t(c.kept[i])]) << c.what << " game " << i;
                EXPECT_TRUE(gamelist[i]->preview.bmp.valid()) << c.what;
            } else {
                EXPECT_EQ(std::count(before.begin(), before.end(), gamelist[i].get()), 0) << c.what;
            }
        }
        EXPECT_EQ(playerlist, c.players) << c.what;
    }
    const std::string log = qf_test::read_file("qfdebug.txt");
    EXPECT_NE(log.find("Refused the lobby's list: 1025 games, more than 1024\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Refused the lobby's list: 32768 players, more than 32767\n"),
              std::string::npos)
        << log;
}

TEST_F(Lobby, TheListRequestNamesEachGameWithItsRecordsCrc) {
    VxBytes empty = lobby_list_request();
    // The length is given because the string holds zero bytes: the tag is followed by a count of 0
    // in two bytes, and a plain literal would end at the first of them.
    EXPECT_EQ(empty.getAsString(), std::string("QLOB\0\0", 6))
        << "an empty list differs from the empty QLOB of the opening";
    EXPECT_EQ(lobby_message(TAG_QLOB).size(), 4u);

    gamelist.push_back(listed(record("one", 3, 3)));
    gamelist.push_back(listed(record("two", 5, 2, 3, 4)));
    VxBytes q = lobby_list_request();
    ASSERT_EQ(tag_of(q), "QLOB");
    // lobby_read_qlob starts at the count, so the four bytes of the tag have to go first.
    q.removeFront(4);
    const std::vector<lobby_cached> entries = lobby_read_qlob(q);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "one");
    // The expected CRC comes from a record built afresh, so the request has to describe the whole
    // record and not just something held for the game.
    EXPECT_EQ(entries[0].crc, lobby_record_crc(record("one", 3, 3)));
    EXPECT_EQ(entries[1].name, "two");
    EXPECT_EQ(entries[1].crc, lobby_record_crc(record("two", 5, 2, 3, 4)));
}

// ---- The hosting machine's listing ----

// The update sent, inflated and read as the server reads it.
lobby_update sent_update() {
    // Expects exactly one message since the last call and empties the outbox, so each call stands
    // for one send_lobbydata. With nothing sent it returns a default update, after a failure has
    // been noted.
    EXPECT_EQ(outbox.size(), 1u);
    lobby_update u;
    if (outbox.empty()) return u;
    VxBytes m = outbox.back();
    outbox.clear();
    EXPECT_EQ(tag_of(m), "GUPD");
    m.removeFront(4);
    std::string why;
    EXPECT_TRUE(lobby_read_gupd(m, u, why)) << why;
    return u;
}

TEST_F(Lobby, HostingSendsTheFullRecordForANewLabelAndTheCountsOtherwise) {
    worldmap.resize(3, 2);
    worldmap.force_numplayers(2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Two land columns and one of sea, with numbers counting up row by row. Swapped rows
            // and columns would show in the expected lists {0, 0, 2, 0, 0, 2} and 0 to 5.
            worldmap.get_tile(x, y)->set = int16_t(x == 2 ? SET_SEA : SET_LAND);
            worldmap.get_tile(x, y)->number = int16_t(y * 3 + x);
        }
    minimap.create(true);
    // An empty label makes the sender forget the last one, so that the first real label below
    // counts as new even when an earlier test used the same.
    send_lobbydata("", 0); // what entering the hosting screen does

    send_lobbydata("(2P) Test", 0);
    lobby_update u = sent_update();
    ASSERT_TRUE(u.full);
    // The host is counted on top of the joiners: 0 joiners are sent as 1 player, and 2 joiners
    // further down as 3.
    EXPECT_EQ(u.record.players, 1);
    EXPECT_EQ(u.record.maxplayers, 2);
    EXPECT_EQ(u.record.mapw, 3);
    EXPECT_EQ(u.record.maph, 2);
    EXPECT_EQ(u.record.data_set, (std::vector<int8_t>{0, 0, 2, 0, 0, 2}));
    EXPECT_EQ(u.record.data_num, (std::vector<int8_t>{0, 1, 2, 3, 4, 5}));
    // The name goes out empty. In the end-to-end test below the listing carries the hosting
    // player's name all the same.
    EXPECT_EQ(u.record.name, "");
    EXPECT_EQ(u.record.mapname, "(2P) Test");
    EXPECT_EQ(u.record.address, "127.0.0.1");

    send_lobbydata("(2P) Test", 0);
    u = sent_update();
    EXPECT_FALSE(u.full);
    EXPECT_EQ(u.players, 1);
    EXPECT_EQ(u.maxplayers, 2);
    send_lobbydata("(2P) Test", 2); // two joiners came
    u = sent_update();
    EXPECT_FALSE(u.full);
    EXPECT_EQ(u.players, 3);

    send_lobbydata("(4P) Other", 2);
    u = sent_update();
    EXPECT_TRUE(u.full) << "a new map";
    EXPECT_EQ(u.record.mapname, "(4P) Other");

    send_lobbydata("", 2);
    EXPECT_TRUE(outbox.empty()) << "a reset sends nothing";
    send_lobbydata("(4P) Other", 2);
    EXPECT_TRUE(sent_update().full) << "after a reset the same label goes whole";
}

// ---- The lobby-server connection screen ----

// A lobby server of the test's own: the library's engine listening on a free
// loopback port.
struct scripted_server {
    MosuroEngine e;
    int port = -1;
    // A port found free can be taken by another process before the listen, so up to five are
    // tried. The port stays -1 when none could be had.
    scripted_server() {
        EXPECT_TRUE(e.initialize());
        for (int tries = 0; tries < 5 && port < 0; ++tries) {
            const int p = net_test::free_port();
            if (e.enableTCPListen(p)) port = p;
        }
    }
    // The engine is driven from the test's own thread, so a client gets in only when this is
    // called. Every slot is offered, as the test doesn't know which one is free.
    void accept() {
        for (unsigned t = 0; t < e.getMaxConnections(); ++t) e.acceptClient(int(t));
    }
    // The next message of any connection: a cancelled one may hold a slot.
    bool next(VxBytes& m) {
        // Keeps accepting and asking all connections until a message is there. It gives false when
        // wait_until runs out of time.
        return wait_until([&] {
            accept();
            for (unsigned t = 0; t < e.getMaxConnections(); ++t)
                if (e.isConnected(int(t)) && e.getMessage(int(t), m)) return true;
            return false;
        });
    }
};

// Runs the connection screen against a real listening engine. The server is a member, so it is
// already listening when SetUp puts its port into the address. Tests set left when they have ended
// outside the screen, which tells TearDown whether there is still something to leave.
class Connecting : public Lobby {
protected:
    void SetUp() override {
        Lobby::SetUp();
        lobbylink = _lobbylink(); // the real connection
        // The base fixture has already initialised networking. Unloading it gives the screen the
        // state it starts from, in which making the engines is its own second tick.
        net.unload();
        global.netlobby = "127.0.0.1:" + std::to_string(server.port);
    }
    void TearDown() override {
        if (!left) {
            // Cancel (or Back) leaves and sets the screen up afresh.
            EXPECT_EQ(click(net_serverconnect, 400, 370), NET_QUIT);
        }
        Lobby::TearDown();
    }
    // Ticks until the connection is made; the ticks taken.
    int connect() {
        int ticks = 0;
        wait_until([&] {
            // Both ends share this thread: without accepting between the ticks the client would
            // poll a server that doesn't respond.
            server.accept();
            ++ticks;
            EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
            // This text appears on the tick in which the connection is made. Later ticks show
            // "Retrieving data..." instead.
            return find_text("Retrieving server data...") != nullptr;
        });
        return ticks;
    }
    // Connected, with the server's side read from the script from now on.
    void connect_and_script() {
        // The first tick only shows the starting text and the second makes the engines. The
        // connect is issued after that, inside connect().
        tick(net_serverconnect);
        tick(net_serverconnect);
        connect();
        ASSERT_GE(net.lobbythread, 0);
        // Swapped in only after the real connection stands. From here on what the screen reads
        // comes from the inbox, and the test alone decides which message arrives on which tick.
        script();
    }
    // Ticks until the screen returns something other than NET_FIRST and leaves the number of that
    // tick in ticks, counted from 1. If it doesn't leave within max_ticks, ticks ends one above
    // the limit and TearDown does the leaving.
    int32_t until_left(int max_ticks, int& ticks) {
        int32_t r = NET_FIRST;
        for (ticks = 1; ticks <= max_ticks; ++ticks)
            if ((r = tick(net_serverconnect)) != NET_FIRST) break;
        left = r != NET_FIRST;
        return r;
    }
    scripted_server server;
    bool left = false;
};

TEST_F(Connecting, StartsUpThenMakesTheEnginesThenConnectsAndLogsIn) {
    // Values a previous visit could have left behind. The first tick has to put the chosen name
    // back and clear the message.
    global.netname = "Someone else";
    connectmsg = "stale";
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_NE(find_text("Starting up networking..."), nullptr);
    EXPECT_EQ(net.lobbyengine, nullptr) << "nothing else on the first tick";
    EXPECT_EQ(global.netname, "Tester") << "the chosen name again";
    EXPECT_EQ(connectmsg, "");

    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    ASSERT_NE(net.lobbyengine, nullptr);
    EXPECT_TRUE(net.lobbyengine->getIsInitialized());
    EXPECT_NE(find_text("Connecting to server..."), nullptr);
    EXPECT_EQ(drawqueue.front().bmp, glb.b[54].get()) << "the backdrop first";

    EXPECT_GE(connect(), 2) << "the connect is issued, then polled";
    VxBytes m;
    std::vector<std::string> got;
    // Four messages are expected. next() giving up ends the loop early, and the comparison then
    // shows which ones arrived.
    for (int i = 0; i < 4 && server.next(m); ++i) got.push_back(m.getAsString());
    EXPECT_EQ(got, (std::vector<std::string>{"NAMETester", "CVER1.2.00", "MOTD", "QLOB"}));
}

TEST_F(Connecting, ReadsOneMessageATickAndLeavesOnTheSecondOfListAndMotd) {
    for (bool lobd_first : {true, false}) {
        SCOPED_TRACE(lobd_first ? "LOBD first" : "MOTD first");
        left = false;
        connect_and_script();
        VxBytes list = lobd(1).game(record("G")).players({"Tester", "Bob"}).message();
        VxBytes motd = lobby_message(TAG_MOTD, "Welcome");
        // The list and the message of the day sit in places 4 and 6, in either order. One message
        // a tick makes the second of them tick 6. The others must not end the wait, including
        // "AB", which is shorter than a tag.
        inbox = {lobby_message(TAG_TEXT, "early chat"),
                 lobby_message(TAG_QVER),
                 bytes_of("AB"),
                 lobd_first ? list : motd,
                 lobby_message(TAG_NAME, std::string(60, 'n')),
                 lobd_first ? motd : list};
        int ticks = 0;
        EXPECT_EQ(until_left(10, ticks), NET_LOBBY);
        EXPECT_EQ(ticks, 6);
        EXPECT_NE(find_text("Retrieving data..."), nullptr) << "drawn on the last tick too";
        EXPECT_TRUE(outbox.empty()) << "nothing is answered here";
        EXPECT_EQ(MOTD, "Welcome");
        EXPECT_EQ(game_names(), std::vector<std::string>{"G"});
        EXPECT_EQ(playerlist, (std::vector<std::string>{"Tester", "Bob"}));
        const std::string given(49, 'n');
        EXPECT_EQ(global.netname, given) << "cut to 49 bytes";
        EXPECT_EQ(connectmsg, "There is already someone on the server with your name.  You "
                              "are now " +
                                  given + ".");
        // The next round connects for real again, so the scripted link has to go first.
        lobbylink = _lobbylink();
    }
}

TEST_F(Connecting, AListThatDoesNotInflateStillCountsAsTheList) {
    gamelist.push_back(listed(record("cached")));
    connect_and_script();
    // The tag is right but the content can't be inflated. The list counts as arrived and the
    // cached games stay. Were it ignored, the screen would go on waiting after the message of the
    // day.
    VxBytes bad = lobby_message(TAG_LOBD, "not a zlib stream");
    inbox = {bad, lobby_message(TAG_MOTD, "m")};
    int ticks = 0;
    EXPECT_EQ(until_left(5, ticks), NET_LOBBY);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(game_names(), std::vector<std::string>{"cached"});
}

TEST_F(Connecting, ALostConnectionOrAFailedConnectShowsTheErrorUntilBack) {
    connect_and_script();
    link_up = false;
    // The loss is noticed on one tick and the error is on screen by the next, so the text is
    // looked for after two.
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_NE(find_text("Error connecting to server"), nullptr);
    netengine* engines = net.lobbyengine.get();
    EXPECT_EQ(click(net_serverconnect, 400, 370), NET_QUIT);
    EXPECT_EQ(net.lobbyengine.get(), engines) << "Back leaves the engines alone";
    // The screen has been left for the moment. Should the second half fail before it shows its
    // error, TearDown won't click on it.
    left = true;

    // Nothing listens on a closed port: the connect fails.
    lobbylink = _lobbylink();
    // free_port only names a port and opens no listener on it, so the connect is refused.
    global.netlobby = "127.0.0.1:" + std::to_string(net_test::free_port());
    tick(net_serverconnect);
    ASSERT_TRUE(wait_until([&] {
        tick(net_serverconnect);
        return find_text("Error connecting to server") != nullptr;
    }));
    // The error is still on screen, so leaving it falls to TearDown.
    left = false;
}

TEST_F(Connecting, ABadServerAddressIsShownAsTheError) {
    // A missing port, one that isn't a number, one above 65535 and zero. Four ticks lead from
    // entry to the error each time, and the click on Back makes the next address start from the
    // beginning.
    for (const char* bad : {"host:", "host:port", "host:70000", "host:0"}) {
        global.netlobby = bad;
        tick(net_serverconnect);
        tick(net_serverconnect);
        tick(net_serverconnect);
        tick(net_serverconnect);
        EXPECT_NE(find_text("Error connecting to server"), nullptr) << bad;
        EXPECT_NE(find_text(std::string("The lobby server's address \"") + bad +
                            "\" is not host or host:port"),
                  nullptr)
            << bad;
        EXPECT_NE(find_text("Back"), nullptr);
        EXPECT_EQ(click(net_serverconnect, 400, 370), NET_QUIT);
    }
    left = true;
}

// A server typed without its colon ("localhost41135") is a name that finds
// no address: the player reads what that means, the library's words go to
// the log, and Esc leaves as Back does.
TEST_F(Connecting, ANameThatFindsNoAddressIsSaidInWordsAndEscGoesBack) {
    global.netlobby = "localhost41135";
    input::sim::press(input::K_ESC); // held from before: it doesn't leave
    ASSERT_TRUE(wait_until([&] {
        EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
        return find_text("Error connecting to server") != nullptr;
    }));
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    input::sim::release(input::K_ESC);
    EXPECT_NE(find_text("The server's name \"localhost41135\" could not be found."), nullptr);
    EXPECT_NE(find_text("Check the Network Server in Options: a name, or name:port."), nullptr);
    for (const drawthing& d : drawqueue) EXPECT_EQ(d.str.find("getaddrinfo"), std::string::npos);
    EXPECT_NE(qf_test::read_file("qfdebug.txt").find("getaddrinfo() failed! "), std::string::npos);
    // One tick with the key up comes first, so that the screen sees the next press as a new one.
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    input::sim::press(input::K_ESC);
    EXPECT_EQ(tick(net_serverconnect), NET_QUIT);
    input::sim::release(input::K_ESC);
    left = true;
}

// A name server that takes the question and never answers: the screen goes
// on ticking, and when the lookup's bound has passed the player reads that
// the name server didn't answer; the library's words go to the log.
TEST_F(Connecting, ANameServerThatNeverAnswersIsSaidInWordsAtTheLookupsBound) {
    // The silent name server is set up inside a child process, so this process keeps its own
    // lookups. The child answers with a string: empty when all went well, "SKIP " and a reason
    // when the set-up isn't possible, otherwise what went wrong.
    const std::string said = net_test::in_child([this]() -> std::string {
        std::string why;
        if (net_test::enter_silent_resolver(why) < 0) return "SKIP " + why;
        global.netlobby = "lobby.quillfront.test";
        const auto start = std::chrono::steady_clock::now();
        double longest = 0;
        while (!find_text("Error connecting to server")) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
                return "no error in 30 s";
            const auto t = std::chrono::steady_clock::now();
            if (tick(net_serverconnect) != NET_FIRST) return "the screen left";
            // The longest single tick is kept because the total time alone wouldn't show a screen
            // that stood still during the lookup.
            longest = std::max(
                longest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string out;
        // The bound is 8 seconds. The window starts slightly below it for rounding and ends at 12
        // to allow for a slow machine.
        if (took < 7.9 || took > 12) out += "the error came after " + std::to_string(took) + " s; ";
        // A lookup on the main thread would hold a tick for the resolver's
        // time-out (5 s); a loaded or sanitized build's tick can take a tenth.
        if (longest > 1.0) out += "a tick took " + std::to_string(longest) + " s; ";
        tick(net_serverconnect);
        if (!find_text("The server's name \"lobby.quillfront.test\" could not be looked up: the "
                       "name server did not answer."))
            out += "not said in words; ";
        if (qf_test::read_file("qfdebug.txt")
                .find("Can't connect to the lobby server: Name lookup of lobby.quillfront.test "
                      "gave no answer within 8 seconds") == std::string::npos)
            out += "not in the log; ";
        return out;
    });
    // Left out
    left = true; // the screen ran in the child
    if (said.rfind("SKIP ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "");
}

// Esc is Cancel while connecting and while the server's data is awaited: a
// press that began before the screen doesn't count, a fresh one leaves.
TEST_F(Connecting, EscCancelsWhileConnectingAndWhileRetrieving) {
    // The press falls between the first and second tick and is held through the connect, and the
    // screen must ignore it. Only after a release and a tick without the key does the second press
    // count.
    tick(net_serverconnect);
    input::sim::press(KEY_ESC); // held from before
    tick(net_serverconnect);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST) << "the connect is issued";
    EXPECT_NE(find_text("Connecting to server..."), nullptr);
    input::sim::release(KEY_ESC);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    input::sim::press(KEY_ESC);
    EXPECT_EQ(tick(net_serverconnect), NET_QUIT);
    input::sim::release(KEY_ESC);

    // Leaving with Esc has reset the screen, so this walks through the start again, this time as
    // far as waiting for data.
    tick(net_serverconnect);
    tick(net_serverconnect);
    connect();
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_NE(find_text("Retrieving data..."), nullptr);
    input::sim::press(KEY_ESC);
    EXPECT_EQ(tick(net_serverconnect), NET_QUIT);
    input::sim::release(KEY_ESC);
    left = true;
}

// A server that completes the handshake and then says nothing: after 15
// seconds of ticks the player is told, in words, and Back leaves.
TEST_F(Connecting, AServerThatSendsNoLobbyDataIsGivenUpOnAfterFifteenSeconds) {
    tick(net_serverconnect);
    tick(net_serverconnect);
    connect();
    // The limit counts ticks, 50 to the second, so 15 seconds are 750 ticks and the test need not
    // wait in real time. Ticks 1 to 749 show the waiting text, tick 750 is the one below, and the
    // error is on screen after the one that follows.
    for (int t = 1; t < 15 * 50; ++t) {
        ASSERT_EQ(tick(net_serverconnect), NET_FIRST);
        ASSERT_NE(find_text("Retrieving data..."), nullptr) << "tick " << t;
    }
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_NE(find_text("Error connecting to server"), nullptr);
    EXPECT_NE(find_text("The server sent no lobby data within 15 seconds."), nullptr);
    EXPECT_NE(find_text("Back"), nullptr);
    EXPECT_NE(qf_test::read_file("qfdebug.txt").find("The server sent no lobby data"),
              std::string::npos);
}

TEST_F(Connecting, CancelWhileConnectingLeavesAndTheNextEntryStartsOver) {
    tick(net_serverconnect);
    tick(net_serverconnect);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST) << "the connect is issued";
    EXPECT_NE(find_text("Cancel"), nullptr);
    EXPECT_EQ(click(net_serverconnect, 400, 370), NET_QUIT);
    EXPECT_EQ(tick(net_serverconnect), NET_FIRST);
    EXPECT_NE(find_text("Starting up networking..."), nullptr);
    tick(net_serverconnect);
    connect();
    VxBytes m;
    // The login is looked for among whatever arrives, because the cancelled connection may have
    // reached the server as well.
    bool named = false;
    while (!named && server.next(m)) named = m.getAsString() == "NAMETester";
    EXPECT_TRUE(named) << "logged in on a new connection";
}

// ---- The lobby screen ----

TEST_F(Lobby, EntryShowsVersionMotdReminderAndNoticeInOrder) {
    MOTD = "Tuesday league";
    global.orignetname = "Default";
    connectmsg = "The game's host decided to stop hosting";
    playerlist = {"zed", "amy"};
    enter_lobby({});
    const std::vector<std::string> t = texts();
    std::vector<std::string> want = {"Your version of Quillfront is 1.2.00", "Tuesday league",
                                     "You still have the default multiplayer name.  Might want "
                                     "to change that.",
                                     "The game's host decided to stop hosting"};
    // The search for each line goes on from where the last one was found. Other texts may stand in
    // between, but a line drawn too early is not found again and fails.
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < t.size() && t[at] != w) ++at;
        EXPECT_LT(at, t.size()) << "missing or out of order: " << w;
    }
    EXPECT_EQ(connectmsg, "") << "shown once";
    EXPECT_NE(find_text("Available games"), nullptr);
    EXPECT_NE(find_text("Players in Lobby"), nullptr);
    // The player box is sorted.
    auto amy = std::find(t.begin(), t.end(), "amy"), zed = std::find(t.begin(), t.end(), "zed");
    ASSERT_NE(amy, t.end());
    ASSERT_NE(zed, t.end());
    EXPECT_LT(amy, zed);
}

TEST_F(Lobby, ThePanelHoldsSixCardsAt800By600AndEightAt1024By768) {
    struct size_case {
        int w, h, games, shown;
        bool arrows;
    };
    for (const size_case& c : {size_case{800, 600, 6, 6, false}, size_case{1024, 768, 8, 8, false},
                               size_case{1024, 768, 13, 8, true}}) {
        screen(c.w, c.h);
        std::vector<lobby_record> games;
        for (int i = 0; i < c.games; ++i) games.push_back(record("g" + std::to_string(i)));
        enter_lobby(games);
        const auto shown = cards();
        ASSERT_EQ(int(shown.size()), c.shown) << c.w;
        // As many cards of 185 pixels, gap included, as fit beside the 245 pixels kept for other
        // things: (800 - 245) / 185 gives 3, (1024 - 245) / 185 gives 4. With two rows that makes
        // 6 and 8. Card 4 at 800 wide is thus in column 1 of row 1, at (205, 223).
        const int columns = (c.w - 245) / 185;
        for (int i = 0; i < c.shown; ++i) {
            EXPECT_EQ(shown[size_t(i)].first, (i % columns) * 185 + 20) << c.w << " card " << i;
            EXPECT_EQ(shown[size_t(i)].second, (i / columns) * 173 + 50) << c.w << " card " << i;
            EXPECT_NE(find_text("g" + std::to_string(i)), nullptr);
        }
        EXPECT_EQ(picture_alpha(57) >= 0, c.arrows) << c.w;
        // Leaving makes the next round enter afresh and lay the screen out for its own size.
        input::sim::press(input::K_ESC);
        EXPECT_EQ(tick(net_lobby), NET_QUIT);
        input::sim::release(input::K_ESC);
    }
}

TEST_F(Lobby, SevenGamesTakeTwoPagesWithArrowsActiveWhereThereIsAPage) {
    std::vector<lobby_record> games;
    // One game more than the six a page holds at 800 x 600, so the second page has a single card,
    // g6.
    for (int i = 0; i < 7; ++i) games.push_back(record("g" + std::to_string(i)));
    enter_lobby(games);
    EXPECT_EQ(cards().size(), 6u);
    EXPECT_EQ(find_text("g6"), nullptr);
    EXPECT_FLOAT_EQ(picture_alpha(56), 0.5f) << "no page before the first";
    EXPECT_FLOAT_EQ(picture_alpha(57), 1.0f);

    // The next-page arrow: (3 x 185 + 27, 2 x 173 - 34), 50 x 84.
    EXPECT_EQ(click(net_lobby, 600, 340), NET_LOBBY);
    tick(net_lobby);
    EXPECT_EQ(cards().size(), 1u);
    EXPECT_NE(find_text("g6"), nullptr);
    EXPECT_EQ(find_text("g0"), nullptr);
    EXPECT_FLOAT_EQ(picture_alpha(57), 0.5f) << "no page after the last";
    EXPECT_FLOAT_EQ(picture_alpha(56), 1.0f);
    EXPECT_EQ(click(net_lobby, 600, 340), NET_LOBBY) << "an inactive arrow does nothing";
    EXPECT_EQ(cards().size(), 1u);

    EXPECT_EQ(click(net_lobby, 600, 60), NET_LOBBY);
    tick(net_lobby);
    EXPECT_EQ(cards().size(), 6u);
}

TEST_F(Lobby, TheListIsAskedFor101TicksAfterEntryAnd751WhenUnanswered) {
    enter_lobby({record("g")}); // tick 1
    // Ticks until something is sent and returns how many that took, or -1 after 1000. The outbox
    // is emptied before each tick, so afterwards it holds just what the last tick sent, and the
    // next call counts from that request.
    auto ticks_to_request = [&]() {
        for (int t = 1; t <= 1000; ++t) {
            outbox.clear();
            tick(net_lobby);
            if (!outbox.empty()) {
                EXPECT_EQ(tags_sent(), std::vector<std::string>{"QLOB"});
                return t;
            }
        }
        return -1;
    };
    // enter_lobby already used the first tick, hence the + 1.
    EXPECT_EQ(ticks_to_request() + 1, 101);
    VxBytes q = outbox.back();
    q.removeFront(4);
    ASSERT_EQ(lobby_read_qlob(q).size(), 1u) << "the cached game is named";
    EXPECT_EQ(ticks_to_request(), 751) << "the server stayed silent";
    // The answer names g without its record, so g survives only because it is still in the list.
    inbox.push_back(lobd(1).kept("g").players({"Tester"}).message());
    EXPECT_EQ(ticks_to_request(), 101) << "answered";
    EXPECT_EQ(game_names(), std::vector<std::string>{"g"});

    // An answer that doesn't inflate: the lists stay, and it counts.
    playerlist = {"kept"};
    inbox.push_back(lobby_message(TAG_LOBD, "\x78\x9c garbage"));
    EXPECT_EQ(ticks_to_request(), 101);
    EXPECT_EQ(game_names(), std::vector<std::string>{"g"});
    EXPECT_EQ(playerlist, std::vector<std::string>{"kept"});
    EXPECT_NE(find_text("kept"), nullptr) << "the player box is filled again";
}

TEST_F(Lobby, ChatLinesNameNoticesAndTheServersQuestions) {
    enter_lobby({});
    // Differs from the chosen name "Tester", so the answer to the server's question shows which of
    // the two is sent.
    global.netname = "Tester2";
    inbox = {lobby_message(TAG_TEXT, "Bob: hi\nthere\x01"), lobby_message(TAG_NAME, "Tester3"),
             lobby_message(TAG_QNAM, "ignored"), lobby_message(TAG_QVER), bytes_of("XYZ")};
    tick(net_lobby);
    tick(net_lobby);
    tick(net_lobby); // a line read is drawn from the next tick on
    EXPECT_NE(find_text("Bob: hi?there?"), nullptr) << "control bytes shown as ?";
    EXPECT_EQ(global.netname, "Tester3");
    const std::vector<std::string> t = texts();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& s) {
        return s.rfind("There is already someone on the server with your name.", 0) == 0;
    }));
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& s) {
        return s.size() >= 8 && s.compare(s.size() - 8, 8, "Tester3.") == 0;
    }));
    // Two more ticks make five for five messages. The outbox then holds the answers to the two
    // questions in the order asked, and "XYZ", shorter than a tag, has added nothing.
    tick(net_lobby);
    tick(net_lobby);
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].getAsString(), "NAMETester") << "the chosen name, not the one in use";
    EXPECT_EQ(outbox[1].getAsString(), "CVER1.2.00");
    outbox.clear();
    // Chat goes out under the name in use, which the server has changed to Tester3, unlike the
    // login answer above.
    send_lobby_chat("hello");
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].getAsString(), "CHATTester3: hello");
    tick(net_lobby);
    EXPECT_EQ(find_text("Tester3: hello"), nullptr) << "shown only when the server echoes it";
}

TEST_F(Lobby, AChatWordWiderThanTheBoxGoesOnOverTheRowsBelow) {
    enter_lobby({});
    std::string word;
    // Adds letters until the word alone is at least 2 x 620 = 1240 pixels wide, two box widths.
    // With no space to break at it has to be cut inside, and with "Bob: " in front it needs a
    // third row.
    for (int i = 0; normal.width(word) < 2 * (800 - 180); ++i)
        word += static_cast<char>('a' + i % 26);
    inbox = {lobby_message(TAG_TEXT, "Bob: " + word)};
    tick(net_lobby);
    tick(net_lobby);
    const std::vector<drawthing> rows = qf_test::list_rows(10, "Bob: ");
    ASSERT_EQ(rows.size(), 3u) << "at the end of the box, the last row the word's end";
    bool whole = false;
    EXPECT_EQ(qf_test::joined_rows(rows, whole), "Bob: " + word);
    EXPECT_TRUE(whole) << "each row within the box";
}

TEST_F(Lobby, ClickingACardJoinsThatGame) {
    enter_lobby({record("one", 4, 3, 1, 2, "10.1.1.1"), record("two", 4, 3, 3, 4, "10.2.2.2")});
    // Taken before the click, because joining empties the list. Afterwards they serve as addresses
    // to compare with and are not followed.
    const gfx::Bitmap* previews[2] = {&gamelist[0]->preview.bmp, &gamelist[1]->preview.bmp};
    // Starts out as hosting, so the check below shows that joining turns the flag off.
    net.server = true;
    // The second card begins at x = 20 + 185 = 205 and y = 50, so (300, 100) is inside it and
    // outside the first, which ends at 200.
    tick(net_lobby, 300, 100); // over the second card
    EXPECT_NE(find_text("Players: 3 / 4"), nullptr);
    EXPECT_EQ(find_text("Players: 1 / 2"), nullptr) << "only the card under the mouse";
    const bool outlined = std::any_of(drawqueue.begin(), drawqueue.end(), [](const drawthing& d) {
        return d.type == RECT && d.x == 205 && d.y == 50 && d.color == qf_rgb(255, 255, 255);
    });
    EXPECT_TRUE(outlined) << "the hovered card's outline";
    outbox.clear();
    EXPECT_EQ(click(net_lobby, 300, 100), NET_HOST_CONNECT);
    EXPECT_EQ(tags_sent(), std::vector<std::string>{"JOIN"});
    EXPECT_EQ(connectaddr, "10.2.2.2");
    EXPECT_FALSE(net.server);
    EXPECT_TRUE(gamelist.empty());
    for (const gfx::Bitmap* b : previews)
        EXPECT_FALSE(queued_picture(b)) << "the queue keeps no command of a preview gone";
    in_lobby = false;
    EXPECT_EQ(tick(net_lobby), NET_LOBBY) << "set up afresh";
    in_lobby = true;
}

TEST_F(Lobby, ALostConnectionLeavesOnlyTheChatAndBack) {
    enter_lobby({record("g")});
    // Only the scripted connected() changes. The screen has to find out by asking, and it does so
    // within the next tick.
    link_up = false;
    EXPECT_EQ(tick(net_lobby), NET_LOBBY);
    EXPECT_NE(find_text("Lost connection to server"), nullptr);
    EXPECT_TRUE(gamelist.empty());
    EXPECT_EQ(find_text("Host Game"), nullptr);
    EXPECT_EQ(click(net_lobby, 50, 585), NET_QUIT) << "Back";
    in_lobby = false;
}

TEST_F(Lobby, HostingWithoutMapsSaysSoAndStays) {
    enter_lobby({});
    // Host Game: 110 x 30 centred over the player column, below the chat.
    const int x = (800 - 180) + 90 - big.width("Host Game") / 2 + 20;
    const int y = 600 - (120 + 80) / 2 + 10;
    EXPECT_EQ(click(net_lobby, x, y), NET_LOBBY);
    tick(net_lobby);
    EXPECT_NE(find_text("Can't host game.  You don't have any maps!"), nullptr);
}

TEST_F(Lobby, BackClosesAndDeletesTheEngines) {
    // The scripted link works without engines, so they are made here just to give Back something
    // to delete.
    ASSERT_TRUE(net.init(false));
    enter_lobby({record("g")});
    EXPECT_EQ(click(net_lobby, 50, 585), NET_QUIT);
    in_lobby = false;
    EXPECT_EQ(net.lobbyengine, nullptr);
    EXPECT_TRUE(gamelist.empty());
}

// ---- Two processes of the lobby code on the real server ----

// A peer process: this test program again, running only LobbyPeer.Run with
// the port and name in its environment. It reads commands on its standard
// input and reports on its standard output, each report a line "@@ ...".
class peer_process {
public:
    // Starts the peer and keeps the far ends of two pipes: to_ feeds its standard input and from_
    // reads its standard output. When a pipe or the fork fails, pid_ stays below 1 and kill_now
    // has nothing to do.
    peer_process(int port, const std::string& name) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            // Set after the fork, so the variables reach the peer only. In this process
            // LobbyPeer.Run finds them missing and skips itself.
            setenv("QF_LOBBY_PEER_PORT", std::to_string(port).c_str(), 1);
            setenv("QF_LOBBY_PEER_NAME", name.c_str(), 1);
            execl("/proc/self/exe", "netlobby_peer", "--gtest_filter=LobbyPeer.Run",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the copy at once, without running the exit
            // handlers or flushing the output buffers it shares with the parent.
            _exit(127);
        }
        // The peer's ends are closed here. As long as this process held the writing end of the
        // output pipe, a read after the peer's death would wait instead of reporting the end.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~peer_process() {
        kill_now();
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
    }
    void send(const std::string& command) {
        // The peer splits its input at newlines, so a command takes effect only with this one.
        const std::string line = command + "\n";
        EXPECT_EQ(write(to_, line.data(), line.size()), ssize_t(line.size()));
    }
    // Reads reports until one satisfies pred; false after timeout_ms.
    bool wait_for(const std::function<bool(const std::string&)>& pred, int timeout_ms = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            size_t nl;
            // Lines left over from an earlier call come first. Reports that don't match are
            // dropped for good, so waits have to follow the order in which the reports come. Lines
            // without "@@ ", such as the test framework's own, are passed over.
            while ((nl = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.rfind("@@ ", 0) == 0 && pred(line.substr(3))) return true;
            }
            // The time left is worked out anew each round, so a peer that keeps reporting other
            // things can't stretch the wait.
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            if (left <= 0) return false;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0) return false;
            // A read can end in the middle of a line. The rest stays in buffer_ until its newline
            // arrives.
            buffer_.append(buf, size_t(n));
        }
    }
    bool wait_line(const std::string& line, int timeout_ms = 15000) {
        return wait_for([&](const std::string& l) { return l == line; }, timeout_ms);
    }
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Waiting collects the dead process, and resetting pid_ lets the destructor call this
        // again without signalling a number that may belong to another process by then.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
};

TEST(LobbyEndToEnd, TwoPlayersSeeEachOtherChatHostAndOneLeaving) {
    lobby_test::lobby_process server({"--probe-ports", "none", "--motd", "Hello"});
    ASSERT_TRUE(server.ready()) << server.errors();
    peer_process alice(server.port(), "Alice");
    // Alice is in the lobby before Bob is started. Her earlier report with only her own name is
    // skipped by the wait for both names below.
    ASSERT_TRUE(alice.wait_line("motd Hello")) << server.log();
    peer_process bob(server.port(), "Bob");
    ASSERT_TRUE(bob.wait_line("motd Hello")) << server.log();

    EXPECT_TRUE(alice.wait_line("players Alice,Bob")) << server.log();
    EXPECT_TRUE(bob.wait_line("players Alice,Bob")) << server.log();

    alice.send("chat hello from Alice");
    // Alice waits for her own line too, since the lobby shows it only once the server has sent it
    // back.
    EXPECT_TRUE(alice.wait_line("chat Alice: hello from Alice"));
    EXPECT_TRUE(bob.wait_line("chat Alice: hello from Alice"));

    // One after the other: the server lists games in the order they came.
    alice.send("host (2P) Alice map");
    // The peers see a new game when they next ask for the list, 101 ticks of at least 10 ms after
    // the last answered request, so a little over a second against a wait of 15.
    EXPECT_TRUE(alice.wait_line("games Alice@127.0.0.1@(2P) Alice map;")) << server.log();
    bob.send("host (2P) Bob map");
    const std::string both = "games Alice@127.0.0.1@(2P) Alice map;Bob@127.0.0.1@(2P) Bob map;";
    EXPECT_TRUE(alice.wait_line(both)) << server.log();
    EXPECT_TRUE(bob.wait_line(both)) << server.log();

    // Killed without a goodbye: the server has to notice the closed connection itself and take
    // Bob's game off the list.
    bob.kill_now();
    EXPECT_TRUE(alice.wait_line("games Alice@127.0.0.1@(2P) Alice map;")) << server.log();
    alice.send("quit");
}

// The peer's side: the connection screen, then the lobby, ticked 100 times a
// second. Reports the message of the day, every change of the player list
// (sorted) and the game list, and each chat line the lobby shows.
TEST(LobbyPeer, Run) {
    const char* port = std::getenv("QF_LOBBY_PEER_PORT");
    const char* name = std::getenv("QF_LOBBY_PEER_NAME");
    if (!port || !name) GTEST_SKIP() << "run by the end-to-end test";
    set_up_screens();
    ASSERT_TRUE(init_networking());
    global.netlobby = std::string("127.0.0.1:") + port;
    global.orignetname = name;
    // With a blocking read the loop would stand still until a command came, and the screens would
    // not be ticked meanwhile.
    fcntl(0, F_SETFL, O_NONBLOCK);
    auto report = [](const std::string& line) {
        std::printf("@@ %s\n", line.c_str());
        // Standard output is a pipe here and buffered in blocks, so without the flush a report
        // would sit in the buffer while the other side waits for it.
        std::fflush(stdout);
    };
    int32_t state = NET_FIRST;
    std::string players, games, pending, hosting;
    // A chat line stays on screen and is drawn again every tick. Remembering it makes one report
    // of it, which also means that the same words said twice are reported once.
    std::set<std::string> chat_seen;
    int host_ticks = 0;
    // 6000 ticks of at least 10 ms give the peer a minute or more, and then it ends by itself even
    // if nobody tells it to.
    for (int t = 0; t < 6000; ++t) {
        drawqueue.clear();
        const int32_t was = state;
        // The result of each tick picks the screen for the next, so the lobby takes over on the
        // tick after the connection screen returns NET_LOBBY.
        state = state == NET_FIRST ? net_serverconnect() : net_lobby();
        if (state != NET_FIRST && state != NET_LOBBY) break;
        if (was == NET_FIRST && state == NET_LOBBY) report("motd " + MOTD);
        // Waits for the first tick that net_lobby itself has run. On the tick of the change the
        // queue still holds what the connection screen drew.
        if (state == NET_LOBBY && was == NET_LOBBY) {
            std::vector<std::string> p = playerlist;
            std::sort(p.begin(), p.end());
            std::string now;
            for (const std::string& s : p) now += (now.empty() ? "" : ",") + s;
            // Stores the new value while reporting it, so an unchanged list stays silent on later
            // ticks. Sorting above keeps a mere change of order from counting.
            if (now != players) report("players " + (players = now));
            now.clear();
            for (const auto& g : gamelist)
                now += g->name + "@" + g->address + "@" + g->mapname + ";";
            if (now != games) report("games " + (games = now));
            for (const drawthing& d : drawqueue)
                if (d.str.find(": ") != std::string::npos && chat_seen.insert(d.str).second)
                    report("chat " + d.str);
        }
        char buf[512];
        const ssize_t n = read(0, buf, sizeof buf);
        if (n > 0) pending.append(buf, size_t(n));
        // Handles every complete command and leaves an unfinished one in pending for the next
        // read.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string cmd = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (cmd.rfind("chat ", 0) == 0) send_lobby_chat(cmd.substr(5));
            if (cmd == "quit") return;
            if (cmd.rfind("host ", 0) == 0) {
                hosting = cmd.substr(5);
                worldmap.resize(5, 4);
                worldmap.force_numplayers(2);
                minimap.create(true);
                // Resets the label, so the call after it sends the full record with the map just
                // made, even if the same label was hosted before.
                send_lobbydata("", 0);
                send_lobbydata(hosting, 0);
                host_ticks = 0;
            }
        }
        // Repeats the listing every 251 ticks, about two and a half seconds, as long as something
        // is hosted. The label hasn't changed, so these updates carry only the player counts.
        if (!hosting.empty() && ++host_ticks % 251 == 0) send_lobbydata(hosting, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace
