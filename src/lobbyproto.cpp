/*
 * Turns lobby games, lists and updates into byte messages and back. The builders append big-endian
 * counts and length-prefixed strings to a VxBytes, and the parsers walk the same layout with a
 * byte_reader. One record layout, written by lobby_append_record and read by read_record, serves
 * game updates, game lists and the CRC, so both functions must change together. Game updates are
 * zlib-compressed behind a plain tag and unpacked under a size cap before they are parsed. A game
 * list may name an unchanged game instead of repeating its record, and lobby_match_cached then
 * pairs that name with a cached copy.
 */
#include "lobbyproto.h"

#include <algorithm>
#include <zlib.h>

const char* const LOBBY_VERSION = "1.2.00";

// A tag must be exactly four characters: lobby_message and lobby_compressed copy four bytes
// without a terminator, and lobby_take_tag takes four off.
const char* const TAG_NAME = "NAME";
const char* const TAG_CVER = "CVER";
const char* const TAG_MOTD = "MOTD";
const char* const TAG_QLOB = "QLOB";
const char* const TAG_CHAT = "CHAT";
const char* const TAG_JOIN = "JOIN";
const char* const TAG_INLB = "INLB";
const char* const TAG_GUPD = "GUPD";
const char* const TAG_LOBD = "LOBD";
const char* const TAG_TEXT = "TEXT";
const char* const TAG_QNAM = "QNAM";
const char* const TAG_QVER = "QVER";
const char* const TAG_EPRT = "EPRT";

namespace {

// Reads a buffer front to back without changing it; every read is checked
// by the caller against left() first.
class byte_reader {
public:
    // Holds only a reference, so the buffer must outlive the reader and stay unchanged while it
    // reads; the callers that consume their input do so after the last read.
    explicit byte_reader(const VxBytes& data) : data_(data) {}
    unsigned long left() const { return data_.size() - pos_; }
    unsigned long pos() const { return pos_; }
    uint8_t u8() { return data_.getByte(long(pos_++)); }
    uint16_t u16() {
        // The high byte is read in a statement of its own because C++ leaves the order of two u8()
        // calls within one expression open. Bytes 1, 44 give 1 * 256 + 44 = 300.
        uint16_t hi = u8();
        return uint16_t(hi << 8 | u8());
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    std::string bytes(unsigned long n) {
        std::string s;
        s.reserve(n);
        for (unsigned long i = 0; i < n; ++i) s.push_back(char(u8()));
        return s;
    }
    // A length byte and that many bytes; false when either is missing.
    bool str(std::string& s) {
        // When the text is cut short the length byte has already been consumed, so pos() then
        // stands one past where the string began.
        if (left() < 1) return false;
        unsigned long n = u8();
        if (left() < n) return false;
        s = bytes(n);
        return true;
    }

private:
    const VxBytes& data_;
    unsigned long pos_ = 0;
};

void append_str(VxBytes& d, const std::string& s) {
    // Cut before the length is written, so the length byte and the bytes after it agree; this
    // needs LOBBY_MAX_STRING to stay at 255 or less.
    std::string cut = lobby_cut(s, LOBBY_MAX_STRING);
    d.appendByte(uint8_t(cut.size()));
    d.appendString(cut);
}

void append_u16(VxBytes& d, unsigned v) {
    d.appendByte(uint8_t(v >> 8));
    d.appendByte(uint8_t(v));
}

// Null means success, otherwise the result is the reason as a string literal. On failure r may be
// partly filled and the reader stands where parsing stopped.
const char* read_record(byte_reader& in, lobby_record& r) {
    if (in.left() < 4) return "shorter than a record's header";
    r.players = in.u8();
    r.maxplayers = in.u8();
    r.mapw = in.u8();
    r.maph = in.u8();
    if (r.players > LOBBY_MAX_PLAYERS || r.maxplayers > LOBBY_MAX_PLAYERS)
        return "a player count over 4";
    // Checked before the tile arrays are sized, so the sender's numbers can't ask for more than 50
    // * 50 = 2500 tiles in each.
    if (r.mapw < 1 || r.mapw > LOBBY_MAX_MAPSIZE || r.maph < 1 || r.maph > LOBBY_MAX_MAPSIZE)
        return "a map size outside 1..50";
    const unsigned long n = static_cast<unsigned long>(r.mapw) * r.maph;
    // This one check covers both loops below, as u8() does no checking. A 20 by 10 map needs 400
    // bytes: the 200 values of data_set first, then the 200 of data_num.
    if (in.left() < 2 * n) return "the tiles cut short";
    r.data_set.resize(n);
    r.data_num.resize(n);
    for (unsigned long i = 0; i < n; ++i) r.data_set[i] = int8_t(in.u8());
    for (unsigned long i = 0; i < n; ++i) r.data_num[i] = int8_t(in.u8());
    if (!in.str(r.name) || !in.str(r.mapname) || !in.str(r.address)) return "a string cut short";
    return nullptr;
}

// NOT_A_STREAM also stands for empty input, a stream that ends too early and a zlib set-up that
// failed.
enum inflate_result { INFLATED, NOT_A_STREAM, TOO_BIG };

// Replaces data with its unpacked form only on INFLATED; on the other results data keeps its
// compressed bytes.
inflate_result inflate_capped(VxBytes& data, unsigned long max_bytes) {
    if (data.size() == 0) return NOT_A_STREAM;
    const std::string in = data.getAsString();
    // The zeroed struct gives zlib null allocator pointers, which select its default ones.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return NOT_A_STREAM;
    // zlib declares its input pointer non-const by default, though inflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = uInt(in.size());
    std::string out;
    unsigned char chunk[16384];
    inflate_result result = NOT_A_STREAM;
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int r = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR here means the input ended before the stream did.
        if (r != Z_OK && r != Z_STREAM_END) break;
        unsigned long got = sizeof chunk - zs.avail_out;
        // Tested before the append, so out never grows past the cap, however far the stream would
        // expand. With a cap of 6144, a stream of 20000 bytes fills the first chunk with 16384 and
        // stops here.
        if (out.size() + got > max_bytes) {
            result = TOO_BIG;
            break;
        }
        out.append(reinterpret_cast<char*>(chunk), got);
        if (r == Z_STREAM_END) {
            result = INFLATED;
            break;
        }
    }
    // Each way out of the loop is a break, so zlib's state is released on failure as well.
    inflateEnd(&zs);
    if (result != INFLATED) return result;
    data.clear();
    data.appendString(out);
    return INFLATED;
}

} // namespace

