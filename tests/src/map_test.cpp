/*
 * Checks tiles, camera and map, partly through the global worldmap and partly through loose _tile,
 * _camera and _map objects. SetUp lays a 12 by 12 world; a test then paints terrain, owners or
 * unit references and reads them back. Two packed numbers run through the checks: a terrain is set
 * * 100 + number, and a unit reference is player * 100 + roster slot. An owner or unit of -1 means
 * there is none. Tests that need another size replace or resize worldmap itself, because location
 * checks read that global.
 */
#include "map.h"
#include "player.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

class Map : public testing::Test {
protected:
    void SetUp() override { fresh_world(12, 12); }
    // As a member it is constructed before SetUp runs and destroyed after TearDown.
    TempDir dir;
};

} // namespace

TEST_F(Map, NewTileAndReset) {
    _tile t;
    EXPECT_EQ(t.unit, -1);
    EXPECT_TRUE(t.same_type(3));
    EXPECT_EQ(t.owner, -1);
    EXPECT_EQ(t.step, 9999);
    EXPECT_EQ(t.temp, 9999);
    EXPECT_EQ(t.burnedfor, -1);
    EXPECT_EQ(t.animated, -1);

    _tile& m = *worldmap.get_tile(4, 7);
    m.change_type(SET_BUILDING, B_FACTORY);
    m.change_owner(2);
    m.burning = true;
    m.burnedfor = 3;
    m.step = 5;
    m.set_unit(1, 2);
    m.reset();
    EXPECT_TRUE(m.same_type(0, 3));
    EXPECT_EQ(m.owner, -1);
    EXPECT_EQ(m.unit, -1);
    EXPECT_FALSE(m.burning);
    // Reset leaves 0 here, where a newly constructed tile has -1.
    EXPECT_EQ(m.burnedfor, 0);
    EXPECT_EQ(m.step, 9999);
    // Reset keeps the coordinates: the tile still sits in the same cell of the map.
    EXPECT_EQ(m.x, 4);
    EXPECT_EQ(m.y, 7);
}

TEST_F(Map, OwnersOnlyOnBuildings) {
    // owner is what change_owner is given, stored is what the tile keeps. A building keeps 2, but
    // 7 and -2 name no player and end as -1; sea and land refuse even the valid 2 and 0.
    struct Case {
        int set, number, owner, stored;
    } cases[] = {
        {SET_BUILDING, B_FACTORY, 7, -1},
        {SET_BUILDING, B_FACTORY, 2, 2},
        {SET_BUILDING, B_HQ, -1, -1},
        {SET_BUILDING, B_HQ, -2, -1},
        {SET_SEA, 0, 2, -1},
        {SET_LAND, 3, 0, -1},
    };
    for (const Case& c : cases) {
        _tile t;
        t.change_type(c.set, c.number);
        t.change_owner(c.owner);
        EXPECT_EQ(t.owner, c.stored) << c.set << "/" << c.number << " owner " << c.owner;
    }
    // A change of terrain keeps the owner; so does becoming a derrick.
    _tile t;
    t.change_type(SET_BUILDING, B_HQ);
    t.change_owner(3);
    t.change_to_city();
    EXPECT_TRUE(t.is_building(B_DERRICK));
    EXPECT_EQ(t.owner, 3);
    t.change_type(SET_LAND, 3);
    EXPECT_EQ(t.owner, 3);
    // The owner field still holds 3, but owned_by also wants a building, so reading the field
    // alone would give land an owner.
    EXPECT_FALSE(t.owned_by(3));
}

TEST_F(Map, TileQueries) {
    _tile t;
    t.change_type(SET_BUILDING, B_SHIPYARD);
    t.change_owner(1);
    EXPECT_TRUE(t.is_building());
    EXPECT_TRUE(t.is_unit_producing());
    EXPECT_FALSE(t.is_HQ());
    EXPECT_EQ(t.building_type(), B_SHIPYARD);
    EXPECT_TRUE(t.owned_by(1));
    // Building set 4, shipyard number 4: 4 * 100 + 4.
    EXPECT_TRUE(t.same_type(404));
    t.change_type(SET_BUILDING, B_DERRICK);
    EXPECT_FALSE(t.is_unit_producing());
    t.change_type(SET_RIVER, 4);
    EXPECT_EQ(t.building_type(), -1);
}

