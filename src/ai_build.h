// The computer players' production: one unit a tick, at the production
// building nearest an enemy, of the type the map's profile (ai_profile.h)
// favours most for what the player already has. Nothing is built where no
// unit of another team stands within 10 tiles of a production building.
#pragma once

// The host refused a joiner's order: nothing more is asked for this turn.
void stop_production();
void resume_production(); // at every computer turn's start
// True when more may be built on a later tick.
bool make_new_units(int p);
