// The teleport's animation (TELEPORT_ANIMATION): the unit fades out at its
// teleporter and in at the target, taking whatever stood there. Started by
// the teleport order here and by teleports decided on another machine.
#pragma once

struct _unit;

// Begins the teleport of u to (x, y) and sets TELEPORT_ANIMATION.
void start_teleport_animation(_unit* u, int x, int y);
// One tick of the teleport; a unit starts a new one to (x, y), none
// continues the current one. Back to NOTHING_HAPPENING when it is over.
void teleport_animation(_unit* initunit, int x, int y);
