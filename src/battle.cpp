/*
 * Plays a battle whose outcome is fixed before anything moves. On the first tick do_battle
 * computes the result, or copies netparams on a joiner, and then steps battlestatus from phase to
 * phase, one call per tick. The firing phases go through battle_attack, which makes the shots and
 * waits for them before the healths are applied. Progress is kept in statics with a "first" flag
 * per function, so a battle must run to its end or be dropped with reset_battle before another
 * begins. The network functions carry the same result from host to joiner.
 */
#include "battle.h"

#include "battleshot.h"
#include "camera.h"
#include "damage.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "unitdraw.h"
#include "units.h"

#include <cmath>
#include <cstdlib>

static const float DEAD = 0.01f;
static const double PI = 3.14159265358979323846;

static const unitprops& props(const _unit* u) {
    static const unitprops none;
    return u->type >= 0 && u->type < NUM_UNITS ? unitstats[u->type] : none;
}

static int wrap(int r) {
    // The remainder takes the sign of the dividend, so a bare -10 % 256 would stay -10; adding 256
    // brings it to 246.
    return (r % 256 + 256) % 256;
}

// The facing from one tile toward another, 0..255.
static int facing(int fromx, int fromy, int tox, int toy) {
    // With y growing downward, right is 0, down 64, left 128 and up 192, the last from -64 by
    // wrap. The cast drops the fraction: 2 tiles right and 1 down is 18.9, so 18.
    return wrap(static_cast<int>(std::atan2(double(toy - fromy), double(tox - fromx)) * 256.0 /
                                 (2.0 * PI)));
}

// One step the shorter way round; true when already within speed. The
// drawing wraps rotations too, but only where units are drawn: a battle
// must converge without it.
static bool turn(_unit* u, int target, int speed) {
    int r = wrap(u->rotation);
    // The gap is taken on the number line, not round the circle, so over 128 the shorter way
    // crosses 0. From 10 to 250 at speed 5 the rotation goes 5, 0, 251, and there the gap of 1
    // ends it, without a snap onto the target.
    const int gap = std::abs(target - r);
    const bool done = gap <= speed;
    if (!done) {
        if (r < target)
            r += gap > 128 ? -speed : speed;
        else
            r += gap > 128 ? speed : -speed;
    }
    u->rotation = wrap(r);
    // The volley's muzzle goes by the way the unit now faces, drawn or not.
    u->update_facing_and_shield();
    return done;
}

// The sequence's own state, kept here so that reset_battle can start over.
static bool rotate_first = true;
static bool attack_first = true;
static bool battle_first = true;

bool rotate_units(_unit* a, _unit* d, int rotationspeed) {
    static int atarget = 0, dtarget = 0;
    bool& first = rotate_first;
    if (first) {
        atarget = facing(a->tilex, a->tiley, d->tilex, d->tiley);
        dtarget = facing(d->tilex, d->tiley, a->tilex, a->tiley);
        first = false;
    }
    const bool adone = turn(a, atarget, rotationspeed);
    // Both turns run before the test below, so the units turn in the same ticks instead of one
    // after the other.
    const bool ddone = props(a).attacktype == 1 ? turn(d, dtarget, rotationspeed) : true;
    if (!(adone && ddone)) return false;
    first = true;
    return true;
}

bool battle_attack(_unit* a, _unit* d) {
    bool& first = attack_first;
    static int btype = 0;
    static bool createdparticles = false;
    const unitprops& p = props(a);
    // Both volleys of a battle share these statics; setting the flag again at the end is what lets
    // the counter-volley start anew.
    if (first) {
        createdparticles = false;
        btype = p.attackparticle;
        a->attackdelay = p.attackdelay;
        first = false;
    }
    if (!createdparticles) {
        const int T = MAP_TILE_SIZE;
        const std::vector<_loc> muzzles = bulletpoints(a, d);
        for (int i = 0; i < rounded_health(a->health); ++i) {
            // bulletpoints returns one point for every direction, so the modulo never sees a size
            // of 0.
            const _loc m = muzzles[size_t(std::rand()) % muzzles.size()];
            int ox = 0, oy = 0;
            if (p.attackparticle == 2 && p.blastradius > 0) {
                // With tiles of 32 pixels this is -21 plus 0..41, so -21..20 around the tile's
                // middle, and a shot can land in a neighbouring tile.
                ox = (-2 * T) / 3 + std::rand() % (4 * T / 3);
                oy = (-2 * T) / 3 + std::rand() % (4 * T / 3);
            }
            // Shot i waits 3 * i ticks, so the last of ten shots starts after 27.
            create_battleshot(btype, a->tilex * T + m.x, a->tiley * T + m.y,
                              d->tilex * T + T / 2 + ox, d->tiley * T + T / 2 + oy, 3 * i,
                              p.attacksound);
            if (btype == 7) break;
        }
        createdparticles = true;
    }
    if (!do_battleshots()) return false;
    first = true;
    return true;
}

// The healths of one phase, s the shooter. A unit already dead, whose tile
// still names it until it explodes, is neither killed nor counted again.
static void apply_healths(const std::vector<std::pair<_loc, float>>& list, const _unit* s) {
    for (const auto& e : list) {
        const int ref = any_unit_here(e.first.x, e.first.y);
        if (ref < 0) {
            qfdebug("Error: no unit on a radialhealths-specified tile");
            qfdebug(e.first.x);
            qfdebug(e.first.y);
            continue;
        }
        _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
        if (!u.exists) continue;
        u.health = e.second;
        if (u.health >= DEAD) continue;
        _uselessstats::add(player[ref_owner(ref)].stats.lost, 1);
        // A unit hit by its own side's fire counts as lost, but not as killed to the shooter's
        // credit.
        if (u.owner != s->owner && s->owner >= 0 && s->owner < NUM_PLAYERS)
            _uselessstats::add(player[s->owner].stats.killed, 1);
        u.kill();
    }
}

