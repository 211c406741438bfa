/*
 * Builds network messages with the msg_ functions, compares their bytes with hand-written ones,
 * and passes them to the read_ functions to see what comes back or is refused. The early tests
 * take one kind of message at a time; the later ones run tables of rows through
 * net_reread::reread, which reads a message and builds it again, so one comparison of bytes covers
 * a builder and its reader together. Readers get the body without its identifier, and a compressed
 * body has to be inflated before its bytes can be compared. Several tests seed the output record
 * with marker values, because a refused message must leave it as it was. The reason for a refusal
 * comes from net_refusal, which takes no argument and so speaks of a call already made.
 */
#include "netprotocol.h"

#include "fuzz/net/net_reread.h"
#include "net_fixture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

using namespace qf_test;

namespace {

// Tiles of the messages below lie on a 50 by 50 map of 30 unit types.
const net_bounds BOUNDS{50, 50, 30};

// Works on its own copy, since decompress changes the buffer in place and callers still need the
// compressed body for the reader. A failed inflation is reported without ending the test, so the
// comparison that follows fails as well and shows the bytes.
VxBytes inflate(VxBytes b) {
    EXPECT_TRUE(b.decompress());
    return b;
}

// Gives the four bytes of a float with the most significant first, the order expected on the wire.
// 7.5f has the bits 0x40F00000 and so gives 64, 240, 0, 0. The bits are copied with memcpy because
// reading a float through an integer pointer is undefined in C++.
std::vector<int> float_bytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {int(bits >> 24), int((bits >> 16) & 255), int((bits >> 8) & 255), int(bits & 255)};
}

// Holds the awkward values of a battle: a health below 0, which must arrive as 0, two health lists
// of different lengths, and the tile 4,4 twice in ignite, which must travel twice rather than be
// merged.
net_battledata sample_battle() {
    net_battledata b;
    b.attacker = {3, 4};
    b.defender = {4, 4};
    b.counter = true;
    b.a_attackdelay = 2;
    b.d_attackdelay = 1;
    b.healths[0] = {{4, 4, 4.5f}, {5, 4, -0.75f}};
    b.healths[1] = {{3, 4, 9.25f}};
    b.ignite = {{4, 4}, {4, 4}, {5, 4}};
    return b;
}

} // namespace

// The same four records are checked twice: first as raw bytes, to fix what the builder sends, then
// through the reader, to fix what it makes of them. The two differ on purpose, as the reader
// normalises values that the builder passes on unchanged.
TEST(TileMessage, CarriesFiveBytesATileAndReadsOwnersAndFireAsJoinersKeepThem) {
    std::vector<net_tilerecord> tiles(4);
    // 300 is 256 + 44, so the byte sent is 44, and 44 is also what the reader returns; the lost
    // 256 can't be recovered.
    tiles[0] = {true, 300, 0, 2, -1}; // burnedfor goes as its low 8 bits
    tiles[1] = {false, 5, 4, 1, 2};   // not burning: read as -1 whatever was sent
    tiles[2] = {true, 0, 4, 0, 7};    // an owner outside 0..3 reads as none
    tiles[3] = {false, -1, 2, 1, 3};
    VxBytes m = msg_updatingtiles(tiles);
    EXPECT_EQ(m.getByte(0), NET_UPDATINGTILES);
    // Five bytes a tile, in the order burning, burnedfor, set, number, owner. A -1 travels as 255,
    // as in the owner of the first tile and the burnedfor of the last, while the 5 of the second
    // tile is sent although that tile isn't burning.
    EXPECT_EQ(bytes_of(inflate(body_of(m))),
              (std::vector<int>{1, 44, 0, 2, 255, 0, 5, 4, 1, 2, 1, 0, 4, 0, 7, 0, 255, 2, 1, 3}));

    std::vector<net_tilerecord> got;
    ASSERT_TRUE(read_updatingtiles(body_of(m), 4, got));
    ASSERT_EQ(got.size(), 4u);
    // Each row is one tile as read, in the order of the wire. In the second row the 5 that was
    // sent has become -1 because the tile isn't burning, and in the third the owner 7 has become
    // -1.
    const int expected[4][5] = {
        {1, 44, 0, 2, -1}, {0, -1, 4, 1, 2}, {1, 0, 4, 0, -1}, {0, -1, 2, 1, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].burning, expected[i][0] != 0) << i;
        EXPECT_EQ(got[i].burnedfor, expected[i][1]) << i;
        EXPECT_EQ(got[i].set, expected[i][2]) << i;
        EXPECT_EQ(got[i].number, expected[i][3]) << i;
        EXPECT_EQ(got[i].owner, expected[i][4]) << i;
    }
}

// The tile count isn't in the message: the reader is told it and demands exactly five bytes for
// each. Six tiles make 30 bytes, so 29 and 31 are both refused for a count of 6, as are the same
// 30 bytes for a count of 5 or 7.
TEST(TileMessage, RefusedUnlessItInflatesToExactlyTheMapsTiles) {
    std::vector<net_tilerecord> tiles(6);
    VxBytes body = body_of(msg_updatingtiles(tiles));
    // Two records is a size that none of the cases asks for, so a reader that resized its output
    // before finding the fault would be noticed.
    const std::vector<net_tilerecord> before(2);
    struct Case {
        const char* what;
        VxBytes body;
        size_t count;
    } cases[] = {
        {"one tile short", body, 7},
        {"one tile over", body, 5},
        {"a byte short", zipped(raw(std::vector<int>(29, 0))), 6},
        {"a byte over", zipped(raw(std::vector<int>(31, 0))), 6},
        {"not a zlib stream", raw({1, 2, 3, 4, 5}), 1},
        {"empty", VxBytes(), 0},
    };
    // The five raw bytes are just the right length for the one tile asked for, so it is the failed
    // inflation alone that can refuse them. The empty body is refused even for a count of 0, where
    // no bytes would be needed.
    for (Case& c : cases) {
        std::vector<net_tilerecord> got = before;
        EXPECT_FALSE(read_updatingtiles(c.body, c.count, got)) << c.what;
        EXPECT_EQ(got.size(), 2u) << c.what;
    }
    // The body used for the first two cases is accepted with its true count, which shows that
    // those refusals came from the count and not from the body.
    std::vector<net_tilerecord> got;
    EXPECT_TRUE(read_updatingtiles(body, 6, got));
}

TEST(UnitHealthMessage, IsTileXYAndABigEndianFloat) {
    // The y of 260 goes as its low byte, 260 - 256 = 4. That still lies on the 50 by 50 map, so
    // the reader accepts it and returns 4: a coordinate too wide for a byte isn't detected at the
    // other end.
    VxBytes m = msg_unithealth({3, 260, 7.5f});
    std::vector<int> expected = {NET_UNITHEALTH, 3, 4};
    for (int b : float_bytes(7.5f)) expected.push_back(b);
    EXPECT_EQ(bytes_of(m), expected);
    net_unithealth h;
    ASSERT_TRUE(read_unithealth(body_of(m), BOUNDS, h));
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 4);
    EXPECT_FLOAT_EQ(h.health, 7.5f);
}

