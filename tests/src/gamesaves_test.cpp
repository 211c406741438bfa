/*
 * Checks that a game written to a Lua save file comes back the same, often by comparing texts: a
 * state is built in the global world, saved, wiped, loaded and saved again, and the two files must
 * match. The tests share player, worldmap, gameoptions, game and a Lua interpreter, which the
 * fixture puts into a known state first. load_error takes a shorter way in, replacing the script's
 * load function so that single loader calls can be tried. Refused loads end in two ways: a file
 * turned down while its script runs or its shape is checked leaves the current game untouched,
 * while one turned down by the loader calls leaves a blank game.
 */
#include "gamesaves.h"

#include "allegro_env.h"
#include "gamestate.h"
#include "lua_fixture.h"
#include "luastate.h"
#include "mapfile.h"
#include "tables.h"
#include "world_fixture.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf_test;

namespace {

// F_OK asks for existence alone, so a file without read permission still counts as there.
bool on_disk(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Drops one trailing newline, then takes what follows the last newline left. In a log of a single
// line rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned; an empty log
// gives an empty string.
std::string last_log_line() {
    std::string log = log_text();
    if (!log.empty() && log.back() == '\n') log.pop_back();
    return log.substr(log.rfind('\n') + 1);
}

// Fixture with two ready-made games (make_duel, make_campaign) and two ways to exercise the code:
// saved writes the current state and returns the text, load_error runs loader calls given as Lua
// and returns the message they end in.
class GameSaves : public testing::Test {
protected:
    void SetUp() override {
        // Drops an interpreter left by earlier code, so that globals redefined there, such as
        // serialize or load_savefile, don't reach this test.
        lua_state::close_instance();
        mkdir("scripts", 0755);
        // The script comes from the source tree, so the Lua side under test is the project's own
        // and a change to it shows up here.
        write_file("scripts/gamesaves.lua",
                   read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
        // The game state is reached through one shared instance that outlives a test, so the
        // fields below are put back by hand; a turn or tech level set by the test before would
        // otherwise end up in this test's files.
        game = gamestate::getinstance();
        game->loaded_from_file = false;
        game->game_just_started = false;
        game->pturn = 0;
        game->time = 0;
        game->techlevel = 1;
        game->cashturns = 0;
        gameoptions.reset();
        // The same 10 by 10 size that blank_game looks for. Tests that load without building a
        // game first start from this.
        fresh_world(10, 10);
    }
    void TearDown() override { lua_state::close_instance(); }

    // The game of the fixed file tests/fixtures/saves/duel.sav.
    void make_duel() {
        // Four tiles, each in a different state: an HQ of player 0 at (0,0), a burning derrick of
        // player 1 at (0,1), burning land at (1,1), and (1,0) left as it was, which the load test
        // uses to check that fire doesn't spread to other tiles in the file.
        fresh_world(2, 2);
        worldmap.set_name("(2P) Duel");
        paint(0, 0, SET_BUILDING, B_HQ, 0);
        paint(0, 1, SET_BUILDING, B_DERRICK, 1);
        _tile* derrick = worldmap.get_tile(0, 1);
        derrick->burning = true;
        derrick->burnedfor = 3;
        derrick->turnsused = 4;
        paint(1, 1, SET_LAND, 5);
        worldmap.get_tile(1, 1)->burning = true;
        worldmap.get_tile(1, 1)->burnedfor = 1;

        // The quotes inside the first name must be escaped in the Lua text, or the file would not
        // parse. The empty name belongs to the player who was never in the game.
        const char* names[] = {"Ann \"the Bold\"", "Bo", "Cy", ""};
        const int tints[] = {16711680, 255, 65280, 0};
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            // Starts from a new _player, because tests call make_duel again in loops and stats or
            // cash from the last load would otherwise stay.
            player[i] = _player();
            player[i].name = names[i];
            player[i].number = i;
            player[i].team = i + 1;
            player[i].tintcolor = tints[i];
            // Gives three kinds of player: 0 and 1 are playing, 2 has been in the game but is out,
            // 3 was never in it. The file has to keep the last two apart.
            player[i].everplaying = i < 3;
            player[i].playing = i < 2;
        }
        player[0].cash = 12000;
        player[0].stats = {1, 2, 3, 4, 5};
        player[1].controller = AI;
        // A player who is out keeps the counts, so they must be written even though playing is
        // false.
        player[2].stats.lost = 7;

        // The deepest nesting a save has: a hauler carries a truck, which carries infantry. The
        // second slot holds infantry directly, so a load with and one without a subload stand side
        // by side.
        _unit& hauler = add_unit(0, T_HAULER, 0, 0);
        hauler.canmove = true;
        hauler.ready = 1;
        hauler.load[0].loaded = 1;
        hauler.load[0].type = T_TRUCK;
        hauler.load[0].health = 2.5f;
        // 10/3 has no exact decimal form, so this health shows how many digits the file keeps.
        hauler.load[0].subload[0] = {1, T_INFANTRY, 10.0f / 3.0f};
        hauler.load[1].loaded = 1;
        hauler.load[1].type = T_INFANTRY;
        hauler.load[1].health = 10;
        _unit& arty = add_unit(1, T_ARTY, 1, 1);
        // The text "health = 2.5" in the written file is also what the NaN check searches for, so
        // changing this value and the truck's would break that test.
        arty.health = 2.5f;
        arty.attackdelay = 1;
        arty.canmove = false;
        arty.ready = 0;

        // The second player is in turn with 700 left of a limit of 1500, so the time left and the
        // limit can't be mistaken for each other in the file.
        game->pturn = 1;
        game->time = 700;
        game->techlevel = 2;
        game->cashturns = 5;
        gameoptions.funding = 3000;
        gameoptions.show_damage = false;
        gameoptions.time = 1500;
    }

    // A larger game: sea, shoal, buildings of every owner, fire and used
    // derricks, units of three players with cargo, a defeated fourth.
    void make_campaign() {
        fresh_world(12, 9);
        worldmap.set_name("(4P) Campaign");
        for (int x = 0; x < 12; ++x) paint(x, 8, SET_SEA, 0);
        // x % 4 runs 0, 1, 2, 3 along the row, so four shoal tiles are written three times each.
        for (int x = 0; x < 12; ++x) paint(x, 7, SET_SHOAL, x % 4);
        paint(0, 0, SET_BUILDING, B_HQ, 0);
        paint(11, 0, SET_BUILDING, B_HQ, 1);
        paint(0, 6, SET_BUILDING, B_HQ, 2);
        // Owner -1 stands for no owner. The factory on the next line belongs to player 3, who is
        // marked as not playing below, so a building may outlast its owner's part in the game.
        paint(5, 3, SET_BUILDING, B_DERRICK, -1);
        paint(6, 3, SET_BUILDING, B_FACTORY, 3);
        paint(7, 3, SET_SPECIAL, S_TELEPORTER);
        _tile* d = worldmap.get_tile(5, 3);
        d->turnsused = 9;
        d->burning = true;
        // Burning with a count of 0: a zero here must not be read back as no fire.
        d->burnedfor = 0;
        worldmap.get_tile(3, 3)->burning = true;
        worldmap.get_tile(3, 3)->burnedfor = 2;
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            player[i].name = "Player " + std::to_string(i + 1);
            player[i].everplaying = true;
            player[i].tintcolor = 1000 * i;
            // i % 2 + 1 gives teams 1, 2, 1, 2, so two players share a team, unlike in the duel.
            player[i].team = i % 2 + 1;
            player[i].cash = 500 * i;
            player[i].stats = {10 * i, 20, 30, 40, 50 + i};
        }
        player[3].playing = false;
        player[2].controller = AI;
        // Ten units dealt to players 0, 1 and 2 in turn. Using k as the column keeps their tiles
        // distinct, and rows 1 to 5 stay clear of the truck in row 6 and the lander in row 7.
        // Health climbs from 1.0 to 7.3 in steps of 0.7, which gives values that floats can't hold
        // exactly.
        for (int k = 0; k < 10; ++k) {
            _unit& u = add_unit(k % 3, k % NUM_TEST_TYPES, k, 1 + k % 5);
            u.health = 1.0f + k * 0.7f;
            u.attackdelay = static_cast<int16_t>(k % 3);
            u.canmove = k % 2;
            u.ready = static_cast<int16_t>(k % 2);
        }
        _unit& truck = add_unit(0, T_TRUCK, 4, 6);
        // Fills the second slot and leaves the first empty. The round trip compares written files,
        // so what has to survive is the cargo as the file lists it, not the slot number in memory.
        truck.load[1] = {1, T_WALKER, 7.25f, {}};
        _unit& lander = add_unit(1, T_LANDER, 2, 7);
        // One load with a single subload and one with two, so both a partly and a fully used inner
        // list are written. The health of 0.1 is close to the lower edge, since the loader refuses
        // 0.
        lander.load[0] = {1, T_JEEP, 9.5f, {{1, T_INFANTRY, 0.1f}, {}}};
        lander.load[1] = {1, T_TRUCK, 10, {{1, T_INFANTRY, 4}, {1, T_WALKER, 6}}};
        game->pturn = 2;
        game->time = 0;
        game->techlevel = 3;
        game->cashturns = 0;
        gameoptions.time = NO_TIME_LIMIT;
    }

    std::string saved(const std::string& path = "saves/check.sav",
                      const std::string& title = "Check") {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a string.
        EXPECT_TRUE(save_game_to_file(title, path));
        return read_file(path);
    }

    // Runs body as the script's load function, with helpers that fill in
    // valid values for whatever a case doesn't name (NONE leaves a field
    // out), and returns the loader's message.
    std::string load_error(const std::string& body) {
        // Defines the global load_savefile in the shared interpreter, then asks for a load of
        // case.sav, a file that is not written: the body takes the place of reading one. The
        // definition stays until the interpreter is closed, so a test that uses this shouldn't
        // load real files afterwards without closing it.
        lua_State* L = lua_state::get_instance();
        EXPECT_NE(L, nullptr);
        // A Lua table can't store nil, so a case can't ask for a missing field by writing {usedfor
        // = nil}; pairs would skip it and the default would stay. NONE is one particular table,
        // compared by identity, which with() turns into a nil assignment. The helpers and the body
        // form one chunk, so the local with is visible to P, S, U, T and O.
        const std::string helpers = R"(
NONE = {}
local function with(d, t)
  for k, v in pairs(t or {}) do if v == NONE then d[k] = nil else d[k] = v end end
  return d
end
function P(i, t) set_playerdata(i, with({name = 'P', playing = 1, army = 0, team = 1,
  tintcolor = 0, controller = 0, cash = 0}, t)) end
function S(i, t) set_playerstats(i, with({raised = 0, spent = 0, produced = 0, lost = 0,
  killed = 0}, t)) end
function U(i, t) return add_unit(i, with({type = 0, x = 0, y = 0, attackdelay = 0, canmove = 1,
  ready = 1, health = 10}, t)) end
function T(x, y, t) set_maptile(x, y, with({num = 3, owner = -1, burnedfor = -1, usedfor = 0}, t)) end
function O(t) set_gameoptions(with({turn = 0, funding = 4000, showdamage = 1, timelimit = -999,
  time = 0, techlevel = 1, oilturns = 0}, t)) end
function load_savefile(path)
)" + body + "\nend\n";
        // This step just defines functions, so a failure here is a syntax error in the case
        // itself, not a loader error.
        EXPECT_EQ(luaL_dostring(L, helpers.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        // The marker lets a case expect success through the same comparison as a message.
        if (load_game_from_file("case.sav")) return "(loaded)";
        const std::string prefix = "Error loading save file case.sav: ";
        const std::string line = last_log_line();
        // rfind with a start of 0 can match at position 0 alone, so this means "begins with". The
        // same form is used for log lines further down.
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        return line.substr(prefix.size());
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so it covers
    // the whole test including the closing of the interpreter.
    TempDir dir;
};

// The state a load leaves behind when a loader call fails halfway: no players, no units and a new
// 10 by 10 map, rather than a game that is half old and half new. Turn, time and options are not
// looked at.
bool blank_game() {
    for (const _player& p : player)
        if (p.everplaying || p.playing || p.units_in_play() != 0) return false;
    return worldmap.get_length() == 10 && worldmap.get_height() == 10 &&
           worldmap.get_name() == "newmap";
}

} // namespace

TEST_F(GameSaves, TheWriterWritesTheFixedFile) {
    make_duel();
    // Compares the bytes with a file kept in the fixtures, so a change in layout, field order or
    // number format fails here even if the loader could still read it. A deliberate change of
    // format needs the fixture written anew.
    EXPECT_EQ(saved("saves/duel.sav", "Duel at dawn"),
              read_file(std::string(QF_FIXTURES) + "/saves/duel.sav"));
    EXPECT_EQ(spaces(0), "");
    EXPECT_EQ(spaces(3), "   ");
}

TEST_F(GameSaves, TheFixedFileLoadsIntoTheGameItWasWrittenFrom) {
    // No make_duel here: the world is the blank one from SetUp, so whatever matches below came out
    // of the file.
    write_file("duel.sav", read_file(std::string(QF_FIXTURES) + "/saves/duel.sav"));
    ASSERT_TRUE(load_game_from_file("duel.sav")) << last_log_line();
    // The title is passed in again because it belongs to the file and is an argument of the save,
    // not part of the state built above.
    EXPECT_EQ(saved("again.sav", "Duel at dawn"), read_file("duel.sav"));
    // Counts the player who is out but not the one who was never in: 0, 1 and 2 make three.
    EXPECT_EQ(worldmap.get_num_players(), 3);
    EXPECT_EQ(game->pturn, 1);
    EXPECT_EQ(game->loaded_time, 700);
    EXPECT_TRUE(game->game_just_started);
    EXPECT_TRUE(game->loaded_from_file);
    EXPECT_TRUE(player[2].everplaying);
    EXPECT_FALSE(player[2].playing);
    EXPECT_FALSE(player[3].everplaying);
    EXPECT_EQ(player[0].name, "Ann \"the Bold\"");
    const _unit& hauler = player[0].unit[0];
    // The tile has to know its unit again, not just the unit its position. 0 matches the hauler,
    // the first unit of player 0.
    EXPECT_EQ(worldmap.get_tile(0, 0)->unit_here(), 0);
    // The file keeps six significant digits, so 10/3 comes back as 3.33333. The float comparison
    // allows four units in the last place, about 0.000001 here, which is tighter than the 0.000003
    // lost; comparing with 10.0f / 3.0f would fail.
    EXPECT_FLOAT_EQ(hauler.load[0].subload[0].health, 3.33333f);
    EXPECT_EQ(player[1].unit[0].attackdelay, 1);
    const _tile* derrick = worldmap.get_tile(0, 1);
    EXPECT_TRUE(derrick->burning);
    EXPECT_EQ(derrick->burnedfor, 3);
    EXPECT_EQ(derrick->turnsused, 4);
    EXPECT_FALSE(worldmap.get_tile(1, 0)->burning);
}

TEST_F(GameSaves, AFileWithFundingOutsideTheOptionsLoadsWithinThem) {
    const std::string duel = read_file(std::string(QF_FIXTURES) + "/saves/duel.sav");
    // Must match the fixture's text down to the spaces. The check below stops the test if the
    // layout changed, since replacing at a position that wasn't found would throw.
    const std::string line = "funding =    3000,";
    ASSERT_NE(duel.find(line), std::string::npos);
    // Values out of range are brought in, not refused: 500 stays 500, 1000000000 comes down to
    // FUNDING_MAX and -20 goes up to 0, and the load succeeds each time.
    for (const auto& [written, loaded] :
         {std::pair<std::string, int>{"500", 500}, {"1000000000", FUNDING_MAX}, {"-20", 0}}) {
        std::string text = duel;
        text.replace(text.find(line), line.size(), "funding =    " + written + ",");
        write_file("funding.sav", text);
        ASSERT_TRUE(load_game_from_file("funding.sav")) << written << ": " << last_log_line();
        EXPECT_EQ(gameoptions.funding, loaded) << written;
    }
}

TEST_F(GameSaves, SaveLoadSaveGivesTheSameFile) {
    make_campaign();
    const std::string first = saved("saves/game3.sav");
    // Wipes the campaign, so a load that did nothing could not pass by leaving the old state in
    // place.
    fresh_world(10, 10);
    ASSERT_TRUE(load_game_from_file("saves/game3.sav")) << last_log_line();
    EXPECT_EQ(saved("saves/game4.sav"), first);
    EXPECT_EQ(game->pturn, 2);
    EXPECT_EQ(worldmap.get_num_players(), 4);
    // A time limit of none, saved with no time left, loads as it was.
    EXPECT_EQ(gameoptions.time, NO_TIME_LIMIT);
    EXPECT_EQ(game->loaded_time, 0);
}

// The text is the game as it was when asked for, whatever comes after; a
// load of the file waits for it, and a failure is logged with its own line.
TEST_F(GameSaves, ABackgroundSaveIsTheGameAsAskedAndALoadWaitsForIt) {
    make_campaign();
    const std::string first = saved("saves/game3.sav");
    save_game_in_background("Check", "saves/game4.sav", "the failure's own line", "This turn");
    // Replaces the world right after the request. Had the writer read the game later, the file
    // would hold this empty map and differ from first.
    fresh_world(10, 10);
    ASSERT_TRUE(load_game_from_file("saves/game4.sav")) << last_log_line();
    EXPECT_EQ(read_file("saves/game4.sav"), first);
    EXPECT_EQ(worldmap.get_num_players(), 4);

    write_file("blocked", "a file where the folder should be");
    // Empty because the background save above succeeded; without this check an old failure could
    // be taken for the one provoked next.
    EXPECT_EQ(take_background_save_failure(), "");
    save_game_in_background("", "blocked/game.sav", "the failure's own line", "This turn");
    // The failure happens on the background side, so its log lines can be relied on once the
    // pending saves are done.
    finish_background_saves();
    EXPECT_TRUE(log_has("Error writing to blocked/game.sav: Not a directory"));
    EXPECT_TRUE(log_has("the failure's own line"));
    // Told once.
    EXPECT_EQ(take_background_save_failure(),
              "This turn was not saved: A file is in the way of the folder blocked/");
    EXPECT_EQ(take_background_save_failure(), "");
}

TEST_F(GameSaves, TheLargestGameLoadsWithinTheLimits) {
    // Builds the longest file the game's limits allow: 2500 owned, burning derricks with wide
    // counts, and full rosters whose units are filled down to the last subload.
    fresh_world(50, 50);
    worldmap.set_name("(4P) Everything");
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            paint(x, y, SET_BUILDING, B_DERRICK, (x + y) % 4);
            _tile* t = worldmap.get_tile(x, y);
            t->burning = true;
            t->burnedfor = 99;
            t->turnsused = 999;
        }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].everplaying = true;
        player[p].name = std::string(20, 'A' + p);
        player[p].team = p + 1;
        for (int k = 0; k < MAX_ROSTER; ++k) {
            // Each player's units stand in a row of their own, at y = 0, 12, 24 and 36, and k is
            // the column, so no two share a tile.
            _unit& u = add_unit(p, T_HAULER, k, p * 12);
            u.health = 10.0f / 3;
            u.load[0] = {1, T_TRUCK, 1.1f, {{1, T_INFANTRY, 2.2f}, {1, T_WALKER, 3.3f}}};
            u.load[1] = {1, T_TRUCK, 4.4f, {{1, T_INFANTRY, 5.5f}, {1, T_WALKER, 6.6f}}};
        }
    }
    const std::string first = saved("big.sav");
    // 1 << 20 bytes is the 1 MiB above which a load refuses a file. If new fields push the largest
    // game past it, a player could write a save that can't be opened.
    EXPECT_LT(first.size(), size_t(1) << 20);
    fresh_world(10, 10);
    ASSERT_TRUE(load_game_from_file("big.sav")) << last_log_line();
    // Compared inside EXPECT_TRUE so that a failure prints a short note and not two very long
    // files.
    EXPECT_TRUE(saved("big2.sav") == first) << "the files differ";
}

