/*
 * Turns the game's network messages into bytes and back. A builder returns a whole message with
 * the identifier in its first byte; a reader takes the body behind that byte and hands its result
 * over only once every check has passed. Messages of a few fixed fields run through one table of
 * layouts that builder and reader share, and the longer ones are walked with a cursor, mostly
 * after being inflated within a cap. A reader that returns false leaves its reason in one shared
 * string, which the next refusal overwrites. Receivers are expected to check a message's length by
 * its identifier and direction as well.
 */
#include "netprotocol.h"

#include "libvnx/mosuro/MosuroEngine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Every compressed message of the game uses zlib's best level.
static const int ZLEVEL = 9;

// ---- Rules of every reader ----

VxBytes net_body::copy() const {
    // An empty body gives an empty buffer without calling append, and inflated relies on that to
    // turn such a body away before it tries to decompress.
    VxBytes b;
    if (size() > 0) b.append(bytes_, long(from_), long(size()));
    return b;
}

// One string for the whole program. A successful read doesn't clear it, so it means something only
// right after a reader or net_long_enough has returned false.
static std::string refusal;

// The reference stays tied to the shared string: a caller who wants to keep the reason past the
// next read has to copy it.
const std::string& net_refusal() {
    return refusal;
}

// Gives back false so that a reader can record its reason and fail in a single return statement.
static bool refuse(const std::string& why) {
    refusal = why;
    return false;
}

namespace {
// The number means two things. In the two minimum tables it counts the whole message with its
// identifier: 7 for a unit's health is identifier, x, y and a four-byte float. In the cap table it
// counts the inflated body alone: 12500 is 50 * 50 tiles of 5 bytes.
struct id_size {
    int id;
    unsigned long bytes;
};

// The messages without a layout below (their fields are read by hand); a
// plain message's minimum is its layout's size, and any other identifier
// takes 1 byte: the identifier alone.
const id_size MIN_FROM_HOST[] = {
    {NET_FUNDSPERBUILDING, 2}, {NET_SHOWDAMAGE, 2}, {NET_STARTINGCASH, 2}, {NET_TECHLEVEL, 2},
    {NET_CASHTURNS, 2},        {NET_UNITHEALTH, 7}, {NET_MOVEUNIT, 4},
};
// The 4 bytes are identifier, x, y and the count of steps. The steps themselves are added by
// net_long_enough, which can read the count once these 4 are known to be there.
const id_size MIN_FROM_JOINER[] = {
    {NET_CLIENT_MOVEUNIT, 4},
};
// A body inflated past its cap is bad data: the caps hold the largest body
// an honest peer sends (a 50 by 50 map, 255-entry battle lists, 30 unit
// types with long texts).
const id_size INFLATE_CAP[] = {
    {NET_MENUDATA, 5},          {NET_STATS, 80},
    {NET_UPDATINGTILES, 12500}, {NET_BATTLEDATA, 4 * 1024},
    {NET_PLAYERDATA, 2 * 1024}, {NET_MAPDATA, 128 * 1024},
    {NET_INIDATA, 1024 * 1024},
};

// The array's length is deduced from the table handed in, so a row can be added without touching a
// count. The first row with the identifier wins.
template <size_t N>
unsigned long look_up(const id_size (&table)[N], int id, unsigned long otherwise) {
    for (const id_size& e : table)
        if (e.id == id) return e.bytes;
    return otherwise;
}
} // namespace

// The direction is tested along with the identifier because one identifier can have a different
// shape each way, as NET_CLIENTREADY does in the layouts below.
static bool is_move(net_direction dir, int id) {
    return (dir == FROM_HOST && id == NET_MOVEUNIT) ||
           (dir == FROM_JOINER && id == NET_CLIENT_MOVEUNIT);
}

// Judges length only; ranges are left to the readers. The order of the two tests matters: a move
// has passed its minimum of 4 bytes before byte 3 is read. A move that claims 5 steps then needs 4
// + 5 = 9 bytes. An identifier without a layout or a row passes with 1 byte.
bool net_long_enough(net_direction dir, const VxBytes& msg) {
    if (msg.size() == 0) return refuse("an empty message");
    const int id = msg.getByte(0);
    // Byte 3 of a move is its count of steps.
    if (msg.size() < net_min_length(dir, id) ||
        (is_move(dir, id) && msg.size() < 4UL + msg.getByte(3)))
        return refuse("too short");
    return true;
}

// Gives 0 for an identifier without a row. Each message read through inflated has one, and a new
// compressed message needs its own row before its reader can work.
unsigned long net_inflate_cap(int id) {
    return look_up(INFLATE_CAP, id, 0);
}

// The names are indexed by distance from NET_CLIENT_ENDTURN, so they must stand in the order of
// the identifiers, and those must run without a gap up to NET_CLIENT_SURRENDER. Other identifiers
// come out as their decimal number.
std::string netcommand(int id) {
    static const char* const commands[] = {
        "NET_CLIENT_ENDTURN", "NET_CLIENT_NEWUNIT",  "NET_CLIENT_MOVEUNIT", "NET_CLIENT_STANDBY",
        "NET_CLIENT_DEPLOY",  "NET_CLIENT_MECHCAP",  "NET_CLIENT_UNLOAD",   "NET_CLIENT_TELEPORT",
        "NET_CLIENT_ATTACK",  "NET_CLIENT_SURRENDER"};
    if (id >= NET_CLIENT_ENDTURN && id <= NET_CLIENT_SURRENDER)
        return commands[id - NET_CLIENT_ENDTURN];
    return std::to_string(id);
}

// ---- Writing and reading fields ----

static void put_byte(VxBytes& m, int v) {
    // Only the low 8 bits travel, so -1 goes out as 255. The reader has to know which fields are
    // signed: sbyte turns 255 back into -1, while tile owners are read unsigned and everything
    // above 3 becomes -1.
    m.appendByte(static_cast<unsigned char>(v & 0xff));
}

static void put_float(VxBytes& m, float f) {
    m.appendVariable(f);
}

static std::string cut(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(0, n) : s;
}

// A length byte and the bytes.
static void put_string8(VxBytes& m, const std::string& s) {
    // The length byte and the bytes both come from the cut copy, so they agree even when the text
    // was too long.
    const std::string c = cut(s, NET_STRING_MAX);
    put_byte(m, int(c.size()));
    m.appendString(c);
}

// For unit names and descriptions, whose length may not fit one byte. take_text32 is the reading
// side and takes the length as a signed number.
static void put_text32(VxBytes& m, const std::string& s) {
    m.appendVariable(int32_t(s.size()));
    m.appendString(s);
}

// Every message built here without compression begins with this byte; compressed ones get theirs
// in compressed_after.
static VxBytes start(netids id) {
    VxBytes m;
    put_byte(m, id);
    return m;
}

