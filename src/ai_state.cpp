#include "ai_state.h"

#include "player.h"

_action action[3];
std::vector<_aitarget> targets;
std::vector<int> lander;
std::vector<int> need_transport;
_loc capital;
bool HQ_threat = false;
int32_t in_battle = 0;
int32_t atk = 0, def = 0;

_unit* existing_unit(int ref) {
    if (!valid_unit_ref(ref)) return nullptr;
    _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
    return u.exists ? &u : nullptr;
}

bool ai_unit_busy() {
    return in_battle != 0;
}
