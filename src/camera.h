// Moving the view over `worldmap`: arrow-key scrolling, smooth travel to a
// tile or a player's HQ, and the clamp that keeps the map's right and bottom
// edges at the view's edges.
#pragma once

// One tick of arrow-key scrolling (none while the left button is held).
void check_scrolling();
// The same, then, unless a value is -1, a jump to tile (forcex, forcey) with
// zero offsets; the key step is worked out anew from `scroll_divider`.
void check_scrolling(int forcex, int forcey);
// Scrolls back a map wider or taller than the view when its far edge shows
// inside the view, and centres a map that fits.
void avoid_map_gaps();
// One tick of travel towards the view centred on tile (x, y), clamped to the
// map; 1 on arrival. The first call of a travel fixes its target: later
// calls with another tile keep going to it until arrival.
int scroll_to_location(int x, int y);
// One tick of travel to player plyr's HQ (the previous HQ tile when he has
// none); 1 on arrival, when the game screen goes back to its idle state.
int scroll_to_hq(int plyr);
// Forgets a travel in progress, so that the next travel takes its own target
// and looks the HQ up again. Called at game start and at every turn start.
void reset_camera_travel();
