// The computer players' decision rules: what one unit does this turn. The
// rules run in a fixed order against the unit's path map, each writing into
// the plan `action` (ai.h); most act only while slot 0 is empty, so the
// first rule to fill it decides the unit's main action.
#pragma once

#include "structs.h"

// The plan for u, whose full path map is in place; `targets` empty on entry.
_actionset ponder_action(_unit& u);
