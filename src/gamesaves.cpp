/*
 * Writes the game in play to a save file and rebuilds a game from one. A save is Lua text: the
 * writer formats the global game state into one string in memory, then writes it on the spot or on
 * a background thread. Loading runs a Lua script that reads the file and calls back into the
 * loader functions registered here, which check each value before they store it in the map, the
 * players and the options. Those calls depend on their order: map size before tiles, tiles before
 * the player count, players by rising index, then units, their loads and the loads' own loads. The
 * first call blanks the running game, and a load that fails after that leaves a blank game behind.
 */
#include "gamesaves.h"

#include "debuglog.h"
#include "gamestate.h"
#include "luastate.h"
#include "map.h"
#include "netprotocol.h"
#include "platform/files.h"
#include "player.h"
#include "tables.h"
#include "units.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include <lua.hpp>

const char* const DEBUG_SAVE_PATH = "saves/gamedebug.sav";
// Shown in place of an empty title; the save menu compares a slot's label with it.
const char* const UNTITLED_SAVE = "(untitled)";

// The format's field names, each spelt once: the writer writes them, the
// loader functions read them, and the script passes a save's values on to
// each loader function by its list in `loader_fields`.
namespace field {
const char* const NAME = "name";
const char* const MAP = "map";
const char* const LENGTH = "length";
const char* const HEIGHT = "height";
const char* const TILES = "tiles";
const char* const NUM = "num";
const char* const OWNER = "owner";
const char* const BURNEDFOR = "burnedfor";
const char* const USEDFOR = "usedfor";
const char* const OPTIONS = "options";
const char* const TURN = "turn";
const char* const FUNDING = "funding";
const char* const SHOWDAMAGE = "showdamage";
const char* const TIMELIMIT = "timelimit";
const char* const TIME = "time";
const char* const TECHLEVEL = "techlevel";
const char* const OILTURNS = "oilturns";
const char* const PLAYERS = "players";
const char* const PLAYING = "playing";
const char* const WASEVERPLAYING = "waseverplaying";
const char* const ARMY = "army";
const char* const TEAM = "team";
const char* const TINTCOLOR = "tintcolor";
const char* const CONTROLLER = "controller";
const char* const CASH = "cash";
const char* const STATS = "stats";
const char* const RAISED = "raised";
const char* const SPENT = "spent";
const char* const PRODUCED = "produced";
const char* const KILLED = "killed";
const char* const LOST = "lost";
const char* const UNITS = "units";
const char* const TYPE = "type";
const char* const X = "x";
const char* const Y = "y";
const char* const HEALTH = "health";
const char* const ATTACKDELAY = "attackdelay";
const char* const CANMOVE = "canmove";
const char* const READY = "ready";
const char* const LOADEDUNITS = "loadedunits";
const char* const SUBLOADS = "subloads";
} // namespace field

using namespace field;

// The fields of the table each loader function takes last.
static const struct {
    // The global name under which the script calls the function. Values passed by position, such
    // as a tile's x and y or a player's index, are not in the lists. Neither is waseverplaying,
    // since set_playerdata marks its player as having played by itself.
    const char* loader;
    std::vector<const char*> fields;
} loader_fields[] = {
    {"set_maptile", {NUM, OWNER, BURNEDFOR, USEDFOR}},
    {"set_gameoptions", {TURN, FUNDING, SHOWDAMAGE, TIMELIMIT, TIME, TECHLEVEL, OILTURNS}},
    {"set_playerdata", {NAME, PLAYING, ARMY, TEAM, TINTCOLOR, CONTROLLER, CASH}},
    {"set_playerstats", {RAISED, SPENT, PRODUCED, LOST, KILLED}},
    {"add_unit", {TYPE, X, Y, ATTACKDELAY, CANMOVE, READY, HEALTH}},
    {"add_unit_load", {TYPE, HEALTH}},
    {"add_unit_subload", {TYPE, HEALTH}},
};

// Slots count from 0, so slot 3 is saves/game3.sav.
std::string save_slot_path(int slot) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "saves/game%-1d.sav", slot);
    return buf;
}

std::string spaces(unsigned int num) {
    return std::string(num, ' ');
}

// Has the script's `serialize` turn a string into Lua source that reads back as the same string.
// Each failure gives a pair of quotes, an empty Lua string, so the save still parses and only this
// one text is lost.
std::string lua_serialized(const std::string& str) {
    lua_State* L = lua_state::get_instance();
    if (!L) {
        qfdebug("Error serializing string " + str + ": no Lua state");
        return "''";
    }
    // The stack height is noted here and restored on each way out, so the call leaves the shared
    // interpreter's stack as it found it.
    const int top = lua_gettop(L);
    lua_getglobal(L, "serialize");
    lua_pushlstring(L, str.data(), str.size());
    if (lua_pcall(L, 1, 1, 0) != 0) {
        const char* msg = lua_tostring(L, -1);
        qfdebug("Error serializing string " + str + ": " + (msg ? msg : "(no message)"));
        lua_settop(L, top);
        return "''";
    }
    std::string out;
    // Lua counts a number as a string here too. The bytes are copied before the stack is cut back,
    // because Lua may free the string once nothing refers to it.
    if (lua_isstring(L, -1)) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        out.assign(s, len);
    } else {
        qfdebug("Error, returned serialization thing wasn't a string");
        out = "''";
    }
    lua_settop(L, top);
    return out;
}

// ---------------------------------------------------------------------------
// Writer

