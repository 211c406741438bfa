/*
 * Checks single shots and whole volleys without a battle around them. create_battleshot adds a
 * shot to the global bshot, and do_battleshots moves the list on by one tick, returning true once
 * the volley is over and the list emptied. The results are read from bshot, p_effects for smoke
 * and hits, and drawqueue for trails and sprites. The fixture clears all three before and after
 * each test and fixes the seed, since a shot's start has a random offset.
 */
#include "battleshot.h"

#include "allegro_env.h"
#include "draw.h"
#include "drawing_fixture.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "sound_fixture.h"
#include "units.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using namespace qf_test;

namespace {

class Shots : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        worldmap = _map(20, 20);
        fill_set(glb, 40, 4, 4);
        bshot.clear();
        clear_particles();
        drawqueue.clear();
        std::srand(3);
    }
    void TearDown() override {
        bshot.clear();
        clear_particles();
        drawqueue.clear();
        glb.destroy();
    }
    TempDir dir;
};

int count(drawcommand kind) {
    int n = 0;
    for (const drawthing& d : drawqueue) n += d.type == kind;
    return n;
}

int particles(particletype kind) {
    int n = 0;
    for (const _particle& p : p_effects) n += p.type == kind;
    return n;
}

} // namespace

TEST_F(Shots, MotionTrailAndPuffByType) {
    // Time is the flight in ticks. For the arcing types 2, 3 and 7, ya is twice the rise divided
    // by the time (2 x 9 / 20 = 0.9, 2 x 9 / 40 = 0.45), so the pull downward about cancels the
    // lift by the time the shot lands.
    const struct {
        int type, time, striplen;
        float rise, ya;
        gfx::Rgba start, end;
        int puffs;
    } cases[] = {
        {0, 10, 3, 0, 0, {1, 1, 0, 1}, {1, 1, 1, 1}, 0},
        {1, 5, 3, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, 1},
        {2, 20, 3, 9, 0.9f, {1, 1, 1, 1}, {0, 0, 0, 0}, 1},
        {3, 20, 20, 9, 0.9f, {1, 1, 1, 1}, {0, 0, 0, 0}, 1},
        {4, 10, 2, 0, 0.225f, {0.8f, 0.8f, 0.8f, 1}, {0.8f, 0.8f, 0.8f, 1}, 0},
        {5, 30, 10, 0, 0, {1, 1, 1, 0.9f}, {1, 1, 1, 0}, 0},
        {6, 20, 5, 0, 0, {1, 1, 0, 1}, {1, 0, 0, 0.5f}, 1},
        {7, 40, 3, 9, 0.45f, {1, 1, 1, 1}, {0, 0, 0, 0}, 1},
        {8, 5, 6, 0, 0, {1, 1, 1, 0.9f}, {1, 1, 1, 0}, 0},
        {9, 10, 0, 0, 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bshot.clear();
        clear_particles();
        create_battleshot(c.type, 100, 200, 164, 136, 6, 4);
        ASSERT_EQ(bshot.size(), 1u);
        const _battleshot& s = bshot[0];
        // The start is moved by -3 to +2 pixels on each axis.
        EXPECT_GE(s.x, 97);
        EXPECT_LE(s.x, 102);
        EXPECT_GE(s.y, 197);
        EXPECT_LE(s.y, 202);
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.striplen, c.striplen);
        EXPECT_EQ(s.delay, 6);
        EXPECT_EQ(s.sound, 4);
        EXPECT_TRUE(s.exists);
        EXPECT_FALSE(s.playedsound);
        EXPECT_EQ(s.targetx, 164);
        EXPECT_EQ(s.targety, 136);
        // Type 9 has no motion of its own: it keeps a time of 10 but no speed, trail or puff.
        if (c.type <= 8) {
            // The speed is worked out from the shifted start, not from 100, so the offset at the
            // muzzle doesn't move the point of impact.
            EXPECT_FLOAT_EQ(s.xv, (164 - s.x) / c.time);
            EXPECT_FLOAT_EQ(s.yv, (136 - s.y) / c.time - c.rise);
        } else {
            EXPECT_EQ(s.xv, 0);
            EXPECT_EQ(s.yv, 0);
        }
        EXPECT_EQ(s.xa, 0);
        EXPECT_FLOAT_EQ(s.ya, c.ya);
        EXPECT_FLOAT_EQ(s.start.g, c.start.g);
        EXPECT_FLOAT_EQ(s.start.b, c.start.b);
        EXPECT_FLOAT_EQ(s.start.a, c.start.a);
        EXPECT_FLOAT_EQ(s.end.g, c.end.g);
        EXPECT_FLOAT_EQ(s.end.a, c.end.a);
        ASSERT_EQ(particles(P_SMOKE), c.puffs);
        if (c.puffs) {
            // The puff sits at the shot's own shifted start. Only type 1 makes it white.
            const _particle& puff = p_effects.front();
            EXPECT_EQ(puff.x, s.x);
            EXPECT_EQ(puff.y, s.y);
            EXPECT_EQ(puff.color == qf_rgb(255, 255, 255), c.type == 1);
        }
    }
}

