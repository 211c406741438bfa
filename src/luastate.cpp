#include "luastate.h"

#include "debuglog.h"

#include <cstdio>
#include <lua.hpp>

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

static bool read_whole_file(const char* path, std::string& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// qf_loadsave(path) -> chunk | nil, message
static int loadsave(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    std::string text;
    if (!read_whole_file(path, text)) {
        lua_pushnil(L);
        lua_pushfstring(L, "cannot open %s", path);
        return 2;
    }
    // A precompiled chunk could do anything the bytecode verifier misses.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s is not a saved game (precompiled chunk)", path);
        return 2;
    }
    std::string chunkname = std::string("@") + path;
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkname.c_str()) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    lua_newtable(L);
    lua_getglobal(L, "savedgame");
    lua_setfield(L, -2, "savedgame");
    lua_setfenv(L, -2);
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

bool lua_call_string(lua_State* L, const char* name, const std::string& arg, bool want_result,
                     std::string* result, std::string* error) {
    if (!L) {
        if (error) *error = "no Lua state";
        return false;
    }
    int top = lua_gettop(L);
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
            if (error) *error = "result is not a string";
        }
    }
    lua_settop(L, top);
    return ok;
}
