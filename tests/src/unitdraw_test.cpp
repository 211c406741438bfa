/*
 * Checks what one draw of a unit leaves behind: the sprite, marker and health digit it queues, the
 * particles it emits, and the facing or shield state it changes. The fixture sets up a small world
 * with hooks and trail kinds and hands out units that are ready to move. draw() empties the queue,
 * draws once and returns the sprite command; image() turns that into a picture number. The queue,
 * the particle record, the turn and the unit tables are globals, so a test depends on SetUp having
 * put them in a known state.
 */
#include "unitdraw.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "map.h"
#include "particles.h"
#include "units.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace qf_test;

namespace {

// Read by the player_in_turn hook on each call, so a test changes whose turn it is by assigning
// here. At -1 it matches no player.
int in_turn = -1;

class UnitDraw : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(12, 12);
        fill_world_sets();
        drawhooks = _drawhooks();
        in_turn = -1;
        drawhooks.player_in_turn = [] { return in_turn; };
        record_particles();
        translucent_units = false;
        for (int p = 0; p < NUM_PLAYERS; ++p) player[p].tintcolor = qf_rgb(40 * p + 20, 100, 200);
        // The number picks the trail a walking unit leaves: 1 gives dust, 3 an air trail and 4 a
        // sea trail.
        unitstats[T_TANK].moveparticle = 1;
        unitstats[T_GUNSHIP].moveparticle = 3;
        unitstats[T_CRUISER].moveparticle = 4;
        unitstats[T_WALKER].healthdrawhack = true;
        drawqueue.clear();
        // Starts std::rand from the same point for each test, so whatever draws on it repeats from
        // run to run.
        std::srand(3);
    }
    void TearDown() override {
        drawqueue.clear();
        drawhooks = _drawhooks();
        translucent_units = false;
        empty_world_sets();
    }

    // A standing unit facing down, ready and able to move. Its facing
    // follows its rotation, but only after the draw that picked the picture.
    _unit& unit(int type, int x = 4, int y = 4, int owner = 0) {
        _unit& u = add_unit(owner, type, x, y);
        // 64 is the angle of DIR_DOWN, so rotation and direction agree and the first picture
        // already shows the facing that later draws keep.
        u.rotation = 64;
        u.direction = DIR_DOWN;
        u.ready = 1;
        u.canmove = true;
        return u;
    }

    // Draws u once and returns its sprite command.
    drawthing draw(_unit& u, bool increment = true) {
        // Without the clearing, sprites from earlier draws would be counted too. A draw that
        // queues no sprite fails the check below but still returns an empty command, because
        // EXPECT_EQ doesn't stop the test and s[0] would be out of bounds.
        drawqueue.clear();
        u.draw(increment);
        const std::vector<drawthing> s = of_type(ROTATE_TINTED_SPRITE);
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? drawthing() : s[0];
    }
    int image(_unit& u, bool increment = true) {
        return picture_index(units[u.type], draw(u, increment).bmp);
    }
    // How often each image shows over n draws.
    std::map<int, int> images(_unit& u, int n) {
        std::map<int, int> seen;
        for (int i = 0; i < n; ++i) ++seen[image(u)];
        return seen;
    }
    TempDir dir;
};

} // namespace

TEST_F(UnitDraw, FacingAnimationCooldownAndReadinessPickThePicture) {
    _unit& u = unit(T_TANK);
    // Two pictures per facing, about 25 draws each.
    std::map<int, int> seen = images(u, 100);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[2], 50, 2);
    EXPECT_NEAR(seen[3], 50, 2);
    // Counts stretches of equal pictures. At about 25 draws a picture, 100 draws give about 4; a
    // frame that flipped on each draw would give 100 and still pass the totals above.
    int runs = 1, last = image(u);
    for (int i = 0; i < 99; ++i) {
        int now = image(u);
        runs += now != last;
        last = now;
    }
    EXPECT_NEAR(runs, 4, 1);

    // A running attackdelay adds 8 to the facing pictures: 2 and 3 become 10 and 11.
    u.attackdelay = 1;
    seen = images(u, 100);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[10], 40);
    EXPECT_GT(seen[11], 40);

    // A unit that can't move has no animation: 60 draws show just the first of its two pictures.
    u.canmove = false;
    seen = images(u, 60);
    EXPECT_EQ(seen, (std::map<int, int>{{10, 60}}));
    EXPECT_EQ(draw(u).colors[0], gfx::Rgba(player[0].tintcolor, 100));

    // After its turn: darker, halfway to black.
    u.ready = 0;
    const drawthing d = draw(u);
    EXPECT_EQ(picture_index(units[T_TANK], d.bmp), 10);
    // Player 0's tint is (20, 100, 200), so the darkened one is (10, 50, 100), with the alpha left
    // at 100.
    const int c = player[0].tintcolor;
    EXPECT_EQ(d.colors[0], gfx::Rgba(qf_rgb(qf_getr(c) / 2, qf_getg(c) / 2, qf_getb(c) / 2), 100));
}

