// The save loader through the saved-game script: a title read and a load of
// any file. A save that loads is written again, loaded again and written a
// third time, the same text both times; whatever happens, the interpreter is
// left as it was (no stack, no hook, strings with their methods).
#include "game_fuzz.h"

#include "gamesaves.h"
#include "luastate.h"
#include "tables.h"

#include <cstdint>
#include <cstdlib>
#include <lua.hpp>

namespace {

lua_State* L = nullptr;

bool string_methods_intact() {
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "rep");
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__index");
    lua_getfield(L, -1, "rep");
    const bool same = lua_rawequal(L, -1, -5) != 0;
    lua_settop(L, 0);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game_fuzz::start();
    set_config_file("data/quillfront.ini");
    load_army_settings();
    load_unit_settings();
    L = lua_state::get_instance();
    if (!L || NUM_UNITS == 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    game_fuzz::write("f.sav", data, size);
    if (read_savefile_name("f.sav").size() > SAVE_TITLE_MAX) std::abort();
    if (load_game_from_file("f.sav")) {
        if (!save_game_to_file("again", "a.sav") || !load_game_from_file("a.sav") ||
            !save_game_to_file("again", "b.sav"))
            std::abort();
        if (game_fuzz::read("a.sav") != game_fuzz::read("b.sav")) std::abort();
    }
    if (lua_gettop(L) != 0 || lua_gethook(L) != nullptr || !string_methods_intact()) std::abort();
    game_fuzz::keep_log_small();
    return 0;
}
