#include "netprotocol.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Tiles of the messages below lie on a 50 by 50 map of 30 unit types.
const net_bounds BOUNDS{50, 50, 30};

std::vector<int> bytes_of(const VxBytes& m) {
    std::vector<int> v;
    for (unsigned long i = 0; i < m.size(); ++i) v.push_back(m.getByte(long(i)));
    return v;
}

VxBytes body_of(VxBytes m) {
    m.removeFront(1);
    return m;
}

VxBytes raw(const std::vector<int>& bytes) {
    VxBytes b;
    for (int x : bytes) b.appendByte(static_cast<unsigned char>(x));
    return b;
}

VxBytes zipped(VxBytes b) {
    EXPECT_TRUE(b.compress(9));
    return b;
}

VxBytes inflate(VxBytes b) {
    EXPECT_TRUE(b.decompress());
    return b;
}

std::vector<int> float_bytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {int(bits >> 24), int((bits >> 16) & 255), int((bits >> 8) & 255), int(bits & 255)};
}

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

TEST(TileMessage, CarriesFiveBytesATileAndReadsOwnersAndFireAsJoinersKeepThem) {
    std::vector<net_tilerecord> tiles(4);
    tiles[0] = {true, 300, 0, 2, -1}; // burnedfor goes as its low 8 bits
    tiles[1] = {false, 5, 4, 1, 2};   // not burning: read as -1 whatever was sent
    tiles[2] = {true, 0, 4, 0, 7};    // an owner outside 0..3 reads as none
    tiles[3] = {false, -1, 2, 1, 3};
    VxBytes m = msg_updatingtiles(tiles);
    EXPECT_EQ(m.getByte(0), NET_UPDATINGTILES);
    EXPECT_EQ(bytes_of(inflate(body_of(m))),
              (std::vector<int>{1, 44, 0, 2, 255, 0, 5, 4, 1, 2, 1, 0, 4, 0, 7, 0, 255, 2, 1, 3}));

    std::vector<net_tilerecord> got;
    ASSERT_TRUE(read_updatingtiles(body_of(m), 4, got));
    ASSERT_EQ(got.size(), 4u);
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

TEST(TileMessage, RefusedUnlessItInflatesToExactlyTheMapsTiles) {
    std::vector<net_tilerecord> tiles(6);
    VxBytes body = body_of(msg_updatingtiles(tiles));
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
    for (Case& c : cases) {
        std::vector<net_tilerecord> got = before;
        EXPECT_FALSE(read_updatingtiles(c.body, c.count, got)) << c.what;
        EXPECT_EQ(got.size(), 2u) << c.what;
    }
    std::vector<net_tilerecord> got;
    EXPECT_TRUE(read_updatingtiles(body, 6, got));
}

TEST(UnitHealthMessage, IsTileXYAndABigEndianFloat) {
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
    for (unsigned long n = 0; n < good.size(); ++n) {
        VxBytes cut;
        cut.append(good, 0, long(n));
        net_unithealth h{9, 9, 9.0f};
        EXPECT_FALSE(read_unithealth(cut, BOUNDS, h)) << n << " bytes";
        EXPECT_EQ(h.x, 9);
    }
    for (float bad : {-0.5f, 10.5f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        net_unithealth h{9, 9, 9.0f};
        EXPECT_FALSE(read_unithealth(body_of(msg_unithealth({1, 2, bad})), BOUNDS, h)) << bad;
        EXPECT_EQ(h.x, 9);
    }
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
    std::vector<int> inner = {3, 4, 4, 4, 1, 2, 1, 2, 4, 4};
    for (int b : float_bytes(4.5f)) inner.push_back(b);
    inner.insert(inner.end(), {5, 4});
    for (int b : float_bytes(-0.75f)) inner.push_back(b);
    inner.insert(inner.end(), {1, 3, 4});
    for (int b : float_bytes(9.25f)) inner.push_back(b);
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
            EXPECT_FLOAT_EQ(got.healths[l][i].health, want.healths[l][i].health);
        }
    }
    ASSERT_EQ(got.ignite.size(), 3u);
    EXPECT_EQ(got.ignite[2].x, 5);
}

TEST(BattleMessage, EveryTruncationOfTheStreamIsRefusedWhole) {
    const std::vector<int> inner = bytes_of(inflate(body_of(msg_battledata(sample_battle()))));
    for (size_t n = 0; n < inner.size(); ++n) {
        std::vector<int> cut(inner.begin(), inner.begin() + long(n));
        net_battledata got;
        got.attacker = {9, 9};
        const VxBytes body = n == 0 ? VxBytes() : zipped(raw(cut));
        EXPECT_FALSE(read_battledata(body, BOUNDS, got)) << n << " bytes";
        EXPECT_EQ(got.attacker.x, 9) << n << " bytes";
        EXPECT_TRUE(got.healths[0].empty());
    }
    net_battledata got;
    EXPECT_FALSE(read_battledata(raw({39, 1, 2}), BOUNDS, got)) << "not a stream";
    std::vector<int> nan = {1, 1, 2, 1, 0, 0, 0, 1, 2, 1};
    for (int b : float_bytes(std::numeric_limits<float>::quiet_NaN())) nan.push_back(b);
    nan.insert(nan.end(), {0, 0});
    EXPECT_FALSE(read_battledata(zipped(raw(nan)), BOUNDS, got)) << "a health that is no number";
}

TEST(BattleMessage, ListsLongerThanACountByteAreCutAt255) {
    net_battledata b;
    b.ignite.assign(300, net_tile{1, 2});
    net_battledata got;
    ASSERT_TRUE(read_battledata(body_of(msg_battledata(b)), BOUNDS, got));
    EXPECT_EQ(got.ignite.size(), 255u);
}

TEST(StatsMessage, TwentyValuesCompressedWithTheIdentifierInFront) {
    net_stats s;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k) s.values[p][k] = (p + 1) * 1000000 + k - (k == 4 ? 3000000 : 0);
    s.values[2][1] = -5;
    VxBytes m = msg_stats(s);
    EXPECT_EQ(m.getByte(0), NET_STATS);
    const std::vector<int> inner = bytes_of(inflate(body_of(m)));
    ASSERT_EQ(inner.size(), 80u);
    EXPECT_EQ(std::vector<int>(inner.begin(), inner.begin() + 4),
              (std::vector<int>{0x00, 0x0f, 0x42, 0x40}));
    net_stats got;
    ASSERT_TRUE(read_stats(body_of(m), got));
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got.values[p][k], s.values[p][k]) << p << k;

    net_stats untouched;
    untouched.values[0][0] = 77;
    EXPECT_FALSE(read_stats(zipped(raw(std::vector<int>(79, 1))), untouched));
    EXPECT_FALSE(read_stats(raw({1, 2, 3}), untouched));
    EXPECT_EQ(untouched.values[0][0], 77);
}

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
