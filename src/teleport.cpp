/*
 * Moves a unit from one teleporter to another over many ticks, and can turn a unit into a
 * teleporter. A single file-wide record holds the running teleport, so starting another overwrites
 * it. After the start, teleport_animation must be called once a tick with a null unit until it
 * changes the game state itself. The record's time is the step number: a call that returns early
 * leaves it as it was, so the same step runs again on the next tick.
 */
#include "teleport.h"

#include "camera.h"
#include "fire.h"
#include "gamestate.h"
#include "map.h"
#include "particles.h"
#include "player.h"
#include "sound.h"
#include "units.h"

namespace {
const int TELEPORT_SOUND = 20;

// u points at the unit itself, which must stay in place until the teleport ends.
struct {
    _unit* u = nullptr;
    int destx = -1, desty = -1;
    int time = 0;
    bool by_computer = false;
} animation;
} // namespace

bool is_teleporter(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t && t->same_type(SET_SPECIAL, S_TELEPORTER);
}

bool teleport_destination(const _unit& u, int x, int y) {
    return is_teleporter(x, y) && !(x == u.tilex && y == u.tiley);
}

bool start_teleport_animation(_unit& u, int x, int y, bool by_computer) {
    if (!is_teleporter(x, y)) return false;
    animation.by_computer = by_computer;
    if (by_computer) {
        animation.u = &u;
        animation.destx = x;
        animation.desty = y;
        animation.time = 0;
    } else {
        teleport_animation(&u, x, y);
    }
    game->state = TELEPORT_ANIMATION;
    return true;
}

bool deploy_portal(_unit& u) {
    _tile* t = worldmap.get_tile(u.tilex, u.tiley);
    if (!t) return false;
    u.exists = 0;
    u.health = 0;
    t->set_unit(-1, -1);
    t->change_type(SET_SPECIAL, S_TELEPORTER);
    create_particle(u.tilex * MAP_TILE_SIZE + MAP_TILE_SIZE / 2,
                    u.tiley * MAP_TILE_SIZE + MAP_TILE_SIZE / 2, P_SHOCKWAVE);
    return true;
}

static void teleport_effects(int tx, int ty) {
    create_particle(tx * MAP_TILE_SIZE + 16, ty * MAP_TILE_SIZE + 16, P_SHOCKWAVE);
    create_particle(tx * MAP_TILE_SIZE, ty * MAP_TILE_SIZE, P_TELEPORT);
    play_sound(TELEPORT_SOUND);
}

void teleport_animation(_unit* initunit, int x, int y) {
    auto& s = animation;
    if (initunit) {
        s.u = initunit;
        s.destx = x;
        s.desty = y;
        s.time = 0;
    }
    _unit* u = s.u;
    if (!u || !worldmap.tile_in_bounds(s.destx, s.desty)) {
        game->state = NOTHING_HAPPENING;
        return;
    }
    switch (s.time) {
    // Repeated until the scroll reports 1, so the camera decides how long this step lasts.
    case 0:
        if (scroll_to_location(u->tilex, u->tiley) != 1) return;
        break;
    case 1:
        teleport_effects(u->tilex, u->tiley);
        break;
    // The unit doesn't exist from here to step 34, which covers the camera's trip and the arrival.
    case 9:
        u->exists = 0;
        break;
    case 25:
        if (scroll_to_location(s.destx, s.desty) != 1) return;
        break;
    case 26: {
        _unit* victim = living_unit_here(s.destx, s.desty);
        if (victim && victim != u) {
            if (victim->owner != u->owner) _uselessstats::add(player[u->owner].stats.killed, 1);
            _uselessstats::add(player[victim->owner].stats.lost, 1);
            victim->kill();
        }
        // Returning keeps time at 26: the unit takes the tile only once check_explodes gives
        // false.
        if (check_explodes()) {
            do_explodes();
            return;
        }
        u->set_tiles(s.destx, s.desty);
        teleport_effects(s.destx, s.desty);
        break;
    }
    case 34:
        u->exists = 1;
        if (!s.by_computer) u->ready = 0;
        break;
    default:
        // Steps without a case only count up; 50 still passes and 51 ends the teleport.
        if (s.time > 50) {
            game->state = s.by_computer ? AI_TURN : NOTHING_HAPPENING;
            return;
        }
        break;
    }
    ++s.time;
}