TEST(UnitHealthMessage, ShortBodiesAndHealthsOutsideZeroToTenAreRefused) {
    const VxBytes good = body_of(msg_unithealth({1, 2, 0.0f}));
    // The body is six bytes, x, y and four for the health, so this tries the lengths 0 to 5. The
    // marker 9 must survive each of them, even those where x and y had already arrived in full.
    for (unsigned long n = 0; n < good.size(); ++n) {
        VxBytes cut;
        cut.append(good, 0, long(n));
        net_unithealth h{9, 9, 9.0f};
        EXPECT_FALSE(read_unithealth(cut, BOUNDS, h)) << n << " bytes";
        EXPECT_EQ(h.x, 9);
    }
    // NaN is in the list because it compares false with everything: a check written as below 0 or
    // above 10 would let it through, so the range has to be tested in a way that NaN fails.
    // Infinity is caught by the upper bound.
    for (float bad : {-0.5f, 10.5f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        net_unithealth h{9, 9, 9.0f};
        EXPECT_FALSE(read_unithealth(body_of(msg_unithealth({1, 2, bad})), BOUNDS, h)) << bad;
        EXPECT_EQ(h.x, 9);
    }
    // Both ends of the range belong to it: 0 and 10 are legal healths, and narrowing either
    // comparison by accident fails here.
    for (float ok : {0.0f, 10.0f}) {
        net_unithealth h;
        EXPECT_TRUE(read_unithealth(body_of(msg_unithealth({1, 2, ok})), BOUNDS, h)) << ok;
    }
}

TEST(FinishedSyncMessage, IsItsIdentifierAlone) {
    EXPECT_EQ(bytes_of(msg_finishedsync()), std::vector<int>{NET_FINISHEDSYNC});
}

TEST(BattleMessage, PlainIdentifierThenOneStreamOfTheWholeResult) {
    VxBytes m = msg_battledata(sample_battle());
    EXPECT_EQ(m.getByte(0), NET_BATTLEDATA);
    // Written out by hand: the two units' tiles 3,4 and 4,4, the counter flag 1, the delays 2 and
    // 1, then the first list's count of 2 and its first tile 4,4. Each list has one count byte in
    // front, and each health follows its tile as four bytes.
    std::vector<int> inner = {3, 4, 4, 4, 1, 2, 1, 2, 4, 4};
    for (int b : float_bytes(4.5f)) inner.push_back(b);
    inner.insert(inner.end(), {5, 4});
    for (int b : float_bytes(0.0f)) inner.push_back(b); // a hit past 0 travels as 0
    inner.insert(inner.end(), {1, 3, 4});
    for (int b : float_bytes(9.25f)) inner.push_back(b);
    // The fire list comes last: a count of 3, then two bytes a tile, with the repeated 4,4 kept.
    inner.insert(inner.end(), {3, 4, 4, 4, 4, 5, 4});
    EXPECT_EQ(bytes_of(inflate(body_of(m))), inner);

    net_battledata got;
    ASSERT_TRUE(read_battledata(body_of(m), BOUNDS, got));
    const net_battledata want = sample_battle();
    EXPECT_EQ(got.attacker.x, 3);
    EXPECT_EQ(got.defender.x, 4);
    EXPECT_TRUE(got.counter);
    EXPECT_EQ(got.a_attackdelay, 2);
    EXPECT_EQ(got.d_attackdelay, 1);
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(got.healths[l].size(), want.healths[l].size());
        for (size_t i = 0; i < want.healths[l].size(); ++i) {
            EXPECT_EQ(got.healths[l][i].x, want.healths[l][i].x);
            EXPECT_EQ(got.healths[l][i].y, want.healths[l][i].y);
            // The health sent as -0.75 is expected as 0, the other two unchanged, so the
            // comparison raises the wanted value to 0 in the same way as the builder.
            EXPECT_FLOAT_EQ(got.healths[l][i].health, std::max(want.healths[l][i].health, 0.0f));
        }
    }
    ASSERT_EQ(got.ignite.size(), 3u);
    EXPECT_EQ(got.ignite[2].x, 5);
}

TEST(BattleMessage, EveryTruncationOfTheStreamIsRefusedWhole) {
    // The uncompressed record is 34 bytes: 7 of header, 13 for the first health list, 7 for the
    // second and 7 for the fires. The loop cuts it at each length from 0 to 33.
    const std::vector<int> inner = bytes_of(inflate(body_of(msg_battledata(sample_battle()))));
    for (size_t n = 0; n < inner.size(); ++n) {
        std::vector<int> cut(inner.begin(), inner.begin() + long(n));
        net_battledata got;
        got.attacker = {9, 9};
        // The cut bytes are compressed again, so the stream itself is whole and only its content
        // is short; cutting the compressed stream would merely test the inflation. The length 0 is
        // passed as an empty body instead of a stream of nothing.
        const VxBytes body = n == 0 ? VxBytes() : zipped(raw(cut));
        EXPECT_FALSE(read_battledata(body, BOUNDS, got)) << n << " bytes";
        // The marker shows that the header isn't copied out before the lists behind it have been
        // read: a cut in the fire list still leaves the first tile at 9.
        EXPECT_EQ(got.attacker.x, 9) << n << " bytes";
        EXPECT_TRUE(got.healths[0].empty());
    }
    net_battledata got;
    EXPECT_FALSE(read_battledata(raw({39, 1, 2}), BOUNDS, got)) << "not a stream";
    // A minimal record with one health: two tiles, no counter, no delays, a count of 1 and the
    // tile 2,1. The four health bytes follow, then 0 and 0 for an empty second list and no fires,
    // so the health is the only thing in it to refuse.
    std::vector<int> nan = {1, 1, 2, 1, 0, 0, 0, 1, 2, 1};
    for (int b : float_bytes(std::numeric_limits<float>::quiet_NaN())) nan.push_back(b);
    nan.insert(nan.end(), {0, 0});
    EXPECT_FALSE(read_battledata(zipped(raw(nan)), BOUNDS, got)) << "a health that is no number";
    // A health the game can't hold (rounded_health would overflow on it).
    for (float bad : {2.5e35f, 10.5f, -0.5f, -std::numeric_limits<float>::infinity()}) {
        // The record is put together by hand because msg_battledata sends a health below 0 as 0,
        // so -0.5 and minus infinity would be repaired before they reached the reader.
        std::vector<int> record = {1, 1, 2, 1, 0, 0, 0, 1, 2, 1};
        for (int b : float_bytes(bad)) record.push_back(b);
        record.insert(record.end(), {0, 0});
        EXPECT_FALSE(read_battledata(zipped(raw(record)), BOUNDS, got)) << bad;
        // The text is compared too, so that a record refused for some other cause, such as a wrong
        // length, can't pass for a refused health.
        EXPECT_EQ(net_refusal(), "a health outside 0..10");
    }
}

TEST(RefusalMessage, CarriesAtMostTheLongestCommand) {
    // The longest command is a move of 255 steps, as many as its count byte can say: identifier,
    // x, y and count make 4 bytes, and with the steps 259. If a longer command is ever added, the
    // next line fails and the limit has to grow with it.
    const VxBytes move = msg_client_moveunit({1, 2, std::vector<int>(255, 1)});
    ASSERT_EQ(move.size(), NET_COMMAND_MAX);
    const VxBytes m = msg_ohnoyoudont(move);
    EXPECT_EQ(m.size(), 1 + NET_COMMAND_MAX);
    VxBytes copy;
    ASSERT_TRUE(read_ohnoyoudont(body_of(m), copy));
    EXPECT_EQ(bytes_of(copy), bytes_of(move));
    // A joiner's longer message is cut, so the copy is always read.
    VxBytes longer = move;
    longer.appendByte(7);
    EXPECT_EQ(bytes_of(msg_ohnoyoudont(longer)), bytes_of(m));
    // The builder cuts but the reader doesn't: a body one byte over the limit is refused. Without
    // the cut in the builder, the receiver would lose the whole refusal and not just the tail of
    // its copy.
    longer = m;
    longer.appendByte(7);
    EXPECT_FALSE(read_ohnoyoudont(body_of(longer), copy));
}

TEST(BattleMessage, ListsLongerThanACountByteAreCutAt255) {
    net_battledata b;
    // 300 doesn't fit the count byte. Its low 8 bits would say 44 with 300 tiles behind it, so the
    // list has to be shortened to 255 before the count is written. The remaining 45 are dropped
    // without an error.
    b.ignite.assign(300, net_tile{1, 2});
    net_battledata got;
    ASSERT_TRUE(read_battledata(body_of(msg_battledata(b)), BOUNDS, got));
    EXPECT_EQ(got.ignite.size(), 255u);
}

TEST(StatsMessage, TwentyValuesCompressedWithTheIdentifierInFront) {
    net_stats s;
    // Each of the twenty values is different, so two swapped players or two swapped columns would
    // show when the values are compared after reading.
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k) s.values[p][k] = (p + 1) * 1000000 + k;
    // The largest 32-bit value has to pass, since only values below 0 are refused.
    s.values[2][1] = 2147483647;
    VxBytes m = msg_stats(s);
    EXPECT_EQ(m.getByte(0), NET_STATS);
    const std::vector<int> inner = bytes_of(inflate(body_of(m)));
    ASSERT_EQ(inner.size(), 80u);
    // The first value is 1000000, or 0x000F4240, which gives the bytes 0, 15, 66, 64 with the most
    // significant first.
    EXPECT_EQ(std::vector<int>(inner.begin(), inner.begin() + 4),
              (std::vector<int>{0x00, 0x0f, 0x42, 0x40}));
    net_stats got;
    ASSERT_TRUE(read_stats(body_of(m), got));
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got.values[p][k], s.values[p][k]) << p << k;

    // One record serves all three refusals: 79 bytes where 80 are needed, bytes that are no
    // stream, and a value of -1. The 77 is looked at once, after the last, so a change made by any
    // of them would be found.
    net_stats untouched;
    untouched.values[0][0] = 77;
    EXPECT_FALSE(read_stats(zipped(raw(std::vector<int>(79, 1))), untouched));
    EXPECT_FALSE(read_stats(raw({1, 2, 3}), untouched));
    // Counts and sums of money: none below 0.
    s.values[3][4] = -1;
    EXPECT_FALSE(read_stats(body_of(msg_stats(s)), untouched));
    EXPECT_EQ(untouched.values[0][0], 77);
}