std::string lobby_cut(const std::string& text, size_t max_bytes) {
    return text.size() <= max_bytes ? text : text.substr(0, max_bytes);
}

void lobby_append_record(VxBytes& d, const lobby_record& r) {
    d.appendByte(r.players);
    d.appendByte(r.maxplayers);
    d.appendByte(r.mapw);
    d.appendByte(r.maph);
    const size_t n = size_t(r.mapw) * r.maph;
    // Tiles missing from a short array are written as 0 and surplus ones are dropped, so the tile
    // bytes match the width and height just written, which is all a reader has to find the
    // strings.
    for (size_t i = 0; i < n; ++i) d.appendByte(uint8_t(i < r.data_set.size() ? r.data_set[i] : 0));
    for (size_t i = 0; i < n; ++i) d.appendByte(uint8_t(i < r.data_num.size() ? r.data_num[i] : 0));
    append_str(d, r.name);
    append_str(d, r.mapname);
    append_str(d, r.address);
}

bool lobby_read_record(VxBytes& data, lobby_record& r) {
    byte_reader in(data);
    bool ok = read_record(in, r) == nullptr;
    // Consumes what was read even when the record is refused: a bad map size, for example, takes
    // the four header bytes off.
    data.removeFront(long(in.pos()));
    return ok;
}

uint32_t lobby_crc(const VxBytes& data) {
    return data.crc32();
}

// The CRC runs over the serialised record, so it covers the player counts as well as the map, and
// strings only as far as append_str keeps them.
uint32_t lobby_record_crc(const lobby_record& r) {
    VxBytes d;
    lobby_append_record(d, r);
    return lobby_crc(d);
}

VxBytes lobby_message(const char* tag, const std::string& text) {
    VxBytes m;
    m.appendString(std::string(tag, 4));
    m.appendString(text);
    return m;
}

bool lobby_compressed(const char* tag, const VxBytes& payload, VxBytes& out) {
    VxBytes body = payload;
    if (!body.compress(9)) return false;
    // Added after compression, so a receiver can read the tag before inflating anything. On
    // failure out is left as it was.
    body.insertString(std::string(tag, 4));
    out = std::move(body);
    return true;
}

