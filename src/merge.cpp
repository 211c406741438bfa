/*
 * Moves units between rosters when they merge, surrender or are captured. A unit that changes
 * sides gets a new record in the receiver's roster, which takes over health and cargo before the
 * old record stops existing. Tiles name units by player and slot, so a handover also has to point
 * the tile at the new record. Surrender builds on this handover and then passes on the buildings
 * and, where nothing is left to play out, the turn.
 */
#include "merge.h"

#include "buildings.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "particles.h"
#include "player.h"
#include "tables.h"
#include "targeting.h"

#include <cstdlib>
#include <string>

static bool valid_player(int p) {
    return p >= 0 && p < NUM_PLAYERS;
}

static void cap_cash(_player& p) {
    if (p.cash > MAX_CASH) p.cash = MAX_CASH;
}

// Searches the roster instead of asking the tile, whose single reference can't name both units
// when two share it before a merge. ignore_n leaves out the asking unit; a negative value leaves
// out nobody.
int unit_here_thorough(int plyr, int tx, int ty, int ignore_n) {
    if (!valid_player(plyr)) return -1;
    for (int i = 0; i < MAX_ROSTER; ++i) {
        const _unit& u = player[plyr].unit[i];
        if (i != ignore_n && u.exists == 1 && u.tilex == tx && u.tiley == ty) return i;
    }
    return -1;
}

void merge_units(_unit& m, int tx, int ty) {
    const int n = unit_here_thorough(m.owner, tx, ty, m.number);
    if (n < 0) {
        qfdebug("Can't merge player " + std::to_string(m.owner) + "'s unit " +
                std::to_string(m.number) + ": no other unit of his on (" + std::to_string(tx) +
                ", " + std::to_string(ty) + ")");
        return;
    }
    _player& owner = player[m.owner];
    _unit& o = owner.unit[n];
    m.health += o.health;
    // Health above 10 is paid back as a share of the price: 7 + 6 makes 13, so at a price of 1000
    // the owner gets 1000 * 3 / 10 = 300 and the unit keeps 10.
    if (m.health > 10) {
        owner.cash += static_cast<int32_t>(m.price * (m.health - 10) / 10);
        cap_cash(owner);
        m.health = 10;
    }
    // Each passenger takes slot 0 if it is free at that moment, otherwise slot 1, so the two units
    // may carry at most two between them.
    for (const _loadedunit& l : o.load)
        if (l.loaded == 1) (m.load[0].loaded != 1 ? m.load[0] : m.load[1]) = l;
    // Merging can't win back a turn: one spent unit makes the result spent.
    if (o.ready == 0) m.ready = 0;
    // The tile has to name the survivor, because the other slot counts as empty from the next line
    // on.
    worldmap.get_tile(tx, ty)->set_unit(m.owner, m.number);
    o.exists = 0;
}

// The new record keeps what the old one had been through; it is made afresh
// otherwise (the receiver's army, not ready, no cooldown).
static void take_over(_unit& to, const _unit& from) {
    to.health = from.health;
    to.load[0] = from.load[0];
    to.load[1] = from.load[1];
}

bool convert_theplayers_units(int from, int to) {
    if (!valid_player(from) || !valid_player(to) || from == to) {
        qfdebug("Can't hand player " + std::to_string(from) + "'s units to player " +
                std::to_string(to));
        return false;
    }
    _player& giver = player[from];
    _player& taker = player[to];
    // The first slot whose unit found no place; it stays MAX_ROSTER when everyone was handed over.
    int stop = MAX_ROSTER;
    for (int s = 0; s < MAX_ROSTER; ++s) {
        _unit& u = giver.unit[s];
        if (u.exists != 1) continue;
        const int n = taker.create_unit(u.type, u.tilex, u.tiley, to);
        if (n < 0) {
            stop = s;
            break;
        }
        take_over(taker.unit[n], u);
        u.exists = 0;
        u.health = 0;
        worldmap.get_tile(u.tilex, u.tiley)->set_unit(to, n);
    }
    // What doesn't fit is paid for and destroyed, never dropped silently.
    for (int s = stop; s < MAX_ROSTER; ++s) {
        _unit& u = giver.unit[s];
        if (u.exists != 1) continue;
        // Paid by health, read before the kill: a price of 7000 at health 5 gives 3500.
        taker.cash += static_cast<int32_t>(u.price * u.health / 10);
        u.kill();
    }
    cap_cash(taker);
    announce_defeat(from);
    return stop == MAX_ROSTER;
}