// One tab, then k blanks.
static std::string ind(unsigned k) {
    return "\t" + spaces(k);
}

// "name = ", as every line of the format but the tiles' has it.
static std::string is(const char* name) {
    return std::string(name) + " = ";
}

// Writes one line per map row and one small table per tile. A field at its usual value is left out
// to keep the file short, yet set_maptile insists on all four, so the script has to fill the gaps
// before it calls.
static void write_tiles(std::ostream& out) {
    out << "\t       " << is(TILES) << "{";
    for (int y = 0; y < worldmap.get_height(); ++y) {
        if (y > 0) out << ind(16);
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            // Set and number share one code: set 2, number 7 is written as 207, and l_set_maptile
            // splits it again by dividing by 100. This only works while a number stays below 100.
            out << "{" << NUM << "=" << t->get_set() * 100 + t->get_number();
            if (t->get_owner() != -1) out << "," << OWNER << "=" << t->get_owner();
            // Written even when it is 0, because the field's presence is what says that the tile
            // burns.
            if (t->burning) out << "," << BURNEDFOR << "=" << t->burnedfor;
            if (t->turnsused > 0) out << "," << USEDFOR << "=" << t->turnsused;
            out << "},";
        }
        out << "\n";
    }
    out << ind(16) << "},  --end of tiles\n";
}

// Writes a unit with up to two loads, each of which can hold two of its own. The unit's roster
// index isn't written; the loader gets a new one from create_unit.
static void write_unit(std::ostream& out, const _unit& u) {
    out << ind(21) << "{" << is(TYPE) << u.type << ",\n";
    out << ind(22) << is(X) << u.tilex << ",\n";
    out << ind(22) << is(Y) << u.tiley << ",\n";
    out << ind(22) << is(HEALTH) << u.health << ",\n";
    if (u.attackdelay != 0) out << ind(22) << is(ATTACKDELAY) << u.attackdelay << ",\n";
    out << ind(22) << is(CANMOVE) << (u.canmove ? 1 : 0) << ",\n";
    out << ind(22) << is(READY) << u.ready << ",\n";
    if (u.load[0].loaded == 1 || u.load[1].loaded == 1) {
        out << ind(22) << is(LOADEDUNITS) << "{\n";
        for (const _loadedunit& l : u.load) {
            // Empty slots are skipped and leave no mark, so a unit carried in the second slot
            // alone comes back in the first, which the loader fills first.
            if (l.loaded != 1) continue;
            out << ind(37) << "{" << is(TYPE) << l.type << ",\n";
            out << ind(38) << is(HEALTH) << l.health << ",\n";
            if (l.subload[0].loaded == 1 || l.subload[1].loaded == 1) {
                out << ind(38) << is(SUBLOADS) << "{\n";
                for (const _subload& s : l.subload)
                    if (s.loaded == 1)
                        out << ind(50) << "{" << is(TYPE) << s.type << ", " << is(HEALTH)
                            << s.health << "},\n";
                out << ind(49) << "},\n";
            }
            out << ind(37) << "},\n";
        }
        out << ind(36) << "},\n";
    }
    out << ind(21) << "},\n";
}

// A player who is out of the game but once took part keeps name, cash and statistics in the file.
// A slot that was never used gets just playing = 0 and waseverplaying = 0.
static void write_player(std::ostream& out, int p) {
    const _player& pl = player[p];
    out << ind(11) << "{" << is(PLAYING) << (pl.playing ? 1 : 0) << ",\n";
    if (!pl.playing) out << ind(12) << is(WASEVERPLAYING) << (pl.everplaying ? 1 : 0) << ",\n";
    if (pl.everplaying) {
        out << ind(12) << is(NAME) << lua_serialized(pl.name) << ",\n";
        out << ind(12) << is(ARMY) << pl.number << ",\n";
        out << ind(12) << is(TEAM) << pl.team << ",\n";
        out << ind(12) << is(TINTCOLOR) << pl.tintcolor << ",\n";
        out << ind(12) << is(CONTROLLER) << pl.controller << ",\n";
        out << ind(12) << is(CASH) << pl.cash << ",\n";
        out << ind(12) << STATS << "={" << is(RAISED) << pl.stats.raised << ",\n";
        out << ind(12) << "       " << is(SPENT) << pl.stats.spent << ",\n";
        out << ind(12) << "       " << is(PRODUCED) << pl.stats.produced << ",\n";
        out << ind(12) << "       " << is(KILLED) << pl.stats.killed << ",\n";
        out << ind(12) << "       " << is(LOST) << pl.stats.lost << "},\n";
        out << ind(12) << is(UNITS) << "{\n";
        for (const _unit& u : pl.unit)
            if (u.exists == 1) write_unit(out, u);
        out << ind(20) << "},  --end of units for player " << p << "\n";
    }
    out << ind(11) << "},  --end of player " << p << "\n";
}

// An option's label, padded so that the values line up after the longest.
static std::string option(const char* name) {
    return std::string(name) + " =" + spaces(unsigned(11 - std::strlen(name)));
}

