/*
 * Draws one unit: its picture, turned and tinted for its owner, its health digit, and particles
 * for movement, damage and shields. Drawing also changes the unit, as it calls
 * update_facing_and_shield and may advance the animation frame. Pictures are placed in screen
 * pixels, particles in map pixels. Hooks that are set receive the particles and say who is in
 * turn; without them particles go to create_particle and no unit gets the in-turn marker.
 */
#include "unitdraw.h"

#include "bitmapdat.h"
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "platform/bitmap.h"
#include "platform/colour.h"
#include "player.h"
#include "structs.h"
#include "tables.h"
#include "units.h"

#include <cstdio>
#include <cstdlib>

bool translucent_units = false;
_drawhooks drawhooks;

void start_particle(int x, int y, int kind) {
    if (drawhooks.particle)
        drawhooks.particle(x, y, kind);
    else
        create_particle(x, y, static_cast<particletype>(kind));
}

// The queue's angles count 255 steps a turn; the difference is passed as it
// is, so a facing picture turns by a hair more than the rotation asks.
void _unit::draw(bool increment_frame) {
    if (type < 0 || type >= NUM_UNITS) return;
    const unitprops& props = unitstats[type];
    const bitmapdat& sprites = units[type];
    const _camera& cam = worldmap.camera;

    // Each direction has two pictures, so direction 3 starts at index 4; an invalid direction
    // falls back to 0.
    int b = valid_direction(direction) ? 2 * (direction - 1) : 0;
    const float opacity = translucent_units ? 0.3f : 0.8f;

    const _tile* here = worldmap.get_tile(tilex, tiley);
    // The size test keeps index 8 within the unit's pictures.
    if (props.cancapture && here && here->is_building() && !here->is_unit_producing() &&
        !here->is_HQ() && sprites.size > 8)
        b = 8;
    const int h = rounded_health(health);
    // Health picks a block of ten pictures: 10 gives 10 * (5 - 1) = 40, 4 and 5 give 10, and 3 or
    // less gives 0.
    if (props.healthdrawhack) b += 10 * (h / 2 - 1 > 0 ? h / 2 - 1 : 0);
    if (attackdelay > 0) b += 8;

    const int sx = x + cam.offsetx - cam.scrollx * MAP_TILE_SIZE;
    const int sy = y + cam.offsety - cam.scrolly * MAP_TILE_SIZE;

    if (moving == 1) {
        switch (props.moveparticle) {
        case 1:
            start_particle(x + 16, y + 27, P_DUST);
            break;
        case 3:
            for (int i = 0; i < 2; ++i) start_particle(x + 16, y + 11, P_AIRTRAIL);
            break;
        case 4:
            for (int i = 0; i < 2; ++i) {
                const int rx = rand() % 10;
                const int ry = rand() % 10;
                start_particle(x + 15 + rx, y + 23 + ry, P_SEATRAIL);
            }
            break;
        default:
            break;
        }
    }
    // Called before rotation and shielding are read below, so whatever it changes shows in this
    // same draw.
    update_facing_and_shield();

    if (increment_frame) frame += 0.04f;
    if (frame >= 2) frame -= 2;
    // frame runs from 0 to just under 2, about 50 steps of 0.04: anim is 0 in the first half and 1
    // in the second, and s is the step number that spaces out the particles below.
    const int anim = static_cast<int>(frame);
    const int s = static_cast<int>(frame / 0.04);

    // Smoke comes on even steps only, one puff below health 5 and two below 3.
    if (health < 5 && props.movetype != 0 && props.movetype != 4 && s % 2 == 0) {
        start_particle(x + 18, y + 15, P_SMOKE);
        if (health < 3) start_particle(x + 18, y + 15, P_SMOKE);
    }

    const int angle_left = rotation - angle(direction);
    const int tintcolor = owner >= 0 && owner < NUM_PLAYERS ? player[owner].tintcolor : 0;
    const gfx::Rgba tint(tintcolor, 100);
    if (ready == 1) {
        const bool in_turn = drawhooks.player_in_turn && drawhooks.player_in_turn() == owner;
        if (canmove && in_turn) glb.draw(43, sx, sy, opacity);
        // Only a ready unit that can still move alternates between its two pictures.
        const gfx::Bitmap* pic = sprites.bmp(canmove ? b + anim : b);
        if (pic) buffer_rotate_tinted_sprite(pic, sx + 16, sy + 16, angle_left, tint, opacity);
    } else {
        // Halfway to black: finished units look darker.
        const gfx::Rgba dark(
            qf_rgb(qf_getr(tintcolor) / 2, qf_getg(tintcolor) / 2, qf_getb(tintcolor) / 2), 100);
        const gfx::Bitmap* pic = sprites.bmp(b);
        if (pic) buffer_rotate_tinted_sprite(pic, sx + 16, sy + 16, angle_left, dark, opacity);
    }

    if (is_shield_generator(type)) {
        if (!shielding) {
            if (s % 2 == 0) {
                const int r20 = rand() % 20;
                const int r10 = rand() % 10;
                start_particle(x + 6 + r20, y + 11 + r10, P_SHIELDSPARK);
            }
        } else {
            // Once per animation cycle, while the sparks above come on every second step.
            if (s == 0) start_particle(x + 16, y + 16, P_SHIELDWAVE);
        }
    } else if (owner >= 0 && owner < NUM_PLAYERS &&
               shieldgen_nearby(tilex, tiley, player[owner].team, false) && s % 2 == 0) {
        const int ra = rand() % 22;
        const int rb = rand() % 22;
        start_particle(x + 5 + ra, y + 5 + rb, P_SHIELDGLOW);
    }

    // Full health, 10, shows no digit.
    if (h <= 9) {
        char digit[16];
        std::snprintf(digit, sizeof digit, "%-1d", h);
        buffer_textout_ex(normal, digit, sx + 25, sy + 22, qf_rgb(255, 255, 255), 1.0f);
    }
}

void _unit::draw() {
    draw(true);
}