TEST_F(GameSaves, TheSavesFolderIsMadeWhenMissing) {
    make_duel();
    // Makes sure the fixture hasn't created the folder, otherwise the next check would prove
    // nothing.
    ASSERT_FALSE(on_disk("saves"));
    EXPECT_TRUE(save_game_to_file("x", save_slot_path(0)));
    EXPECT_TRUE(on_disk("saves/game0.sav"));
    EXPECT_EQ(save_slot_path(8), "saves/game8.sav");
}

TEST_F(GameSaves, AFailedSaveKeepsTheOldFile) {
    make_duel();
    ASSERT_TRUE(save_game_to_file("Old", "saves/game1.sav"));
    const std::string old = read_file("saves/game1.sav");
    make_campaign();

    // A full disk: writes beyond a few bytes fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ at its default, passing the size limit would end the process. Ignored, the
    // write fails with an error code, which is the path wanted here.
    rlimit was;
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit tiny = was;
    // Lowers just the soft limit. The hard limit stays, so an ordinary user may raise the soft one
    // again.
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is kept and judged later, because the limit holds for the whole process and would
    // also cut short files written while reporting a failed check.
    const bool full = save_game_to_file("New", "saves/game1.sav").ok();
    setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_FALSE(full);
    EXPECT_EQ(read_file("saves/game1.sav"), old);
    // The failed attempt must leave neither a changed save nor its partly written .tmp file beside
    // it.
    EXPECT_FALSE(on_disk("saves/game1.sav.tmp"));

    // saves/ a file, not a folder.
    write_file("blocked", "x");
    EXPECT_FALSE(save_game_to_file("New", "blocked/game1.sav"));
    EXPECT_TRUE(log_has("Error writing to blocked/game1.sav: Not a directory"));

    // A read-only folder (root writes anyway).
    if (geteuid() != 0) {
        // Without write permission on the folder no new file can be created in it, even though
        // game1.sav itself could still be written. That the old content survives shows the save
        // doesn't fall back to writing over it.
        chmod("saves", 0555);
        EXPECT_FALSE(save_game_to_file("New", "saves/game1.sav"));
        // Given back so that the folder's contents can be changed and removed again after the
        // test.
        chmod("saves", 0755);
        EXPECT_EQ(read_file("saves/game1.sav"), old);
    }
}

