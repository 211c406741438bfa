/*
 * Checks how the saved-game Lua script is loaded into the one shared interpreter, and what a save
 * file can do when that script reads it. The fixture closes the interpreter before and after each
 * test, so the script a test puts at scripts/gamesaves.lua before its first successful
 * get_instance is the one it works with. The later tests use the shipped script and call its
 * functions by name through lua_call_string, which returns false and fills err when the call
 * fails.
 */
#include "lua_fixture.h"
#include "luastate.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <sys/stat.h>

using qf_test::read_file;
using qf_test::write_file;

namespace {

class LuaState : public testing::Test {
protected:
    void SetUp() override {
        lua_state::close_instance();
        mkdir("scripts", 0755);
    }
    void TearDown() override { lua_state::close_instance(); }
    void use_shipped_script() {
        write_file("scripts/gamesaves.lua",
                   read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
    }
    // Drops the final newline first, so that rfind finds the one before the last line: "a\nb\n"
    // gives "b". With a single line rfind returns npos, and npos + 1 wraps to 0, which keeps the
    // whole text.
    std::string last_log_line() {
        std::string log = read_file("qfdebug.txt");
        if (!log.empty() && log.back() == '\n') log.pop_back();
        return log.substr(log.rfind('\n') + 1);
    }
    // As a member it is constructed before SetUp runs and destroyed after TearDown has closed the
    // interpreter.
    qf_test::TempDir dir;
};

} // namespace

TEST_F(LuaState, MissingOrBrokenScriptGivesNoState) {
    // nullptr stands for no file at all and has to come first, because the later rounds write the
    // file and nothing removes it. The other two fail at different stages, one in the parser and
    // one while running.
    const char* scripts[] = {nullptr, "function broken(\n", "error('refused at run time')\n"};
    for (const char* s : scripts) {
        if (s) write_file("scripts/gamesaves.lua", s);
        EXPECT_EQ(lua_state::get_instance(), nullptr);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(last_log_line().rfind("Error loading script 'scripts/gamesaves.lua': ", 0), 0u)
            << last_log_line();
    }
    EXPECT_NE(last_log_line().find("refused at run time"), std::string::npos);
}

TEST_F(LuaState, FailureLeavesNothingHalfMadeAndALaterRequestRetries) {
    write_file("scripts/gamesaves.lua", "error('x')\n");
    EXPECT_EQ(lua_state::get_instance(), nullptr);
    // No close_instance comes between the two requests, so the second succeeds only if the failed
    // one left nothing behind that is handed out again.
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    lua_getglobal(L, "load_savefile");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaState, TheScriptRunsOnceAndLaterRequestsShareTheState) {
    // Equal pointers alone would not show a second run in the same state; the script counts its
    // own runs, and a repeat would leave 2.
    write_file("scripts/gamesaves.lua", "runs = (runs or 0) + 1\n");
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(lua_state::get_instance(), L);
    lua_getglobal(L, "runs");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
}

TEST_F(LuaState, ShippedScriptDefinesTheSaveFunctions) {
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    for (const char* name : {"load_savefile", "read_savefile_name", "serialize", "savedgame"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
}

TEST_F(LuaState, SerializeReadsBackExactly) {
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    // The length 8 is needed because the constructor would otherwise stop at the zero byte. The
    // last text holds closing long brackets, which would end a literal written in that form too
    // early.
    const std::string texts[] = {"",
                                 "plain",
                                 "it's \"quoted\"",
                                 "back\\slash",
                                 "line\nbreak",
                                 std::string("nul\0byte", 8),
                                 "]]==]"};
    for (const std::string& t : texts) {
        std::string literal, err;
        ASSERT_TRUE(lua_call_string(L, "serialize", t, true, &literal, &err)) << err;
        // c_str() ends at the first zero byte, so serialize has to write such a byte as an escape
        // for the chunk to arrive whole.
        ASSERT_EQ(luaL_loadstring(L, ("return " + literal).c_str()), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        size_t len = 0;
        const char* back = lua_tolstring(L, -1, &len);
        // The copy is made before the pop, since Lua guarantees the pointer only while the value
        // is on the stack.
        EXPECT_EQ(std::string(back, len), t);
        lua_pop(L, 1);
    }
}

TEST_F(LuaState, SaveFilesRunWithNothingButSavedgame) {
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    write_file("ok.sav", "savedgame {name = 'Evening game'}\n");
    std::string title, err;
    EXPECT_TRUE(lua_call_string(L, "read_savefile_name", "ok.sav", true, &title, &err)) << err;
    EXPECT_EQ(title, "Evening game");

    // A save file reaching for the libraries finds nothing to call.
    write_file("evil.sav", "os.remove('ok.sav')\nsavedgame {name = 'x'}\n");
    // With os undefined, indexing it raises an error that names it, and the chunk stops before
    // savedgame is reached.
    EXPECT_FALSE(lua_call_string(L, "read_savefile_name", "evil.sav", true, &title, &err));
    EXPECT_NE(err.find("os"), std::string::npos) << err;
    EXPECT_FALSE(read_file("ok.sav").empty());

    // Reading an undefined global gives nil without an error, so this file loads and its title
    // tells whether io was visible.
    write_file("evil2.sav", "savedgame {name = io and 'io' or 'none'}\n");
    EXPECT_TRUE(lua_call_string(L, "read_savefile_name", "evil2.sav", true, &title, &err)) << err;
    EXPECT_EQ(title, "none");
}

TEST_F(LuaState, PrecompiledSaveFilesAreRefused) {
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    const std::string bytecode = qf_test::compiled_chunk(L, "savedgame {name = 'compiled'}");
    // The escape character is the first byte of a binary Lua chunk. An empty string, which
    // compiled_chunk returns when the source doesn't compile, fails here too.
    ASSERT_EQ(bytecode[0], '\x1b');
    write_file("compiled.sav", bytecode);
    std::string title, err;
    EXPECT_FALSE(lua_call_string(L, "read_savefile_name", "compiled.sav", true, &title, &err));
    EXPECT_NE(err.find("precompiled"), std::string::npos) << err;
}

TEST_F(LuaState, MissingAndEmptySaveFilesFail) {
    use_shipped_script();
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    std::string title, err;
    EXPECT_FALSE(lua_call_string(L, "read_savefile_name", "nothing.sav", true, &title, &err));
    // An empty file is a valid Lua chunk that runs without error, so the failure has to come from
    // savedgame never having been called.
    write_file("empty.sav", "");
    EXPECT_FALSE(lua_call_string(L, "read_savefile_name", "empty.sav", true, &title, &err));
    EXPECT_NE(err.find("holds no saved game"), std::string::npos) << err;
}