void do_surrender(int from, int to) {
    if (!valid_player(from)) {
        qfdebug("Player " + std::to_string(from) + " can't surrender: there is no such player");
        return;
    }
    if (to != -1 && (!valid_player(to) || to == from || !player[to].playing)) {
        qfdebug("Player " + std::to_string(from) + " can't surrender to player " +
                std::to_string(to) + ", surrendering to nobody");
        to = -1;
    }
    // Becomes false only when the receiver took every unit, since then nothing was destroyed.
    bool explosions_pending = true;
    if (to == -1)
        destroy_player_units(from);
    else
        explosions_pending = !convert_theplayers_units(from, to);
    transform_buildings(from, to);
    player[from].playing = false;
    qfdebug("Player " + std::to_string(from) + " surrendering to " + std::to_string(to));
    // With explosions pending, the game screen passes the turn once they have
    // played, since the player in turn no longer plays.
    if (from == game->pturn && !explosions_pending) game->next_turn();
}

capture_check capture_target(int p, int x, int y) {
    return capture_of(p, living_unit_here(x, y));
}

capture_check capture_of(int p, const _unit* u) {
    // The owner and type are checked before they index `player` and `unitstats`.
    if (!valid_player(p) || !u || !valid_player(u->owner) || u->type < 0 || u->type >= NUM_UNITS ||
        player[u->owner].team == player[p].team)
        return NO_ENEMY_THERE;
    const unitprops& s = unitstats[u->type];
    if (s.movetype == 0 || s.movetype == 4) return ENEMY_INFANTRY;
    if (s.basetype == 1) return ENEMY_AIRBORNE;
    return CAPTURABLE;
}

void mechanic_capture(_unit& capper, int captx, int capty) {
    _unit* u = living_unit_here(captx, capty);
    if (!u || !valid_player(capper.owner)) {
        qfdebug("Mechanic capture refused: no unit to take over on (" + std::to_string(captx) +
                ", " + std::to_string(capty) + ")");
        return;
    }
    const int owner = capper.owner;
    const int cx = capper.tilex, cy = capper.tiley;
    for (int i = 0; i < 15; ++i) {
        const int a = std::rand() % 32;
        const int b = std::rand() % 32;
        // The offsets come to 32 * cx + a with a in 0..31, so the dust starts within the
        // Mechanic's tile: 96..127 across for cx = 3.
        create_particle(32 * cx + 16 + a - 16, 32 * cy + 16 + b - 16, P_DUST);
    }
    // The Mechanic leaves first, so its roster slot is free for the new unit.
    capper.exists = 0;
    capper.health = 0;
    if (_tile* t = worldmap.get_tile(cx, cy)) t->set_unit(-1, -1);

    const int n = player[owner].create_unit(u->type, u->tilex, u->tiley, owner);
    if (n < 0) {
        qfdebug("Mechanic capture: player " + std::to_string(owner) + " can't take the unit");
        return;
    }
    // Has to come before the old record is cleared, or the new unit would start with health 0.
    take_over(player[owner].unit[n], *u);
    u->exists = 0;
    u->health = 0;
    worldmap.get_tile(captx, capty)->set_unit(owner, n);
    create_particle(32 * captx + 16, 32 * capty + 16, P_QUADSPIRAL, player[owner].tintcolor, "");
}