// These commands are compared as bytes only; that their readers accept them is left to the table
// of every message. In the last case 300 goes as 300 - 256 = 44.
TEST(NetProtocol, SidebarCommandsAreTheirIdentifierAndOneBytePerValue) {
    struct {
        const char* name;
        VxBytes msg;
        std::vector<int> want;
    } cases[] = {
        {"new turn", msg_newturn(3), {30, 3}},
        {"joiner's end of turn", msg_client_endturn(), {41}},
        {"standby", msg_standby(2, 49), {34, 2, 49}},
        {"joiner's standby", msg_client_standby(1, 0), {44, 1, 0}},
        {"portal deployed", msg_deployportal(0, 17), {35, 0, 17}},
        {"joiner's deploy", msg_client_deploy(17), {45, 17}},
        {"a wider value goes as its low byte", msg_standby(1, 300), {34, 1, 44}},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes_of(c.msg), c.want) << c.name;
}

// ---- Every message of set-up and play ----

namespace {

// The map of the set-up and play messages below: 6 by 5 tiles, 11 unit types.
const net_bounds SMALL{6, 5, 11};

// Returns the first n bytes of a message and leaves the message alone, so one message can be cut
// at many lengths. For n = 0 nothing is appended and the result is empty.
VxBytes cut_to(const VxBytes& m, unsigned long n) {
    VxBytes c;
    if (n > 0) c.append(m, 0, long(n));
    return c;
}

// Three by two tiles, so six tile records, each of set, number and owner. The third unit has type
// 10, the highest legal one of 11 types. The first weight is -5, which checks that weights keep
// their sign. The name is 9 bytes long, and the test that cuts compressed bodies counts on that.
net_mapdata small_map(int numunits = 11) {
    net_mapdata m;
    m.length = 3;
    m.height = 2;
    m.numplayers = 2;
    m.tiles = {{4, 0, 0}, {0, 3, -1}, {1, 2, -1}, {2, 0, -1}, {4, 2, 1}, {4, 0, 1}};
    m.units = {{0, 1, 0, 0}, {2, 2, 1, 1}, {10, 0, 1, 3}};
    for (int i = 0; i < numunits; ++i) {
        m.weight.push_back(10 * i - 5);
        m.limit.push_back(i);
    }
    m.name = "(2P) Duel";
    return m;
}

// The numbers are chosen to expose a lost sign or a value sent too narrow: modifiers of -1, a
// blast radius of -3, an attack of -7 and a resistance of 300, which is more than a byte holds.
net_inidata two_types() {
    net_inidata t;
    for (int a = 0; a < NUM_ARMIES; ++a) {
        t.armies[a].pricefraction = 90 + a;
        t.armies[a].movemod = a - 1;
        t.armies[a].rangemaxmod = 2 * a;
        for (int k = 0; k < 3; ++k) {
            t.armies[a].attackfraction[k] = 100 + k;
            t.armies[a].resistfraction[k] = 110 - k;
        }
    }
    unitprops u;
    u.name = "Infantry";
    u.description = "Walks and captures";
    u._move = 3;
    u.movetype = 0;
    u.attacktype = 1;
    u._rangemin = 1;
    u._rangemax = 1;
    u._price = 1000;
    u.canhit = 5;
    u.attackparticle = 18;
    u.attacksound = 21;
    u.movesound = -1;
    u.moveparticle = 1;
    u.cancapture = true;
    u.isarmy[1] = true;
    u.techlevel = 1;
    u.blastradius = -3;
    u.attackdelay = 2;
    u._attack[2] = -7;
    u._resist[1] = 300;
    // The second type starts as a copy, so the fields not set below are equal in both. Its empty
    // description checks that a text of length 0 is read as such and that the fields after it stay
    // in place.
    unitprops l = u;
    l.name = "Lander";
    l.description = "";
    l.movetype = 6;
    l.attacktype = -1;
    l.basetype = 2;
    l.loadcapacity = 2;
    l.loadtype = 2;
    l.attacksburn = true;
    t.units = {u, l};
    return t;
}

// Slot 2 is left unfilled between two filled ones, so a reader has to step over it and still find
// slot 3. The joiner's tint has its top bit set and is therefore negative as an int32_t; all 32
// bits must come back. Its character of -1 means none.
net_playertable three_slots() {
    net_playertable t;
    t.placement = 1;
    t.slot[0] = {true, "Host", 0, NET, 1, 0x00ff0000, ""};
    t.slot[1] = {true, "Joiner", -1, NET, 2, int32_t(0xff00ff00), "10.0.0.2"};
    t.slot[3] = {true, "AI", 2, NETAI, 4, 255, ""};
    return t;
}

// Everything here lies on the 6 by 5 map, and the healths are within range and exact in binary, so
// building the message again from what was read gives the same bytes.
net_battledata small_battle() {
    net_battledata b;
    b.attacker = {1, 1};
    b.defender = {2, 1};
    b.counter = true;
    b.a_attackdelay = 3;
    b.healths[0] = {{2, 1, 2.5f}};
    b.healths[1] = {{1, 1, 7.0f}};
    b.ignite = {{2, 1}};
    return b;
}

// One record for each of the 30 tiles, two of them changed. Tile 7 isn't burning and so carries -1
// in burnedfor: a reader returns -1 for such a tile, and another value here would make the rebuilt
// message differ.
std::vector<net_tilerecord> small_tiles() {
    std::vector<net_tilerecord> t(size_t(SMALL.length * SMALL.height));
    t[3] = {true, 2, 0, 2, -1};
    t[7] = {false, -1, 4, 1, 3};
    return t;
}

struct Row {
    const char* what;
    net_direction dir;
    VxBytes msg;
    VxBytes want;          // the message built again from what was read; empty: msg itself
    std::vector<int> wire; // when given, the message's bytes
};

// Lists the messages with sound values, for the tests that reread, lengthen and cut them. A new
// kind of message needs a row here to be covered by them. Rows are built afresh on each call, so a
// test can't disturb another's.
std::vector<Row> every_message() {
    net_mapdata owners = small_map();
    // The byte 0xFF and the owner 7 are both outside the four players and must be read as neutral.
    // The record neutral is what building again should give, with -1 in both places.
    owners.tiles[1].owner = 0xff;
    owners.tiles[2].owner = 7;
    net_mapdata neutral = owners;
    neutral.tiles[1].owner = neutral.tiles[2].owner = -1;
    net_mapdata empty = small_map();
    empty.units.clear();
    net_playertable odd = three_slots();
    odd.slot[3].character = 5;
    net_playertable none = odd;
    none.slot[3].character = -1;
    const VxBytes attack = msg_client_attack({1, 2, 3, 4});
    // The columns are the text for failures, the direction, the message, what rereading should
    // give if that differs, and the bytes if they are spelled out. Money settings travel in
    // thousands to fit one byte, so 10000 is 10 and 50000 is 50. The cash of a new unit takes four
    // bytes instead: 123456 is 0x0001E240. For a joiner's team and character steps the host reads
    // only the identifier, so their rebuilt form is the bare signal.
    std::vector<Row> rows = {
        {"player tint", FROM_HOST, msg_playertint(2, int32_t(0x80112233)), {}, {}},
        {"player team", FROM_HOST, msg_playerteam(3, 4), {}, {8, 3, 4}},
        {"ask for player data", FROM_HOST, msg_signal(NET_ASK_PLAYERDATA), {}, {9}},
        {"funds 10,000 as 10", FROM_HOST, msg_setting(NET_FUNDSPERBUILDING, 10000), {}, {10, 10}},
        {"show damage", FROM_HOST, msg_setting(NET_SHOWDAMAGE, 1), {}, {11, 1}},
        {"map change", FROM_HOST, msg_signal(NET_MAPCHANGE), {}, {13}},
        {"map data", FROM_HOST, msg_mapdata(small_map()), {}, {}},
        {"map data: owners 0xFF and 7 read neutral",
         FROM_HOST,
         msg_mapdata(owners),
         msg_mapdata(neutral),
         {}},
        {"map data without units", FROM_HOST, msg_mapdata(empty), {}, {}},
        {"slot ready", FROM_HOST, msg_slotready(2, true), {}, {16, 2, 1}},
        {"character", FROM_HOST, msg_character(1, 2), {}, {17, 1, 2}},
        {"a character of none", FROM_HOST, msg_character(1, -1), {}, {17, 1, 255}},
        {"a character of 5 reads as none",
         FROM_HOST,
         msg_character(1, 5),
         msg_character(1, -1),
         {}},
        {"starting cash 50,000 as 50",
         FROM_HOST,
         msg_setting(NET_STARTINGCASH, 50000),
         {},
         {18, 50}},
        {"tech level", FROM_HOST, msg_setting(NET_TECHLEVEL, 3), {}, {19, 3}},
        {"derricks forever as 0", FROM_HOST, msg_setting(NET_CASHTURNS, 0), {}, {20, 0}},
        {"unready all", FROM_HOST, msg_signal(NET_UNREADYALL), {}, {21}},
        {"go with the game's token",
         FROM_HOST,
         msg_go("0123456789abcdef"),
         {},
         {22, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
        {"a chat connection's proof",
         FROM_HOST,
         msg_chatproof("zyxwvutsrqponmlk"),
         {},
         {61, 'z', 'y', 'x', 'w', 'v', 'u', 't', 's', 'r', 'q', 'p', 'o', 'n', 'm', 'l', 'k'}},
        {"disconnect", FROM_HOST, msg_signal(NET_DISCONNECT), {}, {24}},
        {"tile data", FROM_HOST, msg_updatingtiles(small_tiles()), {}, {}},
        {"unit health", FROM_HOST, msg_unithealth({5, 4, 3.25f}), {}, {}},
        {"finished sync", FROM_HOST, msg_finishedsync(), {}, {27}},
        {"tables", FROM_HOST, msg_inidata(two_types()), {}, {}},
        {"player gone", FROM_HOST, msg_playergone(3), {}, {29, 3}},
        {"new turn", FROM_HOST, msg_newturn(2), {}, {30, 2}},
        {"new unit",
         FROM_HOST,
         msg_newunit({1, 10, 5, 4, 123456}),
         {},
         {31, 1, 10, 5, 4, 0, 1, 0xe2, 0x40}},
        {"a move",
         FROM_HOST,
         msg_moveunit({2, 3, {1, 2, 3, 4, 4}}),
         {},
         {33, 2, 3, 5, 1, 2, 3, 4, 4}},
        {"a move of n = 0 is 4 bytes", FROM_HOST, msg_moveunit({2, 3, {}}), {}, {33, 2, 3, 0}},
        {"standby", FROM_HOST, msg_standby(3, 49), {}, {34, 3, 49}},
        {"portal deployed", FROM_HOST, msg_deployportal(0, 0), {}, {35, 0, 0}},
        {"mechanic capture", FROM_HOST, msg_mechanic_capture({2, 7, 5, 0}), {}, {36, 2, 7, 5, 0}},
        {"unload", FROM_HOST, msg_unload({1, 2, 1, 0, 4}), {}, {37, 1, 2, 1, 0, 4}},
        {"teleport", FROM_HOST, msg_teleport({1, 12, 5, 4}), {}, {38, 1, 12, 5, 4}},
        {"battle data", FROM_HOST, msg_battledata(small_battle()), {}, {}},
        {"a refusal without its command", FROM_HOST, msg_signal(NET_OHNOYOUDONT), {}, {40}},
        {"a refusal carrying a 6-byte attack",
         FROM_HOST,
         msg_ohnoyoudont(attack),
         {},
         {40, 49, 1, 2, 3, 4}},
        {"statistics",
         FROM_HOST,
         msg_stats(net_stats{{{1, 2, 3, 4, 5}, {6}, {}, {9, 9, 9, 9, 9}}}),
         {},
         {}},
        {"player table", FROM_HOST, msg_playertable(three_slots()), {}, {}},
        {"player table: a character of 5 reads as none",
         FROM_HOST,
         msg_playertable(odd),
         msg_playertable(none),
         {}},
        {"settings", FROM_HOST, msg_menudata({10, 5000, 3, 4000, true}), {}, {}},
        {"player update", FROM_HOST, msg_signal(NET_PLAYER_UPDATE), {}, {54}},
        {"surrender to nobody", FROM_HOST, msg_player_surrender({2, -1}), {}, {55, 2, 255}},
        {"surrender to a player", FROM_HOST, msg_player_surrender({0, 3}), {}, {55, 0, 3}},
        {"resume", FROM_HOST, msg_signal(NET_RESUMEGAME), {}, {56}},
        {"new controller", FROM_HOST, msg_newcontroller({3, NETAI}), {}, {57, 3, 3}},

        {"team step",
         FROM_JOINER,
         msg_team_step(false, 2, 4),
         msg_signal(NET_PLAYERTEAM),
         {8, 2, 4}},
        {"map loaded", FROM_JOINER, msg_signal(NET_MAPLOADED), {}, {15}},
        {"ready", FROM_JOINER, msg_clientready(true), {}, {16, 1}},
        {"not ready", FROM_JOINER, msg_clientready(false), {}, {16, 0}},
        {"character step",
         FROM_JOINER,
         msg_character_step(false, 3),
         msg_signal(NET_CHARACTER),
         {17, 3}},
        {"tint step", FROM_JOINER, msg_tint_step(false), {}, {23}},
        {"end turn", FROM_JOINER, msg_client_endturn(), {}, {41}},
        {"buy a unit", FROM_JOINER, msg_client_newunit({10, 5, 4}), {}, {42, 10, 5, 4}},
        {"a move", FROM_JOINER, msg_client_moveunit({0, 0, {1, 2}}), {}, {43, 0, 0, 2, 1, 2}},
        {"a move of nothing", FROM_JOINER, msg_client_moveunit({5, 4, {}}), {}, {43, 5, 4, 0}},
        {"standby: the player byte is not read",
         FROM_JOINER,
         msg_client_standby(2, 49),
         msg_client_standby(0, 49),
         {44, 2, 49}},
        {"deploy", FROM_JOINER, msg_client_deploy(17), {}, {45, 17}},
        {"mechanic capture", FROM_JOINER, msg_client_mechcap({3, 2, 1}), {}, {46, 3, 2, 1}},
        {"unload", FROM_JOINER, msg_client_unload({5, 4, 0, 4, 4}), {}, {47, 5, 4, 0, 4, 4}},
        {"teleport", FROM_JOINER, msg_client_teleport({49, 0, 4}), {}, {48, 49, 0, 4}},
        {"attack", FROM_JOINER, attack, {}, {49, 1, 2, 3, 4}},
        {"surrender to nobody", FROM_JOINER, msg_client_surrender(-1), {}, {50, 255}},
        {"own name", FROM_JOINER, msg_client_playerdata("Quill"), {}, {}},
        {"character step back",
         FROM_JOINER,
         msg_character_step(true, 1),
         msg_signal(NET_CHARACTER_R),
         {58, 1}},
        {"team step back",
         FROM_JOINER,
         msg_team_step(true, 1, 1),
         msg_signal(NET_PLAYERTEAM_R),
         {59, 1, 1}},
        {"tint step back", FROM_JOINER, msg_tint_step(true), {}, {60}},
    };
    return rows;
}

// Fixes the map bounds for the tables of this part, so a row's coordinates must fit 6 by 5 tiles
// and its unit types 0 to 10. The direction is needed because one identifier can have different
// layouts: 16 has a slot and a flag from the host, but only a flag from a joiner.
bool reread(net_direction dir, const VxBytes& msg, VxBytes& again) {
    return net_reread::reread(dir, msg, SMALL, again);
}

} // namespace

TEST(EveryMessage, ReadsBackAsBuiltFromTheRecordItsReaderFills) {
    for (const Row& r : every_message()) {
        SCOPED_TRACE(r.what);
        // Rereading alone would miss a builder and a reader that share the same mistake, such as
        // two swapped bytes, so where the bytes are given they are compared first.
        if (!r.wire.empty()) {
            EXPECT_EQ(bytes_of(r.msg), r.wire);
        }
        VxBytes again;
        ASSERT_TRUE(reread(r.dir, r.msg, again)) << net_refusal();
        // An empty want stands for the message itself. It is filled only for rows whose reader
        // drops or normalises something.
        EXPECT_EQ(bytes_of(again), bytes_of(r.want.size() ? r.want : r.msg));
    }
}

TEST(EveryMessage, LongerIsTakenAndTheExtraIgnored) {
    for (const Row& r : every_message()) {
        // Two kinds are left out because the extra byte would mean something else there. In a
        // compressed message it would land behind the zlib stream and not in the record, and in a
        // refusal it would become part of the copied command, so the rebuilt message would rightly
        // be one byte longer.
        if (net_inflate_cap(r.msg.getByte(0)) > 0 || r.msg.getByte(0) == NET_OHNOYOUDONT) continue;
        SCOPED_TRACE(r.what);
        VxBytes longer = r.msg;
        longer.appendByte(0xAB);
        VxBytes again;
        ASSERT_TRUE(reread(r.dir, longer, again)) << net_refusal();
        EXPECT_EQ(bytes_of(again), bytes_of(r.want.size() ? r.want : r.msg));
    }
}

// The host reads nothing but the identifier of a joiner's steps, and the
// refusal's copy is whatever follows: only those may be cut.
TEST(EveryMessage, EveryCutIsRefused) {
    for (const Row& r : every_message()) {
        const int id = r.msg.getByte(0);
        if (id == NET_OHNOYOUDONT || net_reread::identifier_only(r.dir, id)) continue;
        SCOPED_TRACE(r.what);
        // Starts at 1 to keep the identifier, which decides the reader. A message that is nothing
        // but its identifier has no shorter form to try, and the loop doesn't run for it.
        for (unsigned long n = 1; n < r.msg.size(); ++n) {
            VxBytes again;
            EXPECT_FALSE(reread(r.dir, cut_to(r.msg, n), again)) << n << " bytes";
        }
    }
}

TEST(EveryMessage, EveryCutOfACompressedBodyIsRefusedUpToTheMapsName) {
    for (const Row& r : every_message()) {
        const int id = r.msg.getByte(0);
        if (net_inflate_cap(id) == 0) continue;
        SCOPED_TRACE(r.what);
        // The cut is made in the inflated bytes, which are then compressed again. That gets past
        // the inflation and puts each length check of the reader to the test, which a cut in the
        // compressed stream wouldn't do.
        VxBytes plain = body_of(r.msg);
        ASSERT_TRUE(plain.decompress());
        // A map's name runs to the end: a shorter one is still a map.
        const unsigned long last = id == NET_MAPDATA ? plain.size() - 9 : plain.size();
        // The 9 is the length of the name in small_map. Its whole body is 3 bytes of header, 18 of
        // tiles, a count, 12 of units, 88 of profile and 9 of name, 131 in all, so lengths 0 to
        // 121 are tried and the last lacks one byte of the profile.
        for (unsigned long n = 0; n < last; ++n) {
            VxBytes cut = cut_to(plain, n);
            if (n > 0) cut.compress(1); // the level doesn't matter to a reader
            // The identifier goes in after compressing, as it stands in front of the stream and
            // isn't part of it. For n = 0 the message is the identifier alone.
            cut.insertByte(static_cast<unsigned char>(id));
            VxBytes again;
            EXPECT_FALSE(reread(r.dir, cut, again)) << n << " of " << plain.size() << " bytes";
        }
    }
}

namespace {

// The message of a sample record changed by spoil.
template <typename R, typename Build> VxBytes spoilt(R record, void (*spoil)(R&), Build build) {
    // The record is a copy, so each case starts from an unspoilt sample. Since R is also deduced
    // from the type of spoil, a lambda passed straight to this template has to be turned into a
    // function pointer with a leading +; deduction doesn't consider that conversion by itself.
    spoil(record);
    return build(record);
}
// Naming the record type here lets callers pass a plain lambda, without the + that spoilt needs.
VxBytes map_with(void (*spoil)(net_mapdata&)) {
    return spoilt(small_map(), spoil, msg_mapdata);
}
VxBytes table_with(void (*spoil)(net_playertable&)) {
    return spoilt(three_slots(), spoil, msg_playertable);
}

} // namespace

TEST(EveryMessage, ValuesOutsideTheirRangesAreRefused) {
    // Each case breaks one rule and keeps the rest of the message sound, so the refusal can be put
    // down to that rule. Most values sit right next to the legal range: team 5 where 4 is the
    // last, slot 50 where 49 is, or x = 6 on a map 6 wide.
    struct Case {
        const char* what;
        net_direction dir;
        VxBytes msg;
    } cases[] = {
        {"tint of slot 4", FROM_HOST, msg_playertint(4, 0)},
        {"team 0", FROM_HOST, msg_playerteam(1, 0)},
        {"team 5", FROM_HOST, msg_playerteam(1, 5)},
        {"ready of slot 4", FROM_HOST, msg_slotready(4, true)},
        {"character of slot 255", FROM_HOST, msg_character(255, 0)},
        {"funds 0", FROM_HOST, msg_setting(NET_FUNDSPERBUILDING, 0)},
        {"funds 11,000", FROM_HOST, msg_setting(NET_FUNDSPERBUILDING, 11000)},
        {"starting cash 51,000", FROM_HOST, msg_setting(NET_STARTINGCASH, 51000)},
        {"tech level 0", FROM_HOST, msg_setting(NET_TECHLEVEL, 0)},
        {"tech level 4", FROM_HOST, msg_setting(NET_TECHLEVEL, 4)},
        {"cash turns 31", FROM_HOST, msg_setting(NET_CASHTURNS, 31)},
        {"settings with tech level 4", FROM_HOST, msg_menudata({0, 0, 4, 1000, true})},
        {"settings with funds 0", FROM_HOST, msg_menudata({0, 0, 1, 0, true})},
        {"settings with cash turns 31", FROM_HOST, msg_menudata({31, 0, 1, 1000, true})},
        {"settings with cash 55,000", FROM_HOST, msg_menudata({0, 55000, 1, 1000, true})},
        {"a map unit off the map", FROM_HOST, map_with([](net_mapdata& m) { m.units[1].x = 3; })},
        {"a map unit of type 11 of 11", FROM_HOST,
         map_with([](net_mapdata& m) { m.units[0].type = 11; })},
        {"a map unit of player 4", FROM_HOST,
         map_with([](net_mapdata& m) { m.units[2].player = 4; })},
        {"a map 51 wide", FROM_HOST, map_with([](net_mapdata& m) {
             // The tile list grows along with the width, to 102 records, so that the body has the
             // length it claims and the width itself is what gets refused.
             m.length = 51;
             m.tiles.resize(51 * 2);
         })},
        {"a map 0 high", FROM_HOST, map_with([](net_mapdata& m) { m.height = 0; })},
        {"a map tile of sea 2 of 2", FROM_HOST, map_with([](net_mapdata& m) {
             // Tile numbers count from 0 and their limit depends on the set: with two sea tiles, 0
             // and 1 are legal and 2 is the first that isn't.
             m.tiles[2] = {SET_SEA, 2, -1};
         })},
        {"a map tile of set 5", FROM_HOST, map_with([](net_mapdata& m) {
             m.tiles[5] = {5, 0, -1};
         })},
        {"a map tile of land 255", FROM_HOST, map_with([](net_mapdata& m) {
             m.tiles[0] = {SET_LAND, 255, -1};
         })},
        {"tile data of shoal 26 of 26", FROM_HOST,
         spoilt(
             small_tiles(),
             +[](std::vector<net_tilerecord>& t) {
                 t[1].set = SET_SHOAL;
                 t[1].number = 26;
             },
             msg_updatingtiles)},
        {"tile data of set 7", FROM_HOST,
         spoilt(
             small_tiles(), +[](std::vector<net_tilerecord>& t) { t.back().set = 7; },
             msg_updatingtiles)},
        // Without a name, whose bytes would pass for the profile's end.
        {"a profile of 10 types for 11", FROM_HOST, map_with([](net_mapdata& m) {
             // Ten types take 80 bytes where eleven need 88. With the 9-byte name left in place
             // there would be 89 bytes after the units, enough for the reader to take 88 as the
             // profile and one as the name.
             m.weight.pop_back();
             m.limit.pop_back();
             m.name.clear();
         })},
        {"placement 0", FROM_HOST, table_with([](net_playertable& t) { t.placement = 0; })},
        {"placement 4", FROM_HOST, table_with([](net_playertable& t) { t.placement = 4; })},
        {"a name of 50 bytes", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[1].name = std::string(50, 'x'); })},
        {"a slot on team 0", FROM_HOST, table_with([](net_playertable& t) { t.slot[0].team = 0; })},
        {"a slot on team 5", FROM_HOST, table_with([](net_playertable& t) { t.slot[3].team = 5; })},
        {"controller 4", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[1].controller = 4; })},
        // The next host is reached at a joiner's address, so it must name no
        // name server's answer and no group of machines.
        {"a host name as an address", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[1].address = "joiner.example"; })},
        {"a multicast address", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[1].address = "224.0.0.1"; })},
        {"an IPv6 multicast address", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[0].address = "ff02::1"; })},
        {"the broadcast address", FROM_HOST,
         table_with([](net_playertable& t) { t.slot[1].address = "255.255.255.255"; })},
        {"health off the map", FROM_HOST, msg_unithealth({6, 0, 1.0f})},
        {"player 4 gone", FROM_HOST, msg_playergone(4)},
        {"turn of player 4", FROM_HOST, msg_newturn(4)},
        {"new unit of player 4", FROM_HOST, msg_newunit({4, 0, 0, 0, 0})},
        {"new unit of type 11", FROM_HOST, msg_newunit({0, 11, 0, 0, 0})},
        {"new unit off the map", FROM_HOST, msg_newunit({0, 0, 0, 5, 0})},
        {"new unit with cash -1", FROM_HOST, msg_newunit({0, 0, 0, 0, -1})},
        {"new unit with cash 1000001", FROM_HOST, msg_newunit({0, 0, 0, 0, 1000001})},
        {"a refusal longer than any command", FROM_HOST,
         [] {
             // Put together by hand, since msg_ohnoyoudont would cut the copy. Behind the
             // refusal's identifier stand 4 bytes and 256 steps, 260 in all, one more than the
             // longest command of 259.
             VxBytes m = raw({NET_OHNOYOUDONT, NET_CLIENT_MOVEUNIT, 0, 0, 255});
             for (int i = 0; i < 256; ++i) m.appendByte(1);
             return m;
         }()},
        {"a move from off the map", FROM_HOST, msg_moveunit({6, 0, {1}})},
        {"a step of 0", FROM_HOST, msg_moveunit({0, 0, {1, 0}})},
        {"a step of 5", FROM_HOST, msg_moveunit({0, 0, {5}})},
        {"standby of slot 50", FROM_HOST, msg_standby(0, 50)},
        {"standby of player 4", FROM_HOST, msg_standby(4, 0)},
        {"portal of slot 50", FROM_HOST, msg_deployportal(1, 50)},
        {"capture off the map", FROM_HOST, msg_mechanic_capture({0, 0, 0, 5})},
        {"capture by slot 50", FROM_HOST, msg_mechanic_capture({0, 50, 0, 0})},
        {"unload from load slot 2", FROM_HOST, msg_unload({0, 0, 2, 1, 0})},
        {"unload off the map", FROM_HOST, msg_unload({0, 0, 0, 6, 0})},
        {"teleport of player 4", FROM_HOST, msg_teleport({4, 0, 0, 0})},
        {"teleport off the map", FROM_HOST, msg_teleport({0, 0, 0, 9})},
        {"battle fire off the map", FROM_HOST,
         spoilt(
             small_battle(),
             +[](net_battledata& b) {
                 // The tiles run from 0 to 5 across, so x = 6 is the first one off the map. The
                 // fires are the last part of the record, so this is found only after all the rest
                 // has been read.
                 b.ignite[0] = {6, 0};
             },
             msg_battledata)},
        {"surrender of player 4", FROM_HOST, msg_player_surrender({4, -1})},
        {"surrender to player 4", FROM_HOST, msg_player_surrender({0, 4})},
        {"surrender to -2", FROM_HOST, msg_player_surrender({0, -2})},
        {"controller of player 4", FROM_HOST, msg_newcontroller({4, 0})},
        {"controller 4", FROM_HOST, msg_newcontroller({0, 4})},
        {"buy type 11", FROM_JOINER, msg_client_newunit({11, 0, 0})},
        {"buy off the map", FROM_JOINER, msg_client_newunit({0, 0, 5})},
        {"a joiner's step of 5", FROM_JOINER, msg_client_moveunit({0, 0, {5}})},
        {"standby of slot 50", FROM_JOINER, msg_client_standby(0, 50)},
        {"deploy slot 255", FROM_JOINER, msg_client_deploy(255)},
        {"capture by slot 50", FROM_JOINER, msg_client_mechcap({50, 0, 0})},
        {"capture off the map", FROM_JOINER, msg_client_mechcap({0, 6, 0})},
        {"unload from load slot 2", FROM_JOINER, msg_client_unload({0, 0, 2, 0, 0})},
        {"teleport off the map", FROM_JOINER, msg_client_teleport({0, 0, 5})},
        {"attack from off the map", FROM_JOINER, msg_client_attack({6, 0, 0, 0})},
        {"attack off the map", FROM_JOINER, msg_client_attack({0, 0, 0, 200})},
        {"surrender to player 4", FROM_JOINER, msg_client_surrender(4)},
        {"surrender to -2", FROM_JOINER, msg_client_surrender(-2)},
        {"an empty name", FROM_JOINER, msg_client_playerdata("")},
        {"a name of 50 bytes", FROM_JOINER, msg_client_playerdata(std::string(50, 'n'))},
    };
    for (const Case& c : cases) {
        VxBytes again;
        EXPECT_FALSE(reread(c.dir, c.msg, again)) << c.what;
        // A reader that returns false has to leave a reason as well, because that text is all a
        // caller can report about a refused message.
        EXPECT_FALSE(net_refusal().empty()) << c.what;
    }
}

