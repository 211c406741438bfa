/*
 * Flies the shots of a volley and draws them with their trails. create_battleshot turns a type
 * into flight time, velocity and colours through kind_of and appends the shot to bshot;
 * do_battleshots then moves the list one tick at a time, plays the sounds and has shot_landed make
 * the impact particles. A shot lands when its time runs out, not when it meets something, and
 * stays in the list until the volley is over. The caller repeats do_battleshots until it returns
 * true.
 */
#include "battleshot.h"

#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "sound.h"
#include "units.h"

#include <cmath>
#include <cstdlib>

std::vector<_battleshot> bshot;

// Shells of types 2, 3 and 7 rise with ten times this and fall back with it
// (7 with half), so they land about where they aim.
static const float GRAVITY = 0.9f;
static const int SHOTHIT_SOUND = 21;
static const int NUKE_PICTURE = 37;

struct shotkind {
    int time; // ticks of flight
    int striplen;
    float rise; // taken from the vertical velocity
    float xa, ya;
    gfx::Rgba start, end;
    int puff; // 0 none, 1 grey smoke, 2 white smoke
};

static const float PI2 = 6.28318530718f;

static shotkind kind_of(int type) {
    const gfx::Rgba white(1, 1, 1, 1), clear(0, 0, 0, 0);
    switch (type) {
    case 0:
        return {10, 3, 0, 0, 0, gfx::Rgba(1, 1, 0, 1), white, 0};
    case 1:
        return {5, 3, 0, 0, 0, white, white, 2};
    case 2:
        // Moving comes before accelerating, so gravity acts over 0 + 1 + ... + 19 = 190 steps: 20
        // * 9 = 180 pixels up and 0.9 * 190 = 171 down, which lands the shot 9 pixels above its
        // aim.
        return {20, 3, 10 * GRAVITY, 0, GRAVITY, white, clear, 1};
    case 3:
        return {20, 20, 10 * GRAVITY, 0, GRAVITY, white, clear, 1};
    case 4:
        // No rise is taken off here, so a ya of 0.225 over 45 steps lands the shot about 10 pixels
        // below its aim.
        return {10,
                2,
                0,
                0,
                GRAVITY / 4,
                gfx::Rgba(0.8f, 0.8f, 0.8f, 1),
                gfx::Rgba(0.8f, 0.8f, 0.8f, 1),
                0};
    case 5:
        return {30, 10, 0, 0, 0, gfx::Rgba(1, 1, 1, 0.9f), gfx::Rgba(1, 1, 1, 0), 0};
    case 6:
        return {20, 5, 0, 0, 0, gfx::Rgba(1, 1, 0, 1), gfx::Rgba(1, 0, 0, 0.5f), 1};
    case 7:
        return {40, 3, 10 * GRAVITY, 0, GRAVITY / 2, white, clear, 1};
    case 8:
        return {5, 6, 0, 0, 0, gfx::Rgba(1, 1, 1, 0.9f), gfx::Rgba(1, 1, 1, 0), 0};
    default:
        return {10, 0, 0, 0, 0, gfx::Rgba(), gfx::Rgba(), 0};
    }
}

void create_battleshot(int type, int sx, int sy, int tx, int ty, int delay, int sound) {
    // The jitter comes before the velocity is worked out, so it moves the start but not the
    // landing point.
    sx += std::rand() % 6 - 3;
    sy += std::rand() % 6 - 3;
    _battleshot s;
    s.type = static_cast<int16_t>(type);
    s.x = float(sx);
    s.y = float(sy);
    s.targetx = float(tx);
    s.targety = float(ty);
    s.delay = static_cast<int16_t>(delay);
    s.sound = sound;
    s.exists = true;
    s.playedsound = false;
    // A type outside 0..8 keeps these 10 ticks and has no velocity: it stays at its start, makes
    // its sounds and goes.
    s.time = 10;
    if (type >= 0 && type <= 8) {
        const shotkind k = kind_of(type);
        const float dx = float(tx - sx), dy = float(ty - sy);
        s.time = static_cast<int16_t>(k.time);
        s.xv = dx / float(k.time);
        s.yv = dy / float(k.time) - k.rise;
        s.xa = k.xa;
        s.ya = k.ya;
        s.striplen = static_cast<int16_t>(k.striplen);
        s.start = k.start;
        s.end = k.end;
        if (k.puff == 1) create_particle(sx, sy, P_SMOKE);
        if (k.puff == 2) create_particle(sx, sy, P_SMOKE, qf_rgb(255, 255, 255), "");
    }
    bshot.push_back(s);
}

std::vector<_loc> bulletpoints(const _unit* a, const _unit*) {
    const int T = MAP_TILE_SIZE;
    switch (a->direction) {
    case DIR_RIGHT:
        return {_loc(3 * T / 4, T / 2)};
    case DIR_DOWN:
        return {_loc(T / 2, 3 * T / 4)};
    case DIR_UP:
        return {_loc(T / 2, T / 4)};
    case DIR_LEFT:
        return {_loc(T / 4, T / 2)};
    default:
        return {_loc(-1, -1)};
    }
}

static void shot_landed(const _battleshot& s) {
    const int x = int(s.x), y = int(s.y);
    switch (s.type) {
    case 2:
        create_particle(x, int(s.y + 6), P_SHOTHIT);
        break;
    case 4:
        for (int i = 0; i < 3; ++i) {
            const int rx = std::rand() % 8;
            const int ry = std::rand() % 7;
            create_particle(int(s.x - 4 + rx), int(s.y - ry), P_SHOTHIT);
        }
        break;
    case 5:
        create_particle(x, y, P_SHOTHIT);
        break;
    case 7:
        create_particle(x, y, P_NUKEBOOM);
        break;
    default:
        break;
    }
}

bool do_battleshots() {
    const _camera& cam = worldmap.camera;
    bool any = false;
    for (_battleshot& s : bshot) {
        if (!s.exists) continue;
        // Set before the delay is looked at, so waiting shots hold the volley open. A shot landing
        // now counts too, so true comes on the tick after the last landing.
        any = true;
        if (s.delay > 0) {
            --s.delay;
            continue;
        }
        if (!s.playedsound) {
            play_sound(s.sound);
            s.playedsound = true;
        }
        --s.time;
        s.x += s.xv;
        s.y += s.yv;
        s.xv += s.xa;
        s.yv += s.ya;
        const float sx = s.x - float(cam.scrollx * MAP_TILE_SIZE) + float(cam.offsetx);
        const float sy = s.y - float(cam.scrolly * MAP_TILE_SIZE) + float(cam.offsety);
        // Dropping before adding lets the trail grow to striplen + 1 points, which is 4 for type
        // 0.
        if (s.strip.size() > s.striplen) s.strip.drop_back();
        s.strip.add_to_front(sx, sy);
        if (s.time <= 0) {
            shot_landed(s);
            s.exists = false;
            play_sound(SHOTHIT_SOUND);
        }
        if (s.exists && s.strip.size() > 1) buffer_linestrip(&s.strip, s.start, s.end);
        if (s.type == 7) {
            // The quarter turn of 64 makes straight up come out near 0: -63.75 is cut to -63 and
            // gives 1, while level flight to the right gives 64.
            const int a = int(std::atan2(s.yv, s.xv) * 255.0f / PI2) + 64;
            buffer_rotate_sprite(glb.bmp(NUKE_PICTURE), int(sx), int(sy), a, 1.0f);
        }
    }
    if (!any) bshot.clear();
    return !any;
}