bool lobby_take_tag(VxBytes& msg, std::string& tag) {
    // A message too short for a tag leaves both msg and tag untouched.
    if (msg.size() < 4) return false;
    tag.clear();
    for (long i = 0; i < 4; ++i) tag.push_back(char(msg.getByte(i)));
    msg.removeFront(4);
    return true;
}

bool lobby_inflate(VxBytes& data, unsigned long max_bytes) {
    return inflate_capped(data, max_bytes) == INFLATED;
}

bool lobby_gupd_full(const lobby_record& r, VxBytes& out) {
    VxBytes body;
    lobby_append_record(body, r);
    return lobby_compressed(TAG_GUPD, body, out);
}

bool lobby_gupd_minimal(uint8_t players, uint8_t maxplayers, VxBytes& out) {
    VxBytes body;
    body.appendByte(players);
    body.appendByte(maxplayers);
    return lobby_compressed(TAG_GUPD, body, out);
}

bool lobby_read_gupd(const VxBytes& payload, lobby_update& u, std::string& why) {
    VxBytes body = payload;
    switch (inflate_capped(body, GUPD_INFLATE_MAX)) {
    case NOT_A_STREAM:
        why = "not a zlib stream";
        return false;
    case TOO_BIG:
        why = "inflates past 6 KiB";
        return false;
    case INFLATED:
        break;
    }
    u = lobby_update();
    // Two bytes can only be the form of lobby_gupd_minimal, since a record's header alone takes
    // four. u.full is set only for the other form.
    if (body.size() == 2) {
        u.players = body.getByte(0);
        u.maxplayers = body.getByte(1);
        if (u.players > LOBBY_MAX_PLAYERS || u.maxplayers > LOBBY_MAX_PLAYERS) {
            why = "a player count over 4";
            return false;
        }
        return true;
    }
    byte_reader in(body);
    if (const char* bad = read_record(in, u.record)) {
        why = bad;
        return false;
    }
    // A full update must be exactly one record; lobby_read_record, by contrast, leaves following
    // bytes for its caller.
    if (in.left() > 0) {
        why = "bytes after the record";
        return false;
    }
    u.full = true;
    u.players = u.record.players;
    u.maxplayers = u.record.maxplayers;
    return true;
}

VxBytes lobby_qlob(const std::vector<lobby_cached>& games) {
    VxBytes m = lobby_message(TAG_QLOB);
    // The count is sent in 16 bits, so games past 65535 are left out rather than letting the count
    // wrap.
    const size_t n = std::min<size_t>(games.size(), 65535);
    append_u16(m, unsigned(n));
    for (size_t i = 0; i < n; ++i) {
        append_str(m, games[i].name);
        m.appendVariable<uint32_t>(games[i].crc);
    }
    return m;
}

std::vector<lobby_cached> lobby_read_qlob(const VxBytes& payload) {
    std::vector<lobby_cached> out;
    byte_reader in(payload);
    if (in.left() < 2) return out;
    const unsigned n = in.u16();
    for (unsigned i = 0; i < n && in.left() >= 1; ++i) {
        unsigned long len = in.u8();
        // Name and CRC are checked together, so a cut entry ends the list and the complete ones
        // before it are kept.
        if (in.left() < len + 4) break;
        lobby_cached c;
        c.name = in.bytes(len);
        c.crc = in.u32();
        out.push_back(std::move(c));
    }
    return out;
}

// Empties the list before giving the reason, so the caller never sees part of a refused one.
static bool refuse_list(lobby_list& out, const std::string& why) {
    out = lobby_list();
    out.refused = why;
    return false;
}