// Readers walk their body with a cursor; each take checks the length first,
// since the buffer answers 0 past its end.
namespace {
// The cursor only moves forward, and the take methods advance it without a check of their own.
// Callers ask has() for a whole run of fields first and then take them in the order the builder
// wrote them; one field too many or too few shifts everything after it.
struct reader {
    net_body b;
    long pos = 0;
    explicit reader(const net_body& body) : b(body) {}
    long left() const { return long(b.size()) - pos; }
    // A negative n counts as not there. Lengths read as int32 can be negative when their top bit
    // is set, and such a value would otherwise reach bytes() and be turned into an enormous size.
    // Asking for 0 bytes at the very end succeeds.
    bool has(long n) const { return n >= 0 && left() >= n; }
    int byte() { return b.getByte(pos++); }
    // Narrowing to int8_t before widening brings the sign back: 255 becomes -1 and 127 stays 127.
    int sbyte() { return int(int8_t(uint8_t(byte()))); }
    int16_t i16() {
        // The high byte is taken in a statement of its own, since C++ doesn't fix which operand of
        // | is evaluated first and both calls move the cursor. The bytes 1 and 44 give 256 + 44 =
        // 300.
        const int hi = byte();
        return int16_t(uint16_t((hi << 8) | byte()));
    }
    // Highest byte first: 0, 0, 3, 232 gives 3 * 256 + 232 = 1000. The shifting is done unsigned,
    // and i32 converts the finished value.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | b.getByte(pos++);
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    // The bits are copied with memcpy because reading an integer through a float pointer is
    // undefined. Every bit pattern gets through, infinities and NaN too, so the caller has to
    // check the range.
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // n must have passed has() before: it is neither checked for its sign nor held against what is
    // left.
    std::string bytes(long n) {
        std::string s;
        s.reserve(size_t(n));
        for (long i = 0; i < n; ++i) s.push_back(char(byte()));
        return s;
    }
};
} // namespace

// The body inflated within its identifier's cap, or false when it is not a
// zlib stream or passes the cap.
static bool inflated(netids id, const net_body& body, VxBytes& out) {
    // Decompression works in place, so it is done on a copy and the received message keeps its
    // bytes. An empty body, a broken stream and one over the cap all end in the same refusal.
    out = body.copy();
    if (out.size() > 0 && out.decompress(net_inflate_cap(id))) return true;
    return refuse("doesn't inflate within " + std::to_string(net_inflate_cap(id)) + " bytes");
}

// The body is taken by value because it is compressed in place. The identifier is put in after the
// compression, so it stays readable as byte 0 and a receiver can tell the message, and thereby its
// cap, before inflating anything.
static VxBytes compressed_after(netids id, VxBytes body) {
    body.compress(ZLEVEL);
    body.insertByte(static_cast<unsigned char>(id));
    return body;
}

// ---- Plain messages: one layout per message, shared by builder and reader ----

namespace {
// A field's kind decides its width (four_bytes), how it is written (write_plain), how it is
// decoded (read_plain) and its range (out_of_range). A new kind has to be considered in all four,
// or it falls through as a single unsigned byte without a range.
enum field {
    F_PLAYER,     // 0..3: a player, or a player slot of the set-up
    F_UNITSLOT,   // 0..49
    F_X,          // on the map
    F_Y,          //
    F_TYPE,       // below the unit table's count
    F_LOADSLOT,   // 0..1
    F_TEAM,       // 1..4
    F_CONTROLLER, // 0..3
    F_TARGET,     // signed, -1..3
    F_CHARACTER,  // signed; outside -1..2 reads as none
    F_FLAG,       // the byte not 0
    F_BYTE,       // any byte, not checked
    F_INT32,      // any int32: a tint
    F_CASH,       // an int32, 0..MAX_CASH
};

// The one place that knows a field's width; the minimum length, the builder and the reader all ask
// here and so can't disagree.
bool four_bytes(field f) {
    return f == F_INT32 || f == F_CASH;
}

// The order of fields is at once the order on the wire, the order of the values given to
// write_plain and the order in which read_plain fills its array. Reordering a layout means
// changing the builder and the reader that use it, and both machines must agree on it.
struct layout {
    netids id;
    net_direction dir;
    std::vector<field> fields;
};

const layout L_PLAYERTINT{NET_PLAYERTINT, FROM_HOST, {F_PLAYER, F_INT32}};
const layout L_PLAYERTEAM{NET_PLAYERTEAM, FROM_HOST, {F_PLAYER, F_TEAM}};
// Shares its identifier with L_CLIENTREADY below. Only the direction tells them apart: from the
// host a slot and a flag, 3 bytes in all, from a joiner the flag alone, 2 bytes.
const layout L_SLOTREADY{NET_CLIENTREADY, FROM_HOST, {F_PLAYER, F_FLAG}};
const layout L_CHARACTER{NET_CHARACTER, FROM_HOST, {F_PLAYER, F_CHARACTER}};
const layout L_CLIENTREADY{NET_CLIENTREADY, FROM_JOINER, {F_FLAG}};
const layout L_PLAYERGONE{NET_PLAYERGONE, FROM_HOST, {F_PLAYER}};
const layout L_NEWTURN{NET_NEWTURN, FROM_HOST, {F_PLAYER}};
const layout L_NEWUNIT{NET_NEWUNIT, FROM_HOST, {F_PLAYER, F_TYPE, F_X, F_Y, F_CASH}};
const layout L_STANDBY{NET_STANDBY, FROM_HOST, {F_PLAYER, F_UNITSLOT}};
const layout L_DEPLOYPORTAL{NET_DEPLOYPORTAL, FROM_HOST, {F_PLAYER, F_UNITSLOT}};
const layout L_MECHCAPTURE{NET_MECHANIC_CAPTURE, FROM_HOST, {F_PLAYER, F_UNITSLOT, F_X, F_Y}};
// The first tile is the transport's, the second the one the passenger steps onto. Both are checked
// against the map, but a swapped pair would pass unnoticed.
const layout L_UNLOAD{NET_UNLOAD, FROM_HOST, {F_X, F_Y, F_LOADSLOT, F_X, F_Y}};
const layout L_TELEPORT{NET_TELEPORT, FROM_HOST, {F_PLAYER, F_UNITSLOT, F_X, F_Y}};
const layout L_SURRENDER{NET_PLAYER_SURRENDER, FROM_HOST, {F_PLAYER, F_TARGET}};
const layout L_NEWCONTROLLER{NET_NEWCONTROLLER, FROM_HOST, {F_PLAYER, F_CONTROLLER}};
const layout L_CLIENT_NEWUNIT{NET_CLIENT_NEWUNIT, FROM_JOINER, {F_TYPE, F_X, F_Y}};
// The first byte is the player number the joiner writes. It isn't checked because
// read_client_standby doesn't hand it on: the host goes by the player whose turn it is.
const layout L_CLIENT_STANDBY{NET_CLIENT_STANDBY, FROM_JOINER, {F_BYTE, F_UNITSLOT}};
const layout L_CLIENT_DEPLOY{NET_CLIENT_DEPLOY, FROM_JOINER, {F_UNITSLOT}};
const layout L_CLIENT_MECHCAP{NET_CLIENT_MECHCAP, FROM_JOINER, {F_UNITSLOT, F_X, F_Y}};
const layout L_CLIENT_UNLOAD{NET_CLIENT_UNLOAD, FROM_JOINER, {F_X, F_Y, F_LOADSLOT, F_X, F_Y}};
const layout L_CLIENT_TELEPORT{NET_CLIENT_TELEPORT, FROM_JOINER, {F_UNITSLOT, F_X, F_Y}};
const layout L_CLIENT_ATTACK{NET_CLIENT_ATTACK, FROM_JOINER, {F_X, F_Y, F_X, F_Y}};
const layout L_CLIENT_SURRENDER{NET_CLIENT_SURRENDER, FROM_JOINER, {F_TARGET}};

// net_min_length searches this list, so a new layout belongs here too. Left out, its messages
// would pass net_long_enough with 1 byte, and only read_plain's check of each field would catch a
// short one.
const layout* const PLAIN_LAYOUTS[] = {
    &L_PLAYERTINT,      &L_PLAYERTEAM,     &L_SLOTREADY,        &L_CHARACTER,      &L_CLIENTREADY,
    &L_PLAYERGONE,      &L_NEWTURN,        &L_NEWUNIT,          &L_STANDBY,        &L_DEPLOYPORTAL,
    &L_MECHCAPTURE,     &L_UNLOAD,         &L_TELEPORT,         &L_SURRENDER,      &L_NEWCONTROLLER,
    &L_CLIENT_NEWUNIT,  &L_CLIENT_STANDBY, &L_CLIENT_DEPLOY,    &L_CLIENT_MECHCAP, &L_CLIENT_UNLOAD,
    &L_CLIENT_TELEPORT, &L_CLIENT_ATTACK,  &L_CLIENT_SURRENDER,
};

// The identifier's byte and the fields'.
unsigned long layout_bytes(const layout& l) {
    // A new unit from the host comes to 1 + 4 * 1 + 4 = 9: identifier, player, type, x and y at a
    // byte each, and the cash at four.
    unsigned long n = 1;
    for (field f : l.fields) n += four_bytes(f) ? 4 : 1;
    return n;
}

// Needs a value for each field of the layout, in its order; the iterator advances once a field and
// isn't held against the end of the list. Ranges aren't checked on sending: a value out of range
// is cut to its byte and left for the receiver to refuse.
VxBytes write_plain(const layout& l, std::initializer_list<int32_t> values) {
    VxBytes m = start(l.id);
    auto v = values.begin();
    for (field f : l.fields) {
        if (four_bytes(f))
            m.appendVariable(int32_t(*v));
        else if (f == F_FLAG)
            put_byte(m, *v != 0);
        else
            put_byte(m, *v);
        ++v;
    }
    return m;
}

// Gives null for a value in range, otherwise the words that complete the refusal. Where a field is
// read as an unsigned byte no lower bound of 0 is tested, as it can't fall below; the signed
// target, the cash and the team, which starts at 1, need theirs.
const char* out_of_range(field f, int v, const net_bounds* b) {
    switch (f) {
    case F_PLAYER:
        return v <= 3 ? nullptr : "a player outside 0..3";
    case F_UNITSLOT:
        return v < MAX_ROSTER ? nullptr : "a unit slot outside 0..49";
    case F_X:
        // Without bounds every coordinate is refused, and so is every unit type below. A reader
        // that passes null for a layout with a tile in it therefore fails each time rather than
        // letting an unchecked tile through.
        return b && v < b->length ? nullptr : "a tile off the map";
    case F_Y:
        return b && v < b->height ? nullptr : "a tile off the map";
    case F_TYPE:
        return b && v < b->numunits ? nullptr : "a unit type outside the table";
    case F_LOADSLOT:
        return v <= 1 ? nullptr : "a load slot outside 0..1";
    case F_TEAM:
        return v >= 1 && v <= 4 ? nullptr : "a team outside 1..4";
    case F_CONTROLLER:
        return v <= 3 ? nullptr : "a controller outside 0..3";
    case F_TARGET:
        return v >= -1 && v <= 3 ? nullptr : "a surrender target outside -1..3";
    case F_CASH:
        return v >= 0 && v <= MAX_CASH ? nullptr : "cash outside 0..1000000";
    default:
        return nullptr;
    }
}

// Fills out[] with the layout's values when the body holds them all within
// their ranges.
bool read_plain(const layout& l, const net_body& body, const net_bounds* b, int32_t* out) {
    reader r(body);
    // The minimum counts the identifier, which the body no longer holds, hence the 1 added. Bytes
    // beyond the last field are ignored, not refused.
    if (body.size() + 1 < net_min_length(l.dir, l.id)) return refuse("too short");
    // The longest layouts have five fields. Nothing below checks against the array's size, so a
    // layout of more than eight needs a larger one.
    int32_t values[8];
    int n = 0;
    for (field f : l.fields) {
        if (!r.has(four_bytes(f) ? 4 : 1)) return refuse("too short");
        int32_t v;
        switch (f) {
        case F_INT32:
        case F_CASH:
            v = r.i32();
            break;
        case F_TARGET:
        case F_CHARACTER:
            v = r.sbyte();
            break;
        case F_FLAG:
            v = r.byte() != 0;
            break;
        default:
            v = r.byte();
            break;
        }
        // A character out of range is the one value that is corrected instead of refused: a 7 is
        // read as -1 and the rest of the message still counts.
        if (f == F_CHARACTER && (v < -1 || v > 2)) v = -1;
        if (const char* why = out_of_range(f, v, b)) return refuse(std::string("names ") + why);
        values[n++] = v;
    }
    // Copied only after the last field has passed, so a refused message leaves the caller's values
    // as they were. The caller's array must have room for each field of the layout.
    std::copy(values, values + n, out);
    return true;
}
} // namespace