TEST_F(GameSaves, AQuotingFailureStillGivesALoadableSaveListedUntitled) {
    make_duel();
    lua_State* L = lua_state::get_instance();
    // Replaces the script's quoting function to provoke two different failures: for "Bo" it
    // returns a table, which isn't a string, and for other strings it raises an error.
    ASSERT_EQ(luaL_dostring(L, "function serialize(s) if s == 'Bo' then return {} end "
                               "error('no quotes today') end"),
              0);
    ASSERT_TRUE(save_game_to_file("Lost title", "saves/game2.sav"));
    EXPECT_NE(log_text().find("Error serializing string Lost title: "), std::string::npos);
    EXPECT_NE(log_text().find("no quotes today"), std::string::npos);
    EXPECT_TRUE(log_has("Error, returned serialization thing wasn't a string"));
    // Throws the altered serialize away, so the reading below runs in a newly made interpreter.
    lua_state::close_instance();
    // The plain reader returns the empty title as it is; the function for the slot list puts
    // UNTITLED_SAVE in its place.
    EXPECT_EQ(read_savefile_name("saves/game2.sav"), "");
    EXPECT_EQ(saved_game_title("saves/game2.sav"), UNTITLED_SAVE);
    ASSERT_TRUE(load_game_from_file("saves/game2.sav")) << last_log_line();
    // A name that couldn't be quoted is written as an empty one. It is lost, but the file stays
    // valid Lua and the rest of the game is kept.
    EXPECT_EQ(player[1].name, "");
    EXPECT_EQ(player[0].name, "");
}

