// Mouse state: Allegro's live button bits turned into one-tick release
// events, and the game's own cursor.
#pragma once

// Called once per tick by the main loop before the screen: a button counts
// as clicked in the first tick that sees it up after a tick that saw it held.
// Each press and release it sees goes to the debug log, as "Mouse left
// down at 481, 196", "Mouse left up at ...", "Mouse right down at ..." and
// "Mouse right up at ...".
void check_mouse_stuff();
// The buttons' bits (1 the left, 2 the right) as this tick's
// check_mouse_stuff read them. A screen reads these, not Allegro's live
// mouse_b: what the log says a tick saw is then what its screen acts on, even
// when the release comes while the tick is still at work.
int mouse_buttons();
// Takes Allegro's mouse_b as the tick's bits without making click edges: for
// a caller that sets mouse_b itself and runs a screen without a tick (tests).
void take_mouse_buttons();
// The left or right button was released since the previous tick.
bool mouse_clicked();
bool mouse_rclicked();
// Queues cursor frame `frame` of the set `mouse` at the mouse position.
void draw_mouse(int frame);