// The upper end of the range whose first illegal length, 50, is among the refused values above.
TEST(EveryMessage, AJoinersNameOf49BytesIsTaken) {
    std::string name;
    ASSERT_TRUE(read_client_playerdata(body_of(msg_client_playerdata(std::string(49, 'n'))), name));
    EXPECT_EQ(name.size(), 49u);
}

// After a migration a joiner's name carries the game's token; the rooms read
// the name alone.
TEST(EveryMessage, AJoinersNameCarriesTheGamesTokenBehindIt) {
    // A token is 16 characters long, and the cases below miss that by one on either side.
    const std::string token = "0123456789abcdef";
    std::string name, got = "x";
    ASSERT_TRUE(read_client_playerdata(body_of(msg_client_playerdata("Bert", token)), name, got));
    EXPECT_EQ(name, "Bert");
    EXPECT_EQ(got, token);
    // The same body is read without asking for the token. This form must accept a name with a
    // token behind it and pass over the token, not refuse it as surplus.
    ASSERT_TRUE(read_client_playerdata(body_of(msg_client_playerdata("Bert", token)), name));
    EXPECT_EQ(name, "Bert");
    // At this point got still holds the token of the first read. A body without one has to empty
    // it, or the caller would take an old token for a new one.
    ASSERT_TRUE(read_client_playerdata(body_of(msg_client_playerdata("Bert")), name, got));
    EXPECT_TRUE(got.empty()) << "no token";

    // A token cut short or longer than one is refused, and nothing is taken.
    for (const std::string& bad : {std::string(token, 0, 15), token + "g"}) {
        VxBytes plain;
        plain.appendByte(4);
        plain.appendString("Bert");
        // For the 15-byte token the length byte says 16, one more than is there, so the text ends
        // too early. For the 17-byte token it says 17, which is true, and the refusal must come
        // from the length itself.
        plain.appendByte(uint8_t(bad.size() + (bad.size() < token.size() ? 1 : 0)));
        plain.appendString(bad);
        ASSERT_TRUE(plain.compress(9));
        // Both outputs are marked, because the name in front of the bad token is sound and would
        // be the first to be taken by a reader that filled them as it went.
        name = got = "kept";
        EXPECT_FALSE(read_client_playerdata(plain, name, got)) << bad;
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(got, "kept");
    }
    std::string t;
    EXPECT_FALSE(read_token(body_of(msg_signal(NET_GO)), t)) << "a start without a token";
}

