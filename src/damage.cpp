#include "damage.h"

#include "map.h"
#include "player.h"
#include "tables.h"
#include "targeting.h"
#include "units.h"

#include <algorithm>
#include <cstdlib>

battleparams netparams;

// Below this a unit is dead: in battle, counter-attack and fire alike.
static const float DEAD = 0.01f;

int battleparams::in_healths(int n, _loc l) const {
    if (n < 0 || n > 1) return -1;
    for (size_t i = 0; i < healths[n].size(); ++i)
        if (healths[n][i].first == l) return static_cast<int>(i);
    return -1;
}

float battleparams::get_health(int n, _loc l) const {
    const int i = in_healths(n, l);
    return i < 0 ? 0.0f : healths[n][i].second;
}

int defbonus(int tx, int ty) {
    const _tile* t = worldmap.get_tile(tx, ty);
    if (!t) return 0;
    switch (t->set) {
    case SET_LAND:
        switch (t->number) {
        case 2:
            return 2;
        case 3:
            return 1;
        case 4:
            return 4;
        default:
            return 0;
        }
    case SET_SEA:
        return t->number == 1 ? 1 : 0;
    case SET_BUILDING:
        return t->number == B_HQ ? 4 : 3;
    default:
        return 0;
    }
}

static const unitprops& props(const _unit& u) {
    return unitstats[u.type];
}

int basic_damage(const _unit* a, const _unit* b) {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int A = a->attack[k], R = b->resist[k];
        // No attack of a kind, or less than none after the army's modifier,
        // does nothing of that kind, whatever the resist (even none).
        if (A <= 0) continue;
        // Attack beyond the resist deals the excess; up to it, a fraction of
        // 10. Here R >= A > 0, and integer division truncates like the
        // floating-point quotient would.
        sum += A - R > 0 ? A - R : A * 10 / R;
    }
    if (b->owner >= 0 && b->owner < NUM_PLAYERS &&
        shieldgen_protects(b->tilex, b->tiley, player[b->owner].team))
        sum /= 2;
    return sum;
}

float total_damage(const _unit* a, const _unit* d) {
    float f = a->health / 10;
    if (f < 0.2f) f = 0.2f;
    const float D = basic_damage(a, d) * f;
    if (D <= 0) return 0;
    const int b = props(*d).basetype == 1 ? 0 : defbonus(d->tilex, d->tiley);
    return D - D * b / 10;
}

// Stands a health in for one computation and puts the unit's own back.
class health_standin {
public:
    health_standin(_unit* u, float h) : u_(u), own_(u->health) { u->health = h; }
    ~health_standin() { u_->health = own_; }
    health_standin(const health_standin&) = delete;
    health_standin& operator=(const health_standin&) = delete;

private:
    _unit* u_;
    float own_;
};

static _loc tile_of(const _unit& u) {
    return _loc(u.tilex, u.tiley);
}

// A shooter fires with the health its entry in the phase's list gives it.
static float shooter_health(const battleparams& p, int n, const _unit& a) {
    const int i = p.in_healths(n, tile_of(a));
    return i < 0 ? a.health : p.healths[n][i].second;
}

// The health a unit has when a hit of phase n reaches it: its entry in that
// list; in the counter-attack, else its entry after the volley, so the
// second phase builds on the first instead of undoing it; else its own.
static float health_when_hit(const battleparams& p, int n, const _unit& u) {
    const _loc l = tile_of(u);
    int i = p.in_healths(n, l);
    if (i >= 0) return p.healths[n][i].second;
    if (n == 1 && (i = p.in_healths(0, l)) >= 0) return p.healths[0][i].second;
    return u.health;
}

static void record_hit(battleparams& p, int n, const _unit& u, float before, float T) {
    const _loc l = tile_of(u);
    const int i = p.in_healths(n, l);
    if (i >= 0)
        p.healths[n][i].second = before - T / 10;
    else
        p.healths[n].emplace_back(l, before - T / 10);
}

static void burn_forest(const _unit& a, int x, int y, battleparams& p) {
    const _tile* t = worldmap.get_tile(x, y);
    if (props(a).attacksburn && t && t->same_type(SET_LAND, 2) && !t->burning)
        p.treesburned.emplace_back(x, y);
}

void do_damage(_unit* a, _unit* d, battleparams* p, bool is_counterattack) {
    const int n = is_counterattack ? 1 : 0;
    // A unit already dead in this battle is not hit again, so it is neither
    // killed nor counted twice.
    const float before = health_when_hit(*p, n, *d);
    if (before >= DEAD) {
        health_standin h(a, shooter_health(*p, n, *a));
        float T = static_cast<float>(std::rand() % 10) + total_damage(a, d) - 5;
        if (T < 0) T = 0;
        record_hit(*p, n, *d, before, T);
    }
    burn_forest(*a, d->tilex, d->tiley, *p);
}

void radial_damage(_unit* a, int tx, int ty, battleparams* p, bool is_counterattack) {
    const int n = is_counterattack ? 1 : 0;
    const int r = props(*a).blastradius;
    health_standin h(a, shooter_health(*p, n, *a));
    // The random terms are drawn in this visiting order, one per hit.
    for (int y = std::max(0, ty - r); y <= ty + r && y < worldmap.get_height(); ++y)
        for (int x = std::max(0, tx - r); x <= tx + r && x < worldmap.get_length(); ++x) {
            const int dist = std::abs(x - tx) + std::abs(y - ty);
            if ((x == tx && y == ty) || dist > r) continue;
            _unit* u = living_unit_here(x, y);
            if (u && props(*u).basetype != 1) {
                const float before = health_when_hit(*p, n, *u);
                if (before >= DEAD) {
                    const float T =
                        static_cast<float>(std::rand() % 10) + total_damage(a, u) / (dist + 1) - 5;
                    if (T >= 0) record_hit(*p, n, *u, before, T);
                }
            }
            burn_forest(*a, x, y, *p);
        }
}

void get_battlestats(_unit* a, _unit* d, battleparams* p) {
    p->clear();
    p->aloc = tile_of(*a);
    p->dloc = tile_of(*d);
    p->a_attackdelay = static_cast<uint32_t>(props(*a).attackdelay);
    p->d_attackdelay = static_cast<uint32_t>(d->attackdelay);
    p->counter = false;

    do_damage(a, d, p, false);
    if (props(*a).blastradius > 0) radial_damage(a, d->tilex, d->tiley, p, false);

    const float ah = shooter_health(*p, 0, *a);
    const float dh = shooter_health(*p, 0, *d);
    // Ranged units neither draw nor give a counter-attack; team-mates never
    // strike back.
    const bool counter =
        dh >= DEAD && ah >= DEAD && props(*d).attacktype != 0 && props(*a).attacktype != 0 &&
        attackable_unit_here(*d, a->tilex, a->tiley) == unit_ref(a->owner, a->number);
    if (!counter) return;
    p->counter = true;
    p->d_attackdelay = static_cast<uint32_t>(props(*d).attackdelay);
    {
        health_standin h(d, dh);
        do_damage(d, a, p, true);
    }
    // The blast fires at the defender's health before the battle.
    if (props(*d).blastradius > 0) radial_damage(d, a->tilex, a->tiley, p, true);
}
