// Lua helpers for the tests of the saved-game script.
#pragma once

#include <lua.hpp>
#include <string>

namespace qf_test {

// The precompiled (binary) chunk of source, as lua_dump writes it.
inline std::string compiled_chunk(lua_State* L, const char* source) {
    std::string bytecode;
    if (luaL_loadstring(L, source) != 0) {
        lua_pop(L, 1);
        return bytecode;
    }
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &bytecode);
    lua_pop(L, 1);
    return bytecode;
}

} // namespace qf_test