// Layouts are searched first, then the table for the direction, and what is found in neither needs
// only its identifier. The result includes the identifier's byte, so readers that hold a body
// subtract 1.
size_t net_min_length(net_direction dir, int id) {
    for (const layout* l : PLAIN_LAYOUTS)
        if (l->dir == dir && l->id == id) return layout_bytes(*l);
    return dir == FROM_HOST ? look_up(MIN_FROM_HOST, id, 1) : look_up(MIN_FROM_JOINER, id, 1);
}

VxBytes msg_signal(netids id) {
    return start(id);
}

// ---- Set-up, host to joiners ----

VxBytes msg_playertint(int slot, int32_t tint) {
    return write_plain(L_PLAYERTINT, {slot, tint});
}

VxBytes msg_playerteam(int slot, int team) {
    return write_plain(L_PLAYERTEAM, {slot, team});
}

VxBytes msg_slotready(int slot, bool ready) {
    return write_plain(L_SLOTREADY, {slot, ready});
}

VxBytes msg_character(int slot, int character) {
    return write_plain(L_CHARACTER, {slot, character});
}

// For layouts of exactly two fields, neither of them a tile or a unit type: the array holds two
// values, and no bounds are handed on.
static bool read_slotvalue(const layout& l, const net_body& body, net_slotvalue& out) {
    int32_t v[2];
    if (!read_plain(l, body, nullptr, v)) return false;
    out = {v[0], v[1]};
    return true;
}

bool read_playertint(const net_body& body, net_slotvalue& out) {
    return read_slotvalue(L_PLAYERTINT, body, out);
}

bool read_playerteam(const net_body& body, net_slotvalue& out) {
    return read_slotvalue(L_PLAYERTEAM, body, out);
}

bool read_slotready(const net_body& body, net_slotvalue& out) {
    return read_slotvalue(L_SLOTREADY, body, out);
}

bool read_character(const net_body& body, net_slotvalue& out) {
    return read_slotvalue(L_CHARACTER, body, out);
}

namespace {
// A setting as it travels: the divisor from the game's units and the range
// of the byte.
struct setting_form {
    // min and max apply to the byte as it travels, before the multiplication. Funds with divisor
    // 1000 and range 1..10 stand for 1000 to 10000 in the game.
    int divisor;
    int min;
    int max;
};
} // namespace

// Leaves f alone for an identifier that is no setting, which setting_byte counts on for its
// default. The numbers here serve both directions and both ways a setting travels, alone or within
// the menu data.
static bool setting_form_of(int id, setting_form& f) {
    switch (id) {
    case NET_FUNDSPERBUILDING:
        f = {1000, 1, 10};
        return true;
    case NET_SHOWDAMAGE:
        f = {1, 0, 255};
        return true;
    case NET_STARTINGCASH:
        f = {1000, 0, 50};
        return true;
    case NET_TECHLEVEL:
        f = {1, 1, 3};
        return true;
    case NET_CASHTURNS:
        f = {1, 0, 30};
        return true;
    default:
        return false;
    }
}

