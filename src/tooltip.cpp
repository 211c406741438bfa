/*
 * Draws a small box near the mouse with one row for a unit's name, one for its health and one for
 * each cargo slot.
 */
#include "tooltip.h"

#include "draw.h"
#include "graphics.h"
#include "platform/colour.h"
#include "settings.h"
#include "structs.h"
#include "tables.h"

#include <algorithm>
#include <cstdio>

static const int BOX_WIDTH = 110;

void draw_unitstats(const _unit* u, int mx, int my) {
    if (!u) return;
    // The capacity comes from the settings file, and a unit has two slots.
    int capacity = 0;
    // A type outside the table keeps capacity 0 and so gets no cargo rows.
    if (u->type >= 0 && u->type < NUM_UNITS)
        capacity = std::min(effective_loadcapacity(unitstats[u->type]), 2);
    // A unit with two slots gets a box 45 + 30 = 75 pixels high.
    const int h = 45 + 15 * capacity;
    // 120 is the box's width plus the gap of 10 to the mouse.
    const int bx = mx + 120 > global.screen_width - SIDEBAR_WIDTH ? mx - BOX_WIDTH : mx + 10;
    const int by = my + 10 + h > global.screen_height - BOTTOMBAR_HEIGHT ? my - h : my + 10;
    const int white = qf_rgb(255, 255, 255);

    buffer_rectfill(bx, by, bx + BOX_WIDTH, by + h, qf_rgb(0, 0, 0), 0.3f);
    buffer_rect(bx, by, bx + BOX_WIDTH, by + h, white, 1.0f);
    buffer_textout_ex(normal, unit_name(u->type), bx + 5, by + 5, white, 1.0f);
    char health[64];
    // Health 7.5 is shown as 75.0%.
    std::snprintf(health, sizeof health, "Health: %#.1f%%", u->health * 10);
    buffer_textout_ex(normal, health, bx + 5, by + 20, white, 1.0f);
    for (int i = 0; i < capacity; ++i) {
        const _loadedunit& slot = u->load[i];
        buffer_textout_ex(normal, slot.loaded == 1 ? unit_name(slot.type) : "-", bx + 5,
                          by + 35 + 15 * i, white, 1.0f);
    }
}