TEST_F(Map, UnitReferences) {
    _tile t;
    // Either half being -1 means no unit, whatever the other half says.
    t.set_unit(-1, 5);
    EXPECT_EQ(t.unit_here(), -1);
    t.set_unit(2, -1);
    EXPECT_EQ(t.unit_here(), -1);
    t.set_unit(3, 49);
    EXPECT_EQ(t.unit, 349);
    EXPECT_EQ(t.unit_here(), 349);
    EXPECT_EQ(t.unit_here_ptr(), &player[3].unit[49]);
    // References that name no roster slot are never used as an index.
    for (int bad : {450, 351, 99 + 400, -5}) {
        // Written straight into the field, since set_unit takes a player and a slot. 351 would be
        // slot 51 of player 3, and the last slot reached above is 49.
        t.unit = static_cast<int16_t>(bad);
        EXPECT_EQ(t.unit_here(), -1) << bad;
        EXPECT_EQ(t.unit_here_ptr(), nullptr) << bad;
    }
    worldmap.get_tile(2, 2)->unit = 460;
    EXPECT_EQ(any_unit_here(2, 2), -1);
    EXPECT_EQ(any_unit_here(-1, 0), -1);
    EXPECT_EQ(any_unit_here(12, 0), -1);
}

TEST_F(Map, CameraScroll) {
    _camera c;
    // The view's left edge in map pixels is scrollx * 32 - offsetx. From 5 * 32 = 160, scrolling
    // by 40 gives 120, which is 4 * 32 - 8: column 4, offset 8.
    c.jump_to(5, 0);
    c.scroll(40, 0);
    EXPECT_EQ(c.scrollx, 4);
    EXPECT_EQ(c.offsetx, 8);
    c.scroll(-8, 0);
    EXPECT_EQ(c.scrollx, 4);
    EXPECT_EQ(c.offsetx, 0);
    // The offset stays within 0 to 31 for either direction: the edge moves from 0 to 1, which is 1
    // * 32 - 31. Scrolling by 65 then takes it to -64, row -2 with no offset, so the camera may
    // lie off the map.
    c.scroll(0, -1);
    EXPECT_EQ(c.scrolly, 1);
    EXPECT_EQ(c.offsety, 31);
    c.scroll(0, 65);
    EXPECT_EQ(c.scrolly, -2);
    EXPECT_EQ(c.offsety, 0);
    c.scroll(7, 9);
    // Jumping on one axis clears that axis's offset and leaves the other's 9 alone.
    c.jump_to_x(3);
    EXPECT_EQ(c.scrollx, 3);
    EXPECT_EQ(c.offsetx, 0);
    EXPECT_EQ(c.offsety, 9);
}

TEST_F(Map, TileAccessAndMouseOver) {
    EXPECT_EQ(worldmap.get_tile(12, 0), nullptr);
    EXPECT_EQ(worldmap.get_tile(-1, 0), nullptr);
    EXPECT_EQ(worldmap.get_tile(0, 12), nullptr);
    ASSERT_NE(worldmap.get_tile(11, 11), nullptr);
    EXPECT_EQ(worldmap.get_tile(11, 11)->x, 11);

    worldmap.camera = _camera();
    worldmap.camera.scroll(10, 0);
    // With the map shifted right by 10 pixels, column 0 covers 10 to 41. Pixel 5 is at -5 on the
    // map and must give no tile; a division that rounds towards zero would wrongly put it in
    // column 0.
    struct Case {
        int mx, my, col, row;
    } cases[] = {{5, 0, -1, 0}, {10, 0, 0, 0}, {41, 31, 0, 0}, {42, 32, 1, 1}};
    for (const Case& c : cases) {
        _tile* t = worldmap.get_mouseover_tile(c.mx, c.my);
        if (c.col < 0) {
            EXPECT_EQ(t, nullptr) << c.mx;
        } else {
            ASSERT_NE(t, nullptr) << c.mx;
            EXPECT_EQ(t->x, c.col);
            EXPECT_EQ(t->y, c.row);
        }
    }
    worldmap.camera.jump_to(3, 2);
    // 70 / 32 is 2 and 33 / 32 is 1, added to the camera's column 3 and row 2.
    _tile* t = worldmap.get_mouseover_tile(70, 33);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 5);
    EXPECT_EQ(t->y, 3);
}

TEST_F(Map, LocationsAreCheckedAgainstTheMapInPlay) {
    EXPECT_TRUE(_loc(11, 11).valid());
    EXPECT_FALSE(_loc(12, 0).valid());
    EXPECT_FALSE(_loc().valid());
    // The same kind of location becomes valid once a larger map is assigned, so the bounds are
    // read at the call and not fixed beforehand.
    worldmap = _map(20, 20);
    EXPECT_TRUE(_loc(15, 15).valid());
}