namespace {

// A zlib stream of n zero bytes, made with zlib itself: the huge ones would
// be slow through the byte buffer.
VxBytes zeros_stream(unsigned long n) {
    std::vector<unsigned char> in(n, 0);
    // compressBound gives the largest size the output can need, so the buffer is big enough in
    // advance. compress2 takes len as that capacity and replaces it with the size really written,
    // and only so many bytes are appended afterwards.
    uLongf len = compressBound(uLong(n));
    std::vector<unsigned char> out(len);
    EXPECT_EQ(compress2(out.data(), &len, in.data(), uLong(n), 9), Z_OK);
    VxBytes b;
    b.appendRaw(out.data(), len);
    return b;
}

} // namespace

TEST(EveryMessage, AnInflationBombIsRefusedAtItsKindsCap) {
    // Each kind has its own limit, which follows from its contents where the record's size is
    // known: 80 is twenty values of 4 bytes, and 12500 is 50 x 50 tiles of 5 bytes. The player
    // data is listed twice because both directions use that identifier with different readers.
    struct Kind {
        int id;
        net_direction dir;
        unsigned long cap;
    } kinds[] = {
        {NET_MENUDATA, FROM_HOST, 5},          {NET_STATS, FROM_HOST, 80},
        {NET_UPDATINGTILES, FROM_HOST, 12500}, {NET_BATTLEDATA, FROM_HOST, 4096},
        {NET_PLAYERDATA, FROM_HOST, 2048},     {NET_PLAYERDATA, FROM_JOINER, 2048},
        {NET_MAPDATA, FROM_HOST, 131072},      {NET_INIDATA, FROM_HOST, 1048576},
    };
    const VxBytes huge = zeros_stream(20UL * 1024 * 1024); // past the buffer's own cap too
    for (const Kind& k : kinds) {
        SCOPED_TRACE(netcommand(k.id));
        EXPECT_EQ(net_inflate_cap(k.id), k.cap);
        const std::string over = "doesn't inflate within " + std::to_string(k.cap) + " bytes";
        // One byte over the cap checks the exact limit, and the huge stream checks that the same
        // reason is given however far the stream goes beyond it.
        for (const VxBytes& stream : {zeros_stream(k.cap + 1), huge}) {
            VxBytes msg = stream;
            msg.insertByte(static_cast<unsigned char>(k.id));
            VxBytes again;
            EXPECT_FALSE(net_reread::reread(k.dir, msg, net_bounds{50, 50, 11}, again));
            EXPECT_EQ(net_refusal(), over);
        }
        // At the cap, what is read decides.
        VxBytes at = zeros_stream(k.cap);
        at.insertByte(static_cast<unsigned char>(k.id));
        VxBytes again;
        // Zeros of exactly the permitted size may make a sound record for one kind and nonsense
        // for another, so either result is accepted. Only a refusal with the text about the cap
        // would be wrong here, as it would mean the limit is off by one.
        if (!net_reread::reread(k.dir, at, net_bounds{50, 50, 11}, again)) {
            EXPECT_NE(net_refusal(), over);
        }
    }
    // A cap of 0 marks a kind that isn't compressed. The tests above rely on this to tell the two
    // sorts of message apart.
    EXPECT_EQ(net_inflate_cap(NET_NEWUNIT), 0u);
}