// The payload is consumed only on success; the false returns leave it whole.
bool lobby_read_lobd(VxBytes& payload, lobby_list& out) {
    out = lobby_list();
    if (payload.size() <= 1) return false;
    byte_reader in(payload);
    const unsigned n = in.u16();
    if (n > LOBBY_MAX_GAMES)
        return refuse_list(out, std::to_string(n) + " games, more than " +
                                    std::to_string(LOBBY_MAX_GAMES));
    for (unsigned i = 0; i < n && in.left() > 0; ++i) {
        lobby_list::game g;
        // A zero byte marks an unchanged game, sent as its name alone; any other value is followed
        // by a full record.
        if (in.u8() != 0) {
            if (read_record(in, g.record) == nullptr) out.games.push_back(std::move(g));
            continue;
        }
        if (!in.str(g.name)) break;
        g.unchanged = true;
        out.games.push_back(std::move(g));
    }
    // The player list may be absent; players_given tells that apart from a list of no players.
    if (in.left() > 1) {
        out.players_given = true;
        const unsigned np = in.u16();
        if (np > LOBBY_MAX_LISTED_PLAYERS)
            return refuse_list(out, std::to_string(np) + " players, more than " +
                                        std::to_string(LOBBY_MAX_LISTED_PLAYERS));
        std::string name;
        for (unsigned i = 0; i < np && in.str(name); ++i) out.players.push_back(name);
    }
    payload.removeFront(long(in.pos()));
    return true;
}

// Gives for each listed game the index of its cached copy, or -1 for a game sent in full or not
// found. Each copy is used once, so games of the same name pair up in order: two unchanged "A"
// against cached "A", "B", "A" give 0 and 2.
std::vector<int> lobby_match_cached(const lobby_list& list,
                                    const std::vector<std::string>& cached) {
    std::vector<int> match(list.games.size(), -1);
    std::vector<bool> taken(cached.size(), false);
    for (size_t i = 0; i < list.games.size(); ++i) {
        if (!list.games[i].unchanged) continue;
        for (size_t j = 0; j < cached.size(); ++j) {
            if (taken[j] || cached[j] != list.games[i].name) continue;
            taken[j] = true;
            match[i] = int(j);
            break;
        }
    }
    return match;
}

// Must match what lobby_qlob writes for an entry: length byte, cut name, four CRC bytes. "Anna"
// takes 1 + 4 + 4 = 9.
unsigned long lobby_qlob_entry_size(const std::string& name) {
    return 1 + std::min<unsigned long>(name.size(), LOBBY_MAX_STRING) + 4;
}

VxBytes lobby_lobd_payload(const std::vector<const lobby_listing*>& games,
                           const std::vector<bool>& unchanged,
                           const std::vector<const std::string*>& players, unsigned long qlob_max) {
    // Decide what goes in before writing: the two counts, then the unchanged
    // entries (a client keeps its copy only of games named here), then
    // records and names in order while they fit.
    unsigned long total = 4, request = 2;
    std::vector<bool> take_game(games.size(), false);
    auto is_unchanged = [&](size_t i) { return i < unchanged.size() && unchanged[i]; };
    // Adds to the sums only when both limits hold, so an entry that doesn't fit is passed over and
    // a smaller one after it can still go in: with 10 bytes left, 12 are refused and a following 6
    // accepted.
    auto fits = [&](unsigned long size, unsigned long asks) {
        if (total + size > LOBD_PAYLOAD_MAX || request + asks > qlob_max) return false;
        total += size;
        request += asks;
        return true;
    };
    for (size_t i = 0; i < games.size(); ++i)
        if (is_unchanged(i))
            take_game[i] = fits(2 + std::min<size_t>(games[i]->name.size(), LOBBY_MAX_STRING),
                                lobby_qlob_entry_size(games[i]->name));
    for (size_t i = 0; i < games.size(); ++i)
        if (!is_unchanged(i))
            take_game[i] = fits(1 + games[i]->record.size(), lobby_qlob_entry_size(games[i]->name));
    std::vector<bool> take_player(players.size(), false);
    for (size_t i = 0; i < players.size(); ++i)
        take_player[i] = fits(1 + std::min<size_t>(players[i]->size(), LOBBY_MAX_STRING), 0);

    VxBytes p;
    append_u16(p, unsigned(std::count(take_game.begin(), take_game.end(), true)));
    // Entries go out in the order of games, although the unchanged ones had first claim on the
    // space. What is written here must have the sizes counted above.
    for (size_t i = 0; i < games.size(); ++i) {
        if (!take_game[i]) continue;
        if (is_unchanged(i)) {
            p.appendByte(0);
            append_str(p, games[i]->name);
        } else {
            p.appendByte(1);
            p.append(games[i]->record);
        }
    }
    // Written even when it is 0, so that lobby_read_lobd sets players_given.
    append_u16(p, unsigned(std::count(take_player.begin(), take_player.end(), true)));
    for (size_t i = 0; i < players.size(); ++i)
        if (take_player[i]) append_str(p, *players[i]);
    return p;
}
