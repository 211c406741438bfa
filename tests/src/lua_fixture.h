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

// Watches the interpreter's heap while it lives: the most it grew by, and a
// ceiling past which allocations fail, so that a test of a runaway read is
// bounded even when the game's own limits are missing.
class lua_heap_watch {
public:
    lua_heap_watch(lua_State* L, size_t ceiling) : L_(L), ceiling_(ceiling) {
        inner_ = lua_getallocf(L, &inner_ud_);
        lua_setallocf(L, alloc, this);
    }
    ~lua_heap_watch() { lua_setallocf(L_, inner_, inner_ud_); }
    lua_heap_watch(const lua_heap_watch&) = delete;
    lua_heap_watch& operator=(const lua_heap_watch&) = delete;

    // The peak from here on, in bytes above the heap as it is now.
    void restart() {
        base_ = used_;
        peak_ = used_;
    }
    long long peak() const { return peak_ - base_; }

private:
    static void* alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
        lua_heap_watch* w = static_cast<lua_heap_watch*>(ud);
        const long long change = (long long)nsize - (long long)(ptr ? osize : 0);
        if (change > 0 && w->used_ - w->base_ + change > (long long)w->ceiling_) return nullptr;
        void* p = w->inner_(w->inner_ud_, ptr, osize, nsize);
        if (p || nsize == 0) w->used_ += change;
        if (w->used_ > w->peak_) w->peak_ = w->used_;
        return p;
    }
    lua_State* L_;
    size_t ceiling_;
    lua_Alloc inner_;
    void* inner_ud_ = nullptr;
    long long used_ = 0, base_ = 0, peak_ = 0;
};

} // namespace qf_test