TEST_F(UnitDraw, CapturingUnitsOnADerrickTakeTheirCapturePose) {
    paint(4, 4, SET_BUILDING, B_DERRICK);
    paint(6, 4, SET_BUILDING, B_FACTORY, 0);
    _unit& inf = unit(T_INFANTRY);
    // Facing down would give 2; on the derrick the infantry shows 8, and 8 more, 16, while its
    // attackdelay runs.
    EXPECT_EQ(image(inf, false), 8);
    inf.attackdelay = 2;
    EXPECT_EQ(image(inf, false), 16);
    inf.attackdelay = 0;

    _unit& on_factory = unit(T_INFANTRY, 6, 4);
    EXPECT_EQ(image(on_factory, false), 2);

    // Only a set with more than 8 pictures has the pose.
    fill_set(units[T_INFANTRY], 8);
    EXPECT_EQ(image(inf, false), 2);
    // A unit that cannot capture keeps its facing.
    _unit& tank = unit(T_TANK, 5, 5);
    paint(5, 5, SET_BUILDING, B_DERRICK);
    EXPECT_EQ(image(tank, false), 2);
}

TEST_F(UnitDraw, TypesWithHealthPicturesStepThemByTwoPoints) {
    _unit& u = unit(T_WALKER);
    // Health is rounded first, then each 2 points move the picture by 10: 5.5 counts as 6, two
    // steps above the lowest group, so 2 + 20. From 3 down the lowest group is used.
    struct Case {
        float health;
        int image; // facing down, first frame
    } cases[] = {{10, 2 + 40}, {9.5f, 2 + 40}, {5.5f, 2 + 20}, {4, 2 + 10},
                 {3, 2},       {1.2f, 2},      {0.3f, 2}};
    for (const Case& c : cases) {
        u.health = c.health;
        u.frame = 0;
        EXPECT_EQ(image(u, false), c.image) << c.health;
    }
    // A type without them ignores health.
    _unit& t = unit(T_TANK, 6, 6);
    t.health = 4;
    t.frame = 0;
    EXPECT_EQ(image(t, false), 2);
}

TEST_F(UnitDraw, AStandingUnitsRotationIsWrappedAndSetsItsFacing) {
    // With the map scrolled by one tile and shifted by (5, 3) pixels, the centre of tile (4, 4)
    // lands at x = 128 + 5 - 32 + 16 = 117 and y = 128 + 3 + 16 = 147.
    worldmap.camera.scrollx = 1;
    worldmap.camera.offsetx = 5;
    worldmap.camera.offsety = 3;
    // Rotation wraps at 256, so -600 + 768 = 168. That lies in the quarter of up, whose angle is
    // 192, so the up picture is turned by -24.
    struct Case {
        int rotation, wrapped, direction;
    } cases[] = {{300, 44, DIR_DOWN},
                 {-40, 216, DIR_UP},
                 {260, 4, DIR_RIGHT},
                 {128, 128, DIR_LEFT},
                 {-600, 168, DIR_UP}};
    for (const Case& c : cases) {
        _unit& u = unit(T_TANK);
        u.rotation = c.rotation;
        const drawthing d = draw(u, false);
        EXPECT_EQ(u.rotation, c.wrapped) << c.rotation;
        EXPECT_EQ(u.direction, c.direction) << c.rotation;
        // Turned about its centre by what the facing picture doesn't show.
        EXPECT_EQ(d.angle, c.wrapped - angle(c.direction)) << c.rotation;
        EXPECT_EQ(d.x, 4 * 32 + 5 - 32 + 16);
        EXPECT_EQ(d.y, 4 * 32 + 3 + 16);
        // Empties the roster slot and the tile, so the next case's tank can stand on tile (4, 4)
        // again.
        player[0].unit[u.number] = _unit();
        worldmap.get_tile(4, 4)->unit = -1;
    }
}

TEST_F(UnitDraw, AWalkingUnitKeepsItsDirectionAndABadOneDrawsAsRight) {
    _unit& u = unit(T_TANK);
    // While the unit moves, direction alone decides the picture: rotation says down (2), yet left
    // (6) is drawn.
    u.moving = 1;
    u.rotation = 64;
    u.direction = DIR_LEFT;
    u.frame = 0;
    EXPECT_EQ(image(u, false), 6);
    EXPECT_EQ(u.direction, DIR_LEFT);
    u.direction = 9;
    EXPECT_EQ(image(u, false), 0);
    u.direction = 0;
    EXPECT_EQ(image(u, false), 0);
}