TEST(EveryMessage, CountsBeyondWhatTheMessageHoldsAreRefused) {
    // A map body whose unit count says 255 with four records behind it.
    VxBytes map;
    // A map of 1 by 1 tile for two players: the tile takes the three bytes 0, 3 and 255, and the
    // last byte is the unit count. 255 units would need 1020 bytes, but only 16 of units and 88 of
    // profile follow.
    for (int b : {1, 1, 2, 0, 3, 255, 255}) map.appendByte(static_cast<unsigned char>(b));
    for (int i = 0; i < 4; ++i)
        for (int b : {0, 0, 0, 0}) map.appendByte(static_cast<unsigned char>(b));
    for (int i = 0; i < 8 * 11; ++i) map.appendByte(0);
    map.compress(9);
    net_mapdata m;
    EXPECT_FALSE(read_mapdata(map, 11, m));

    // 201 units where at most 200 travel, all of them there.
    net_mapdata crowd = small_map();
    // Exactly 200 units are taken, so the refusal of 201 below is due to the limit. In that body
    // all 804 bytes of units and the 88 of the profile are present, and running out of bytes can't
    // be the cause.
    crowd.units.assign(200, net_mapunit{0, 0, 0, 0});
    EXPECT_TRUE(read_mapdata(body_of(msg_mapdata(crowd)), 11, m));
    VxBytes over;
    for (int b : {1, 1, 2, 0, 3, 255, 201}) over.appendByte(static_cast<unsigned char>(b));
    for (int i = 0; i < 201 * 4 + 8 * 11; ++i) over.appendByte(0);
    over.compress(9);
    EXPECT_FALSE(read_mapdata(over, 11, m));

    // Texts whose length is negative or far past the end; 31 unit types.
    for (int32_t length : {-1, 2147483647}) {
        // A valid body is inflated, patched and compressed again. Byte 108 holds the number of
        // unit types and bytes 109 to 112 the length of the first name, so a change in the layout
        // of the armies in front moves these offsets.
        VxBytes ini = body_of(msg_inidata(two_types()));
        ASSERT_TRUE(ini.decompress());
        for (int i = 0; i < 4; ++i)
            ini.setByte(109 + i, static_cast<unsigned char>(length >> (24 - 8 * i)));
        // -1 has been written as four bytes of 255, and 2147483647 as 127 and three of 255. A
        // length has to be compared with the bytes that are left before anything is added to it,
        // since a sum with the larger one could overflow.
        ini.compress(9);
        net_inidata t;
        EXPECT_FALSE(read_inidata(ini, t)) << length;
    }
    VxBytes many = body_of(msg_inidata(two_types()));
    ASSERT_TRUE(many.decompress());
    many.setByte(108, 31);
    many.compress(9);
    net_inidata t;
    EXPECT_FALSE(read_inidata(many, t));
    EXPECT_EQ(net_refusal(), "31 unit types, more than 30");
}