TEST_F(Map, ResizeKeepsTilesAndRecountsHQs) {
    worldmap = _map(20, 15);
    worldmap.set_name("big");
    paint(3, 3, SET_BUILDING, B_HQ, 0);
    paint(15, 3, SET_BUILDING, B_HQ, 1);
    paint(5, 12, SET_BUILDING, B_HQ, 2);
    paint(9, 9, SET_SEA, 7);
    worldmap.get_tile(9, 9)->burnedfor = 4;
    worldmap.refresh_numplayers();
    EXPECT_EQ(worldmap.get_num_players(), 3);

    // Cutting to 10 by 10 drops the HQs at (15, 3) and (5, 12), and resize recounts without being
    // asked. One HQ is too few, hence the log line.
    worldmap.resize(10, 10);
    EXPECT_EQ(worldmap.get_length(), 10);
    EXPECT_EQ(worldmap.get_height(), 10);
    EXPECT_TRUE(worldmap.get_tile(3, 3)->is_HQ());
    EXPECT_EQ(worldmap.get_tile(3, 3)->owner, 0);
    EXPECT_TRUE(worldmap.get_tile(9, 9)->same_type(207));
    EXPECT_EQ(worldmap.get_tile(9, 9)->burnedfor, 4);
    EXPECT_EQ(worldmap.get_num_players(), 1);
    EXPECT_TRUE(log_has("Map error!  big has 1HQs"));

    worldmap.resize(25, 20);
    EXPECT_TRUE(worldmap.get_tile(3, 3)->is_HQ());
    const _tile* added = worldmap.get_tile(24, 19);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->same_type(3));
    EXPECT_EQ(added->x, 24);
    EXPECT_EQ(added->y, 19);
    // Tiles added by growing are newly constructed ones, with burnedfor at -1 and their
    // coordinates filled in.
    EXPECT_EQ(added->burnedfor, -1);
    // The cut-away HQs are gone for good.
    EXPECT_TRUE(worldmap.get_tile(15, 3)->same_type(3));

    // A negative size is logged and refused, leaving the map as it was.
    worldmap.resize(-1, 5);
    EXPECT_TRUE(log_has("Error resizing map!"));
    EXPECT_EQ(worldmap.get_length(), 25);
}

TEST_F(Map, AssignmentIsADeepCopy) {
    paint(1, 1, SET_BUILDING, B_FACTORY, 2);
    worldmap.set_name("source");
    worldmap.camera.jump_to(2, 3);
    _map copy;
    copy = worldmap;
    EXPECT_EQ(copy.get_name(), "source");
    EXPECT_EQ(copy.camera.scrollx, 2);
    EXPECT_EQ(copy.get_tile(1, 1)->owner, 2);
    copy.get_tile(1, 1)->change_owner(3);
    copy.get_tile(0, 0)->change_type(SET_SEA, 0);
    EXPECT_EQ(worldmap.get_tile(1, 1)->owner, 2);
    EXPECT_TRUE(worldmap.get_tile(0, 0)->same_type(3));

    // Self-assignment, made through a reference: an assignment that dropped its own tiles before
    // copying would lose them here.
    _map& self = copy;
    copy = self;
    ASSERT_NE(copy.get_tile(1, 1), nullptr);
    EXPECT_EQ(copy.get_tile(1, 1)->owner, 3);
    EXPECT_EQ(copy.get_length(), 12);
}

TEST_F(Map, CloseLeavesNothing) {
    worldmap.close();
    EXPECT_EQ(worldmap.get_name(), "");
    EXPECT_EQ(worldmap.get_length(), 0);
    EXPECT_EQ(worldmap.get_height(), 0);
    EXPECT_EQ(worldmap.get_num_players(), 0);
    EXPECT_EQ(worldmap.get_tile(0, 0), nullptr);
    EXPECT_EQ(_map().get_name(), "newmap");
}

TEST_F(Map, PlayerCounts) {
    worldmap.set_name("m");
    worldmap.force_numplayers(3);
    EXPECT_EQ(worldmap.get_num_players(), 3);
    // The odd count is stored all the same; the log line is the only objection.
    worldmap.force_numplayers(6);
    EXPECT_EQ(worldmap.get_num_players(), 6);
    EXPECT_TRUE(log_has("Forcing numplayers to 6, but I don't think this'll end well..."));
    paint(0, 0, SET_BUILDING, B_HQ, -1);
    paint(1, 0, SET_BUILDING, B_HQ, 3);
    // Recounting replaces the forced number with the HQs on the map, and the neutral HQ counts
    // too.
    worldmap.refresh_numplayers();
    EXPECT_EQ(worldmap.get_num_players(), 2);
}
