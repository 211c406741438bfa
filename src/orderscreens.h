// The orders the sidebar starts for the selected unit that then need a tile
// from the map: unloading a carried unit, choosing a teleporter to go to
// (the teleport's animation is in teleport.h), and a Mechanic's takeover of an adjacent
// enemy unit. A left click on a marked tile gives the order, a right click
// cancels.
#pragma once

struct _unit;

// Handlers of UNIT_UNLOADING, UNIT_TELEPORTING and MECHANIC_CAPPING.
void unit_unloading();
void unit_teleporting();
void mechanic_capping();
// The three choosing states start afresh on their next tick.
void rearm_orders();