static int setting_byte(int id, int value) {
    setting_form f{1, 0, 255};
    setting_form_of(id, f);
    // The division drops the remainder: a starting cash of 2500 travels as 2 and arrives as 2000,
    // so only whole thousands survive the trip. The range isn't checked here; the receiver refuses
    // what lies outside it.
    return id == NET_SHOWDAMAGE ? value != 0 : value / f.divisor;
}

// The game's value of a setting byte, or false outside its range.
static bool setting_value(int id, int byte, int& value) {
    setting_form f;
    if (!setting_form_of(id, f)) return refuse("no setting");
    // The range is tested on the raw byte. For funds per building a 3 becomes 3000, while 0 and 11
    // are refused and leave value untouched.
    if (byte < f.min || byte > f.max)
        return refuse("a setting of " + std::to_string(byte) + ", outside " +
                      std::to_string(f.min) + ".." + std::to_string(f.max));
    value = id == NET_SHOWDAMAGE ? byte != 0 : byte * f.divisor;
    return true;
}

VxBytes msg_setting(netids id, int value) {
    VxBytes m = start(id);
    put_byte(m, setting_byte(id, value));
    return m;
}

bool read_setting(netids id, const net_body& body, int& value) {
    if (body.size() < 1) return refuse("too short");
    int v;
    if (!setting_value(id, body.getByte(0), v)) return false;
    value = v;
    return true;
}

// The five bytes carry no labels, so their order is the format and must match the positions
// read_menudata picks out.
VxBytes msg_menudata(const net_menudata& s) {
    VxBytes body;
    put_byte(body, setting_byte(NET_CASHTURNS, s.cashturns));
    put_byte(body, setting_byte(NET_STARTINGCASH, s.startingcash));
    put_byte(body, setting_byte(NET_TECHLEVEL, s.techlevel));
    put_byte(body, setting_byte(NET_FUNDSPERBUILDING, s.funding));
    put_byte(body, setting_byte(NET_SHOWDAMAGE, s.show_damage));
    return compressed_after(NET_MENUDATA, body);
}

bool read_menudata(const net_body& body, net_menudata& out) {
    VxBytes data;
    if (!inflated(NET_MENUDATA, body, data)) return false;
    // Together with the cap of 5 in INFLATE_CAP this admits exactly five bytes. A sixth setting
    // would need the cap raised as well as this test.
    if (data.size() < 5) return refuse("fewer than 5 settings");
    net_menudata s;
    // setting_value writes an int while the field is a flag, so the value goes through this local
    // first.
    int show = 0;
    if (!setting_value(NET_CASHTURNS, data.getByte(0), s.cashturns) ||
        !setting_value(NET_STARTINGCASH, data.getByte(1), s.startingcash) ||
        !setting_value(NET_TECHLEVEL, data.getByte(2), s.techlevel) ||
        !setting_value(NET_FUNDSPERBUILDING, data.getByte(3), s.funding) ||
        !setting_value(NET_SHOWDAMAGE, data.getByte(4), show))
        return false;
    s.show_damage = show != 0;
    out = s;
    return true;
}

VxBytes msg_playertable(const net_playertable& t) {
    VxBytes body;
    put_byte(body, t.placement);
    for (const net_playerslot& s : t.slot) {
        // A name's length of 0 is the mark for an empty slot and nothing follows it. A filled slot
        // without a name can't be expressed, so it is sent as empty too.
        if (!s.filled || s.name.empty()) {
            put_byte(body, 0);
            continue;
        }
        put_string8(body, s.name);
        put_byte(body, s.character);
        put_byte(body, s.controller);
        put_byte(body, s.team);
        body.appendVariable(s.tint);
        put_string8(body, s.address);
    }
    return compressed_after(NET_PLAYERDATA, body);
}

bool read_playertable(const net_body& body, net_playertable& out) {
    VxBytes data;
    if (!inflated(NET_PLAYERDATA, body, data)) return false;
    reader r(data);
    const std::string shortfall = "ends early";
    if (!r.has(1)) return refuse(shortfall);
    net_playertable t;
    t.placement = r.byte();
    // The receiver is a joiner, and joiners sit in slots 1 to 3, so 0 is refused along with
    // anything above 3.
    if (t.placement < 1 || t.placement > 3)
        return refuse("places us in slot " + std::to_string(t.placement));
    for (net_playerslot& s : t.slot) {
        if (!r.has(1)) return refuse(shortfall);
        const int n = r.byte();
        if (n == 0) continue;
        if (n > int(NET_NAME_MAX)) return refuse("a name of 50 bytes or more");
        // The 8 are character, controller and team at a byte each, four bytes of tint and the
        // address's length byte. A name of 3 bytes thus needs 11 more bytes here; the address is
        // checked separately once its length is known.
        if (!r.has(n + 8)) return refuse(shortfall);
        s.filled = true;
        s.name = r.bytes(n);
        s.character = r.sbyte();
        if (s.character < -1 || s.character > 2) s.character = -1;
        s.controller = r.byte();
        s.team = r.byte();
        s.tint = r.i32();
        if (s.controller > 3) return refuse("a controller outside 0..3");
        if (s.team < 1 || s.team > 4) return refuse("a team outside 1..4");
        const int m = r.byte();
        if (!r.has(m)) return refuse(shortfall);
        s.address = r.bytes(m);
        // A host sends the addresses it saw; a name would be looked up, and
        // a group's address reach other machines, if this one is host next.
        if (!s.address.empty() && !MosuroEngine::isUnicastAddress(s.address))
            return refuse("an address that isn't one machine's number");
    }
    out = t;
    return true;
}

// The sequence of appends is the format, and read_inidata takes the fields in the same sequence.
// An army is nine int32, 36 bytes; a unit is its two texts and 53 bytes. A field added here has to
// be added there, and to those sizes.
VxBytes msg_inidata(const net_inidata& t) {
    VxBytes body;
    for (const _armystats& a : t.armies) {
        body.appendVariable(a.pricefraction);
        body.appendVariable(a.movemod);
        body.appendVariable(a.rangemaxmod);
        for (int k = 0; k < 3; ++k) {
            body.appendVariable(a.attackfraction[k]);
            body.appendVariable(a.resistfraction[k]);
        }
    }
    // The list is cut to what the reader accepts, and the count sent is that of the cut list, so
    // the units that follow always match it.
    const size_t n = std::min(t.units.size(), size_t(MAX_UNIT_TYPES));
    put_byte(body, int(n));
    for (size_t i = 0; i < n; ++i) {
        const unitprops& u = t.units[i];
        put_text32(body, u.name);
        put_text32(body, u.description);
        // The loop variable's type fixes the width at two bytes, since appendVariable writes as
        // many bytes as its argument has. The fields appended directly further down take their
        // width from their own type, so changing a member's type changes the message.
        for (int16_t v : {u._move, u.movetype, u.attacktype, u.basetype, u._rangemin, u._rangemax})
            body.appendVariable(v);
        body.appendVariable(u._price);
        for (int16_t v : {u.loadcapacity, u.loadtype, u.canhit, u.attackparticle, u.attacksound,
                          u.movesound, u.moveparticle})
            body.appendVariable(v);
        for (bool v : {u.cancapture, u.isarmy[0], u.isarmy[1], u.isarmy[2]}) put_byte(body, v);
        body.appendVariable(u.techlevel);
        put_byte(body, u.attacksburn);
        body.appendVariable(u.blastradius);
        body.appendVariable(u.attackdelay);
        for (int k = 0; k < 3; ++k) {
            body.appendVariable(u._attack[k]);
            body.appendVariable(u._resist[k]);
        }
    }
    return compressed_after(NET_INIDATA, body);
}

