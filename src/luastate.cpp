#include "luastate.h"

#include "debuglog.h"
#include "platform/files.h"

#include <cstdio>
#include <lua.hpp>
#include <new>

const char* const LUA_SAVE_LOADER = "qf_loadsave";

static const char* const SCRIPT_PATH = "scripts/gamesaves.lua";

lua_state& lua_state::holder() {
    static lua_state instance;
    return instance;
}

lua_state::~lua_state() {
    if (L) lua_close(L);
    L = nullptr;
}

void lua_state::close_instance() {
    lua_state& h = holder();
    if (h.L) lua_close(h.L);
    h.L = nullptr;
}

// What a save file may take while it runs. A real save of a 50 by 50 map with
// full rosters is about 200 KiB and runs a few tens of thousands of
// instructions in well under a megabyte.
static const size_t SAVE_MAX_BYTES = 1 << 20;
static const int SAVE_HOOK_STEP = 1000;         // instructions between two counts
static const int SAVE_MAX_STEPS = 10000;        // so at most ten million instructions
static const size_t SAVE_MAX_MEMORY = 64 << 20; // bytes the chunk may allocate
// Garbage a read leaves beyond this is collected at once; the largest real
// save leaves a few MiB, which the collector's own pace takes.
static const long long SAVE_COLLECT_ABOVE = 16 << 20;

// The savedgame a save file calls: keeps the first table in its box and
// refuses anything else.
static int capture_savedgame(lua_State* L) {
    if (lua_gettop(L) != 1 || !lua_istable(L, 1)) return luaL_error(L, "savedgame takes one table");
    lua_rawgeti(L, lua_upvalueindex(1), 1);
    const bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (taken) return luaL_error(L, "savedgame was called twice");
    lua_pushvalue(L, 1);
    lua_rawseti(L, lua_upvalueindex(1), 1);
    return 0;
}

// The interpreter's allocator while a save runs: growth beyond the budget
// fails, which Lua reports as a memory error.
struct capped_alloc {
    lua_Alloc inner = nullptr;
    void* inner_ud = nullptr;
    long long used = 0; // net bytes since the limits were put on
};

static void* alloc_capped(void* ud, void* ptr, size_t osize, size_t nsize) {
    capped_alloc* a = static_cast<capped_alloc*>(ud);
    const long long change =
        static_cast<long long>(nsize) - static_cast<long long>(ptr ? osize : 0);
    if (change > 0 && a->used + change > static_cast<long long>(SAVE_MAX_MEMORY)) return nullptr;
    void* p = a->inner(a->inner_ud, ptr, osize, nsize);
    if (p || nsize == 0) a->used += change;
    return p;
}

// The one set of save limits in force: made by the outermost save_limits,
// shared by those inside it.
struct limits_in_force {
    int depth = 0;
    int steps_left = 0;
    capped_alloc cap;
    lua_Hook old_hook = nullptr;
    int old_mask = 0;
    int old_count = 0;
    int old_index = LUA_NOREF; // the string metatable's __index
    bool has_mt = false;
};
static limits_in_force limits;

static void count_save_instructions(lua_State* L, lua_Debug*) {
    if (--limits.steps_left <= 0) luaL_error(L, "the saved game runs too long");
}

// Everything is taken off in the reverse order, the allocator first: putting
// the string methods back may need memory that a save used up.
save_limits::save_limits(lua_State* L) : L(L) {
    if (limits.depth++ > 0) return;
    lua_pushliteral(L, "");
    limits.has_mt = lua_getmetatable(L, -1) != 0;
    if (limits.has_mt) {
        lua_getfield(L, -1, "__index");
        limits.old_index = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pushnil(L);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    limits.old_hook = lua_gethook(L);
    limits.old_mask = lua_gethookmask(L);
    limits.old_count = lua_gethookcount(L);
    limits.steps_left = SAVE_MAX_STEPS;
    lua_sethook(L, count_save_instructions, LUA_MASKCOUNT, SAVE_HOOK_STEP);
    limits.cap.inner = lua_getallocf(L, &limits.cap.inner_ud);
    limits.cap.used = 0;
    lua_setallocf(L, alloc_capped, &limits.cap);
}

save_limits::~save_limits() {
    if (--limits.depth > 0) return;
    lua_setallocf(L, limits.cap.inner, limits.cap.inner_ud);
    lua_sethook(L, limits.old_hook, limits.old_mask, limits.old_count);
    if (limits.has_mt) {
        lua_pushliteral(L, "");
        lua_getmetatable(L, -1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, limits.old_index);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 2);
        luaL_unref(L, LUA_REGISTRYINDEX, limits.old_index);
    }
    if (limits.cap.used > SAVE_COLLECT_ABOVE) lua_gc(L, LUA_GCCOLLECT, 0);
}

