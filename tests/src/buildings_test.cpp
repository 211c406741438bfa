/*
 * Checks who ends up holding a building: capture by a unit, the fall of an HQ with everything that
 * goes with it, and the refresh that settles derricks. The tests paint tiles, place units and call
 * the building functions directly, then read owners and codes from the map, announcements from
 * p_effects and deaths from explosions. Two further tests cover where the announcements are placed
 * and when a player still has a usable production building. The fixture renews the world and hooks
 * for each test.
 */
#include "buildings.h"

#include "allegro_env.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "minimap.h"
#include "particles.h"
#include "settings.h"
#include "startup.h"
#include "units.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

std::vector<std::pair<int, int>> explosions;

class Buildings : public testing::Test {
protected:
    // The fonts are loaded once for the whole suite; they are needed because the expected
    // positions of texts are worked out from measured widths.
    static void SetUpTestSuite() {
        start_allegro_headless();
        const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(normal.load(std::string(QF_SOURCE_DIR) + "/data/rock.ttf", 12, 12, black));
        ASSERT_TRUE(big.load(std::string(QF_SOURCE_DIR) + "/data/rock.ttf", 20, 20, black));
    }
    static void TearDownTestSuite() {
        normal.unload();
        big.unload();
    }
    void SetUp() override {
        fresh_world(12, 12);
        global.screen_width = 800;
        global.screen_height = 600;
        SIDEBAR_WIDTH = 160;
        // A 640 x 576 view: 800 less the sidebar's 160 is 20 tiles of 32. The edge cases for texts
        // depend on these numbers.
        XTILES = 20;
        YTILES = 18;
        game = gamestate::getinstance();
        game->state = NOTHING_HAPPENING;
        p_effects.clear();
        explosions.clear();
        unitevents = _unitevents();
        unitevents.explode = [](int x, int y) { explosions.push_back({x, y}); };
        // Without a picture to begin with, a valid one later proves that the tested call rebuilt
        // the minimap.
        minimap.destroy();
    }
    void TearDown() override {
        unitevents = _unitevents();
        p_effects.clear();
        minimap.destroy();
    }
    TempDir dir;
};

struct Text {
    std::string text;
    int x, y;
};
// Returns the announcements in the order they were made, by walking the list from its back. Any
// other kind of particle in it fails the calling test.
std::vector<Text> fading_texts() {
    std::vector<Text> out;
    // Newest first in the list.
    for (auto it = p_effects.rbegin(); it != p_effects.rend(); ++it) {
        EXPECT_EQ(it->type, P_FADETEXT);
        EXPECT_EQ(it->color, qf_rgb(255, 255, 255));
        out.push_back({it->text, int(it->x), int(it->y)});
    }
    return out;
}

int owner_at(int x, int y) {
    return worldmap.get_tile(x, y)->owner;
}
// Packs set and number into one value: buildings are set 4, so 400 is an HQ, 401 a derrick and 402
// a factory.
int code_at(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t->set * 100 + t->number;
}

} // namespace

TEST_F(Buildings, ACapturingUnitTakesAProductionBuildingAtOnce) {
    struct Case {
        int number, owner;
        const char* text;
    } cases[] = {{B_FACTORY, -1, "Factory Captured"},
                 {B_AIRFIELD, 1, "Airfield Captured"},
                 {B_SHIPYARD, 3, "Shipyard Captured"}};
    for (const Case& c : cases) {
        p_effects.clear();
        paint(5, 5, SET_BUILDING, c.number, c.owner);
        _unit& inf = add_unit(0, T_INFANTRY, 5, 5);
        capture_building(inf);
        EXPECT_EQ(owner_at(5, 5), 0) << c.text;
        EXPECT_EQ(code_at(5, 5), 400 + c.number);
        const std::vector<Text> t = fading_texts();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, c.text);
        int x, y;
        get_good_textpos(*worldmap.get_tile(5, 5), c.text, x, y);
        EXPECT_EQ(t[0].x, x);
        EXPECT_EQ(t[0].y, y);
        EXPECT_TRUE(minimap.bmp.valid()); // rebuilt
        // Takes the unit off by hand. Both the flag and the tile's index have to go, so that the
        // next case finds the tile free.
        inf.exists = 0;
        worldmap.get_tile(5, 5)->unit = -1;
    }
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    EXPECT_TRUE(log_has("Building capture function complete."));
}

