/*
 * Starts a walk, plays it and settles the arrival. `start_walk` gives the unit its steps and sets
 * UNIT_MOVING; `unit_moving` then advances it on each call and, once no steps are left, boards,
 * merges or captures. The outcome is left in `game->state` and `game->unitselected`, and
 * `unit_moving_and_attacking` reads that state to learn whether the walk is over.
 */
#include "moving.h"

#include "buildings.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "merge.h"
#include "movement.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"
#include "targeting.h"
#include "units.h"

bool may_end_on(const _unit& u, const _unit& other) {
    if (other.owner != u.owner || !other.exists) return false;
    return other.can_load_unit(u) || (other.type == u.type && can_merge(u, other));
}

bool move_destination_ok(const _unit& u, int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    if (!t || (x == u.tilex && y == u.tiley)) return false;
    const int ref = t->unit_here();
    if (ref < 0) return t->step <= u.move;
    return may_end_on(u, player[ref_owner(ref)].unit[ref_slot(ref)]);
}

_loc movelist_result(const _unit& u) {
    int x = u.tilex, y = u.tiley;
    for (int dir : movelist) {
        if (!valid_direction(dir)) {
            qfdebug("Error in movelist_result.  Movelist entry is " + std::to_string(dir));
            continue;
        }
        step_towards(dir, x, y);
    }
    return _loc(x, y);
}

void play_moving_sound(int type) {
    if (type < 0 || type >= NUM_UNITS) return;
    play_sound(unitstats[type].movesound);
}

void start_walk(_unit& u, const path& steps) {
    u.set_moves(steps);
    // Every machine that plays the walk marks the unit as moved.
    u.canmove = false;
    play_moving_sound(u.type);
    game->unitselected = &u;
    game->state = UNIT_MOVING;
}

static void deselect(logicstates next) {
    game->unitselected = nullptr;
    game->state = next;
}

void unit_moving() {
    _unit* u = game->unitselected;
    if (!u) {
        deselect(NOTHING_HAPPENING);
        return;
    }
    u->do_movement();
    u->draw(true);
    // Everything below runs once, in the call in which the last step ends.
    if (u->is_moving() || !u->mlist.empty()) return;

    _tile* tile = worldmap.get_tile(u->tilex, u->tiley);
    game->old_mouse_location = _loc(input::mouse_x(), input::mouse_y());
    const int owner = u->owner;
    const bool human = owner >= 0 && owner < NUM_PLAYERS && player[owner].controller == HUMAN;
    // The unit's own slot is left out, or the search could find the unit that has just arrived.
    const int z = unit_here_thorough(owner, u->tilex, u->tiley, u->number);
    if (z != -1) {
        deselect(NOTHING_HAPPENING);
        _unit& host = player[owner].unit[z];
        if (host.can_load_unit(*u)) {
            // The transport takes the unit while its record still has its health. Only then does
            // the tile get the transport's reference and the passenger's record get emptied.
            host.load_unit(*u);
            tile->set_unit(owner, z);
            u->exists = 0;
            u->health = 0;
        } else {
            merge_units(*u, u->tilex, u->tiley);
            // A merge can use up readiness, so a human gets the unit selected again only if it can
            // still act.
            if (u->ready == 1 && human) {
                game->unitselected = u;
                game->state = UNIT_SELECTED;
            }
        }
        return;
    }
    const unitprops& s = unitstats[u->type];
    if (s.attacktype == 0) {
        // A ranged unit can't fire after moving.
        u->ready = 0;
        deselect(NOTHING_HAPPENING);
        return;
    }
    bool took_hq = false;
    if (s.cancapture && tile && (tile->is_unit_producing() || tile->is_HQ()) &&
        tile->owner != owner) {
        // Noted before the capture, so the choice of state below doesn't depend on what the tile
        // has become.
        took_hq = tile->is_HQ();
        capture_building(*u);
    }
    // The attack ordered with a joiner's move comes from the host.
    const bool multiple = game->netclient_multiple_actions;
    // Copied first, because the choice below still needs the value.
    game->netclient_multiple_actions = false;
    if (!human || took_hq || multiple)
        deselect(NOTHING_HAPPENING);
    else
        game->state = UNIT_SELECTED;
}

void unit_moving_and_attacking() {
    unit_moving();
    // Each way a walk ends sets another state, so an unchanged one means the unit is still on its
    // way.
    if (game->state == UNIT_MOVING_AND_ATTACKING) return;
    // The approach may have captured an HQ and put the defender's owner out.
    _unit* a = game->attacker;
    _unit* d = game->defender;
    // The defender must still be what can be attacked on its tile: the reference found there has
    // to be its own, not that of another unit. Otherwise the state `unit_moving` chose stands, and
    // a human's unit may stay selected.
    const bool target =
        a && d && a->exists && d->exists && d->health > 0 &&
        attackable_unit_here(*a, d->tilex, d->tiley, true) == unit_ref(d->owner, d->number);
    if (!target) return;
    deselect(IN_BATTLE);
}