// A text32, kept up to its first zero byte.
static bool take_text32(reader& r, std::string& out) {
    // Returns false without setting a reason; the caller gives its own.
    if (!r.has(4)) return false;
    const int32_t n = r.i32();
    if (!r.has(n)) return false;
    out = r.bytes(n);
    // The cursor has already passed all n bytes, so the cut doesn't disturb what follows: a text
    // of 7 bytes with a zero as its fifth keeps 4 characters, and the next field is still read
    // from behind the seventh.
    out.resize(std::strlen(out.c_str()));
    return true;
}

// What notes in `bad` the first number of a unit or army record outside the
// range the tables' list gives it ("a move of 500, outside 0..99"). The
// host's settings file was read within the same ranges, so no honest table
// has one.
static auto range_check(std::string& bad) {
    // The closure refers to the caller's string, so it must not outlive it. The test for an empty
    // string keeps the first finding when later numbers are out of range as well.
    return [&bad](const char* key, const auto& v, const table_range& r) {
        if (bad.empty() && (v < r.lo || v > r.hi))
            bad = std::string("a ") + key + " of " + std::to_string(v) + ", outside " +
                  std::to_string(r.lo) + ".." + std::to_string(r.hi);
    };
}

bool read_inidata(const net_body& body, net_inidata& out) {
    VxBytes data;
    if (!inflated(NET_INIDATA, body, data)) return false;
    reader r(data);
    const std::string shortfall = "ends early";
    // Nine int32 for each army and the byte that counts the unit types; the takes up to that count
    // need no further check.
    if (!r.has(NUM_ARMIES * 36 + 1)) return refuse(shortfall);
    net_inidata t;
    for (_armystats& a : t.armies) {
        a.pricefraction = r.i32();
        a.movemod = r.i32();
        a.rangemaxmod = r.i32();
        for (int k = 0; k < 3; ++k) {
            a.attackfraction[k] = r.i32();
            a.resistfraction[k] = r.i32();
        }
        std::string bad;
        each_army_number(a, range_check(bad));
        if (!bad.empty()) return refuse("an army with " + bad);
    }
    const int n = r.byte();
    // Checked before the list is sized. The table is built in a local, so a fault in the last unit
    // leaves the caller's old table whole.
    if (n > MAX_UNIT_TYPES) return refuse(std::to_string(n) + " unit types, more than 30");
    t.units.resize(size_t(n));
    for (unitprops& u : t.units) {
        if (!take_text32(r, u.name) || !take_text32(r, u.description))
            return refuse("a unit text longer than the message");
        // The fixed part of a unit: six int16 (12), the price (4), seven int16 (14), four flags
        // (4), tech level (2), burn flag (1), blast radius and attack delay (4), and six int16 of
        // attack and resistance (12), 53 in all.
        if (!r.has(53)) return refuse(shortfall);
        for (int16_t* v :
             {&u._move, &u.movetype, &u.attacktype, &u.basetype, &u._rangemin, &u._rangemax})
            *v = r.i16();
        u._price = r.i32();
        for (int16_t* v : {&u.loadcapacity, &u.loadtype, &u.canhit, &u.attackparticle,
                           &u.attacksound, &u.movesound, &u.moveparticle})
            *v = r.i16();
        for (bool* v : {&u.cancapture, &u.isarmy[0], &u.isarmy[1], &u.isarmy[2]})
            *v = r.byte() != 0;
        u.techlevel = r.i16();
        u.attacksburn = r.byte() != 0;
        u.blastradius = r.i16();
        u.attackdelay = r.i16();
        for (int k = 0; k < 3; ++k) {
            u._attack[k] = r.i16();
            u._resist[k] = r.i16();
        }
        std::string bad;
        each_unit_number(u, range_check(bad));
        if (!bad.empty()) return refuse(u.name + " has " + bad);
    }
    out = std::move(t);
    return true;
}

// ---- Set-up, joiners to the host ----

VxBytes msg_clientready(bool ready) {
    return write_plain(L_CLIENTREADY, {ready});
}

bool read_clientready(const net_body& body, bool& ready) {
    int32_t v;
    if (!read_plain(L_CLIENTREADY, body, nullptr, &v)) return false;
    ready = v != 0;
    return true;
}

// From a joiner this identifier carries only his own slot, while the host's message with the same
// identifier carries a slot and a character. It asks for a step forwards or backwards and doesn't
// name the character wanted.
VxBytes msg_character_step(bool back, int own_slot) {
    VxBytes m = start(back ? NET_CHARACTER_R : NET_CHARACTER);
    put_byte(m, own_slot);
    return m;
}

VxBytes msg_team_step(bool back, int own_slot, int own_team) {
    VxBytes m = start(back ? NET_PLAYERTEAM_R : NET_PLAYERTEAM);
    put_byte(m, own_slot);
    put_byte(m, own_team);
    return m;
}

VxBytes msg_tint_step(bool back) {
    return start(back ? NET_CLIENT_TINTCYCLE_R : NET_CLIENT_TINTCYCLE);
}

VxBytes msg_client_playerdata(const std::string& name, const std::string& token) {
    VxBytes body;
    put_string8(body, name);
    // An empty token is left out altogether, without even a length byte, so the message ends
    // behind the name. The reader with a token takes that ending as an empty token.
    if (!token.empty()) put_string8(body, token);
    return compressed_after(NET_PLAYERDATA, body);
}

// The name at the front of a joiner's inflated 52.
static bool take_name(reader& r, std::string& name) {
    // Moves the cursor just past the name, where a token may follow. Unlike in the player table, a
    // length of 0 is refused here, since a joiner has to have a name.
    if (!r.has(1)) return refuse("holds no name");
    const int n = r.byte();
    if (n < 1 || n > int(NET_NAME_MAX)) return refuse("a name of " + std::to_string(n) + " bytes");
    if (!r.has(n)) return refuse("a name longer than the message");
    name = r.bytes(n);
    return true;
}

// Whatever follows the name is ignored, so a message that also carries a token is read just as
// well.
bool read_client_playerdata(const net_body& body, std::string& name) {
    VxBytes data;
    if (!inflated(NET_PLAYERDATA, body, data)) return false;
    reader r(data);
    return take_name(r, name);
}

bool read_client_playerdata(const net_body& body, std::string& name, std::string& token) {
    VxBytes data;
    if (!inflated(NET_PLAYERDATA, body, data)) return false;
    reader r(data);
    std::string n, t;
    if (!take_name(r, n)) return false;
    // The token is optional, and one shorter than the full length passes, an empty one included;
    // only a longer one is refused. Whether it is the right token is for the caller to decide.
    if (r.has(1)) {
        const int k = r.byte();
        if (k > int(NET_TOKEN_LENGTH)) return refuse("a token of " + std::to_string(k) + " bytes");
        if (!r.has(k)) return refuse("a token longer than the message");
        t = r.bytes(k);
    }
    name = n;
    token = t;
    return true;
}

// ---- The map data message ----

static std::string unknown_tile(int set, int number) {
    return "a tile of set " + std::to_string(set) + ", number " + std::to_string(number) +
           ", outside the picture sets";
}