TEST_F(Buildings, OnlyProductionBuildingsAndHQsCanBeCaptured) {
    for (int code : {401, 3, 200}) {
        // Splits the code back into set and number, as code_at joins them; only the derrick has an
        // owner to lose.
        paint(2, 7, code / 100, code % 100, code == 401 ? 2 : -1);
        const int owner = owner_at(2, 7);
        _unit& inf = add_unit(0, T_INFANTRY, 2, 7);
        capture_building(inf);
        EXPECT_EQ(code_at(2, 7), code);
        EXPECT_EQ(owner_at(2, 7), owner);
        inf.exists = 0;
        worldmap.get_tile(2, 7)->unit = -1;
    }
    EXPECT_TRUE(p_effects.empty());
    EXPECT_TRUE(log_has("Wait, this building can't be captured...  ERROR!!!\n2\n7"));
}

TEST_F(Buildings, TakingAPlayersHQPutsHimOut) {
    paint(1, 1, SET_BUILDING, B_HQ, 2);
    paint(2, 1, SET_BUILDING, B_FACTORY, 2);
    paint(3, 1, SET_BUILDING, B_AIRFIELD, 2);
    paint(4, 1, SET_BUILDING, B_SHIPYARD, 2);
    paint(5, 1, SET_BUILDING, B_DERRICK, 2);
    paint(6, 1, SET_BUILDING, B_HQ, 2); // a second HQ goes the same way
    paint(7, 1, SET_BUILDING, B_FACTORY, 1);
    add_unit(2, T_TANK, 8, 8);
    add_unit(2, T_ARTY, 9, 9);
    // A count other than zero shows that the units lost with the HQ are neither added to it nor
    // cause it to be reset.
    player[2].stats.lost = 4;
    _unit& inf = add_unit(0, T_INFANTRY, 1, 1);
    capture_building(inf);

    for (int x : {1, 2, 3, 4, 6}) EXPECT_EQ(owner_at(x, 1), 0) << x;
    EXPECT_EQ(code_at(1, 1), 401); // the HQs are oil derricks now
    EXPECT_EQ(code_at(6, 1), 401);
    EXPECT_EQ(code_at(2, 1), 402);
    EXPECT_EQ(owner_at(5, 1), 2); // derricks follow their occupants later
    EXPECT_EQ(owner_at(7, 1), 1);
    EXPECT_EQ(game->state, PLAYER_DEFEATED);
    EXPECT_FALSE(player[2].playing);
    EXPECT_EQ(player[2].units_in_play(), 0);
    EXPECT_EQ(explosions, (std::vector<std::pair<int, int>>{{8, 8}, {9, 9}}));
    EXPECT_EQ(player[2].stats.lost, 4);
    EXPECT_EQ(player[0].stats.killed, 0);
    EXPECT_TRUE(player[1].playing);

    const std::vector<Text> t = fading_texts();
    ASSERT_EQ(t.size(), 2u);
    // The defeat is announced first, then the capture that caused it.
    EXPECT_EQ(t[0].text, "Player 3 Defeated");
    EXPECT_EQ(t[1].text, "HQ Captured");

    // His derrick stays his until the next refresh finds it empty.
    update_cities();
    EXPECT_EQ(owner_at(5, 1), -1);
}

TEST_F(Buildings, AnHQWithoutOwnerJustChangesHands) {
    // Handing over the buildings of owner -1 as if he were a player would sweep up each neutral
    // one, so these two must stay as they are.
    paint(1, 1, SET_BUILDING, B_HQ, -1);
    paint(2, 1, SET_BUILDING, B_FACTORY, -1);
    paint(3, 1, SET_BUILDING, B_HQ, -1);
    _unit& inf = add_unit(1, T_INFANTRY, 1, 1);
    capture_building(inf);
    EXPECT_EQ(code_at(1, 1), 400);
    EXPECT_EQ(owner_at(1, 1), 1);
    // Nothing else that nobody owned moves, and nobody is put out.
    EXPECT_EQ(owner_at(2, 1), -1);
    EXPECT_EQ(code_at(3, 1), 400);
    EXPECT_EQ(owner_at(3, 1), -1);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    for (const _player& p : player) EXPECT_TRUE(p.playing);
    const std::vector<Text> t = fading_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "HQ Captured");
}

