// What the computer players' driver, rules and searches share: the action
// types, the plan being built, the turn's lists and the state of a computer
// battle or teleport.
#pragma once

#include "structs.h"

#include <cstdint>
#include <vector>

// Action types of `_action`.
enum aiactions {
    A_NONE = -1,
    A_MOVE = 0,     // to loc; destination names the goal
    A_ATTACK = 1,   // the unit on loc
    A_BOARD = 3,    // marker: the move before it ends on the transport
    A_UNLOAD_0 = 4, // transport slot 0 onto loc
    A_UNLOAD_1 = 5, // transport slot 1 onto loc
    A_HOLD = 6,     // stay on loc
    A_MERGE = 7,    // marker: the move before it ends on the partner
    A_TELEPORT = 8  // to the teleporter on loc
};

// What the computer players' turn keeps between its driver, rules and
// searches, for the program's lifetime.
struct _aiturn {
    _action action[3];               // the plan being built by the decision rules
    std::vector<_aitarget> targets;  // attack candidates of the unit planned
    std::vector<int> lander;         // unit references of the player's landers
    std::vector<int> need_transport; // unit references with nothing to do
    _loc capital;                    // the player's HQ; none when he has none
    bool HQ_threat = false;          // an enemy can reach `capital` soon
    int32_t in_battle = 0;           // a computer attack is being fought
    int32_t atk = 0, def = 0;        // its units as references
};
extern _aiturn aiturn;

// A unit that is still in its slot: no record destroyed, merged or boarded.
_unit* existing_unit(int ref);
// Whether a computer unit fights: the sidebar then only draws (its walks and
// teleports are states of the game screen, which draws only in them too).
bool ai_unit_busy();