// Size and number of players, three bytes a tile, a counted list of units, eight bytes for each
// unit type, and the name up to the end without a length. The tiles' count follows from the size,
// and the number of unit types isn't sent.
VxBytes msg_mapdata(const net_mapdata& m) {
    VxBytes body;
    put_byte(body, m.length);
    put_byte(body, m.height);
    put_byte(body, m.numplayers);
    // The dimensions are raised to 0 before they become unsigned; a negative one would otherwise
    // turn into a huge count.
    const size_t tiles = size_t(std::max(m.length, 0)) * size_t(std::max(m.height, 0));
    for (size_t i = 0; i < tiles; ++i) {
        // When the list is shorter than the size promises, the rest is filled with tile 0 of set 0
        // without an owner, because the reader counts on length times height records.
        const net_maptile t = i < m.tiles.size() ? m.tiles[i] : net_maptile{0, 0, -1};
        put_byte(body, t.set);
        put_byte(body, t.number);
        put_byte(body, t.owner);
    }
    const size_t n = std::min(m.units.size(), size_t(NET_MAX_MAPUNITS));
    put_byte(body, int(n));
    for (size_t i = 0; i < n; ++i) {
        const net_mapunit& u = m.units[i];
        for (int v : {u.type, u.x, u.y, u.player}) put_byte(body, v);
    }
    for (size_t i = 0; i < m.weight.size(); ++i) {
        body.appendVariable(m.weight[i]);
        // weight decides how many pairs are sent; a type without a limit gets 0, so the pairs stay
        // aligned.
        body.appendVariable(i < m.limit.size() ? m.limit[i] : 0);
    }
    body.appendString(m.name);
    return compressed_after(NET_MAPDATA, body);
}

// numunits is the size of the receiver's unit table and must equal the host's. The message doesn't
// repeat it, and with another number the weights, limits and name would be taken from the wrong
// bytes.
bool read_mapdata(const net_body& body, int numunits, net_mapdata& out) {
    VxBytes data;
    if (!inflated(NET_MAPDATA, body, data)) return false;
    reader r(data);
    if (!r.has(3)) return refuse("ends before the map's size");
    net_mapdata m;
    m.length = r.byte();
    m.height = r.byte();
    m.numplayers = r.byte();
    // The size is checked before it is multiplied and used to size the list. The largest map, 50
    // by 50, then needs 3 * 2500 + 1 = 7501 bytes, the last being the count of units.
    if (m.length < 1 || m.length > 50 || m.height < 1 || m.height > 50)
        return refuse("a map of " + std::to_string(m.length) + " by " + std::to_string(m.height));
    const long tiles = long(m.length) * m.height;
    if (!r.has(3 * tiles + 1)) return refuse("ends within the tiles");
    m.tiles.resize(size_t(tiles));
    for (net_maptile& t : m.tiles) {
        t.set = r.byte();
        t.number = r.byte();
        const int owner = r.byte();
        // An unowned tile was written as -1 and arrives as 255; everything above 3 becomes -1
        // again instead of being refused.
        t.owner = owner <= 3 ? owner : -1;
        if (!valid_tile(t.set, t.number)) return refuse(unknown_tile(t.set, t.number));
    }
    const int n = r.byte();
    if (n > NET_MAX_MAPUNITS || !r.has(4L * n))
        return refuse(std::to_string(n) + " units, more than it holds");
    // Bounds made from the size in this very message: the units are checked against the map being
    // sent, not the one in play.
    const net_bounds b{m.length, m.height, numunits};
    m.units.resize(size_t(n));
    for (net_mapunit& u : m.units) {
        u.type = r.byte();
        u.x = r.byte();
        u.y = r.byte();
        u.player = r.byte();
        if (u.player > 3) return refuse("a unit of player " + std::to_string(u.player));
        if (u.type >= numunits) return refuse("a unit of type " + std::to_string(u.type));
        if (!b.on_map(u.x, u.y)) return refuse("a unit off the map");
    }
    // A negative count is turned away before the resizes below convert it to an unsigned size.
    if (numunits < 0 || !r.has(8L * numunits))
        return refuse("the profile is shorter than the table");
    m.weight.resize(size_t(numunits));
    m.limit.resize(size_t(numunits));
    for (int i = 0; i < numunits; ++i) {
        m.weight[size_t(i)] = r.i32();
        m.limit[size_t(i)] = r.i32();
    }
    // The name has no length of its own and takes what is left, up to NET_STRING_MAX bytes; the
    // surplus is ignored. It may be empty.
    m.name = r.bytes(std::min<long>(r.left(), long(NET_STRING_MAX)));
    out = std::move(m);
    return true;
}

// ---- The turn start's synchronisation, the battle result and the winner
// screen's statistics ----