// Builds the whole file in memory from the globals. It has to run on the thread that changes the
// game, so that the text shows one moment of it.
static std::string saved_game_text(const std::string& savetitle) {
    // The record itself rather than `game`, which start-up sets.
    const gamestate& g = *gamestate::getinstance();
    std::ostringstream out;
    // Healths are written as a plain stream writes a float, whatever the
    // user's locale would make of the decimal point.
    out.imbue(std::locale::classic());
    // The file is itself a piece of Lua: a call of `savedgame` with one table.
    out << "savedgame {\n";
    out << "\t" << is(NAME) << lua_serialized(savetitle) << ",\n";
    out << "\t" << is(MAP) << "{" << is(NAME) << lua_serialized(worldmap.get_name()) << ",\n";
    out << "\t       " << is(LENGTH) << worldmap.get_length() << ",\n";
    out << "\t       " << is(HEIGHT) << worldmap.get_height() << ",\n";
    write_tiles(out);
    out << "\t      },  --end of map\n\n";
    out << "\t" << is(OPTIONS) << "{" << option(TURN) << g.pturn << ",\n";
    out << "\t           " << option(FUNDING) << gameoptions.funding << ",\n";
    out << "\t           " << option(SHOWDAMAGE) << (gameoptions.show_damage ? 1 : 0) << ",\n";
    out << "\t           " << option(TIMELIMIT) << gameoptions.time << ",\n";
    out << "\t           " << option(TIME) << g.time << ",\n";
    out << "\t           " << option(TECHLEVEL) << g.techlevel << ",\n";
    out << "\t           " << option(OILTURNS) << g.cashturns << "},\n\n";
    out << "\t" << is(PLAYERS) << "{\n";
    // All slots are written, unused ones too, because a player's place in the list is the player's
    // index.
    for (int p = 0; p < NUM_PLAYERS; ++p) write_player(out, p);
    out << ind(10) << "},  --end of players\n";
    out << "}\n";
    return out.str();
}

// The folder of path, made when missing (saves/ is not shipped), then the
// file.
static files::Result write_save(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    files::Result r;
    // A path without a slash lies in the current folder, and a slash at position 0 means the root;
    // neither needs a folder made.
    if (slash != std::string::npos && slash != 0) {
        const std::string dir = path.substr(0, slash);
        r = files::make_folder(dir);
        if (!r) qfdebug("Couldn't create the folder " + dir + ": " + files::system_reason(r));
    }
    // Skipped when the folder couldn't be made. The log then gets two lines with the same cause,
    // one naming the folder and one the file.
    if (r) r = files::write_atomically(path, text);
    if (!r) qfdebug("Error writing to " + path + ": " + files::system_reason(r));
    return r;
}

// `what` begins the sentence: "The game" gives "The game was not saved: " and then the reason.
std::string save_failure_line(const std::string& what, const files::Result& r,
                              const std::string& path) {
    return what + " was not saved: " + files::failure_reason(r, path);
}

// Writes before it returns, so the caller has the result at hand and can tell the player at once.
files::Result save_game_to_file(const std::string& savetitle, const std::string& path) {
    return write_save(path, saved_game_text(savetitle));
}

namespace {

// The last background save's failure, for the screen: the writer thread
// leaves it, the main thread takes it.
std::mutex failure_lock;
// Holds one line: a second failure replaces a first that hasn't been taken yet.
std::string background_failure;

} // namespace

void save_game_in_background(const std::string& savetitle, const std::string& path,
                             const std::string& failure_line, const std::string& what) {
    // The text is made here, on the caller's thread, so the writer thread never reads game state
    // that is changing under it. The job owns copies of all it needs, because it can outlast this
    // call.
    std::string text = saved_game_text(savetitle);
    files::write_in_background(path, [path, text = std::move(text), failure_line, what] {
        const files::Result r = write_save(path, text);
        if (r) return;
        qfdebug(failure_line);
        // Taken after the writing is done, so the main thread doesn't wait for the disk when it
        // asks for a failure.
        const std::lock_guard<std::mutex> hold(failure_lock);
        background_failure = save_failure_line(what, r, path);
    });
}

std::string take_background_save_failure() {
    const std::lock_guard<std::mutex> hold(failure_lock);
    std::string line;
    // Swapping empties the store, so a failure is handed out once; an empty line means there is
    // nothing to report.
    line.swap(background_failure);
    return line;
}

void finish_background_saves() {
    files::finish_background_writes();
}

// ---------------------------------------------------------------------------
// Loader functions. Lua is built as C++ here, so a raised error is an
// exception and the strings of these frames are destroyed on the way out.

