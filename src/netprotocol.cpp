#include "netprotocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

// The identifier and the bytes of a message; a wider value goes as its low
// 8 bits.
static VxBytes message(netids id, std::initializer_list<int> bytes) {
    VxBytes m;
    m.appendByte(static_cast<unsigned char>(id));
    for (int b : bytes) m.appendByte(static_cast<unsigned char>(b & 0xff));
    return m;
}

VxBytes msg_newturn(int pturn) {
    return message(NET_NEWTURN, {pturn});
}

VxBytes msg_client_endturn() {
    return message(NET_CLIENT_ENDTURN, {});
}

VxBytes msg_standby(int pturn, int unit) {
    return message(NET_STANDBY, {pturn, unit});
}

VxBytes msg_client_standby(int pturn, int unit) {
    return message(NET_CLIENT_STANDBY, {pturn, unit});
}

VxBytes msg_deployportal(int pturn, int unit) {
    return message(NET_DEPLOYPORTAL, {pturn, unit});
}

VxBytes msg_client_deploy(int unit) {
    return message(NET_CLIENT_DEPLOY, {unit});
}

// Every compressed message of the game uses zlib's best level.
static const int ZLEVEL = 9;

static void put_byte(VxBytes& m, int v) {
    m.appendByte(static_cast<unsigned char>(v & 0xff));
}

static void put_float(VxBytes& m, float f) {
    m.appendVariable(f);
}

// Readers walk their body with a cursor; each take checks the length first,
// since the buffer answers 0 past its end.
namespace {
struct reader {
    const VxBytes& b;
    long pos = 0;
    explicit reader(const VxBytes& body) : b(body) {}
    bool has(long n) const { return long(b.size()) - pos >= n; }
    int byte() { return b.getByte(pos++); }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | b.getByte(pos++);
        return v;
    }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};
} // namespace

// The body inflated, or false when it is not a zlib stream.
static bool inflated(const VxBytes& body, VxBytes& out) {
    out = body;
    return out.size() > 0 && out.decompress();
}

static VxBytes compressed_after(netids id, VxBytes body) {
    body.compress(ZLEVEL);
    body.insertByte(static_cast<unsigned char>(id));
    return body;
}

VxBytes msg_updatingtiles(const std::vector<net_tilerecord>& tiles) {
    VxBytes body;
    for (const net_tilerecord& t : tiles) {
        put_byte(body, t.burning ? 1 : 0);
        put_byte(body, t.burnedfor);
        put_byte(body, t.set);
        put_byte(body, t.number);
        put_byte(body, t.owner);
    }
    return compressed_after(NET_UPDATINGTILES, body);
}

bool read_updatingtiles(const VxBytes& body, size_t count, std::vector<net_tilerecord>& out) {
    VxBytes data;
    if (!inflated(body, data) || data.size() != count * 5) return false;
    std::vector<net_tilerecord> tiles(count);
    reader r(data);
    for (net_tilerecord& t : tiles) {
        t.burning = r.byte() != 0;
        const int burnedfor = r.byte();
        t.burnedfor = static_cast<int16_t>(t.burning ? burnedfor : -1);
        t.set = static_cast<int16_t>(r.byte());
        t.number = static_cast<int16_t>(r.byte());
        const int owner = r.byte();
        t.owner = static_cast<int16_t>(owner <= 3 ? owner : -1);
    }
    out = std::move(tiles);
    return true;
}

VxBytes msg_unithealth(const net_unithealth& h) {
    VxBytes m;
    put_byte(m, NET_UNITHEALTH);
    put_byte(m, h.x);
    put_byte(m, h.y);
    put_float(m, h.health);
    return m;
}

bool read_unithealth(const VxBytes& body, net_unithealth& out) {
    reader r(body);
    if (!r.has(6)) return false;
    net_unithealth h;
    h.x = r.byte();
    h.y = r.byte();
    h.health = r.f32();
    if (!(h.health >= 0.0f && h.health <= 10.0f)) return false;
    out = h;
    return true;
}

VxBytes msg_finishedsync() {
    VxBytes m;
    put_byte(m, NET_FINISHEDSYNC);
    return m;
}

static const size_t MAX_COUNT = 255;

template <typename T> static size_t put_count(VxBytes& m, const std::vector<T>& list) {
    const size_t n = std::min(list.size(), MAX_COUNT);
    put_byte(m, int(n));
    return n;
}

static void put_healths(VxBytes& m, const std::vector<net_healthentry>& list) {
    const size_t n = put_count(m, list);
    for (size_t i = 0; i < n; ++i) {
        put_byte(m, list[i].x);
        put_byte(m, list[i].y);
        put_float(m, list[i].health);
    }
}

VxBytes msg_battledata(const net_battledata& b) {
    VxBytes body;
    put_byte(body, b.attacker.x);
    put_byte(body, b.attacker.y);
    put_byte(body, b.defender.x);
    put_byte(body, b.defender.y);
    put_byte(body, b.counter ? 1 : 0);
    put_byte(body, b.a_attackdelay);
    put_byte(body, b.d_attackdelay);
    put_healths(body, b.healths[0]);
    put_healths(body, b.healths[1]);
    const size_t n = put_count(body, b.ignite);
    for (size_t i = 0; i < n; ++i) {
        put_byte(body, b.ignite[i].x);
        put_byte(body, b.ignite[i].y);
    }
    return compressed_after(NET_BATTLEDATA, body);
}

static bool read_healths(reader& r, std::vector<net_healthentry>& list) {
    if (!r.has(1)) return false;
    const int n = r.byte();
    if (!r.has(6L * n)) return false;
    for (int i = 0; i < n; ++i) {
        net_healthentry e;
        e.x = r.byte();
        e.y = r.byte();
        e.health = r.f32();
        if (!std::isfinite(e.health)) return false;
        list.push_back(e);
    }
    return true;
}

bool read_battledata(const VxBytes& body, net_battledata& out) {
    VxBytes data;
    if (!inflated(body, data)) return false;
    reader r(data);
    if (!r.has(7)) return false;
    net_battledata b;
    b.attacker.x = r.byte();
    b.attacker.y = r.byte();
    b.defender.x = r.byte();
    b.defender.y = r.byte();
    b.counter = r.byte() != 0;
    b.a_attackdelay = r.byte();
    b.d_attackdelay = r.byte();
    if (!read_healths(r, b.healths[0]) || !read_healths(r, b.healths[1])) return false;
    if (!r.has(1)) return false;
    const int n = r.byte();
    if (!r.has(2L * n)) return false;
    for (int i = 0; i < n; ++i) {
        net_tile t;
        t.x = r.byte();
        t.y = r.byte();
        b.ignite.push_back(t);
    }
    out = std::move(b);
    return true;
}

VxBytes msg_stats(const net_stats& s) {
    VxBytes body;
    for (const auto& p : s.values)
        for (int32_t v : p) body.appendVariable(v);
    return compressed_after(NET_STATS, body);
}

bool read_stats(const VxBytes& body, net_stats& out) {
    VxBytes data;
    if (!inflated(body, data)) return false;
    reader r(data);
    if (!r.has(80)) return false;
    net_stats s;
    for (auto& p : s.values)
        for (int32_t& v : p) v = static_cast<int32_t>(r.u32());
    out = s;
    return true;
}
