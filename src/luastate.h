// The one Lua interpreter of the game, made on first use with the saved-game
// script "scripts/gamesaves.lua" already run.
#pragma once

#include <string>

struct lua_State;

class lua_state {
public:
    // The interpreter, or nullptr when it can't be made ready (the reason is
    // in the log). A failed attempt leaves no half-made state behind, so a
    // later request tries again.
    static lua_State* get_instance();
    // Closes the interpreter; the next request makes a new one.
    static void close_instance();
    ~lua_state();

private:
    lua_state() = default;
    static lua_state& holder();
    lua_State* L = nullptr;
};

// Saved games are Lua text in form only. The script reads a save file with
// the global `qf_loadsave(path)`, which returns the one table the file hands
// to `savedgame`, or nil and an error text. The file is refused when it is
// over 1 MiB or precompiled (binary); its chunk runs in an environment
// holding nothing but a `savedgame` that keeps its first table and refuses a
// second call, under the save limits below.
extern const char* const LUA_SAVE_LOADER;

// The save limits: strings without their methods (so "x":rep(n) finds
// nothing), at most ten million instructions and 64 MiB of memory (beyond
// what the interpreter held when they were put on), a Lua error once either
// runs out. While one of these lives, the limits are on L; one made inside
// another's life adds nothing, so a save's chunk and the script's walk of its
// table share one budget. Taking them off puts everything back as it was and
// collects the garbage of a read that took much, so that a refused save gives
// its memory back.
class save_limits {
public:
    explicit save_limits(lua_State* L);
    ~save_limits();
    save_limits(const save_limits&) = delete;
    save_limits& operator=(const save_limits&) = delete;

private:
    lua_State* L;
};

// Calls the global function `name` with one string argument in protected
// mode. With want_result, the string result goes to `result` (false when the
// call fails or returns no string). On failure `error` holds the message;
// memory running out on the way is a failure too.
bool lua_call_string(lua_State* L, const char* name, const std::string& arg, bool want_result,
                     std::string* result, std::string* error);
// The error of a call whose result is no string.
extern const char* const LUA_NOT_A_STRING;