TEST_F(Buildings, AnUnloadedUnitCapturesOnceStartUpHasInstalledTheRule) {
    install_game_hooks();
    // Removes the explosion handler, which this test has no use for; the rule for unloading stays
    // installed.
    unitevents.explode = nullptr;
    paint(4, 4, SET_BUILDING, B_FACTORY, 3);
    _unit& truck = add_unit(0, T_TRUCK, 3, 4);
    _unit& inf = add_unit(0, T_INFANTRY, 6, 6);
    ASSERT_EQ(truck.load_unit(inf), 0);
    // The original is taken off the map, so the capture below can only come from the passenger in
    // the truck.
    inf.exists = 0;
    worldmap.get_tile(6, 6)->unit = -1;
    truck.unload_unit(0, 4, 4);
    EXPECT_EQ(owner_at(4, 4), 0);
}

TEST_F(Buildings, DerricksBelongToTheCapturingUnitOnThem) {
    // An empty derrick becomes neutral, and so does one under a killed unit, though the tile still
    // names it. A living unit that can't capture leaves the owner as he was, even if it is an
    // enemy.
    struct Case {
        const char* what;
        int before, unit_owner, unit_type;
        bool dead;
        int after;
        bool text;
    } cases[] = {
        {"empty", 1, -1, -1, false, -1, false},
        {"capturing unit of another player", 1, 2, T_INFANTRY, false, 2, true},
        {"capturing unit of nobody's derrick", -1, 0, T_INFANTRY, false, 0, true},
        {"the holder's own unit", 3, 3, T_INFANTRY, false, 3, false},
        {"a unit that can't capture", 1, 2, T_TANK, false, 1, false},
        {"a killed unit whose explosion is to come", 1, 2, T_INFANTRY, true, -1, false},
    };
    for (const Case& c : cases) {
        fresh_world(12, 12);
        p_effects.clear();
        paint(3, 3, SET_BUILDING, B_DERRICK, c.before);
        paint(9, 9, SET_BUILDING, B_FACTORY, 1); // other buildings keep their owners
        if (c.unit_owner >= 0) {
            _unit& u = add_unit(c.unit_owner, c.unit_type, 3, 3);
            if (c.dead) u.kill();
        }
        update_cities();
        EXPECT_EQ(owner_at(3, 3), c.after) << c.what;
        EXPECT_EQ(owner_at(9, 9), 1) << c.what;
        const std::vector<Text> t = fading_texts();
        EXPECT_EQ(t.size(), c.text ? 1u : 0u) << c.what;
        if (c.text && !t.empty()) {
            EXPECT_EQ(t[0].text, "Derrick Held");
        }
    }
}

TEST_F(Buildings, HandingOverToNobodyMakesEverythingNeutral) {
    paint(0, 0, SET_BUILDING, B_HQ, 1);
    paint(1, 0, SET_BUILDING, B_FACTORY, 1);
    paint(2, 0, SET_BUILDING, B_SHIPYARD, 1);
    paint(3, 0, SET_BUILDING, B_DERRICK, 1);
    paint(4, 0, SET_BUILDING, B_FACTORY, 0);
    // The HQ both turns into a derrick and changes owner, while a tile that was a derrick
    // beforehand is left for update_cities.
    transform_buildings(1, -1);
    EXPECT_EQ(code_at(0, 0), 401);
    for (int x : {0, 1, 2}) EXPECT_EQ(owner_at(x, 0), -1) << x;
    EXPECT_EQ(owner_at(3, 0), 1);
    EXPECT_EQ(owner_at(4, 0), 0);
    EXPECT_TRUE(minimap.bmp.valid());
}