TEST_F(UnitDraw, WalkingUnitsLeaveTrailsByTheirType) {
    _unit& tank = unit(T_TANK);
    tank.moving = 1;
    draw(tank);
    ASSERT_EQ(particles().size(), 1u);
    EXPECT_EQ(particles()[0].kind, P_DUST);
    EXPECT_EQ(particles()[0].x, tank.x + 16);
    EXPECT_EQ(particles()[0].y, tank.y + 27);

    particles().clear();
    _unit& gunship = unit(T_GUNSHIP, 6, 6);
    gunship.moving = 1;
    draw(gunship);
    ASSERT_EQ(count_kind(P_AIRTRAIL), 2);
    EXPECT_EQ(particles()[1].x, gunship.x + 16);
    EXPECT_EQ(particles()[1].y, gunship.y + 11);

    particles().clear();
    _unit& ship = unit(T_CRUISER, 8, 8);
    ship.moving = 1;
    // Each draw leaves two sea trails, at offsets that vary over ten pixels each way, so many
    // draws are needed to put the range to the test.
    for (int i = 0; i < 50; ++i) draw(ship);
    EXPECT_EQ(count_kind(P_SEATRAIL), 100);
    for (const Particle& p : particles()) {
        EXPECT_GE(p.x - ship.x, 15);
        EXPECT_LE(p.x - ship.x, 24);
        EXPECT_GE(p.y - ship.y, 23);
        EXPECT_LE(p.y - ship.y, 32);
    }

    // Standing units leave none.
    particles().clear();
    tank.moving = 0;
    draw(tank);
    EXPECT_TRUE(particles().empty());
}

TEST_F(UnitDraw, DamagedVehiclesSmoke) {
    // Below 5 health a vehicle smokes on about half its draws, and at 2.5 on nearly all of them;
    // exactly 5 gives none. Infantry and walkers don't smoke even at 1.
    struct Case {
        int type;
        float health;
        int per_100; // about
    } cases[] = {{T_TANK, 4, 50},    {T_TANK, 2.5f, 100}, {T_TANK, 5, 0},
                 {T_INFANTRY, 1, 0}, {T_WALKER, 1, 0},    {T_GUNSHIP, 4.9f, 50}};
    for (const Case& c : cases) {
        _unit& u = unit(c.type);
        u.health = c.health;
        particles().clear();
        for (int i = 0; i < 100; ++i) draw(u);
        EXPECT_NEAR(count_kind(P_SMOKE), c.per_100, 3) << c.type << " at " << c.health;
        for (const Particle& p : particles()) {
            EXPECT_EQ(p.x, u.x + 18);
            EXPECT_EQ(p.y, u.y + 15);
        }
        player[0].unit[u.number] = _unit();
        worldmap.get_tile(4, 4)->unit = -1;
    }
}

TEST_F(UnitDraw, ShieldGeneratorsNearEachOtherLoseTheirShields) {
    _unit& a = unit(T_SHIELD, 2, 2);
    _unit& b = unit(T_SHIELD, 4, 3, 1); // 3 tiles away, of another team
    for (int i = 0; i < 50; ++i) {
        draw(a);
        draw(b);
    }
    EXPECT_FALSE(a.shielding);
    EXPECT_FALSE(b.shielding);
    EXPECT_NEAR(count_kind(P_SHIELDSPARK), 50, 4);
    EXPECT_EQ(count_kind(P_SHIELDWAVE), 0);
    for (const Particle& p : particles()) {
        // Column 3 starts at pixel 96. Sparks of a reach at most 64 + 25 = 89 and those of b start
        // at 128 + 6 = 134, so the side tells whose spark it is.
        const _unit& g = p.x < 3 * 32 ? a : b;
        EXPECT_GE(p.x - g.x, 6);
        EXPECT_LE(p.x - g.x, 25);
        EXPECT_GE(p.y - g.y, 11);
        EXPECT_LE(p.y - g.y, 20);
    }

    // Moved apart, both shields come back on their next draw.
    worldmap.get_tile(4, 3)->unit = -1;
    b.set_tiles(9, 9);
    worldmap.get_tile(9, 9)->set_unit(1, b.number);
    particles().clear();
    draw(a);
    draw(b);
    EXPECT_TRUE(a.shielding);
    EXPECT_TRUE(b.shielding);
    // A wave once a cycle, on the cycle's first draw.
    for (int i = 0; i < 99; ++i) draw(a);
    EXPECT_NEAR(count_kind(P_SHIELDWAVE), 2, 1);
    EXPECT_EQ(count_kind(P_SHIELDSPARK), 0);
}

