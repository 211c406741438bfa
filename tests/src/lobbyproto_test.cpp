/*
 * Pins down the lobby messages byte by byte and checks that what one side writes the other reads
 * back. A message is a four-byte tag and a payload; those of GUPD and LOBD are zlib streams. The
 * central piece is the game record, whose CRC-32 goes with the game's name in a QLOB request, so
 * that a LOBD answer can call a cached game unchanged instead of repeating its record. Small
 * helpers build the expected or damaged bytes by hand, independently of the functions under test,
 * and tables of cases fix how far each reader gets on bad input.
 */
#include "lobbyproto.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

VxBytes bytes_of(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

// Takes ints so that bytes such as 0 and 0xFF can be written beside letters; the string keeps its
// zeros, as its length is counted and not found by a terminator.
std::string str(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// The smallest useful record: two tiles, one negative data_num to show the sign survives, and an
// empty mapname to show that a string of length 0 still takes its length byte.
lobby_record small_record() {
    lobby_record r;
    r.players = 1;
    r.maxplayers = 2;
    r.mapw = 2;
    r.maph = 1;
    r.data_set = {0, 4};
    r.data_num = {3, -1};
    r.name = "a";
    r.mapname = "";
    r.address = "127.0.0.1";
    return r;
}

// Both tile arrays must hold w * h entries, since the wire carries no length for them. With the
// default size and the name "Ann" the record takes 4 + 12 + 4 + 11 + 9 = 40 bytes.
lobby_record record_named(const std::string& name, int w = 3, int h = 2) {
    lobby_record r;
    r.players = 2;
    r.maxplayers = 4;
    r.mapw = uint8_t(w);
    r.maph = uint8_t(h);
    r.data_set.assign(size_t(w * h), 2);
    r.data_num.assign(size_t(w * h), 1);
    r.name = name;
    r.mapname = "(4P) Isles";
    r.address = "10.0.0.7";
    return r;
}

std::string record_bytes(const lobby_record& r) {
    VxBytes b;
    lobby_append_record(b, r);
    return b.getAsString();
}

// Computed by zlib itself, as a reference that doesn't depend on the lobby code.
uint32_t zlib_crc(const std::string& s) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

std::string zlib_of(const std::string& s) {
    VxBytes b = bytes_of(s);
    EXPECT_TRUE(b.compress(9));
    return b.getAsString();
}

// Zero and one as one-byte texts ("\0" would be an empty C string).
const std::string Z(1, '\0');
// In a LOBD payload ONE comes before a full record, and Z before the length and name of an
// unchanged game.
const std::string ONE(1, '\1');

// High byte first: 500 becomes 1, 244.
std::string u16(unsigned v) {
    return str({int(v >> 8), int(v & 255)});
}

// Right for up to 255 bytes; a text of 256 would get the length 0.
std::string len8(const std::string& s) {
    return std::string(1, char(s.size())) + s;
}

// Compares the encoded forms, which covers whatever a record sends without naming its fields.
void expect_same_record(const lobby_record& a, const lobby_record& b) {
    EXPECT_EQ(record_bytes(a), record_bytes(b));
}

} // namespace

TEST(LobbyRecord, TwoByOneMapIsTwentyOneBytes) {
    const std::string wire = record_bytes(small_record());
    EXPECT_EQ(wire.size(), 21u);
    // Four header bytes (players, maxplayers, width, height), two of data_set, two of data_num
    // with -1 as 0xFF, then three strings with their lengths: 2 + 1 + 10 bytes.
    EXPECT_EQ(wire, str({1, 2, 2, 1, 0, 4, 3, 0xFF, 1, 'a', 0, 9}) + "127.0.0.1");

    VxBytes b = bytes_of(wire + "rest");
    lobby_record back;
    ASSERT_TRUE(lobby_read_record(b, back));
    expect_same_record(back, small_record());
    EXPECT_EQ(back.data_num[1], -1);
    EXPECT_EQ(b.getAsString(), "rest"); // only the record was taken

    // zlib's CRC-32, which is also the library buffer's.
    EXPECT_EQ(lobby_record_crc(small_record()), zlib_crc(wire));
    EXPECT_EQ(lobby_record_crc(small_record()), bytes_of(wire).crc32());
}

TEST(LobbyRecord, RefusalsStopWhereTheReaderStopped) {
    const std::string tiles = str({0, 0, 0, 0});
    struct Case {
        const char* what;
        std::string wire;
        // How many bytes the reader has taken when it gives up. The header goes as a block of 4,
        // and so do the tiles of these 2 by 1 maps, but a string's length byte goes before its
        // text is checked: "name cut short" loses 4 + 4 + 1 = 9. In "no address" the name takes 2
        // more and the empty mapname 1, which makes 11.
        size_t removed;
    } cases[] = {
        {"three bytes", str({1, 2, 2}), 0},
        {"maxplayers 5", str({1, 5, 2, 1}) + tiles, 4},
        {"players 5", str({5, 1, 2, 1}) + tiles, 4},
        {"mapw 0", str({1, 2, 0, 1}) + tiles, 4},
        {"maph 51", str({1, 2, 2, 51}) + tiles, 4},
        {"tiles cut short", str({1, 2, 2, 1, 0, 0, 0}), 4},
        {"no name length", str({1, 2, 2, 1}) + tiles, 8},
        {"name cut short", str({1, 2, 2, 1}) + tiles + str({3, 'a', 'b'}), 9},
        {"no address", str({1, 2, 2, 1}) + tiles + len8("a") + len8(""), 11},
    };
    for (const Case& c : cases) {
        VxBytes b = bytes_of(c.wire);
        lobby_record r;
        EXPECT_FALSE(lobby_read_record(b, r)) << c.what;
        EXPECT_EQ(b.size(), c.wire.size() - c.removed) << c.what;
    }

    // The edges that pass: 4 players, 50 by 50.
    lobby_record big = record_named("big", 50, 50);
    big.players = big.maxplayers = 4;
    VxBytes b;
    lobby_append_record(b, big);
    lobby_record back;
    EXPECT_TRUE(lobby_read_record(b, back));
    EXPECT_EQ(b.size(), 0u);
}

TEST(LobbyRecord, StringsAreCutTo255BytesBeforeTheirLength) {
    lobby_record r = small_record();
    // One byte can't hold 300: it would become 44, and the reader would look for the address in
    // the middle of the m's. Hence the cut has to come before the length is written, and the
    // address is checked below.
    r.mapname = std::string(300, 'm');
    VxBytes b;
    lobby_append_record(b, r);
    lobby_record back;
    ASSERT_TRUE(lobby_read_record(b, back));
    EXPECT_EQ(back.mapname, std::string(255, 'm'));
    EXPECT_EQ(back.address, "127.0.0.1");
}

TEST(LobbyMessages, TagsAndPlainTexts) {
    VxBytes m = lobby_message(TAG_CHAT, "Ann: hi");
    EXPECT_EQ(m.getAsString(), "CHATAnn: hi");
    std::string tag;
    ASSERT_TRUE(lobby_take_tag(m, tag));
    EXPECT_EQ(tag, "CHAT");
    EXPECT_EQ(m.getAsString(), "Ann: hi");

    VxBytes four = bytes_of("MOTD");
    ASSERT_TRUE(lobby_take_tag(four, tag));
    EXPECT_EQ(tag, "MOTD");
    EXPECT_EQ(four.size(), 0u);

    VxBytes three = bytes_of("MOT");
    // A sentinel: a refused take must leave both the buffer and the caller's tag as they were.
    tag = "x";
    EXPECT_FALSE(lobby_take_tag(three, tag));
    EXPECT_EQ(three.getAsString(), "MOT");
    EXPECT_EQ(tag, "x");
}

TEST(LobbyMessages, InflateKeepsWithinItsCap) {
    // The cap is inclusive: 5000 bytes pass with a cap of 5000 and fail with 4999. On failure the
    // buffer still holds the compressed bytes.
    const std::string text(5000, 'z');
    const std::string stream = zlib_of(text);

    VxBytes exact = bytes_of(stream);
    ASSERT_TRUE(lobby_inflate(exact, 5000));
    EXPECT_EQ(exact.getAsString(), text);

    VxBytes over = bytes_of(stream);
    EXPECT_FALSE(lobby_inflate(over, 4999));
    EXPECT_EQ(over.getAsString(), stream);

    VxBytes trailing = bytes_of(stream + "junk"); // bytes after the stream are ignored
    ASSERT_TRUE(lobby_inflate(trailing, 5000));
    EXPECT_EQ(trailing.getAsString(), text);

    for (const std::string& bad :
         {stream.substr(0, stream.size() - 3), std::string("plain"), std::string()}) {
        VxBytes b = bytes_of(bad);
        EXPECT_FALSE(lobby_inflate(b, LOBD_INFLATE_MAX));
        EXPECT_EQ(b.getAsString(), bad);
    }
    // No server sends a list bigger than it keeps one: a few KB that would
    // inflate to 65,535 games don't.
    const std::string bomb = zlib_of(u16(65535) + std::string(2 * 65535, '\0'));
    EXPECT_LT(bomb.size(), 4000u);
    VxBytes list = bytes_of(bomb);
    EXPECT_FALSE(lobby_inflate(list, LOBD_INFLATE_MAX));
    // The largest payload a server builds must still pass the client's cap, so the two constants
    // have to be changed together.
    VxBytes biggest = bytes_of(zlib_of(std::string(LOBD_PAYLOAD_MAX, '\0')));
    EXPECT_TRUE(lobby_inflate(biggest, LOBD_INFLATE_MAX));
}

TEST(LobbyQlob, EntriesCarryTheRecordCrc) {
    const lobby_record a = record_named("Ann"), b = record_named("Bo", 5, 5);
    VxBytes m = lobby_qlob({{"Ann", lobby_record_crc(a)}, {"Bo", lobby_record_crc(b)}});
    // The CRCs are left as zeros, so this string serves for the total size and the first 10 bytes:
    // tag 4, count 2, "Ann" with its length 4. The first CRC therefore starts at 10, and the
    // second at 10 + 4 + 3 = 17.
    const std::string expect =
        "QLOB" + u16(2) + len8("Ann") + str({0, 0, 0, 0}) + len8("Bo") + str({0, 0, 0, 0});
    std::string got = m.getAsString();
    ASSERT_EQ(got.size(), expect.size());
    auto crc_at = [&](size_t pos) {
        uint32_t v = 0;
        // High byte first. The cast to uint8_t is needed because a negative char would spread its
        // sign over the bits already gathered.
        for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(got[pos + i]);
        return v;
    };
    EXPECT_EQ(got.substr(0, 10), expect.substr(0, 10));
    EXPECT_EQ(crc_at(10), zlib_crc(record_bytes(a)));
    EXPECT_EQ(crc_at(17), zlib_crc(record_bytes(b)));

    std::string tag;
    ASSERT_TRUE(lobby_take_tag(m, tag));
    std::vector<lobby_cached> back = lobby_read_qlob(m);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Ann");
    EXPECT_EQ(back[0].crc, lobby_record_crc(a));
    EXPECT_EQ(back[1].name, "Bo");
}

TEST(LobbyQlob, EmptyCacheDiffersFromTheEmptyRequest) {
    // An empty cache still sends its count, 6 bytes in all, while the bare request is the tag
    // alone.
    EXPECT_EQ(lobby_qlob({}).getAsString(), "QLOB" + u16(0));
    EXPECT_EQ(lobby_message(TAG_QLOB).getAsString(), "QLOB");
}

TEST(LobbyQlob, ServerReadsUpToTheFirstEntryThatDoesNotFit) {
    const std::string ann = len8("Ann") + str({1, 2, 3, 4});
    struct Case {
        const char* what;
        std::string payload;
        // The count in the payload is an upper bound: 500 with two entries present gives 2, and 1
        // with two present gives 1. An entry cut short ends the reading and keeps those before it.
        size_t entries;
    } cases[] = {
        {"empty", "", 0},
        {"one byte", str({0}), 0},
        {"count 0", u16(0), 0},
        {"count past the end", u16(500) + ann + ann, 2},
        {"crc cut short", u16(2) + ann + len8("Bo") + str({1, 2}), 1},
        {"name cut short", u16(2) + ann + str({9, 'B'}), 1},
        {"count below the entries", u16(1) + ann + ann, 1},
    };
    for (const Case& c : cases) {
        std::vector<lobby_cached> got = lobby_read_qlob(bytes_of(c.payload));
        EXPECT_EQ(got.size(), c.entries) << c.what;
        if (!got.empty()) {
            EXPECT_EQ(got[0].name, "Ann") << c.what;
            EXPECT_EQ(got[0].crc, 0x01020304u) << c.what;
        }
    }
}

TEST(LobbyGupd, FullAndMinimalUpdatesReadBack) {
    lobby_record mine = record_named("", 10, 20);
    mine.address = "127.0.0.1";
    VxBytes full;
    ASSERT_TRUE(lobby_gupd_full(mine, full));
    std::string tag;
    ASSERT_TRUE(lobby_take_tag(full, tag));
    EXPECT_EQ(tag, "GUPD");
    EXPECT_EQ(full.getByte(0), 0x78); // a zlib stream at level 9: 78 DA
    EXPECT_EQ(full.getByte(1), 0xDA);
    // Used for both reads, so the second must turn full back to false.
    lobby_update u;
    std::string why;
    ASSERT_TRUE(lobby_read_gupd(full, u, why)) << why;
    EXPECT_TRUE(u.full);
    expect_same_record(u.record, mine);

    VxBytes minimal;
    // This form carries the two player counts and no record, so the record left in u from the read
    // above is not looked at.
    ASSERT_TRUE(lobby_gupd_minimal(3, 4, minimal));
    ASSERT_TRUE(lobby_take_tag(minimal, tag));
    ASSERT_TRUE(lobby_read_gupd(minimal, u, why)) << why;
    EXPECT_FALSE(u.full);
    EXPECT_EQ(u.players, 3);
    EXPECT_EQ(u.maxplayers, 4);
}

TEST(LobbyGupd, RefusedPayloads) {
    // The address comes last, so dropping the final byte cuts that string, and an added byte lies
    // outside the record.
    const std::string rec = record_bytes(record_named(""));
    // The inflated length decides the form: two bytes are a minimal update, which is why {5, 4} is
    // refused for its count, while {1, 2, 0, 1} is a header and is refused for its map size. One
    // byte is too short for either.
    struct Case {
        const char* what;
        std::string payload;
        const char* why;
    } cases[] = {
        {"not zlib", "plain bytes", "not a zlib stream"},
        {"empty", "", "not a zlib stream"},
        {"a bomb", zlib_of(std::string(1 << 20, '\0')), "inflates past 6 KiB"},
        {"minimal count 5", zlib_of(str({5, 4})), "a player count over 4"},
        {"bad size", zlib_of(str({1, 2, 0, 1})), "a map size outside 1..50"},
        {"record cut short", zlib_of(rec.substr(0, rec.size() - 1)), "a string cut short"},
        {"bytes after", zlib_of(rec + "x"), "bytes after the record"},
        {"one byte", zlib_of("x"), "shorter than a record's header"},
    };
    for (const Case& c : cases) {
        lobby_update u;
        std::string why;
        EXPECT_FALSE(lobby_read_gupd(bytes_of(c.payload), u, why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    // 6 KiB exactly passes the cap (and is then refused as a record).
    lobby_update u;
    std::string why;
    // Read as a record, bytes of 1 give a 1 by 1 map and three strings of one byte: 4 + 2 + 6 = 12
    // bytes, with 6132 left over.
    EXPECT_FALSE(lobby_read_gupd(bytes_of(zlib_of(std::string(6144, '\1'))), u, why));
    EXPECT_NE(why, "inflates past 6 KiB");
}

TEST(LobbyLobd, ClientReadingCases) {
    const std::string good = record_bytes(record_named("Cy"));
    // A record refused for its header costs its flag and those 4 bytes, and the reader goes on
    // with the next flag; the three "dropped" cases therefore put ONE and a good record right
    // behind the bad header. An entry cut short gives no such place to go on from and ends the
    // list.
    struct Case {
        const char* what;
        // The limits apply to the counts as stated, not to the entries present: 1024 games with a
        // single record behind the count are read as one game, while 1025 are refused. For players
        // the last accepted count is 32767. A bad player count also discards the games read before
        // it.
        std::string payload;
        bool read;
        std::vector<std::string> games; // "=name" for an unchanged entry
        // Tells a missing player list from an empty one: a payload that ends after the games
        // leaves the client's players alone, while a player count of 0 empties them.
        bool players_given;
        std::vector<std::string> players;
    } cases[] = {
        {"no bytes", "", false, {}, false, {}},
        {"one byte", str({0}), false, {}, false, {}},
        {"n 0, np 0 empties both", u16(0) + u16(0), true, {}, true, {}},
        {"just n 0 keeps the players", u16(0), true, {}, false, {}},
        {"a record and an unchanged game",
         u16(2) + ONE + good + Z + len8("Ann") + u16(1) + len8("Dee"),
         true,
         {"Cy", "=Ann"},
         true,
         {"Dee"}},
        {"maxplayers 5 dropped, the next read",
         u16(2) + ONE + str({1, 5, 2, 1}) + ONE + good + u16(0),
         true,
         {"Cy"},
         true,
         {}},
        {"mapw 0 dropped, the next read",
         u16(2) + ONE + str({1, 2, 0, 1}) + ONE + good,
         true,
         {"Cy"},
         false,
         {}},
        {"maph 51 dropped, the next read",
         u16(2) + ONE + str({1, 2, 2, 51}) + ONE + good,
         true,
         {"Cy"},
         false,
         {}},
        {"count past the end", u16(9) + ONE + good, true, {"Cy"}, false, {}},
        {"unchanged name cut short ends the entries",
         u16(3) + Z + str({9, 'A'}),
         true,
         {},
         false,
         {}},
        {"unchanged without a length", u16(2) + Z + len8("Ann") + Z, true, {"=Ann"}, false, {}},
        {"player names cut short",
         u16(0) + u16(3) + len8("Dee") + str({7, 'E'}),
         true,
         {},
         true,
         {"Dee"}},
        // More than the lobby shows: refused whole, before any of it is kept.
        {"1025 games", u16(1025) + ONE + good + u16(0), false, {}, false, {}},
        {"65535 nameless unchanged games",
         u16(65535) + std::string(2 * 65535, '\0'),
         false,
         {},
         false,
         {}},
        {"32768 players",
         u16(1) + ONE + good + u16(32768) + std::string(32768, '\0'),
         false,
         {},
         false,
         {}},
        {"1024 games are taken", u16(1024) + ONE + good, true, {"Cy"}, false, {}},
        {"32767 players are taken",
         u16(1) + ONE + good + u16(32767) + len8("Dee"),
         true,
         {"Cy"},
         true,
         {"Dee"}},
    };
    for (const Case& c : cases) {
        VxBytes p = bytes_of(c.payload);
        lobby_list l;
        ASSERT_EQ(lobby_read_lobd(p, l), c.read) << c.what;
        // A list that was read has no reason in refused, and neither have the payloads of no byte
        // and of one byte, which are too short for the 16-bit game count. The other refusals must
        // give one.
        EXPECT_EQ(l.refused.empty(), c.read || p.size() <= 1) << c.what << ": " << l.refused;
        std::vector<std::string> games;
        for (const lobby_list::game& g : l.games)
            games.push_back(g.unchanged ? "=" + g.name : g.record.name);
        EXPECT_EQ(games, c.games) << c.what;
        EXPECT_EQ(l.players_given, c.players_given) << c.what;
        EXPECT_EQ(l.players, c.players) << c.what;
    }
}

TEST(LobbyLobd, UnchangedEntriesTakeCachedGamesInMessageOrder) {
    // Builds a list from short notes: "=B" is an unchanged entry named B, and "New" a full record
    // of that name.
    auto list_of = [](std::vector<std::string> entries) {
        lobby_list l;
        for (const std::string& e : entries) {
            lobby_list::game g;
            g.unchanged = e[0] == '=';
            if (g.unchanged)
                g.name = e.substr(1);
            else
                g.record = record_named(e);
            l.games.push_back(g);
        }
        return l;
    };
    struct Case {
        const char* what;
        std::vector<std::string> entries, cached;
        // One number per entry of the message: the index of the cached game it stands for, or -1
        // for a full record or an unknown name. A cached game is used once, so "=A" twice over two
        // cached A's gives 0 and then 1.
        std::vector<int> match;
    } cases[] = {
        {"positions follow the message", {"New", "=B", "=A"}, {"A", "B"}, {-1, 1, 0}},
        {"of two the first is kept", {"=A"}, {"A", "A"}, {0}},
        {"named twice keeps both", {"=A", "=A"}, {"A", "A"}, {0, 1}},
        {"an unknown name adds nothing", {"=Z"}, {"A"}, {-1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lobby_match_cached(list_of(c.entries), c.cached), c.match) << c.what;
}

TEST(LobbyLobd, ServerPayloadReadsBackAndKeepsWithinItsCap) {
    std::vector<lobby_listing> store;
    for (int i = 0; i < 20; ++i) {
        lobby_listing l;
        l.name = "host" + std::to_string(i);
        lobby_append_record(l.record, record_named(l.name, 50, 50)); // about 5 KB each
        store.push_back(l);
    }
    std::vector<const lobby_listing*> games;
    // The pointers are taken after the store is complete, because a push_back could move its
    // elements and leave them dangling.
    for (const lobby_listing& l : store) games.push_back(&l);
    std::vector<bool> unchanged(games.size(), false);
    unchanged[19] = true; // the last game is cached: it must come whatever else fits
    std::vector<std::string> names;
    // With their length bytes these names come to 20,890 bytes, far more than the space in which
    // another record didn't fit, so the player list has to be cut as well.
    for (int i = 0; i < 2000; ++i) names.push_back("player" + std::to_string(i));
    std::vector<const std::string*> players;
    for (const std::string& n : names) players.push_back(&n);

    VxBytes p = lobby_lobd_payload(games, unchanged, players);
    EXPECT_LE(p.size(), LOBD_PAYLOAD_MAX);
    // A 50 by 50 record takes 4 + 5000 + 6 + 11 + 9 = 5030 bytes for a name like "host0", one more
    // from "host10" on, and its flag byte comes on top.
    EXPECT_GT(p.size(), LOBD_PAYLOAD_MAX - 5100); // no room was left for one more record

    VxBytes compressed;
    ASSERT_TRUE(lobby_compressed(TAG_LOBD, p, compressed));
    EXPECT_LE(compressed.size(), 65527u);

    lobby_list l;
    ASSERT_TRUE(lobby_read_lobd(p, l));
    ASSERT_EQ(l.games.size(), 13u); // 12 records of 5 KB, then the unchanged one
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FALSE(l.games[i].unchanged);
        EXPECT_EQ(l.games[i].record.name, "host" + std::to_string(i));
    }
    EXPECT_TRUE(l.games[12].unchanged);
    EXPECT_EQ(l.games[12].name, "host19");
    ASSERT_TRUE(l.players_given);
    EXPECT_FALSE(l.players.empty());
    EXPECT_EQ(l.players[0], "player0");

    // Small lists go whole.
    VxBytes small = lobby_lobd_payload({games[0]}, {true}, {players[0], players[1]});
    EXPECT_EQ(small.getAsString(),
              u16(1) + Z + len8("host0") + u16(2) + len8("player0") + len8("player1"));
}

TEST(LobbyLobd, TheNextRequestOfTheListFitsWhatTheServerTakes) {
    std::vector<lobby_listing> store;
    for (int i = 0; i < 10; ++i) {
        lobby_listing l;
        l.name = std::string(40, char('a' + i)); // 45 bytes a QLOB entry
        lobby_append_record(l.record, record_named(l.name));
        store.push_back(l);
    }
    std::vector<const lobby_listing*> games;
    for (const lobby_listing& l : store) games.push_back(&l);
    std::vector<bool> unchanged(games.size(), false);
    // The last of ten, so it gets in only if room is held back for it while the records before it
    // are added.
    unchanged[9] = true;
    // Room for the count and four entries.
    const unsigned long qlob_max = 2 + 4 * lobby_qlob_entry_size(store[0].name);
    // The limit is 2 + 4 * 45 = 182 bytes and concerns the QLOB the client will send next, not
    // this payload: each listed game will cost an entry there, whether it came as a record or as
    // unchanged.
    VxBytes p = lobby_lobd_payload(games, unchanged, {}, qlob_max);
    lobby_list l;
    ASSERT_TRUE(lobby_read_lobd(p, l));
    ASSERT_EQ(l.games.size(), 4u);
    // Builds the client's next request from the list. The CRCs may be 0, since they take four
    // bytes whatever their value and only the size is checked.
    std::vector<lobby_cached> next;
    for (const lobby_list::game& g : l.games)
        next.push_back({g.unchanged ? g.name : g.record.name, 0});
    EXPECT_TRUE(l.games[3].unchanged); // the cached one keeps its place
    // The tag's 4 bytes don't count towards the limit. Three records and the unchanged game fill
    // it exactly.
    EXPECT_EQ(lobby_qlob(next).size() - 4, qlob_max);
}