TEST_F(Shots, TenShotsThreeTicksApartEndOnTheThirtyEighthTick) {
    for (int i = 0; i < 10; ++i) create_battleshot(0, 0, 0, 320, 0, 3 * i, -1);
    int last_started = -1, last_landed = -1, ended = -1;
    for (int tick = 1; tick <= 60 && ended < 0; ++tick) {
        // Both states are taken before the tick, so that a change can be pinned to it.
        const bool was_waiting = bshot.back().delay > 0;
        const bool was_flying = bshot.back().exists;
        if (do_battleshots()) ended = tick;
        // The last delay is 27 and reaches 0 on tick 27, so the flight begins on the next one,
        // hence the + 1. The size is tested before back() because the final tick empties the list.
        if (was_waiting && bshot.size() == 10 && bshot.back().delay == 0) last_started = tick + 1;
        if (was_flying && bshot.size() == 10 && !bshot.back().exists) last_landed = tick;
    }
    EXPECT_EQ(last_started, 28);
    EXPECT_EQ(last_landed, 37);
    // The last shot flies on ticks 28 to 37; finding the volley finished takes one more.
    EXPECT_EQ(ended, 38);
    EXPECT_TRUE(bshot.empty());
    EXPECT_TRUE(do_battleshots()) << "an empty volley is over at once";
}

TEST_F(Shots, TrailGrowsToOneMoreThanItsLengthAndLandingDrawsNone) {
    create_battleshot(0, 0, 0, 100, 0, 0, -1);
    std::vector<int> drawn; // points of the trail queued each tick, 0 for none
    for (int tick = 0; tick < 10; ++tick) {
        drawqueue.clear();
        do_battleshots();
        int points = 0;
        for (const drawthing& d : drawqueue)
            if (d.type == LINESTRIP) points = d.l.size();
        drawn.push_back(points);
    }
    // One point makes no line, so the first tick draws nothing. The trail then grows to 4 points
    // for a striplen of 3, and the tenth tick is the landing.
    EXPECT_EQ(drawn, (std::vector<int>{0, 2, 3, 4, 4, 4, 4, 4, 4, 0}));
}

TEST_F(Shots, TrailPointsFollowTheCamera) {
    worldmap.camera.scrollx = 2;
    worldmap.camera.offsetx = 5;
    create_battleshot(0, 200, 50, 200, 50, 0, -1);
    const float x = bshot[0].x;
    do_battleshots();
    ASSERT_EQ(bshot[0].strip.size(), 1);
    // Trail points are in screen pixels: the new position less 2 scrolled tiles of 32, plus the
    // camera's offset of 5.
    EXPECT_FLOAT_EQ(bshot[0].strip.points()[0].x, x + bshot[0].xv - 64 + 5);
}

TEST_F(Shots, LandingEffectsByType) {
    const struct {
        int type;
        particletype kind;
        int count;
    } cases[] = {{0, P_SHOTHIT, 0}, {2, P_SHOTHIT, 1},  {4, P_SHOTHIT, 3},
                 {5, P_SHOTHIT, 1}, {7, P_NUKEBOOM, 1}, {8, P_SHOTHIT, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bshot.clear();
        create_battleshot(c.type, 0, 0, 64, 64, 0, -1);
        clear_particles();
        while (!do_battleshots()) {
        }
        EXPECT_EQ(particles(c.kind), c.count);
    }
}

TEST_F(Shots, TheNukeIsDrawnEveryFlightTickItsLandingIncluded) {
    create_battleshot(7, 0, 0, 64, 0, 0, -1);
    int sprites = 0, ticks = 0;
    while (!do_battleshots()) {
        ++ticks;
        sprites += count(ROTATE_SPRITE);
        // Emptied each tick, or sprites from earlier ticks would be counted again.
        drawqueue.clear();
    }
    EXPECT_EQ(ticks, 40);
    EXPECT_EQ(sprites, 40);
}

TEST_F(Shots, FiringSoundOnceWhenTheDelayIsOverAndTheHitSoundOnLanding) {
    SoundRig sound;
    ASSERT_TRUE(sound.start());
    create_battleshot(1, 0, 0, 64, 0, 2, 9);
    std::vector<std::vector<int>> heard;
    while (!do_battleshots()) heard.push_back(sound.effects());
    // Two silent ticks of delay, then sound 9 on the first of five flight ticks and the hit sound,
    // 21, on the last.
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{}, {}, {9}, {}, {}, {}, {21}}));
}

TEST_F(Shots, MuzzleByFacing) {
    // Points lie within a 32-pixel tile, 8 pixels out from its centre at (16, 16), with y growing
    // downward. A direction outside 1 to 4 gives (-1, -1).
    const struct {
        int direction, x, y;
    } cases[] = {{1, 24, 16}, {2, 16, 24}, {3, 16, 8}, {4, 8, 16}, {0, -1, -1}, {7, -1, -1}};
    for (const auto& c : cases) {
        _unit a, d;
        a.direction = static_cast<int16_t>(c.direction);
        const std::vector<_loc> p = bulletpoints(&a, &d);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0], _loc(c.x, c.y)) << c.direction;
    }
}