static int refuse(lua_State* L, const char* fmt, const char* path) {
    lua_pushnil(L);
    lua_pushfstring(L, fmt, path);
    return 2;
}

// qf_loadsave(path) -> the save's table | nil, message
static int loadsave(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    std::string text;
    switch (files::read_regular(path, SAVE_MAX_BYTES, text)) {
    case files::ReadResult::OK:
        break;
    case files::ReadResult::TOO_LARGE:
        return refuse(L, "%s is not a saved game (larger than 1 MiB)", path);
    case files::ReadResult::NOT_A_FILE:
        return refuse(L, "%s is not a saved game (not a regular file)", path);
    default:
        return refuse(L, "cannot open %s", path);
    }
    // A precompiled chunk could do anything the bytecode verifier misses.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        return refuse(L, "%s is not a saved game (precompiled chunk)", path);
    std::string chunkname = std::string("@") + path;
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkname.c_str()) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    std::string().swap(text);

    lua_newtable(L); // the box savedgame fills
    const int box = lua_gettop(L);
    lua_newtable(L); // the chunk's whole environment
    lua_pushvalue(L, box);
    lua_pushcclosure(L, capture_savedgame, 1);
    lua_setfield(L, -2, "savedgame");
    lua_setfenv(L, box - 1);
    lua_pushvalue(L, box - 1);
    int status;
    {
        const save_limits limited(L);
        status = lua_pcall(L, 0, 0, 0);
    }
    if (status != 0) {
        // What the chunk made is garbage now: the message needs room even
        // when the chunk ran out of it.
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_pushnil(L);
        if (status == LUA_ERRMEM)
            lua_pushfstring(L, "%s needs too much memory", path);
        else
            lua_insert(L, -2);
        return 2;
    }
    lua_rawgeti(L, box, 1);
    if (!lua_istable(L, -1)) return refuse(L, "%s holds no saved game", path);
    return 1;
}

lua_State* lua_state::get_instance() {
    lua_state& h = holder();
    if (h.L) return h.L;

    lua_State* L = luaL_newstate();
    if (!L) {
        qfdebug("Error creating Lua state");
        return nullptr;
    }
    luaL_openlibs(L);
    lua_pushcfunction(L, loadsave);
    lua_setglobal(L, LUA_SAVE_LOADER);

    if (luaL_loadfile(L, SCRIPT_PATH) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* msg = lua_tostring(L, -1);
        qfdebug(std::string("Error loading script '") + SCRIPT_PATH + "': " + (msg ? msg : ""));
        lua_close(L);
        return nullptr;
    }
    lua_settop(L, 0);
    h.L = L;
    return L;
}

const char* const LUA_NOT_A_STRING = "result is not a string";

bool lua_call_string(lua_State* L, const char* name, const std::string& arg, bool want_result,
                     std::string* result, std::string* error) {
    if (!L) {
        if (error) *error = "no Lua state";
        return false;
    }
    const int top = lua_gettop(L);
    // Lua catches what its own calls throw; this is for the copies below.
    try {
        lua_getglobal(L, name);
        lua_pushlstring(L, arg.data(), arg.size());
        if (lua_pcall(L, 1, want_result ? 1 : 0, 0) != 0) {
            const char* msg = lua_tostring(L, -1);
            if (error) *error = msg ? msg : "unknown error";
            lua_settop(L, top);
            return false;
        }
        bool ok = true;
        if (want_result) {
            size_t len = 0;
            const char* s = lua_isstring(L, -1) ? lua_tolstring(L, -1, &len) : nullptr;
            if (s && result) result->assign(s, len);
            if (!s) {
                ok = false;
                if (error) *error = LUA_NOT_A_STRING;
            }
        }
        lua_settop(L, top);
        return ok;
    } catch (const std::bad_alloc&) {
        lua_settop(L, top);
        if (error) *error = "out of memory";
        return false;
    }
}