static void set_forest_alight(const std::vector<_loc>& tiles) {
    for (const _loc& l : tiles) {
        _tile* t = worldmap.get_tile(l.x, l.y);
        if (!t) {
            qfdebug("Error: treesburned location not on the map");
            qfdebug(l.x);
            qfdebug(l.y);
            continue;
        }
        t->burning = true;
        t->burnedfor = 0;
    }
}

int do_battle(_unit* a, _unit* d) {
    static int16_t battlestatus = SCROLL_TO_BATTLE;
    static battleparams result;
    bool& first = battle_first;

    if (first) {
        battlestatus = SCROLL_TO_BATTLE;
        if (!is_joiner()) {
            get_battlestats(a, d, &result);
            if (global.netgame) broadcast_battledata(&result);
        } else {
            // get_battledata must have filled netparams before this tick. The copy keeps the
            // running battle apart from a result that arrives later.
            result = netparams;
        }
        first = false;
    }

    switch (battlestatus) {
    case SCROLL_TO_BATTLE:
        if (scroll_to_location(a->tilex, a->tiley))
            battlestatus = global.battle_animation == 1 ? UNITS_ROTATING : SKIPPING_ANIMATION;
        return 1;
    case UNITS_ROTATING:
        // The second call refines the first: once both units are within 5, each tick passes the
        // coarse test and then turns by 1. A gap of 4 goes 3, 2, 1 and passes on the fourth tick.
        if (rotate_units(a, d, 5) && rotate_units(a, d, 1)) battlestatus = ATTACKER_FIRING;
        return 1;
    case ATTACKER_FIRING:
        if (battle_attack(a, d)) {
            apply_healths(result.healths[0], a);
            battlestatus = result.counter ? DEFENDER_FIRING : FINISHED;
        }
        return 1;
    case DEFENDER_FIRING:
        if (battle_attack(d, a)) {
            apply_healths(result.healths[1], d);
            battlestatus = FINISHED;
        }
        return 1;
    case SKIPPING_ANIMATION:
        qfdebug("Skipping battle animation");
        // battle_attack doesn't run on this path, so the attack delays it would set are taken from
        // the result.
        a->attackdelay = static_cast<int16_t>(result.a_attackdelay);
        d->attackdelay = static_cast<int16_t>(result.d_attackdelay);
        apply_healths(result.healths[0], a);
        apply_healths(result.healths[1], d);
        battlestatus = FINISHED;
        return 1;
    default:
        set_forest_alight(result.treesburned);
        a->ready = 0;
        first = true;
        return 0;
    }
}

void reset_battle() {
    // The flags are enough, since each function sets its other statics anew when its flag is up.
    rotate_first = attack_first = battle_first = true;
}

static std::vector<net_healthentry> net_list(const std::vector<std::pair<_loc, float>>& list) {
    std::vector<net_healthentry> out;
    for (const auto& e : list) out.push_back({e.first.x, e.first.y, e.second});
    return out;
}

void broadcast_battledata(const battleparams* p) {
    net_battledata b;
    b.attacker = {p->aloc.x, p->aloc.y};
    b.defender = {p->dloc.x, p->dloc.y};
    b.counter = p->counter;
    b.a_attackdelay = int(p->a_attackdelay);
    b.d_attackdelay = int(p->d_attackdelay);
    for (int n = 0; n < 2; ++n) b.healths[n] = net_list(p->healths[n]);
    for (const _loc& l : p->treesburned) b.ignite.push_back({l.x, l.y});
    VxBytes m = msg_battledata(b);
    send_to_all(m);
}

static bool refuse(const char* why) {
    qfdebug(why);
    if (game) game->state = NOTHING_HAPPENING;
    return false;
}

bool get_battledata(const net_body& data) {
    net_battledata b;
    if (!read_battledata(data, world_bounds(), b))
        return refuse("NET ERROR: Received battle data that can't be read");
    // Both units are looked up before netparams is cleared, so a refused message leaves the
    // earlier result whole.
    _unit* a = living_unit_here(b.attacker.x, b.attacker.y);
    _unit* d = living_unit_here(b.defender.x, b.defender.y);
    if (!a || !d)
        return refuse("NET ERROR: Received battle data, but no unit to fight on its tiles");
    netparams.clear();
    netparams.aloc = _loc(b.attacker.x, b.attacker.y);
    netparams.dloc = _loc(b.defender.x, b.defender.y);
    netparams.counter = b.counter;
    netparams.a_attackdelay = uint32_t(b.a_attackdelay);
    netparams.d_attackdelay = uint32_t(b.d_attackdelay);
    for (int n = 0; n < 2; ++n)
        for (const net_healthentry& e : b.healths[n])
            netparams.healths[n].push_back({_loc(e.x, e.y), e.health});
    for (const net_tile& t : b.ignite) netparams.treesburned.push_back(_loc(t.x, t.y));
    if (game) {
        game->attacker = a;
        game->defender = d;
    }
    return true;
}