TEST(EveryMessage, TablesThatWouldBreakTheGameAreRefusedWhole) {
    struct Case {
        const char* what;
        void (*spoil)(unitprops&);
    } cases[] = {
        {"movetype 7", [](unitprops& u) { u.movetype = 7; }},
        {"movetype -1", [](unitprops& u) { u.movetype = -1; }},
        {"attacktype 2", [](unitprops& u) { u.attacktype = 2; }},
        {"attacktype -2", [](unitprops& u) { u.attacktype = -2; }},
        {"basetype 3", [](unitprops& u) { u.basetype = 3; }},
        {"loadcapacity 3", [](unitprops& u) { u.loadcapacity = 3; }},
        {"loadcapacity -1", [](unitprops& u) { u.loadcapacity = -1; }},
        {"canhit 8", [](unitprops& u) { u.canhit = 8; }},
        {"attacksound 22", [](unitprops& u) { u.attacksound = 22; }},
        {"movesound -2", [](unitprops& u) { u.movesound = -2; }},
        {"attackparticle 19", [](unitprops& u) { u.attackparticle = 19; }},
        {"moveparticle -1", [](unitprops& u) { u.moveparticle = -1; }},
        // What would overflow a price or a unit's values with the army's
        // modifiers, or a cooldown that can't travel as its byte.
        {"price 2147483647", [](unitprops& u) { u._price = 2147483647; }},
        {"price 1000001", [](unitprops& u) { u._price = 1000001; }},
        {"price -1", [](unitprops& u) { u._price = -1; }},
        {"move 100", [](unitprops& u) { u._move = 100; }},
        {"rangemax 100", [](unitprops& u) { u._rangemax = 100; }},
        {"attackdelay 256", [](unitprops& u) { u.attackdelay = 256; }},
        {"attack 32767", [](unitprops& u) { u._attack[1] = 32767; }},
        {"resist -1000", [](unitprops& u) { u._resist[2] = -1000; }},
    };
    for (const Case& c : cases) {
        net_inidata t = two_types();
        // The second type is spoilt, not the first, so a whole army table and one sound type come
        // before the bad value. That makes the checks below meaningful: a reader that stored
        // things as it went would already have changed got.
        c.spoil(t.units[1]);
        net_inidata got;
        // The armies stand in front of the types in the body. This 77 would be overwritten if they
        // were stored before the types had been checked.
        got.armies[0].movemod = 77;
        EXPECT_FALSE(read_inidata(body_of(msg_inidata(t)), got)) << c.what;
        EXPECT_EQ(got.armies[0].movemod, 77) << c.what;
        EXPECT_TRUE(got.units.empty()) << c.what;
    }
    const struct {
        const char* what;
        void (*spoil)(_armystats&);
    } armies[] = {
        {"pricefraction 2147483647", [](_armystats& a) { a.pricefraction = 2147483647; }},
        {"pricefraction 1001", [](_armystats& a) { a.pricefraction = 1001; }},
        {"movemod 100", [](_armystats& a) { a.movemod = 100; }},
        {"rangemaxmod -100", [](_armystats& a) { a.rangemaxmod = -100; }},
        {"attackfraction -2147483648", [](_armystats& a) { a.attackfraction[2] = INT32_MIN; }},
        {"resistfraction 1001", [](_armystats& a) { a.resistfraction[0] = 1001; }},
    };
    for (const auto& c : armies) {
        net_inidata t = two_types();
        // The last army read is the one spoilt. The text of the refusal must name an army, so that
        // a value refused among the unit types isn't mistaken for it.
        c.spoil(t.armies[2]);
        net_inidata got;
        EXPECT_FALSE(read_inidata(body_of(msg_inidata(t)), got)) << c.what;
        EXPECT_NE(net_refusal().find("an army with a "), std::string::npos) << net_refusal();
        EXPECT_TRUE(got.units.empty()) << c.what;
    }
    // The ranges' own ends are taken.
    net_inidata edge = two_types();
    // These are the last legal values beside the refused ones above: 1000 beside 1001, -99 beside
    // -100, 1000000 beside 1000001, 255 beside 256 and -999 beside -1000. They share one message,
    // so a single limit drawn too tight fails the read, and the reason says which.
    edge.armies[0].pricefraction = 1000;
    edge.armies[1].movemod = -99;
    edge.units[0]._price = 1000000;
    edge.units[0].attackdelay = 255;
    edge.units[1]._resist[0] = -999;
    net_inidata got;
    EXPECT_TRUE(read_inidata(body_of(msg_inidata(edge)), got)) << net_refusal();
}