VxBytes msg_updatingtiles(const std::vector<net_tilerecord>& tiles) {
    // Records carry neither a tile's place nor their number, so host and joiner must walk the map
    // in the same order.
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

bool read_updatingtiles(const net_body& body, size_t count, std::vector<net_tilerecord>& out) {
    VxBytes data;
    if (!inflated(NET_UPDATINGTILES, body, data)) return false;
    // The length has to match exactly, unlike in most readers here, which ignore a surplus: for a
    // map of 10 by 8 that is 80 * 5 = 400 bytes. After this test the takes below can't run past
    // the end.
    if (data.size() != count * 5) return refuse("tiles that don't fit the map");
    std::vector<net_tilerecord> tiles(count);
    reader r(data);
    for (net_tilerecord& t : tiles) {
        t.burning = r.byte() != 0;
        const int burnedfor = r.byte();
        // The byte counts only for a burning tile. A -1 from the sender would arrive as 255, so a
        // tile that doesn't burn is set to -1 whatever came.
        t.burnedfor = static_cast<int16_t>(t.burning ? burnedfor : -1);
        t.set = static_cast<int16_t>(r.byte());
        t.number = static_cast<int16_t>(r.byte());
        const int owner = r.byte();
        t.owner = static_cast<int16_t>(owner <= 3 ? owner : -1);
        if (!valid_tile(t.set, t.number)) return refuse(unknown_tile(t.set, t.number));
    }
    out = std::move(tiles);
    return true;
}

// Healths run 0..10; a number that is none (NaN) is outside too.
static bool valid_health(float h) {
    return h >= 0.0f && h <= 10.0f;
}

VxBytes msg_unithealth(const net_unithealth& h) {
    VxBytes m = start(NET_UNITHEALTH);
    put_byte(m, h.x);
    put_byte(m, h.y);
    put_float(m, h.health);
    return m;
}

bool read_unithealth(const net_body& body, const net_bounds& b, net_unithealth& out) {
    reader r(body);
    // Less 1 for the identifier, which leaves 6: x, y and the four bytes of the float.
    if (!r.has(long(net_min_length(FROM_HOST, NET_UNITHEALTH)) - 1)) return refuse("too short");
    net_unithealth h;
    h.x = r.byte();
    h.y = r.byte();
    h.health = r.f32();
    if (!b.on_map(h.x, h.y)) return refuse("names a tile off the map");
    if (!valid_health(h.health)) return refuse("a health outside 0..10");
    out = h;
    return true;
}

VxBytes msg_finishedsync() {
    return start(NET_FINISHEDSYNC);
}

// The most a count byte can hold. It limits the battle lists as well as the steps of a move.
static const size_t MAX_COUNT = 255;

// Gives back the number it wrote, and the caller must then write exactly that many entries.
// Entries beyond the 255th are dropped.
template <typename T> static size_t put_count(VxBytes& m, const std::vector<T>& list) {
    const size_t n = std::min(list.size(), MAX_COUNT);
    put_byte(m, int(n));
    return n;
}

// A hit takes a health below 0, which is dead as 0 is: it travels as 0.
static void put_healths(VxBytes& m, const std::vector<net_healthentry>& list) {
    const size_t n = put_count(m, list);
    for (size_t i = 0; i < n; ++i) {
        put_byte(m, list[i].x);
        put_byte(m, list[i].y);
        // A health is also capped at 10, since the reader refuses the whole battle for a single
        // value outside 0..10: -3.5 goes out as 0 and 12 as 10.
        put_float(m, std::min(std::max(list[i].health, 0.0f), 10.0f));
    }
}

// Seven fixed bytes and three counted lists. With 255 entries in each that is 7 + 2 * (1 + 255 *
// 6) + 1 + 255 * 2 = 3580 bytes, which fits the cap of 4096; a larger entry has to be weighed
// against it.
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

static const char* const BATTLE_SHORT = "ends early";
static const char* const BATTLE_OFF_MAP = "names a tile off the map";

// Adds to the list without clearing it, so it expects an empty one. The count is held against the
// bytes left before the loop, at six bytes an entry: x, y and a float.
static bool read_healths(reader& r, const net_bounds& b, std::vector<net_healthentry>& list) {
    if (!r.has(1)) return refuse(BATTLE_SHORT);
    const int n = r.byte();
    if (!r.has(6L * n)) return refuse(BATTLE_SHORT);
    for (int i = 0; i < n; ++i) {
        net_healthentry e;
        e.x = r.byte();
        e.y = r.byte();
        e.health = r.f32();
        if (!b.on_map(e.x, e.y)) return refuse(BATTLE_OFF_MAP);
        if (!valid_health(e.health)) return refuse("a health outside 0..10");
        list.push_back(e);
    }
    return true;
}

bool read_battledata(const net_body& body, const net_bounds& bounds, net_battledata& out) {
    VxBytes data;
    if (!inflated(NET_BATTLEDATA, body, data)) return false;
    reader r(data);
    if (!r.has(7)) return refuse(BATTLE_SHORT);
    net_battledata b;
    b.attacker.x = r.byte();
    b.attacker.y = r.byte();
    b.defender.x = r.byte();
    b.defender.y = r.byte();
    b.counter = r.byte() != 0;
    b.a_attackdelay = r.byte();
    b.d_attackdelay = r.byte();
    // Only the places are checked here. Whether units stand on these tiles is for the caller to
    // find out.
    if (!bounds.on_map(b.attacker.x, b.attacker.y) || !bounds.on_map(b.defender.x, b.defender.y))
        return refuse(BATTLE_OFF_MAP);
    // The left side is evaluated first and moves the cursor to the second list, so the order of
    // these two calls is part of the format.
    if (!read_healths(r, bounds, b.healths[0]) || !read_healths(r, bounds, b.healths[1]))
        return false;
    if (!r.has(1)) return refuse(BATTLE_SHORT);
    const int n = r.byte();
    if (!r.has(2L * n)) return refuse(BATTLE_SHORT);
    for (int i = 0; i < n; ++i) {
        net_tile t;
        t.x = r.byte();
        t.y = r.byte();
        if (!bounds.on_map(t.x, t.y)) return refuse(BATTLE_OFF_MAP);
        b.ignite.push_back(t);
    }
    out = std::move(b);
    return true;
}

VxBytes msg_stats(const net_stats& s) {
    VxBytes body;
    // There is no count: the table must come to exactly 20 int32, the 80 bytes that read_stats
    // asks for and the cap allows.
    for (const auto& p : s.values)
        for (int32_t v : p) body.appendVariable(v);
    return compressed_after(NET_STATS, body);
}

bool read_stats(const net_body& body, net_stats& out) {
    VxBytes data;
    if (!inflated(NET_STATS, body, data)) return false;
    reader r(data);
    if (!r.has(80)) return refuse("ends early");
    net_stats s;
    for (auto& p : s.values)
        for (int32_t& v : p) {
            v = r.i32();
            // Counts and sums of money, none below 0.
            if (v < 0) return refuse("a statistic of " + std::to_string(v));
        }
    out = s;
    return true;
}

// ---- Play, host to joiners ----

VxBytes msg_playergone(int player) {
    return write_plain(L_PLAYERGONE, {player});
}

// For layouts with a single field; the one value is filled through its address.
static bool read_player(const layout& l, const net_body& body, int& player) {
    int32_t v;
    if (!read_plain(l, body, nullptr, &v)) return false;
    player = v;
    return true;
}

VxBytes msg_newturn(int pturn) {
    return write_plain(L_NEWTURN, {pturn});
}

bool read_playergone(const net_body& body, int& player) {
    return read_player(L_PLAYERGONE, body, player);
}

bool read_newturn(const net_body& body, int& player) {
    return read_player(L_NEWTURN, body, player);
}

// The cash is the player's new balance, not the price: a joiner sets it as it stands, which keeps
// his figure equal to the host's. A balance outside 0..1000000 makes the receiver refuse the whole
// message, and the unit with it.
VxBytes msg_newunit(const net_newunit& u) {
    return write_plain(L_NEWUNIT, {u.player, u.type, u.x, u.y, u.cash});
}

bool read_newunit(const net_body& body, const net_bounds& b, net_newunit& out) {
    int32_t v[5];
    if (!read_plain(L_NEWUNIT, body, &b, v)) return false;
    out = {v[0], v[1], v[2], v[3], v[4]};
    return true;
}

// Both directions share this form and differ only in the identifier. Steps beyond the 255th aren't
// sent, so a longer walk would end early on the other side.
static VxBytes write_move(netids id, const net_move& m) {
    VxBytes msg = start(id);
    put_byte(msg, m.x);
    put_byte(msg, m.y);
    const size_t n = std::min(m.steps.size(), MAX_COUNT);
    put_byte(msg, int(n));
    for (size_t i = 0; i < n; ++i) put_byte(msg, m.steps[i]);
    return msg;
}

// Checks the starting tile and that each step is one of the four directions, not that the walk
// stays on the map; a joiner tests that with path_on_map. A move of no steps passes here.
static bool read_move(netids id, net_direction dir, const net_body& body, const net_bounds& b,
                      net_move& out) {
    reader r(body);
    if (!r.has(long(net_min_length(dir, id)) - 1)) return refuse("too short");
    net_move m;
    m.x = r.byte();
    m.y = r.byte();
    const int n = r.byte();
    if (!r.has(n)) return refuse("short of its steps");
    if (!b.on_map(m.x, m.y)) return refuse("names a tile off the map");
    m.steps.resize(size_t(n));
    for (int32_t& s : m.steps) {
        s = r.byte();
        if (s < 1 || s > 4) return refuse("a step outside 1..4");
    }
    out = std::move(m);
    return true;
}

VxBytes msg_moveunit(const net_move& m) {
    return write_move(NET_MOVEUNIT, m);
}

VxBytes msg_client_moveunit(const net_move& m) {
    return write_move(NET_CLIENT_MOVEUNIT, m);
}

bool read_moveunit(const net_body& body, const net_bounds& b, net_move& out) {
    return read_move(NET_MOVEUNIT, FROM_HOST, body, b, out);
}

bool read_client_moveunit(const net_body& body, const net_bounds& b, net_move& out) {
    return read_move(NET_CLIENT_MOVEUNIT, FROM_JOINER, body, b, out);
}

// A slot within 0..49 needn't hold a unit: the receiver still has to look whether one is in play
// there.
static bool read_unitref(const layout& l, const net_body& body, net_unitref& out) {
    int32_t v[2];
    if (!read_plain(l, body, nullptr, v)) return false;
    out = {v[0], v[1]};
    return true;
}

VxBytes msg_standby(int pturn, int unit) {
    return write_plain(L_STANDBY, {pturn, unit});
}

VxBytes msg_deployportal(int pturn, int unit) {
    return write_plain(L_DEPLOYPORTAL, {pturn, unit});
}

bool read_standby(const net_body& body, net_unitref& out) {
    return read_unitref(L_STANDBY, body, out);
}

bool read_deployportal(const net_body& body, net_unitref& out) {
    return read_unitref(L_DEPLOYPORTAL, body, out);
}

static bool read_unittile(const layout& l, const net_body& body, const net_bounds& b,
                          net_unittile& out) {
    int32_t v[4];
    if (!read_plain(l, body, &b, v)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

VxBytes msg_mechanic_capture(const net_unittile& c) {
    return write_plain(L_MECHCAPTURE, {c.player, c.slot, c.x, c.y});
}

VxBytes msg_teleport(const net_unittile& t) {
    return write_plain(L_TELEPORT, {t.player, t.slot, t.x, t.y});
}

bool read_mechanic_capture(const net_body& body, const net_bounds& b, net_unittile& out) {
    return read_unittile(L_MECHCAPTURE, body, b, out);
}

bool read_teleport(const net_body& body, const net_bounds& b, net_unittile& out) {
    return read_unittile(L_TELEPORT, body, b, out);
}

// Serves both directions, whose layouts have the same five fields in the same order.
static bool read_unload_as(const layout& l, const net_body& body, const net_bounds& b,
                           net_unload& out) {
    int32_t v[5];
    if (!read_plain(l, body, &b, v)) return false;
    out = {v[0], v[1], v[2], v[3], v[4]};
    return true;
}

VxBytes msg_unload(const net_unload& u) {
    return write_plain(L_UNLOAD, {u.x, u.y, u.loadslot, u.tx, u.ty});
}

VxBytes msg_client_unload(const net_unload& u) {
    return write_plain(L_CLIENT_UNLOAD, {u.x, u.y, u.loadslot, u.tx, u.ty});
}

bool read_unload(const net_body& body, const net_bounds& b, net_unload& out) {
    return read_unload_as(L_UNLOAD, body, b, out);
}

bool read_client_unload(const net_body& body, const net_bounds& b, net_unload& out) {
    return read_unload_as(L_CLIENT_UNLOAD, body, b, out);
}

// The copy begins with the refused order's own identifier, which the joiner looks at to tell a
// refused purchase from other orders. It is cut to the length read_ohnoyoudont accepts.
VxBytes msg_ohnoyoudont(const VxBytes& rejected) {
    VxBytes m = start(NET_OHNOYOUDONT);
    m.append(rejected, 0, long(std::min(rejected.size(), NET_COMMAND_MAX)));
    return m;
}

// An empty copy is accepted: when it isn't the joiner's turn, the host answers with the identifier
// alone.
bool read_ohnoyoudont(const net_body& body, VxBytes& rejected) {
    if (body.size() > NET_COMMAND_MAX) return refuse("a copy longer than any command");
    rejected = body.copy();
    return true;
}

VxBytes msg_player_surrender(const net_surrender& s) {
    return write_plain(L_SURRENDER, {s.player, s.target});
}

bool read_player_surrender(const net_body& body, net_surrender& out) {
    int32_t v[2];
    if (!read_plain(L_SURRENDER, body, nullptr, v)) return false;
    out = {v[0], v[1]};
    return true;
}

VxBytes msg_newcontroller(const net_newcontroller& c) {
    return write_plain(L_NEWCONTROLLER, {c.player, c.controller});
}

bool read_newcontroller(const net_body& body, net_newcontroller& out) {
    int32_t v[2];
    if (!read_plain(L_NEWCONTROLLER, body, nullptr, v)) return false;
    out = {v[0], v[1]};
    return true;
}

// ---- Play, joiners to the host ----

VxBytes msg_client_endturn() {
    return start(NET_CLIENT_ENDTURN);
}

// Names neither the player nor the cash. The host takes the player from the turn and works out the
// money itself.
VxBytes msg_client_newunit(const net_client_newunit& u) {
    return write_plain(L_CLIENT_NEWUNIT, {u.type, u.x, u.y});
}

bool read_client_newunit(const net_body& body, const net_bounds& b, net_client_newunit& out) {
    int32_t v[3];
    if (!read_plain(L_CLIENT_NEWUNIT, body, &b, v)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

VxBytes msg_client_standby(int pturn, int unit) {
    return write_plain(L_CLIENT_STANDBY, {pturn, unit});
}

VxBytes msg_client_deploy(int unit) {
    return write_plain(L_CLIENT_DEPLOY, {unit});
}

bool read_client_standby(const net_body& body, int& slot) {
    int32_t v[2];
    if (!read_plain(L_CLIENT_STANDBY, body, nullptr, v)) return false;
    // The first value, the sender's player number, is deliberately passed over.
    slot = v[1];
    return true;
}

bool read_client_deploy(const net_body& body, int& slot) {
    int32_t v;
    if (!read_plain(L_CLIENT_DEPLOY, body, nullptr, &v)) return false;
    slot = v;
    return true;
}

// The bounds come from the caller, who may pass very wide ones. The host does so for captures and
// teleports, so a tile off the map gets through here and is judged by the rules of the order.
static bool read_slottile(const layout& l, const net_body& body, const net_bounds& b,
                          net_slottile& out) {
    int32_t v[3];
    if (!read_plain(l, body, &b, v)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

VxBytes msg_client_mechcap(const net_slottile& c) {
    return write_plain(L_CLIENT_MECHCAP, {c.slot, c.x, c.y});
}

VxBytes msg_client_teleport(const net_slottile& t) {
    return write_plain(L_CLIENT_TELEPORT, {t.slot, t.x, t.y});
}

bool read_client_mechcap(const net_body& body, const net_bounds& b, net_slottile& out) {
    return read_slottile(L_CLIENT_MECHCAP, body, b, out);
}

bool read_client_teleport(const net_body& body, const net_bounds& b, net_slottile& out) {
    return read_slottile(L_CLIENT_TELEPORT, body, b, out);
}

// Attacker's tile first, then the defender's. The host looks for the joiner's own unit on the
// first, and swapped tiles would still pass every range check.
VxBytes msg_client_attack(const net_attack& a) {
    return write_plain(L_CLIENT_ATTACK, {a.ax, a.ay, a.dx, a.dy});
}

bool read_client_attack(const net_body& body, const net_bounds& b, net_attack& out) {
    int32_t v[4];
    if (!read_plain(L_CLIENT_ATTACK, body, &b, v)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

VxBytes msg_client_surrender(int target) {
    return write_plain(L_CLIENT_SURRENDER, {target});
}

// The target travels as a signed byte, so 255 is read as -1. On a refusal target keeps what the
// caller put in it.
bool read_client_surrender(const net_body& body, int& target) {
    int32_t v;
    if (!read_plain(L_CLIENT_SURRENDER, body, nullptr, &v)) return false;
    target = v;
    return true;
}

// ---- Tokens the host hands out ----

static VxBytes with_token(netids id, const std::string& token) {
    VxBytes m = start(id);
    m.appendString(token);
    return m;
}

VxBytes msg_chatproof(const std::string& token) {
    return with_token(NET_CHATPROOF, token);
}

VxBytes msg_go(const std::string& token) {
    return with_token(NET_GO, token);
}

bool read_token(const net_body& body, std::string& token) {
    // Refuses a token that is too short; bytes after the full length are ignored. The old token is
    // cleared only once the new one is known to be complete.
    if (body.size() < NET_TOKEN_LENGTH)
        return refuse("a token of " + std::to_string(body.size()) + " bytes");
    token.clear();
    for (size_t i = 0; i < NET_TOKEN_LENGTH; ++i) token.push_back(char(body.getByte(long(i))));
    return true;
}