TEST_F(GameSaves, TitlesOfSlots) {
    mkdir("saves", 0755);
    // The rows separate a save without a title from one that can't be read: an empty name shows as
    // UNTITLED_SAVE, while a table as name, a syntax error or a missing file gives an empty
    // string. A number is accepted and turned into text, so 42 becomes "42".
    write_file("saves/game0.sav", "savedgame {name = 'Evening'}");
    write_file("saves/game1.sav", "savedgame {name = 42}");
    write_file("saves/game2.sav", "savedgame {name = {}}");
    write_file("saves/game3.sav", "savedgame {name = ''}");
    write_file("saves/game4.sav", "savedgame {name = ");
    EXPECT_EQ(saved_game_title("saves/game0.sav"), "Evening");
    EXPECT_EQ(saved_game_title("saves/game1.sav"), "42");
    EXPECT_EQ(saved_game_title("saves/game2.sav"), "");
    EXPECT_TRUE(log_has("Error, save file saves/game2.sav has a name that isn't a string"));
    EXPECT_EQ(saved_game_title("saves/game3.sav"), UNTITLED_SAVE);
    EXPECT_EQ(saved_game_title("saves/game4.sav"), "");
    // Compares the beginning alone, since the rest of the message comes from the Lua parser.
    EXPECT_EQ(
        last_log_line().rfind(
            "Error reading save file saves/game4.sav: saves/game4.sav:1: unexpected symbol", 0),
        0u)
        << last_log_line();
    EXPECT_EQ(saved_game_title("saves/game5.sav"), "");

    // Longer than the save menu's box takes, up to what a save may make: cut
    // to the box's 20 characters.
    write_file("saves/game6.sav", "local s = 'Seventeen' for i = 1, 21 do s = s .. s end "
                                  "savedgame {name = s}");
    // Nine letters doubled 21 times make 9 * 2097152 = 18874368 bytes, which the script may still
    // build. The cut then takes two whole words and two letters: 9 + 9 + 2 = 20.
    EXPECT_EQ(saved_game_title("saves/game6.sav"), "SeventeenSeventeenSe");
    write_file("saves/game7.sav", "savedgame {name = '" + std::string(21, 'x') + "'}");
    EXPECT_EQ(read_savefile_name("saves/game7.sav"), std::string(SAVE_TITLE_MAX, 'x'));
}

