// The two states in which the human in turn points and clicks at the map:
// idle (tooltips, the right-button preview of a unit's reach, selecting an
// own unit or opening a building's build menu) and a selected unit (its
// path follows the mouse; a click moves, attacks, walks then attacks,
// boards, merges or ends the selection).
#pragma once

#include "structs.h"

// Handlers of NOTHING_HAPPENING and UNIT_SELECTED.
void nothing_happening();
void unit_selected();
// The next tick of UNIT_SELECTED begins a new selection (targets, path,
// pulse); for whatever ends a selection from outside, such as a turn's end.
void rearm_selection();
// The best free neighbour of a target to attack it from: north, south, west,
// east, the cheapest in the selection's path map that the selected unit can
// reach this turn; (-1, -1) for none.
_loc nearest_tile_to(_loc target);
// Whether the mouse at (mx, my) points into the map view (left of the
// sidebar, above the bottom bar).
bool mouse_in_view(int mx, int my);