static int raise(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Ends the running loader function with a message, cut to 511 characters. lua_error doesn't
// return: the int result just lets callers write `return raise(...)`, and the helpers that call it
// without `return` rely on control not coming back.
static int raise(lua_State* L, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    lua_pushstring(L, buf);
    return lua_error(L);
}

// Saturates instead of converting a double outside the int range, which C++
// leaves undefined.
static int to_int(double d) {
    // The test is written with `!` so that NaN lands here as well. Other values lose their
    // fraction: 3.9 becomes 3, and 1e300 becomes INT_MAX.
    if (!(d >= INT_MIN)) return INT_MIN;
    if (d > INT_MAX) return INT_MAX;
    return static_cast<int>(d);
}

static int16_t to_int16(int v) {
    // 40000 becomes 32767 instead of wrapping to a negative number.
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// The loader functions read their tables from the top of the stack.
static bool top_is_table(lua_State* L) {
    // The count comes first because index -1 names nothing on an empty stack.
    return lua_gettop(L) > 0 && lua_istable(L, -1);
}

// A positional argument that can be used as a number: not NaN or infinite.
static bool arg_is_number(lua_State* L, int idx) {
    // Lua also takes a string such as "12" for a number, and so does this test.
    return lua_isnumber(L, idx) && std::isfinite(lua_tonumber(L, idx));
}

// A positional argument as an int; anything that isn't a usable number is 0.
static int arg_int(lua_State* L, int idx) {
    // Where 0 is out of range, as for map size or player count, the caller's range check refuses
    // it. Where 0 is a valid index, the caller must ask arg_is_number first, or a bad argument
    // would quietly mean player 0.
    return arg_is_number(L, idx) ? to_int(lua_tonumber(L, idx)) : 0;
}

// The field of the table on top of the stack pushed, read without
// metamethods.
static void push_field(lua_State* L, const char* name) {
    // With the name pushed, the table sits at -2; lua_rawget then replaces the name with the
    // value, which the caller has to pop.
    lua_pushstring(L, name);
    lua_rawget(L, -2);
}

// Reads a required number from the table on top of the stack and leaves the stack as it was. A
// missing field reads as nil and raises an error just as a wrong type does, so there are no
// optional fields at this level.
static double number_field(lua_State* L, const char* name) {
    bool ok = false;
    double d = 0;
    if (top_is_table(L)) {
        push_field(L, name);
        ok = lua_isnumber(L, -1) != 0;
        d = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    if (!ok || !std::isfinite(d))
        raise(L, "Error reading fieldname %s, was expecting a number but didn't get it", name);
    return d;
}

// Takes a number too, as its text. The length comes from Lua, so bytes of value zero inside the
// string survive, and the copy is made before the value is popped.
std::string get_string_field(lua_State* L, const char* name) {
    bool ok = false;
    std::string out;
    if (top_is_table(L)) {
        push_field(L, name);
        if (lua_isstring(L, -1)) {
            size_t len = 0;
            const char* s = lua_tolstring(L, -1, &len);
            out.assign(s, len);
            ok = true;
        }
        lua_pop(L, 1);
    }
    if (!ok) raise(L, "Error reading fieldname %s, was expecting a string but didn't get it", name);
    return out;
}

int get_int_field(lua_State* L, const char* name) {
    return to_int(number_field(L, name));
}

float get_float_field(lua_State* L, const char* name) {
    // Converting a double beyond the float range is undefined in C++, so it is brought to the
    // nearest limit first: 1e300 becomes FLT_MAX.
    const double d = number_field(L, name);
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// A number field brought into lo..hi as the save gives it, before any
// conversion, so that 1e308 becomes hi rather than an overflow.
static int clamped_field(lua_State* L, const char* name, int lo, int hi) {
    const double d = number_field(L, name);
    // number_field has already refused NaN and infinity, so these comparisons settle each case and
    // the cast sees only values from lo to hi.
    return d < lo ? lo : d > hi ? hi : static_cast<int>(d);
}

// Written so that NaN is refused too.
static bool bad_health(float h) {
    // Accepts anything above 0 up to and including 10: a unit at 0 would be dead, and 10.5 is
    // refused.
    return !(h > 0) || h > 10;
}

static bool valid_unit_type(int t) {
    return t >= 0 && t < NUM_UNITS;
}

// Everything a save describes, emptied: the four slots reset and a blank
// 10 by 10 map in play. A load begins so and a refused one ends so.
static void blank_game() {
    for (_player& p : player) p.reset();
    worldmap = _map(10, 10);
}

// The game is left alone until a save has been read and its shape checked;
// the first loader call then starts the rebuild from a blank game.
static bool rebuilding = false;

// Each loader function calls this first, so it doesn't matter which one the script reaches first;
// later calls in the same load return at once. load_game_from_file clears the flag beforehand and
// reads it afterwards to learn whether the old game is gone.
static void begin_rebuild() {
    if (rebuilding) return;
    rebuilding = true;
    blank_game();
}

static int l_set_mapname(lua_State* L) {
    begin_rebuild();
    if (lua_gettop(L) == 0 || !lua_isstring(L, -1))
        return raise(L, "Couldn't set map name: Map name was not a string");
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    // The length is checked before the name is stored, and it is counted in bytes, not in letters.
    if (len > SAVE_MAP_NAME_MAX)
        return raise(L, "Couldn't set map name: Map name is %zu bytes long, the longest is %zu",
                     len, SAVE_MAP_NAME_MAX);
    worldmap.set_name(std::string(s, len));
    return 0;
}

static int l_set_mapdims(lua_State* L) {
    begin_rebuild();
    const int l = arg_int(L, 1);
    const int h = arg_int(L, 2);
    if (l < 1 || l > MAP_MAX_L) return raise(L, "Couldn't set map dimensions, length is %d", l);
    if (h < 1 || h > MAP_MAX_H) return raise(L, "Couldn't set map dimensions, height is %d", h);
    // The whole map is replaced, and whatever was set on the old one goes with it. The script
    // therefore has to give the size before the name, the tiles and the player count.
    worldmap = _map(l, h);
    return 0;
}

static int l_set_maptile(lua_State* L) {
    begin_rebuild();
    if (!arg_is_number(L, 1) || !arg_is_number(L, 2))
        return raise(L, "Couldn't set map tile, tile location component (x or y) is not a number");
    const int x = arg_int(L, 1);
    const int y = arg_int(L, 2);
    // The lookup doubles as the bounds check: a null tile means that the position lies outside the
    // map set by set_mapdims.
    _tile* t = worldmap.get_tile(x, y);
    if (!t) return raise(L, "Couldn't set map tile, tile location is out of bounds (%d,%d)", x, y);
    if (!top_is_table(L))
        return raise(
            L, "Couldn't set map tile at (%d,%d), final set_maptile argument isn't a table", x, y);
    const int num = get_int_field(L, NUM);
    const int owner = get_int_field(L, OWNER);
    const int burnedfor = get_int_field(L, BURNEDFOR);
    const int usedfor = get_int_field(L, USEDFOR);
    // Fields and code are checked before the first change, so a refused tile isn't left half set.
    if (!valid_tile_code(num))
        return raise(L, "Couldn't set map tile at (%d,%d), tile code %d is unknown", x, y, num);
    // Undoes the writer's sum: 207 gives set 2 and number 7.
    t->change_type(to_int16(num / 100), to_int16(num % 100));
    t->change_owner(owner);
    // 0 means a fire that has just started, so the script must pass a negative number for a tile
    // that isn't burning.
    if (burnedfor >= 0) {
        t->burning = true;
        t->burnedfor = to_int16(burnedfor);
    }
    if (usedfor > 0) t->turnsused = to_int16(usedfor);
    return 0;
}

static int l_set_mapplayers(lua_State* L) {
    begin_rebuild();
    const int n = arg_int(L, 1);
    if (n < 2 || n > NUM_PLAYERS)
        return raise(L, "Couldn't set number of players on the map (players = %d)", n);
    // Tiles are loaded without a check of their owner against the player count, which is why this
    // call has to follow them. With n = 2 the owners 0 and 1 pass, as does -1 for nobody, while 2
    // is refused.
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const int owner = worldmap.get_tile(x, y)->get_owner();
            if (owner >= n)
                return raise(
                    L, "Map contains a tile belonging to a player that doesn't exist (index = %d)",
                    owner);
        }
    worldmap.force_numplayers(n);
    return 0;
}

static int l_set_gameoptions(lua_State* L) {
    begin_rebuild();
    if (!top_is_table(L))
        return raise(L, "Couldn't set game options, argument to set_gameoptions is not a table");
    // All fields are read before anything is stored, so a missing one raises its error with the
    // options still unchanged.
    const int turn = get_int_field(L, TURN);
    // Income is buildings times funding: no more than the set-up screens
    // offer keeps it inside the cash the game counts.
    const int funding = clamped_field(L, FUNDING, 0, FUNDING_MAX);
    const int showdamage = get_int_field(L, SHOWDAMAGE);
    int timelimit = get_int_field(L, TIMELIMIT);
    int time = get_int_field(L, TIME);
    const int techlevel = get_int_field(L, TECHLEVEL);
    const int oilturns = get_int_field(L, OILTURNS);
    // The player in turn indexes the rosters: it is checked before anything
    // is stored.
    if (turn < 0 || turn >= NUM_PLAYERS)
        return raise(L, "Error setting game options, player turn (%d) was not in bounds", turn);
    gamestate& g = *gamestate::getinstance();
    // With a limit of 300, a remaining time of 120 is kept, while 0 or 500 becomes 300. A limit of
    // 0 or less means play without one, and the time is then stored as read.
    if (timelimit > 0) {
        if (time > timelimit || time <= 0) time = timelimit;
    } else {
        timelimit = NO_TIME_LIMIT;
    }
    g.pturn = turn;
    gameoptions.funding = funding;
    gameoptions.show_damage = showdamage != 0;
    gameoptions.time = timelimit;
    g.time = time;
    // Brought into 1 to 3 rather than refused.
    g.techlevel = techlevel <= 0 ? 1 : techlevel > 3 ? 3 : techlevel;
    g.cashturns = oilturns < 0 ? 0 : oilturns;
    return 0;
}

// The player index that set_playerdata and set_playerstats take first.
static int player_data_index(lua_State* L) {
    if (!arg_is_number(L, 1))
        return raise(L, "Couldn't set player data, player index is not a number");
    const int i = arg_int(L, 1);
    if (i < 0 || i >= NUM_PLAYERS)
        return raise(L, "Couldn't set player data, player index is out of bounds (%d)", i);
    return i;
}

static int l_set_playerdata(lua_State* L) {
    begin_rebuild();
    const int i = player_data_index(L);
    // Players have to be given in rising order without gaps: index 2 is refused until 0 and 1 have
    // been set. Each successful call marks its player and so opens the way for the next.
    for (int k = 0; k < i; ++k)
        if (!player[k].everplaying)
            return raise(L,
                         "Couldn't set player data at index %d, because the player at index %d is "
                         "marked as having never been in this game",
                         i, k);
    if (!top_is_table(L))
        return raise(L,
                     "Couldn't set player data, final argument to set_playerdata is not a table");
    const std::string name = get_string_field(L, NAME);
    // Every save rewrites the names: one longer than the game makes would
    // make saves the loader refuses.
    if (name.size() > NET_NAME_MAX)
        return raise(L,
                     "Couldn't set up player %d, because the name is %zu bytes long, the longest "
                     "is %zu",
                     i, name.size(), NET_NAME_MAX);
    const int playing = get_int_field(L, PLAYING);
    const int army = get_int_field(L, ARMY);
    const int team = get_int_field(L, TEAM);
    const int tintcolor = get_int_field(L, TINTCOLOR);
    const int controller = get_int_field(L, CONTROLLER);
    const int cash = get_int_field(L, CASH);
    if (army < 0 || army >= NUM_ARMIES)
        return raise(L, "Couldn't set up player %d, because the army field is out of bounds (%d)",
                     i, army);
    if (team < 1 || team > 4)
        return raise(L, "Couldn't set up player %d, because the team field is out of bounds (%d)",
                     i, team);
    // Saves are hot-seat games: a player on another machine can't be loaded.
    if (controller != HUMAN && controller != AI)
        return raise(L, "Couldn't set up player %d, because its controller was out of bounds (%d)",
                     i, controller);
    // From here on nothing can be refused, so a player is either set in full or left blank.
    _player& p = player[i];
    p.name = name;
    p.everplaying = true;
    p.playing = playing > 0;
    p.number = army;
    // A plain pointer into the character list, which keeps ownership. It is null when the list is
    // shorter than the army number, so the index can't run past its end.
    currentcharacter[i] =
        static_cast<size_t>(army) < character.size() ? character[army].get() : nullptr;
    p.team = team;
    p.tintcolor = tintcolor;
    p.controller = controller;
    // Cash is brought into 0 to 1000000 rather than refused.
    p.cash = cash < 0 ? 0 : cash > 1000000 ? 1000000 : cash;
    return 0;
}

static int l_set_playerstats(lua_State* L) {
    begin_rebuild();
    const int i = player_data_index(L);
    // Needs set_playerdata to have run for this player first, as that is what marks the player as
    // having taken part.
    if (!player[i].everplaying)
        return raise(L,
                     "Couldn't set player stats at index %d, because the player is marked as "
                     "having never been in this game",
                     i);
    if (!top_is_table(L))
        return raise(L,
                     "Couldn't set player stats at index %d, final argument to set_playerstats is "
                     "not a table",
                     i);
    // Kept in the range the game's own counting keeps them in.
    _uselessstats s;
    s.raised = clamped_field(L, RAISED, 0, INT32_MAX);
    s.spent = clamped_field(L, SPENT, 0, INT32_MAX);
    s.produced = clamped_field(L, PRODUCED, 0, INT32_MAX);
    s.lost = clamped_field(L, LOST, 0, INT32_MAX);
    s.killed = clamped_field(L, KILLED, 0, INT32_MAX);
    // Stored in one go once all five fields have been read, so a bad field leaves the earlier
    // statistics in place.
    player[i].stats = s;
    return 0;
}

// Both flags are needed: a player who has been beaten has played but holds no units to load.
static bool in_game(int i) {
    return player[i].everplaying && player[i].playing;
}

// Places one unit and returns its roster slot to the script. It needs the map's size and the
// player's data set beforehand, since it checks the tile and that the player is still in the game.
static int l_add_unit(lua_State* L) {
    begin_rebuild();
    if (!arg_is_number(L, 1)) return raise(L, "Couldn't add unit, player index is not a number");
    const int i = arg_int(L, 1);
    if (i < 0 || i >= NUM_PLAYERS)
        return raise(L, "Couldn't add unit, player index is out of bounds (%d)", i);
    if (!in_game(i))
        return raise(
            L, "Couldn't add unit to player at index %d, because the player is not in the game", i);
    if (!top_is_table(L))
        return raise(L,
                     "Couldn't add unit to player at index %d, final argument to add_unit is not a "
                     "table",
                     i);
    const int type = get_int_field(L, TYPE);
    const int x = get_int_field(L, X);
    const int y = get_int_field(L, Y);
    const int attackdelay = get_int_field(L, ATTACKDELAY);
    const int canmove = get_int_field(L, CANMOVE);
    const int ready = get_int_field(L, READY);
    const float health = get_float_field(L, HEALTH);
    if (!valid_unit_type(type))
        return raise(L, "Couldn't add unit to player at index %d, bad unit type number: %d", i,
                     type);
    // Bounds are tested before occupancy. Units loaded earlier count as well, so two entries for
    // the same tile make the whole save fail.
    if (!worldmap.tile_in_bounds(x, y) || any_unit_here(x, y) != -1)
        return raise(L,
                     "Couldn't add unit to player at index %d, the tile location was either out of "
                     "bounds or already occupied (%d, %d)",
                     i, x, y);
    if (bad_health(health))
        return raise(L, "Couldn't add unit to player at index %d, invalid value for health (%f)", i,
                     static_cast<double>(health));
    const int slot = player[i].create_unit(type, x, y, i);
    if (slot < 0)
        return raise(L, "Couldn't add unit to player at index %d, creating the unit failed", i);
    // create_unit has made a new unit; its state is now overwritten with what the save holds.
    // Flags are reduced to 0 or 1, and a negative attack delay becomes 0.
    _unit& u = player[i].unit[slot];
    u.attackdelay = to_int16(attackdelay < 0 ? 0 : attackdelay);
    u.canmove = canmove > 0;
    u.ready = ready > 0 ? 1 : 0;
    u.health = health;
    // The script needs this slot to name the carrier when it calls add_unit_load.
    lua_pushnumber(L, slot);
    return 1;
}

// The type and health of a carried unit, from the table that add_unit_load
// and add_unit_subload both take last (with one text for a missing table).
static std::pair<int, float> cargo_fields(lua_State* L, int i, int u) {
    if (!top_is_table(L))
        raise(L,
              "Couldn't add unit load to player %d unit %d, final argument to add_unit is not a "
              "table",
              i, u);
    const int type = get_int_field(L, TYPE);
    return {type, get_float_field(L, HEALTH)};
}

// The first of a carrier's two slots, below its type's capacity, that holds
// nothing; -1 when none is free.
template <typename Slot> static int first_free_slot(const Slot (&slots)[2], int carrier_type) {
    for (int k = 0; k < load_capacity(carrier_type); ++k)
        if (slots[k].loaded != 1) return k;
    return -1;
}

// Puts a unit into a carrier that add_unit has already placed, and returns the load slot. The
// indices are checked before they are used on the roster, and then the carrier must exist, have
// room and be able to carry the type.
static int l_add_unit_load(lua_State* L) {
    begin_rebuild();
    if (!arg_is_number(L, 1) || !arg_is_number(L, 2))
        return raise(L, "Couldn't add unit load, player index or unit index is not a number");
    const int i = arg_int(L, 1);
    const int u = arg_int(L, 2);
    if (i < 0 || i >= NUM_PLAYERS)
        return raise(L, "Couldn't add unit load, player index is out of bounds (%d)", i);
    if (u < 0 || u >= MAX_ROSTER)
        return raise(L, "Couldn't add unit load, unit index is out of bounds (%d)", u);
    if (!in_game(i))
        return raise(
            L, "Couldn't add unit load to player %d unit %d, the player is not in the game", i, u);
    const auto [type, health] = cargo_fields(L, i, u);
    if (!valid_unit_type(type))
        return raise(L, "Couldn't add unit load to player %d unit %d, bad unit type number: %d", i,
                     u, type);
    if (bad_health(health))
        return raise(L,
                     "Couldn't add unit load to player %d unit %d, invalid value for health (%f)",
                     i, u, static_cast<double>(health));
    _unit& carrier = player[i].unit[u];
    if (carrier.exists != 1)
        return raise(L, "Couldn't add unit load, player %d unit %d doesn't exist", i, u);
    const int s = first_free_slot(carrier.load, carrier.type);
    if (s < 0)
        return raise(
            L, "Couldn't add unit load, player %d unit %d doesn't have any free load slots", i, u);
    if (!type_carries(carrier.type, type))
        return raise(L, "Couldn't add unit load, player %d unit %d can't load type %s", i, u,
                     unit_name(type).c_str());
    _loadedunit& l = carrier.load[s];
    // Resets the slot first, so that its two subloads start out empty whatever was there before.
    l = _loadedunit();
    l.loaded = 1;
    l.type = to_int16(type);
    l.health = health;
    // Returned so that the script can pass it to add_unit_subload as the load index.
    lua_pushnumber(L, s);
    return 1;
}

// The same task one level deeper: here the carrier is itself cargo, so capacity and fit are judged
// by the load's type and not by the type of the unit on the map.
static int l_add_unit_subload(lua_State* L) {
    begin_rebuild();
    if (!arg_is_number(L, 1) || !arg_is_number(L, 2) || !arg_is_number(L, 3))
        return raise(L, "Couldn't add unit subload: player index, unit index, or load index is not "
                        "a number");
    const int i = arg_int(L, 1);
    const int u = arg_int(L, 2);
    const int l = arg_int(L, 3);
    if (i < 0 || i >= NUM_PLAYERS)
        return raise(L, "Couldn't add unit subload, player index is out of bounds (%d)", i);
    if (u < 0 || u >= MAX_ROSTER)
        return raise(L, "Couldn't add unit subload, unit index is out of bounds (%d)", u);
    if (l < 0 || l > 1)
        return raise(L, "Couldn't add unit subload, load index is out of bounds (%d)", l);
    if (!in_game(i))
        return raise(
            L, "Couldn't add unit subload to player %d unit %d, the player is not in the game", i,
            u);
    _unit& carrier = player[i].unit[u];
    if (carrier.exists != 1)
        return raise(L, "Couldn't add unit subload to player %d unit %d, the unit does not exist",
                     i, u);
    _loadedunit& load = carrier.load[l];
    // The load has to have been added first; an empty slot has no type to judge by.
    if (load.loaded != 1)
        return raise(L, "Couldn't add unit subload to player %d unit %d, load slot %d is empty", i,
                     u, l);
    const auto [type, health] = cargo_fields(L, i, u);
    if (!valid_unit_type(type))
        return raise(
            L,
            "Couldn't add unit subload to player %d unit %d load %d, bad unit type number: "
            "%d",
            i, u, l, type);
    if (bad_health(health))
        return raise(L,
                     "Couldn't add unit subload to player %d unit %d load %d, invalid value for "
                     "health (%f)",
                     i, u, l, static_cast<double>(health));
    const int s = first_free_slot(load.subload, load.type);
    if (s < 0)
        return raise(L,
                     "Couldn't add unit subload, player %d unit %d load %d doesn't have any free "
                     "load slots",
                     i, u, l);
    if (!type_carries(load.type, type))
        return raise(L, "Couldn't add unit subload, player %d unit %d load %d can't load type %s",
                     i, u, l, unit_name(type).c_str());
    // No reset is needed here, because add_unit_load cleared both subloads and these three
    // assignments set the slot's state.
    _subload& sub = load.subload[s];
    sub.loaded = 1;
    sub.type = to_int16(type);
    sub.health = health;
    lua_pushnumber(L, s);
    return 1;
}

// Gives the script three things as globals: the loader functions, the table of limits, and the
// field names for each function. lua_setglobal pops what it stores, so the stack ends as high as
// it began.
static void register_loader_functions(lua_State* L) {
    static const luaL_Reg loaders[] = {
        {"set_mapname", l_set_mapname},         {"set_mapdims", l_set_mapdims},
        {"set_maptile", l_set_maptile},         {"set_mapplayers", l_set_mapplayers},
        {"set_playerdata", l_set_playerdata},   {"set_playerstats", l_set_playerstats},
        {"set_gameoptions", l_set_gameoptions}, {"add_unit", l_add_unit},
        {"add_unit_load", l_add_unit_load},     {"add_unit_subload", l_add_unit_subload},
    };
    for (const luaL_Reg& r : loaders) {
        lua_pushcfunction(L, r.func);
        lua_setglobal(L, r.name);
    }
    // What the game can hold, which the script checks a save's lists against
    // before it asks for anything to be built.
    static const struct {
        const char* name;
        // The same constants that the loader functions check against, so script and game can't
        // disagree about them.
        int value;
    } limits[] = {
        {"map_length", MAP_MAX_L}, {"map_height", MAP_MAX_H}, {"units", MAX_ROSTER}, {"loads", 2},
        {"subloads", 2},
    };
    lua_newtable(L);
    for (const auto& l : limits) {
        lua_pushinteger(L, l.value);
        lua_setfield(L, -2, l.name);
    }
    lua_setglobal(L, "saved_game_limits");
    // What the script hands each loader function: the fields of its table.
    lua_newtable(L);
    for (const auto& l : loader_fields) {
        lua_newtable(L);
        for (size_t k = 0; k < l.fields.size(); ++k) {
            lua_pushstring(L, l.fields[k]);
            // Lua lists start at 1, hence k + 1: saved_game_fields.add_unit_load holds "type" at 1
            // and "health" at 2.
            lua_rawseti(L, -2, int(k + 1));
        }
        lua_setfield(L, -2, l.loader);
    }
    lua_setglobal(L, "saved_game_fields");
}

// Replaces the game in play with the saved one and returns whether that worked. The script does
// the reading and calls the loader functions; this function prepares the interpreter, judges the
// result and clears up after a failure.
bool load_game_from_file(const std::string& path) {
    finish_background_saves(); // the turn's debug save may still be on its way
    const std::string prefix = "Error loading save file " + path + ": ";
    lua_State* L = lua_state::get_instance();
    if (!L) {
        qfdebug(prefix + "no Lua state");
        return false;
    }
    // Registered on every load: the interpreter may have been made anew.
    register_loader_functions(L);
    rebuilding = false;
    gamestate& g = *gamestate::getinstance();
    std::string error;
    bool ok;
    {
        // The inner braces end the limits as soon as the script is done, so they don't apply to
        // other Lua calls.
        const save_limits limited(L);
        ok = lua_call_string(L, "load_savefile", path, false, nullptr, &error);
    }
    // set_gameoptions could only check that the turn lies within the player array. Whether that
    // player is still playing is known once all players are loaded, so it is tested here.
    if (ok && !(g.pturn >= 0 && g.pturn < NUM_PLAYERS && player[g.pturn].playing)) {
        ok = false;
        error = "the player in turn (" + std::to_string(g.pturn) + ") is not playing";
    }
    // Tells two failures apart: a file refused before the first loader call leaves the running
    // game untouched, while one refused later has already destroyed it, so the half-built game is
    // blanked.
    const bool began = rebuilding;
    rebuilding = false;
    if (!ok) {
        qfdebug(prefix + error);
        if (began) blank_game();
        return false;
    }
    // Set only on success, so a refused save doesn't mark the game as loaded.
    g.game_just_started = true;
    g.loaded_from_file = true;
    g.loaded_time = g.time;
    qfdebug("Loaded save file " + path + ", player " + std::to_string(g.pturn + 1) + " in turn");
    return true;
}

// False, with the reason logged, when the save's title can't be read. A
// title longer than the save menu takes is cut: only a file written by other
// means can hold one.
static bool read_title(const std::string& path, std::string& title) {
    // Cleared first, so that the title is empty on the early failure too; read_savefile_name
    // ignores the result and returns the title as it stands.
    title.clear();
    lua_State* L = lua_state::get_instance();
    if (!L) {
        qfdebug("Error reading save file " + path + ": no Lua state");
        return false;
    }
    std::string error;
    bool ok;
    {
        const save_limits limited(L);
        ok = lua_call_string(L, "read_savefile_name", path, true, &title, &error);
    }
    if (ok) {
        // Cuts by bytes to what the save menu's text box accepts.
        if (title.size() > SAVE_TITLE_MAX) title.resize(SAVE_TITLE_MAX);
        return true;
    }
    if (error == LUA_NOT_A_STRING)
        qfdebug("Error, save file " + path + " has a name that isn't a string");
    else
        qfdebug("Error reading save file " + path + ": " + error);
    return false;
}

// Returns an empty string both for a save that can't be read and for one without a title;
// saved_game_title tells these two apart.
std::string read_savefile_name(const std::string& path) {
    std::string title;
    read_title(path, title);
    return title;
}

std::string saved_game_title(const std::string& path) {
    // A missing slot is no failure to log.
    std::string first_byte;
    // Only asks whether the file is there. Any other outcome goes on to read_title, which logs why
    // a file can't be read.
    if (files::read_regular(path, 0, first_byte) == files::ReadResult::MISSING) return "";
    std::string title;
    if (!read_title(path, title)) return "";
    // So a slot's label is empty for a missing or unreadable file, "(untitled)" for a good save
    // with an empty title, and otherwise the title itself.
    return title.empty() ? UNTITLED_SAVE : title;
}
