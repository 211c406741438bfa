// The box beside the mouse that names the unit under it, its health and its
// cargo.
#pragma once

struct _unit;

// Queues the tooltip of u for the mouse at (mx, my), kept inside the map view.
void draw_unitstats(const _unit* u, int mx, int my);