TEST_F(GameSaves, LoaderErrors) {
    // A 4 by 4 map has coordinates 0 to 3, which is why 4 and -1 are the values tried as out of
    // bounds below.
    const std::string map = "set_mapdims(4, 4) ";
    const std::string two = map + "set_mapplayers(2) ";
    // Each body is Lua run inside load_savefile, and error is the exact message after the file
    // name. Map sizes show how odd numbers are read: 'five' and 0/0 count as 0, 1e300 as
    // 2147483647, and then the range check refuses them. Where a value lies just outside a range,
    // the neighbour inside is legal: army 2, team 1 or 4, unit index 49. The last turn case calls
    // O before the players exist, so that turn can only be judged once their data has been set.
    const struct {
        std::string body, error;
    } cases[] = {
        {"set_mapdims(0, 5)", "Couldn't set map dimensions, length is 0"},
        {"set_mapdims(5, 51)", "Couldn't set map dimensions, height is 51"},
        {"set_mapdims('five', 5)", "Couldn't set map dimensions, length is 0"},
        {"set_mapdims(0/0, 5)", "Couldn't set map dimensions, length is 0"},
        {"set_mapdims(1e300, 5)", "Couldn't set map dimensions, length is 2147483647"},
        {"set_mapname({})", "Couldn't set map name: Map name was not a string"},
        {map + "set_maptile('a', 0, {})",
         "Couldn't set map tile, tile location component (x or y) is not a number"},
        {map + "T(4, 0)", "Couldn't set map tile, tile location is out of bounds (4,0)"},
        {map + "T(0, -1)", "Couldn't set map tile, tile location is out of bounds (0,-1)"},
        {map + "set_maptile(1, 2, 5)",
         "Couldn't set map tile at (1,2), final set_maptile argument isn't a table"},
        {map + "T(0, 0, {usedfor = NONE})",
         "Error reading fieldname usedfor, was expecting a number but didn't get it"},
        {map + "T(0, 0, {num = 'abc'})",
         "Error reading fieldname num, was expecting a number but didn't get it"},
        {map + "T(2, 1, {num = 202})", "Couldn't set map tile at (2,1), tile code 202 is unknown"},
        {map + "T(0, 0, {num = 500})", "Couldn't set map tile at (0,0), tile code 500 is unknown"},
        {map + "T(0, 0, {num = -1})", "Couldn't set map tile at (0,0), tile code -1 is unknown"},
        {"set_mapplayers(5)", "Couldn't set number of players on the map (players = 5)"},
        {"set_mapplayers(1)", "Couldn't set number of players on the map (players = 1)"},
        {map + "T(1, 1, {num = 400, owner = 2}) set_mapplayers(2)",
         "Map contains a tile belonging to a player that doesn't exist (index = 2)"},
        {"set_gameoptions(3)",
         "Couldn't set game options, argument to set_gameoptions is not a table"},
        {"O({turn = 4})", "Error setting game options, player turn (4) was not in bounds"},
        {"O({turn = -1})", "Error setting game options, player turn (-1) was not in bounds"},
        {"O({time = 1/0})",
         "Error reading fieldname time, was expecting a number but didn't get it"},
        {"set_playerdata('a', {})", "Couldn't set player data, player index is not a number"},
        {"P(4)", "Couldn't set player data, player index is out of bounds (4)"},
        {"P(1)", "Couldn't set player data at index 1, because the player at index 0 is marked as "
                 "having never been in this game"},
        {"set_playerdata(0, 'x')",
         "Couldn't set player data, final argument to set_playerdata is not a table"},
        {"P(0, {name = {}})",
         "Error reading fieldname name, was expecting a string but didn't get it"},
        {"P(0, {cash = NONE})",
         "Error reading fieldname cash, was expecting a number but didn't get it"},
        {"P(0, {army = 3})",
         "Couldn't set up player 0, because the army field is out of bounds (3)"},
        {"P(0, {team = 0})",
         "Couldn't set up player 0, because the team field is out of bounds (0)"},
        {"P(0, {team = 5})",
         "Couldn't set up player 0, because the team field is out of bounds (5)"},
        {"P(0, {controller = 2})",
         "Couldn't set up player 0, because its controller was out of bounds (2)"},
        {"P(0, {controller = 3})",
         "Couldn't set up player 0, because its controller was out of bounds (3)"},
        {"P(0, {controller = -1})",
         "Couldn't set up player 0, because its controller was out of bounds (-1)"},
        {"S(0)", "Couldn't set player stats at index 0, because the player is marked as having "
                 "never been in this game"},
        {"set_playerstats(nil, {})", "Couldn't set player data, player index is not a number"},
        {"S(-1)", "Couldn't set player data, player index is out of bounds (-1)"},
        {"P(0) set_playerstats(0, 1)",
         "Couldn't set player stats at index 0, final argument to set_playerstats is not a table"},
        {"P(0) S(0, {killed = NONE})",
         "Error reading fieldname killed, was expecting a number but didn't get it"},
        {"add_unit(true, {})", "Couldn't add unit, player index is not a number"},
        {"U(7)", "Couldn't add unit, player index is out of bounds (7)"},
        {two + "P(0, {playing = 0}) U(0)",
         "Couldn't add unit to player at index 0, because the player is not in the game"},
        {two + "P(0) add_unit(0, 1)",
         "Couldn't add unit to player at index 0, final argument to add_unit is not a table"},
        {two + "P(0) U(0, {type = 11})",
         "Couldn't add unit to player at index 0, bad unit type number: 11"},
        {two + "P(0) U(0, {x = 4})",
         "Couldn't add unit to player at index 0, the tile location was "
         "either out of bounds or already occupied (4, 0)"},
        {two + "P(0) P(1) U(1, {x = 2, y = 3}) U(0, {x = 2, y = 3})",
         "Couldn't add unit to player at index 0, the tile location was either out of bounds or "
         "already occupied (2, 3)"},
        {two + "P(0) U(0, {health = 0})",
         "Couldn't add unit to player at index 0, invalid value for health (0.000000)"},
        {two + "P(0) U(0, {health = -1})",
         "Couldn't add unit to player at index 0, invalid value for health (-1.000000)"},
        {two + "P(0) U(0, {health = 10.5})",
         "Couldn't add unit to player at index 0, invalid value for health (10.500000)"},
        {two + "P(0) U(0, {health = 0/0})",
         "Error reading fieldname health, was expecting a number but didn't get it"},
        {two + "P(0) U(0, {ready = NONE})",
         "Error reading fieldname ready, was expecting a number but didn't get it"},
        {"set_mapdims(10, 10) P(0) for i = 0, 50 do U(0, {x = i % 10, y = math.floor(i / 10)}) "
         "end",
         "Couldn't add unit to player at index 0, creating the unit failed"},
        {"add_unit_load(0, 'u', {})",
         "Couldn't add unit load, player index or unit index is not a number"},
        {"add_unit_load(4, 0, {})", "Couldn't add unit load, player index is out of bounds (4)"},
        {"add_unit_load(0, 50, {})", "Couldn't add unit load, unit index is out of bounds (50)"},
        {"add_unit_load(0, 0, {})",
         "Couldn't add unit load to player 0 unit 0, the player is not in the game"},
        {two + "P(0) add_unit_load(0, 0, 3)",
         "Couldn't add unit load to player 0 unit 0, final argument to add_unit is not a table"},
        {two + "P(0) add_unit_load(0, 0, {type = 11, health = 1})",
         "Couldn't add unit load to player 0 unit 0, bad unit type number: 11"},
        {two + "P(0) add_unit_load(0, 0, {type = 0, health = 11})",
         "Couldn't add unit load to player 0 unit 0, invalid value for health (11.000000)"},
        {two + "P(0) add_unit_load(0, 5, {type = 0, health = 1})",
         "Couldn't add unit load, player 0 unit 5 doesn't exist"},
        {two + "P(0) U(0, {type = 3}) for i = 1, 3 do add_unit_load(0, 0, {type = 0, health = 10}) "
               "end",
         "Couldn't add unit load, player 0 unit 0 doesn't have any free load slots"},
        {two + "P(0) U(0, {type = 9}) for i = 1, 2 do add_unit_load(0, 0, {type = 0, health = 10}) "
               "end",
         "Couldn't add unit load, player 0 unit 0 doesn't have any free load slots"},
        {two + "P(0) U(0, {type = 1}) add_unit_load(0, 0, {type = 0, health = 10})",
         "Couldn't add unit load, player 0 unit 0 doesn't have any free load slots"},
        {two + "P(0) U(0, {type = 3}) add_unit_load(0, 0, {type = 1, health = 10})",
         "Couldn't add unit load, player 0 unit 0 can't load type Tank"},
        {two + "P(0) U(0, {type = 6}) add_unit_load(0, 0, {type = 4, health = 10})",
         "Couldn't add unit load, player 0 unit 0 can't load type Gunship"},
        {"add_unit_subload(0, 0, nil, {})", "Couldn't add unit subload: player index, unit index, "
                                            "or load index is not a number"},
        {"add_unit_subload(-1, 0, 0, {})",
         "Couldn't add unit subload, player index is out of bounds (-1)"},
        {"add_unit_subload(0, -1, 0, {})",
         "Couldn't add unit subload, unit index is out of bounds (-1)"},
        {"add_unit_subload(0, 0, 2, {})",
         "Couldn't add unit subload, load index is out of bounds (2)"},
        {"add_unit_subload(0, 0, 0, {})",
         "Couldn't add unit subload to player 0 unit 0, the player is not in the game"},
        {two + "P(0) add_unit_subload(0, 0, 0, {})",
         "Couldn't add unit subload to player 0 unit 0, the unit does not exist"},
        {two + "P(0) U(0, {type = 10}) add_unit_subload(0, 0, 0, {type = 0, health = 10})",
         "Couldn't add unit subload to player 0 unit 0, load slot 0 is empty"},
        {two + "P(0) U(0, {type = 10}) add_unit_load(0, 0, {type = 3, health = 10}) "
               "add_unit_subload(0, 0, 0, 'x')",
         "Couldn't add unit load to player 0 unit 0, final argument to add_unit is not a table"},
        {two + "P(0) U(0, {type = 10}) add_unit_load(0, 0, {type = 3, health = 10}) "
               "add_unit_subload(0, 0, 0, {type = 30, health = 1})",
         "Couldn't add unit subload to player 0 unit 0 load 0, bad unit type number: 30"},
        {two + "P(0) U(0, {type = 10}) add_unit_load(0, 0, {type = 3, health = 10}) "
               "add_unit_subload(0, 0, 0, {type = 0, health = -0.5})",
         "Couldn't add unit subload to player 0 unit 0 load 0, invalid value for health "
         "(-0.500000)"},
        {two + "P(0) U(0, {type = 10}) add_unit_load(0, 0, {type = 3, health = 10}) "
               "for i = 1, 3 do add_unit_subload(0, 0, 0, {type = 0, health = 1}) end",
         "Couldn't add unit subload, player 0 unit 0 load 0 doesn't have any free load slots"},
        {two + "P(0) U(0, {type = 10}) add_unit_load(0, 0, {type = 3, health = 10}) "
               "add_unit_subload(0, 0, 0, {type = 1, health = 1})",
         "Couldn't add unit subload, player 0 unit 0 load 0 can't load type Tank"},
        {two + "O({turn = 1}) P(0) P(1, {playing = 0})", "the player in turn (1) is not playing"},
        // Names no longer than the game makes them: a map list's label, a
        // player name as the name rules cut it.
        {"set_mapname(string.rep('m', 257))",
         "Couldn't set map name: Map name is 257 bytes long, the longest is 256"},
        {"P(0, {name = string.rep('n', 50)})",
         "Couldn't set up player 0, because the name is 50 bytes long, the longest is 49"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so every failing load starts from a game with players and
        // units. Otherwise the blank state left by the case before would satisfy the check at the
        // end.
        make_duel();
        EXPECT_EQ(load_error(c.body), c.error) << c.body;
        EXPECT_TRUE(blank_game()) << c.body;
    }
}

TEST_F(GameSaves, LoadedValuesAreClampedAsTheGameAllows) {
    // Owner 7 can't be a player at all and is read as no owner, whereas owner 2 on a map for two
    // is an error in LoaderErrors. P(0) and P(1) come first with valid values; the cases call P
    // again, and the later call replaces what the earlier one set.
    const std::string setup = "set_mapdims(4, 4) T(1, 1, {num = 400, owner = 7}) "
                              "T(2, 2, {num = 3, owner = 1}) T(3, 3, {num = 401, owner = 1}) "
                              "set_mapplayers(2) P(0) P(1) ";
    // Cash is held between 0 and 1000000, so -5 gives 0 and 2000000 gives 1000000; tech level 0 is
    // raised to 1.
    EXPECT_EQ(load_error(setup + "P(0, {cash = -5}) P(1, {cash = 2000000}) O({techlevel = 0})"),
              "(loaded)");
    EXPECT_EQ(player[0].cash, 0);
    EXPECT_EQ(player[1].cash, 1000000);
    EXPECT_EQ(game->techlevel, 1);
    EXPECT_EQ(worldmap.get_tile(1, 1)->get_owner(), -1) << "owner 7 on a building";
    EXPECT_EQ(worldmap.get_tile(2, 2)->get_owner(), -1) << "an owner on land is ignored";
    EXPECT_EQ(worldmap.get_tile(3, 3)->get_owner(), 1);

    // 1e12 doesn't fit an int, so it has to be limited before it is converted. Tech level 7 comes
    // down to 3, -2 oil turns become 0, and a showdamage of 5 counts as true.
    EXPECT_EQ(load_error(setup + "P(0, {cash = 1e12}) O({techlevel = 7, funding = 10000, "
                                 "oilturns = -2, showdamage = 5})"),
              "(loaded)");
    EXPECT_EQ(player[0].cash, 1000000);
    EXPECT_EQ(game->techlevel, 3);
    EXPECT_EQ(gameoptions.funding, 10000);
    EXPECT_EQ(game->cashturns, 0);
    EXPECT_TRUE(gameoptions.show_damage);

    // A limit of 0 or less means no limit, and the time left is then kept as given. With a limit
    // of 1000, time left must lie between 1 and 1000: 600 stays, 1500 is cut to 1000, and 0 or -4
    // start the turn afresh with the full 1000.
    const struct {
        int limit, time, want_limit, want_time;
    } times[] = {
        {0, 300, NO_TIME_LIMIT, 300}, {-5, 300, NO_TIME_LIMIT, 300}, {1000, 0, 1000, 1000},
        {1000, 1500, 1000, 1000},     {1000, 600, 1000, 600},        {1000, -4, 1000, 1000},
    };
    for (const auto& t : times) {
        EXPECT_EQ(load_error(setup + "O({timelimit = " + std::to_string(t.limit) +
                             ", time = " + std::to_string(t.time) + "})"),
                  "(loaded)");
        EXPECT_EQ(gameoptions.time, t.want_limit) << t.limit << " " << t.time;
        EXPECT_EQ(game->time, t.want_time) << t.limit << " " << t.time;
        EXPECT_EQ(game->loaded_time, t.want_time);
    }

    // The Lua asserts check what the calls return: add_unit gives the unit's index, 0 and then 1,
    // and add_unit_load gives the slot used. A wrong value raises an error, so the result would no
    // longer be "(loaded)".
    EXPECT_EQ(load_error(setup + "local u = U(0, {health = 0.1, attackdelay = -4, ready = 7, "
                                 "canmove = 0}) assert(u == 0) "
                                 "assert(U(0, {x = 1, type = 3}) == 1) "
                                 "assert(add_unit_load(0, 1, {type = 8, health = 10}) == 0)"),
              "(loaded)");
    const _unit& u = player[0].unit[0];
    EXPECT_FLOAT_EQ(u.health, 0.1f);
    // A negative delay becomes 0 and a ready count of 7 becomes 1, while the small but legal
    // health of 0.1 is kept unchanged.
    EXPECT_EQ(u.attackdelay, 0);
    EXPECT_EQ(u.ready, 1);
    EXPECT_FALSE(u.canmove);
    EXPECT_EQ(player[0].unit[1].load[0].type, T_WALKER);

    // Funding and the counts are brought into the game's ranges before they
    // become ints: income is buildings times funding.
    const struct {
        // Numbers written as strings are accepted, as '1e308' shows. For the counts, 2^31 is one
        // more than an int holds and becomes INT32_MAX, 2^31 - 1 is exactly INT32_MAX, and
        // negative values, -0.5 included, become 0.
        std::string fields;
        int funding, raised, lost;
    } clamps[] = {
        {"O({funding = 500})", 500, 0, 0},
        {"O({funding = 1000000000})", FUNDING_MAX, 0, 0},
        {"O({funding = -3})", 0, 0, 0},
        {"O({funding = 1e308})", FUNDING_MAX, 0, 0},
        {"O({funding = '1e308'})", FUNDING_MAX, 0, 0},
        {"O({funding = 2^53 + 1})", FUNDING_MAX, 0, 0},
        {"O({funding = 10001}) S(1, {raised = -1, lost = 1e308})", FUNDING_MAX, 0, INT32_MAX},
        {"O({funding = 999}) S(1, {raised = 2^31, lost = -2^31})", 999, INT32_MAX, 0},
        {"O() S(1, {raised = -0.5, lost = 2^31 - 1})", 4000, 0, INT32_MAX},
    };
    for (const auto& c : clamps) {
        EXPECT_EQ(load_error(setup + c.fields), "(loaded)") << c.fields;
        EXPECT_EQ(gameoptions.funding, c.funding) << c.fields;
        EXPECT_EQ(player[1].stats.raised, c.raised) << c.fields;
        EXPECT_EQ(player[1].stats.lost, c.lost) << c.fields;
    }

    // The edges of what the game makes load as they are.
    EXPECT_EQ(load_error(setup + "O({funding = 1000}) S(1, {raised = 2^31 - 1, spent = 0, "
                                 "killed = 2^31 - 1}) set_mapname(string.rep('m', 256)) "
                                 "P(1, {name = string.rep('n', 49)})"),
              "(loaded)");
    // These are the largest values taken unchanged; a map name of 257 bytes or a player name of 50
    // is refused in LoaderErrors.
    EXPECT_EQ(gameoptions.funding, 1000);
    EXPECT_EQ(player[1].stats.raised, INT32_MAX);
    EXPECT_EQ(player[1].stats.killed, INT32_MAX);
    EXPECT_EQ(worldmap.get_name().size(), 256u);
    EXPECT_EQ(player[1].name.size(), 49u);

    // A script that never sets the player count leaves it at 0.
    EXPECT_EQ(load_error("P(0)"), "(loaded)");
    EXPECT_EQ(worldmap.get_num_players(), 0);
}

TEST_F(GameSaves, HostileSavesAreRefusedAndChangeNothing) {
    make_duel();
    // Text of the game in memory. Saving again after each refused load and comparing with this
    // shows that nothing in the game moved.
    const std::string good = saved("good.sav");
    lua_State* L = lua_state::get_instance();
    ASSERT_NE(L, nullptr);
    // The binary form of a Lua chunk, which the Lua library would normally load as readily as
    // source text. A save has to be text.
    const std::string bytecode = qf_test::compiled_chunk(L, "savedgame {name = 'compiled'}");

    // A save of a 10 by 10 map after `code`, player 1 with `units`, the map with `tiles`.
    // `full` is a whole 10 by 10 list of tiles.
    auto save_with = [](const std::string& code, const std::string& tiles,
                        const std::string& units) {
        // Builds a complete save in which code, tiles and units can be swapped, so a row differs
        // from a loadable file in one respect. The second player has no units field, which is
        // allowed.
        const std::string stats = "stats = {raised = 0, spent = 0, produced = 0, killed = 0, "
                                  "lost = 0}";
        // The list named full is a local of the same chunk and is filled before code runs, so a
        // row can take single tiles out of it, as in full[50] = nil.
        return "local full = {} for i = 1, 100 do full[i] = {num = 3} end\n" + code +
               "\nsavedgame {name = 'Shared', map = {name = 'm', length = 10, height = 10, "
               "tiles = " +
               tiles +
               "},\n"
               "options = {turn = 0, funding = 1000, showdamage = 1, timelimit = 0, "
               "time = 0, techlevel = 1, oilturns = 0},\n"
               "players = {{playing = 1, name = 'A', army = 0, team = 1, tintcolor = 0, "
               "controller = 0, cash = 0, " +
               stats + ", units = " + units +
               "},\n"
               "{playing = 1, name = 'B', army = 1, team = 2, tintcolor = 0, "
               "controller = 0, cash = 0, " +
               stats + "}}}\n";
    };
    auto repeated = [](const std::string& item, int n) {
        // repeated("s", 3) gives "{s,s,s,}", a list naming the same table three times, not three
        // copies. Lua allows the trailing comma.
        std::string list = "{";
        for (int i = 0; i < n; ++i) list += item + ",";
        return list + "}";
    };
    const std::string unit = "type = 10, x = 0, y = 0, health = 10, canmove = 1, ready = 1";
    write_file("shared.sav", save_with("", "full", "{{" + unit + "}}"));
    // Proves that the frame loads, so the rows built on it fail because of what they change.
    ASSERT_TRUE(load_game_from_file("shared.sav")) << "the frame of the rows below";
    // That load replaced the game, and good is a save of the duel, so the duel has to be set up
    // again before the comparisons.
    make_duel();

    // The rows come in two groups: scripts that break a rule while running, and scripts that
    // finish but describe a game of the wrong shape. The 51 units are separate tables, so they
    // meet the count limit rather than the check for repeated tables. Rows about units pass an
    // empty tile list and still expect the unit message, so units are judged before the exact
    // number of tiles. With full[50] missing, counting stops at the gap and gives 49.
    const struct {
        const char* what;
        std::string text, error;
        // Stays empty for scripts that don't run to a proper end. Rows that fail on shape alone
        // expect "Shared", because reading a title doesn't check the rest of the table.
        std::string title = ""; // the title a slot list shows
    } cases[] = {
        {"os.execute", "os.execute('touch pwned')\n" + good, "attempt to index global 'os'"},
        {"io.open", "io.open('pwned', 'w')\n" + good, "attempt to index global 'io'"},
        {"require", "require('os')\n" + good, "attempt to call global 'require'"},
        {"endless loop", "while true do end\n" + good, "the saved game runs too long"},
        {"string method", "local s = ('x'):rep(1e9)\n" + good, "attempt to index a string value"},
        {"string library", "local s = string.rep('x', 1e9)\n" + good,
         "attempt to index global 'string'"},
        {"doubling", "local s = 'xxxxxxxx' for i = 1, 40 do s = s .. s end\n" + good,
         "needs too much memory"},
        {"table flood", "local t = {} for i = 1, 1e9 do t[i] = {} end\n" + good,
         "needs too much memory"},
        {"bytecode", bytecode, "precompiled chunk"},
        {"oversized", "-- " + std::string(1 << 20, 'x') + "\n" + good, "larger than 1 MiB"},
        {"direct loader call", "add_unit(0, {type = 0, x = 1, y = 0, health = 10})\n" + good,
         "attempt to call global 'add_unit'"},
        {"redefined savedgame", "function savedgame(t) os.remove('good.sav') end\n" + good,
         "attempt to index global 'os'"},
        {"own savedgame", "savedgame = function(t) end\n" + good, "holds no saved game"},
        {"second call", good + good, "savedgame was called twice"},
        {"not a table", "savedgame 'x'", "savedgame takes one table"},
        // Units of one table, carrying one load a thousand times, carrying one
        // unit a thousand times: walked as they are written, 10^9 loader calls.
        {"one table many times",
         save_with("local s = {type = 0, health = 1}\n"
                   "local l = {type = 3, health = 10, subloads = " +
                       repeated("s", 1000) +
                       "}\n"
                       "local u = {" +
                       unit + ", loadedunits = " + repeated("l", 1000) + "}",
                   "{}", repeated("u", 1000)),
         "saved game: a load's subload is a table met before", "Shared"},
        {"two units of one table", save_with("local u = {" + unit + "}", "{}", "{u, u}"),
         "saved game: player 1's unit 2 is a table met before", "Shared"},
        {"many tiles",
         save_with("local t = {} for i = 1, 200000 do t[i] = {num = 3} end", "t", "{}"),
         "saved game: the map's tiles are more than 100", "Shared"},
        {"51 units",
         save_with("local t = {} for i = 1, 51 do t[i] = {" + unit + "} end", "{}", "t"),
         "saved game: player 1's units are more than 50", "Shared"},
        {"three loads",
         save_with("", "{}",
                   "{{" + unit +
                       ", loadedunits = {{type = 3, health = 1}, {type = 3, "
                       "health = 1}, {type = 3, health = 1}}}}"),
         "saved game: player 1's unit 1's loads are more than 2", "Shared"},
        {"three subloads",
         save_with("local s = {} for i = 1, 3 do s[i] = {type = 0, health = 1} end", "{}",
                   "{{" + unit + ", loadedunits = {{type = 3, health = 1, subloads = s}}}}"),
         "saved game: player 1's unit 1's load's subloads are more than 2", "Shared"},
        // Exactly length times height tiles: one left out would be land,
        // and a list cut short a map without its buildings.
        {"no tiles", save_with("", "{}", "{}"), "saved game: the map's tiles are 0, not 10 by 10",
         "Shared"},
        {"a tile short", save_with("full[100] = nil", "full", "{}"),
         "saved game: the map's tiles are 99, not 10 by 10", "Shared"},
        {"a hole in the tiles", save_with("full[50] = nil", "full", "{}"),
         "saved game: the map's tiles are 49, not 10 by 10", "Shared"},
    };
    // A walk without bounds would take gigabytes: the heap is watched, and
    // stopped well past what the game's own limits allow.
    lua_heap_watch heap(L, size_t(256) << 20);
    for (const auto& c : cases) {
        write_file("hostile.sav", c.text);
        // Starts the peak again for each row, so it covers this row's title reading and load
        // together and nothing from the row before.
        heap.restart();
        EXPECT_EQ(read_savefile_name("hostile.sav"), c.title) << c.what;
        EXPECT_FALSE(load_game_from_file("hostile.sav")) << c.what;
        EXPECT_EQ(last_log_line().rfind("Error loading save file hostile.sav: ", 0), 0u) << c.what;
        EXPECT_NE(last_log_line().find(c.error), std::string::npos)
            << c.what << ": " << last_log_line();
        // 96 MiB in total, so a row that used much more than its budget would fail here well
        // before the watch steps in at 256 MiB.
        EXPECT_LT(heap.peak(), 96 << 20) << c.what;
        // The game must be the duel still, not a blank one: these files are turned down before the
        // loader calls start changing the world.
        EXPECT_EQ(saved("after.sav"), good) << c.what;
        // The file that the os.execute and io.open rows would create; good.sav is the one that the
        // redefined savedgame would remove.
        EXPECT_FALSE(on_disk("pwned")) << c.what;
        EXPECT_TRUE(on_disk("good.sav")) << c.what;
    }

    // The interpreter is as it was: strings have their methods, no hook runs.
    ASSERT_EQ(luaL_dostring(L, "return ('ab'):rep(2)"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "abab");
    lua_settop(L, 0);
    EXPECT_EQ(lua_gethook(L), nullptr);

    // A save of the wrong shape shows its title but doesn't load.
    write_file("shape.sav", "savedgame {name = 'x', map = {tiles = {1}}}");
    // Tile 1 is a number instead of a table. The title is found without looking at the map, so the
    // slot can be listed although it can't be loaded.
    EXPECT_EQ(read_savefile_name("shape.sav"), "x");
    EXPECT_FALSE(load_game_from_file("shape.sav"));
    EXPECT_EQ(last_log_line(),
              "Error loading save file shape.sav: saved game: tile 1 is not a table");
    EXPECT_EQ(saved("after.sav"), good);

    // A title computed by code finds nothing to reach for.
    write_file("title.sav", "savedgame {name = (function() return io and 'io' or 'none' end)()}");
    // The expression gives 'none' when io is nil. The function has already been called when
    // savedgame gets its table, so the name is a plain string by then.
    EXPECT_EQ(read_savefile_name("title.sav"), "none");

    // A NaN health gets past the reader, but not the loader: a blank game.
    std::string nan = good;
    // Both texts are 12 characters long, so the replacement leaves the rest of the line alone. 0/0
    // is NaN in Lua.
    const size_t at = nan.find("health = 2.5");
    nan.replace(at, 12, "health = 0/0");
    write_file("nan.sav", nan);
    EXPECT_FALSE(load_game_from_file("nan.sav"));
    // Unlike the rows above, this failure comes when loading has begun, so the old game is already
    // gone and a blank one is left.
    EXPECT_TRUE(blank_game());
}

// What a save's chunk can build inside its budget by doubling: names of 16 MiB, which every
// later save would write again, each one over the size a load takes.
TEST_F(GameSaves, NamesOfSixteenMiBAreRefused) {
    make_duel();
    const std::string good = saved("good.sav");
    // One byte doubled 24 times is 2^24 = 16777216 bytes, the length in the expected messages. The
    // file itself stays small, so its size doesn't stop it, and the name lengths have to.
    const std::string doubled = "local s = 'x' for i = 1, 24 do s = s .. s end\n";
    const struct {
        // from is text of the saved duel and to puts the variable s in its place. The doubling
        // code is written in front of the save, so s is a local of the same chunk.
        const char* what;
        std::string from, to, error;
    } cases[] = {
        {"map name", "{name = \"(2P) Duel\"", "{name = s",
         "Couldn't set map name: Map name is 16777216 bytes long, the longest is 256"},
        {"player name", "name = \"Bo\"", "name = s",
         "Couldn't set up player 1, because the name is 16777216 bytes long, the longest is 49"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        ASSERT_NE(text.find(c.from), std::string::npos) << c.what;
        text.replace(text.find(c.from), c.from.size(), c.to);
        write_file("long.sav", doubled + text);
        // The load in the row before left a blank game, so the duel is built again to give this
        // one something to clear.
        make_duel();
        EXPECT_FALSE(load_game_from_file("long.sav")) << c.what;
        EXPECT_EQ(last_log_line(), "Error loading save file long.sav: " + c.error) << c.what;
        EXPECT_TRUE(blank_game()) << c.what;
    }
}

// The load screen reads every slot's title, and a load opens the file again: neither may wait
// on a named pipe in a slot's place.
TEST_F(GameSaves, ANamedPipeInASlotIsAnUnreadableSave) {
    mkdir("saves", 0755);
    make_duel();
    const std::string good = saved("good.sav");
    // Starting values that the checks below would reject, so the test also fails if the calls
    // don't run and assign their results.
    std::string title = "stale", name = "stale";
    bool loaded = true;
    // A read that opened the pipe and waited for a writer would not come back; the result tells
    // whether the three calls returned.
    EXPECT_TRUE(returns_beside_a_pipe(save_slot_path(2), [&] {
        title = saved_game_title(save_slot_path(2));
        name = read_savefile_name(save_slot_path(2));
        loaded = load_game_from_file(save_slot_path(2));
    }));
    EXPECT_EQ(title, "");
    EXPECT_EQ(name, "");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(last_log_line(), "Error loading save file saves/game2.sav: saves/game2.sav is not a "
                               "saved game (not a regular file)");
    // A pipe is turned down before anything is read, so the game in memory is kept.
    EXPECT_EQ(saved("after.sav"), good) << "the game as it was";
}

// Every shipped map, set up as a hot-seat game starts it, saves and loads back as it was.
TEST_F(GameSaves, EveryShippedMapRoundTrips) {
    // set_config_file is an Allegro call, so Allegro is started first, and the file is chosen
    // before the army and unit settings are loaded.
    start_allegro_headless();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    std::vector<std::string> maps;
    for (const auto& e : std::filesystem::directory_iterator(std::string(QF_SOURCE_DIR) + "/maps"))
        if (e.path().extension() == ".map") maps.push_back(e.path().stem().string());
    // Stops the test if the folder held no maps, since the loop below would then pass without
    // checking anything.
    ASSERT_FALSE(maps.empty());
    for (const std::string& m : maps) {
        ASSERT_TRUE(load_map("(NP) " + m, std::string(QF_SOURCE_DIR) + "/maps/" + m + ".map", true))
            << m;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            // Teams 1 to 4 use the whole range the loader accepts, as it refuses 0 and 5. p % 3
            // gives the numbers 0, 1, 2, 0.
            player[p].team = p + 1;
            player[p].number = p % 3;
        }
        // A save whose player in turn isn't playing is refused, so the turn goes back to the first
        // player for each map.
        game->pturn = 0;
        const std::string first = saved("map.sav");
        // Puts an empty map in place of the shipped one, so the tiles in the second file must have
        // come from the first.
        worldmap = _map(10, 10);
        ASSERT_TRUE(load_game_from_file("map.sav")) << m << ": " << last_log_line();
        EXPECT_TRUE(saved("again.sav") == first) << m;
    }
}

TEST_F(GameSaves, ReadingATitleLeavesTheGameAlone) {
    make_duel();
    const std::string before = saved("a.sav");
    make_campaign();
    const std::string campaign = saved("b.sav");
    // Reads the title of the duel while the campaign is in memory, so a reader that loaded the
    // file as well would change the next save.
    EXPECT_EQ(read_savefile_name("a.sav"), "Check");
    EXPECT_EQ(saved("c.sav"), campaign);
    // Guards the check above: if both games gave the same text, matching the campaign would say
    // nothing about whether the duel had been loaded.
    EXPECT_NE(before, campaign);
}
