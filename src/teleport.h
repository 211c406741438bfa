// Teleporters and the teleport (TELEPORT_ANIMATION): the unit fades out at
// its teleporter and in at the target, taking whatever stood there. Started
// by the teleport order here and by teleports decided on another machine.
#pragma once

struct _unit;

// Whether (x, y) is a tile of the map holding a teleporter.
bool is_teleporter(int x, int y);
// Whether u may be sent to (x, y): a teleporter other than the one it stands
// on. The rule a teleport order is held to by whoever gives or checks it.
bool teleport_destination(const _unit& u, int x, int y);
// The one start of a teleport, whoever orders it (the player, the host for a
// joiner, a joiner on the host's word): u goes to the teleporter on (x, y) in
// TELEPORT_ANIMATION, not ready once it is there. A computer player's unit
// (by_computer) keeps the pace of its turn, one action a tick: its teleport
// starts on the next tick and ends back in AI_TURN, the unit going on with
// its plan. False, and nothing starts, when (x, y) holds no teleporter; what
// else the order must keep is its caller's to check.
bool start_teleport_animation(_unit& u, int x, int y, bool by_computer = false);
// The one deployment of a Deployable Portal, whoever orders it: the unit is
// gone and its tile becomes a teleporter. False, changing nothing, when the
// unit stands on no tile of the map; what the tile must be is the order's
// rule.
bool deploy_portal(_unit& u);
// One tick of the teleport; a unit starts a new one to (x, y), none
// continues the current one. Back to NOTHING_HAPPENING when it is over.
void teleport_animation(_unit* initunit, int x, int y);