TEST_F(Buildings, DestroyingAPlayersUnitsAnnouncesHisDefeat) {
    add_unit(3, T_TANK, 2, 2);
    add_unit(3, T_TANK, 3, 2);
    add_unit(1, T_TANK, 4, 2);
    destroy_player_units(3);
    EXPECT_EQ(player[3].units_in_play(), 0);
    EXPECT_EQ(player[1].units_in_play(), 1);
    EXPECT_EQ(explosions.size(), 2u);
    const std::vector<Text> t = fading_texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "Player 4 Defeated");
    // Centred in the view by the width in the normal font, though it is
    // drawn in the big one.
    EXPECT_EQ(t[0].x, (800 - 160) / 2 - normal.width("Player 4 Defeated") / 2);
    EXPECT_NE(normal.width("Player 4 Defeated"), big.width("Player 4 Defeated"));
    EXPECT_EQ(t[0].y, 300);

    p_effects.clear();
    destroy_player_units(4); // no such player: nothing happens
    EXPECT_TRUE(p_effects.empty());
}

TEST_F(Buildings, FadingTextsSitBelowTheTileOrAboveItNearTheBottom) {
    const std::string text = "HQ Captured";
    const int w = big.width(text), h = big.height(text);
    // Centred on an edge column, a text wider than 40 would come within 10 pixels of the view's
    // edge or cross it, so both edge cases really test the limit.
    ASSERT_GT(w, 40);
    // The usual 12 x 12 map has no column 19 or row 18.
    worldmap = _map(50, 50);
    // Below the tile, y includes the camera's vertical offset; in the two bottom rows the text
    // goes above the tile and leaves it out. The horizontal offset isn't used at all, as the 7 and
    // the 9 show. At the sides a margin of 10 pixels is kept.
    struct Case {
        const char* what;
        int tx, ty, scrollx, scrolly, offx, offy;
        int x, y;
    } cases[] = {
        {"in the view", 8, 5, 2, 1, 7, 5, (8 - 2) * 32 + 16 - w / 2, (5 - 1 + 1) * 32 + 5},
        {"third row from the bottom", 8, 15, 0, 0, 0, 3, 8 * 32 + 16 - w / 2, 16 * 32 + 3},
        {"second row from the bottom", 8, 16, 0, 0, 0, 3, 8 * 32 + 16 - w / 2, 16 * 32 - h},
        {"bottom row", 8, 18, 0, 1, 0, 3, 8 * 32 + 16 - w / 2, 17 * 32 - h},
        {"left edge", 0, 5, 0, 0, 9, 0, 10, 6 * 32},
        {"right edge", 19, 5, 0, 0, 0, 0, 20 * 32 - w - 10, 6 * 32},
    };
    for (const Case& c : cases) {
        worldmap.camera.scrollx = c.scrollx;
        worldmap.camera.scrolly = c.scrolly;
        worldmap.camera.offsetx = c.offx;
        worldmap.camera.offsety = c.offy;
        int x = 0, y = 0;
        get_good_textpos(*worldmap.get_tile(c.tx, c.ty), text, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST_F(Buildings, ASecureBaseIsAProductionBuildingThePlayerCouldUse) {
    // Makes player 2 a team-mate of player 0, for the airfield case below.
    player[2].team = 0;
    EXPECT_FALSE(secure_base(0));
    paint(1, 1, SET_BUILDING, B_DERRICK, 0);
    paint(2, 1, SET_BUILDING, B_HQ, 0);
    EXPECT_FALSE(secure_base(0)); // derricks and HQs build nothing
    paint(3, 1, SET_BUILDING, B_FACTORY, 0);
    add_unit(1, T_TANK, 3, 1);
    EXPECT_FALSE(secure_base(0)); // an enemy stands on it
    paint(4, 1, SET_BUILDING, B_AIRFIELD, 0);
    add_unit(2, T_TANK, 4, 1);
    EXPECT_TRUE(secure_base(0)); // a team-mate does
    // Clears the tile and the team-mate's unit, so that the player's own tank can take its place.
    worldmap.get_tile(4, 1)->unit = -1;
    player[2].unit[0].exists = 0;
    add_unit(0, T_TANK, 4, 1);
    EXPECT_TRUE(secure_base(0));
    // With the airfield painted over, only the factory under the enemy tank is left, and that one
    // doesn't count.
    paint(4, 1, SET_LAND, 3);
    EXPECT_FALSE(secure_base(0));
    paint(5, 1, SET_BUILDING, B_SHIPYARD, 0);
    EXPECT_TRUE(secure_base(0)); // free
    EXPECT_FALSE(secure_base(-1));
}
