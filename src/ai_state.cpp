/*
 * Holds the single shared turn state and turns unit references into existing records.
 */
#include "ai_state.h"

#include "player.h"

_aiturn aiturn;

_unit* existing_unit(int ref) {
    if (!valid_unit_ref(ref)) return nullptr;
    _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
    return u.exists ? &u : nullptr;
}

bool ai_unit_busy() {
    return aiturn.in_battle != 0;
}