TEST(EveryMessage, TextsOfTheTablesEndAtTheirFirstZeroAndAMapsNameKeepsItsOwn) {
    net_inidata t = two_types();
    // The length 9 has to be given, as a std::string made from the bare literal would end at the
    // zero and hold only five characters.
    t.units[0].name = std::string("Infan\0try", 9);
    net_inidata got;
    ASSERT_TRUE(read_inidata(body_of(msg_inidata(t)), got));
    EXPECT_EQ(got.units[0].name, "Infan");
    // The description still arrives whole, so the reader steps over all 9 bytes of the name and
    // shortens the text only afterwards. Stopping at the zero would shift everything behind it.
    EXPECT_EQ(got.units[0].description, "Walks and captures");
    EXPECT_EQ(got.units[1].description, "");

    net_mapdata m = small_map();
    // A map's name has no length in front: it is whatever follows the profile, so a zero inside it
    // ends nothing and all 9 bytes come back.
    m.name = std::string("two\0words", 9);
    net_mapdata map;
    ASSERT_TRUE(read_mapdata(body_of(msg_mapdata(m)), 11, map));
    EXPECT_EQ(map.name, std::string("two\0words", 9));
    m.name = std::string(300, 'q');
    ASSERT_TRUE(read_mapdata(body_of(msg_mapdata(m)), 11, map));
    EXPECT_EQ(map.name, std::string(255, 'q')) << "display text, cut to 255 bytes";
}

TEST(EveryMessage, StringsBehindALengthByteAreCutTo255Bytes) {
    net_playertable t = three_slots();
    // Only the builder is tested here, by looking at the inflated bytes; this text is no address
    // and isn't handed to a reader.
    t.slot[1].address = std::string(300, '1');
    VxBytes table = body_of(msg_playertable(t));
    ASSERT_TRUE(table.decompress());
    // Placement, the host's 13 bytes, then the joiner's name and 7 bytes.
    const size_t at = 1 + 13 + 1 + 6 + 7;
    // The sum is 28, the place of the address's length byte. The host's 13 bytes are a length, 4
    // of name, 7 of fixed fields and an address length of 0. The 255 bytes of the address follow,
    // so the next slot begins at 28 + 256.
    EXPECT_EQ(table.getByte(at), 255);
    EXPECT_EQ(table.getByte(at + 256), 0) << "slot 2, empty, follows the cut address";
    EXPECT_EQ(table.getByte(at + 257), 2) << "then the AI's name";

    VxBytes name = body_of(msg_client_playerdata(std::string(300, 'n')));
    ASSERT_TRUE(name.decompress());
    EXPECT_EQ(name.getByte(0), 255);
    // One length byte and 255 of name. Had the length been cut without the text, the 45 bytes left
    // over would be read as whatever comes after the name.
    EXPECT_EQ(name.size(), 256u);
}

TEST(EveryMessage, AnEmptySlotIsOneZeroByteAndTheNextSlotFollowsAtOnce) {
    net_playertable t = three_slots();
    // The slot is still marked as filled, but a name of length 0 is how the wire says empty, so a
    // filled slot without a name can't be told from an empty one. It comes back with filled as
    // false.
    t.slot[0].name = ""; // not a record: written as empty
    VxBytes body = body_of(msg_playertable(t));
    ASSERT_TRUE(body.decompress());
    EXPECT_EQ(body.getByte(0), 1);
    EXPECT_EQ(body.getByte(1), 0) << "slot 0";
    net_playertable got;
    ASSERT_TRUE(read_playertable(body_of(msg_playertable(t)), got));
    EXPECT_FALSE(got.slot[0].filled);
    EXPECT_FALSE(got.slot[2].filled);
    // The joiner's fields come right only if the reader went on one byte after slot 0. Had it
    // skipped the fixed fields of an empty slot too, all of them would be shifted.
    EXPECT_EQ(got.slot[1].name, "Joiner");
    EXPECT_EQ(got.slot[1].address, "10.0.0.2");
    EXPECT_EQ(got.slot[1].character, -1);
    EXPECT_EQ(got.slot[1].tint, int32_t(0xff00ff00));
    EXPECT_EQ(got.slot[3].controller, NETAI);
    EXPECT_EQ(got.slot[3].team, 4);
}

TEST(EveryMessage, TheMinimumLengthsDependOnTheDirectionAndAMovesSteps) {
    auto msg = [](std::vector<int> b) {
        VxBytes m;
        for (int x : b) m.appendByte(static_cast<unsigned char>(x));
        return m;
    };
    // Length is judged before reading, by direction and identifier. With 16, a joiner sends two
    // bytes and the host three; with 8, a joiner's identifier is enough, as the host reads nothing
    // else of that step.
    EXPECT_TRUE(net_long_enough(FROM_JOINER, msg({16, 1})));
    EXPECT_FALSE(net_long_enough(FROM_HOST, msg({16, 1})));
    EXPECT_TRUE(net_long_enough(FROM_JOINER, msg({8})));
    EXPECT_FALSE(net_long_enough(FROM_HOST, msg({8, 1})));
    // A move needs 4 bytes plus its own step count: with a count of 0 four are enough, with a
    // count of 2 five are too few and six will do. The joiner's move, 43, follows the same rule.
    EXPECT_TRUE(net_long_enough(FROM_HOST, msg({33, 1, 1, 0})));
    EXPECT_FALSE(net_long_enough(FROM_HOST, msg({33, 1, 1, 2, 1})));
    EXPECT_TRUE(net_long_enough(FROM_HOST, msg({33, 1, 1, 2, 1, 1})));
    EXPECT_FALSE(net_long_enough(FROM_JOINER, msg({43, 1, 1, 1})));
    // From the host, 43 isn't a move but an identifier without a layout, so the minimum is one
    // byte. The same holds below for NET_NEWUNIT from a joiner and for the number 200.
    EXPECT_TRUE(net_long_enough(FROM_HOST, msg({43})));
    EXPECT_FALSE(net_long_enough(FROM_HOST, VxBytes()));
    EXPECT_EQ(net_min_length(FROM_HOST, NET_NEWUNIT), 9u);
    EXPECT_EQ(net_min_length(FROM_JOINER, NET_NEWUNIT), 1u);
    EXPECT_EQ(net_min_length(FROM_HOST, 200), 1u);
}

TEST(EveryMessage, CommandsAreNamedInLogLinesAndOtherIdentifiersByNumber) {
    // A joiner's commands come back as text equal to their constant. Anything else is given as its
    // decimal number, including the host's NET_NEWTURN and a negative value, so a log line has
    // something to show for every identifier tried here.
    EXPECT_EQ(netcommand(NET_CLIENT_STANDBY), "NET_CLIENT_STANDBY");
    EXPECT_EQ(netcommand(NET_CLIENT_ENDTURN), "NET_CLIENT_ENDTURN");
    EXPECT_EQ(netcommand(NET_CLIENT_SURRENDER), "NET_CLIENT_SURRENDER");
    EXPECT_EQ(netcommand(NET_NEWTURN), "30");
    EXPECT_EQ(netcommand(51), "51");
    EXPECT_EQ(netcommand(-1), "-1");
}