TEST_F(UnitDraw, UnitsOfTheTeamGlowNearARaisedShield) {
    _unit& gen = unit(T_SHIELD, 2, 2);
    // The shield goes up during the generator's own draw, so it has to be drawn before its
    // neighbours can glow.
    draw(gen);
    ASSERT_TRUE(gen.shielding);
    _unit& friendly = unit(T_TANK, 3, 3);
    _unit& enemy = unit(T_TANK, 2, 4, 1);
    particles().clear();
    // Both tanks are 2 tiles from the generator, so the team makes the difference. The enemy goes
    // first because its count must be 0 before the friendly tank adds any.
    for (int i = 0; i < 100; ++i) draw(enemy);
    EXPECT_EQ(count_kind(P_SHIELDGLOW), 0);
    for (int i = 0; i < 100; ++i) draw(friendly);
    EXPECT_NEAR(count_kind(P_SHIELDGLOW), 50, 3);
    for (const Particle& p : particles()) {
        EXPECT_GE(p.x - friendly.x, 5);
        EXPECT_LE(p.x - friendly.x, 26);
        EXPECT_GE(p.y - friendly.y, 5);
        EXPECT_LE(p.y - friendly.y, 26);
    }
}

TEST_F(UnitDraw, MarkerOpacityAndHealthDigit) {
    _unit& u = unit(T_TANK, 3, 2);
    // The marker needs the owner's turn, ready and canmove together; the loop below takes away one
    // at a time.
    in_turn = 0;
    u.draw(false);
    ASSERT_GE(drawqueue.size(), 2u);
    EXPECT_EQ(drawqueue[0].type, DRAW_SPRITE); // can still move: the marker comes first
    EXPECT_EQ(picture_index(glb, drawqueue[0].bmp), 43);
    EXPECT_EQ(drawqueue[0].x, 3 * 32);
    EXPECT_EQ(drawqueue[0].y, 2 * 32);
    EXPECT_FLOAT_EQ(drawqueue[0].alpha, 0.8f);
    EXPECT_FLOAT_EQ(drawqueue[1].alpha, 0.8f);
    EXPECT_TRUE(of_type(TEXTOUT_EX).empty()); // full health shows no digit

    // The unary plus turns each lambda into a plain function pointer, which gives the list one
    // element type.
    for (auto change : {+[](_unit& v) { in_turn = 1; }, +[](_unit& v) { v.canmove = false; },
                        +[](_unit& v) { v.ready = 0; }}) {
        in_turn = 0;
        u.canmove = true;
        u.ready = 1;
        change(u);
        draw(u);
        EXPECT_EQ(of_type(DRAW_SPRITE).size(), 0u);
    }

    translucent_units = true;
    in_turn = 0;
    u.ready = 1;
    u.canmove = true;
    u.health = 5.5f;
    drawqueue.clear();
    u.draw(false);
    EXPECT_FLOAT_EQ(of_type(DRAW_SPRITE)[0].alpha, 0.3f);
    EXPECT_FLOAT_EQ(of_type(ROTATE_TINTED_SPRITE)[0].alpha, 0.3f);
    const std::vector<drawthing> text = of_type(TEXTOUT_EX);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].str, "6");
    EXPECT_EQ(text[0].x, 3 * 32 + 25);
    EXPECT_EQ(text[0].y, 2 * 32 + 22);
    EXPECT_EQ(text[0].color, qf_rgb(255, 255, 255));
    EXPECT_EQ(text[0].fnt, &normal);
    EXPECT_EQ(drawqueue.back().type, TEXTOUT_EX);
}

TEST_F(UnitDraw, ARecordOfNoKnownTypeDrawsNothing) {
    _unit fresh; // a slot never used
    fresh.draw();
    EXPECT_TRUE(drawqueue.empty());
    _unit& u = unit(T_TANK);
    u.health = 4; // would smoke and show a digit
    // Gives the index just past the last type a full set, so the empty queue must come from the
    // type check and not from a lack of pictures.
    fill_set(units[NUM_UNITS], 20);
    for (int type : {NUM_UNITS, MAX_UNIT_TYPES, -2}) {
        u.type = static_cast<int16_t>(type);
        u.draw();
        EXPECT_TRUE(drawqueue.empty()) << type;
    }
    EXPECT_TRUE(particles().empty());
}
