// A battle, played one tick at a time: the outcome comes whole from the
// damage model (a joiner's from the host), then the view goes to the
// attacker, the two units turn to face each other, the attacker's volley
// flies and its damage is applied, then the counter-volley and its damage,
// and last the forest set alight. With the battle animation off, both
// phases are applied at once. One battle runs at a time.
#pragma once

class net_body;

struct _unit;
struct battleparams;

enum battlestatuses {
    SCROLL_TO_BATTLE = -2,
    SKIPPING_ANIMATION = -1,
    UNITS_ROTATING = 0,
    ATTACKER_FIRING = 1,
    DEFENDER_FIRING = 2,
    FINISHED = 3
};

// One tick of a attacking d; 1 while the battle goes on, 0 on the tick it
// ends. Call with the same two units until then.
int do_battle(_unit* a, _unit* d);
// Forgets a battle cut short, so the next do_battle starts a new one.
void reset_battle();
// One tick of turning both units toward each other (the defender only
// against a direct attack) by up to rotationspeed 256ths of a turn; true
// when both face their targets. Rotations stay within 0..255.
bool rotate_units(_unit* a, _unit* d, int rotationspeed);
// One tick of a's volley at d, one shot per point of health; true on the
// tick the volley is over.
bool battle_attack(_unit* a, _unit* d);

// Host: the result goes to every joiner.
void broadcast_battledata(const battleparams* p);
// Joiner: a received result (without its identifier) becomes `netparams`,
// and the units on its two tiles the game's attacker and defender. A result
// that can't be read whole or names a tile without a living unit is logged
// and changes nothing, and the game screen goes back to NOTHING_HAPPENING;
// false then.
bool get_battledata(const net_body& data);
