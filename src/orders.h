// The orders the sidebar starts for the selected unit that then need a tile
// from the map: unloading a carried unit, choosing a teleporter to go to
// (and the teleport's animation), and a Mechanic's takeover of an adjacent
// enemy unit. A left click on a marked tile gives the order, a right click
// cancels.
#pragma once

struct _unit;

// Handlers of UNIT_UNLOADING, UNIT_TELEPORTING and MECHANIC_CAPPING.
void unit_unloading();
void unit_teleporting();
void mechanic_capping();
// Begins the teleport of u to (x, y) and sets TELEPORT_ANIMATION; also for
// teleports decided on another machine.
void start_teleport_animation(_unit* u, int x, int y);
// One tick of the teleport; a unit starts a new one to (x, y), none
// continues the current one. Back to NOTHING_HAPPENING when it is over.
void teleport_animation(_unit* initunit, int x, int y);
// The three choosing states start afresh on their next tick.
void rearm_orders();
