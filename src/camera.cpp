/*
 * Moves worldmap's camera, either a key step at a time or over many ticks towards a target.
 * scroll_to_hq looks the tile up once and hands it to scroll_to_location; each keeps its own
 * first-call flag, cleared for the length of the journey and set again on arrival. A journey
 * dropped halfway leaves those flags cleared, so reset_camera_travel has to run before another
 * target can take effect.
 */
#include "camera.h"

#include "graphics.h"
#include "map.h"
#include "mouse.h"
#include "platform/input.h"
#include "settings.h"
#include "structs.h"

namespace {

// Out-of-range dividers (the options screen writes them) fall back to the
// settings file's defaults rather than divide by zero.
int key_step() {
    const int d = global.scroll_divider;
    return MAP_TILE_SIZE / (d >= 1 && d <= 16 ? d : 4);
}

int travel_step() {
    const int d = global.AI_scroll_divider;
    return MAP_TILE_SIZE / (d >= 1 && d <= 16 ? d : 2);
}

int keystep = -1; // fixed on first use, worked out again at a forced jump

bool travel_first = true;
int travel_s = 0, targetx = 0, targety = 0;

bool hq_first = true;
int hqx = -1, hqy = -1;

// One axis of a travel: towards the target tile, then the offset down to 0;
// `scroll` h moves the picture right, so a positive step lowers the scroll.
int travel_axis(int scroll, int target, int offset) {
    if (scroll > target) return travel_s;
    if (scroll < target) return -travel_s;
    // The last step is cut short to land exactly on 0: an offset of 5 with a step of 16 gives -5.
    if (offset != 0) return offset < travel_s ? -offset : -travel_s;
    return 0;
}

// tiles is the view's size and size the map's. The last test wins over the others: a view of 20 on
// a map of 16 gives (16 - 20) / 2 = -2, two empty tiles before the map.
int clamp_target(int t, int tiles, int size) {
    if (t < 0) t = 0;
    if (tiles + t > size) t = size - tiles;
    if (tiles >= size) t = (size - tiles) / 2;
    return t;
}

} // namespace

void check_scrolling() {
    check_scrolling(-1, -1);
}

void check_scrolling(int forcex, int forcey) {
    if (keystep < 0) keystep = key_step();
    _camera& c = worldmap.camera;
    if (!(mouse_buttons() & 1)) {
        if (input::key_down(input::K_LEFT) && c.scrollx > 0) c.scroll(keystep, 0);
        // Left and up stop at scroll 0 by their own tests; right and down have none and rely on
        // avoid_map_gaps to pull the view back.
        if (input::key_down(input::K_RIGHT)) {
            c.scroll(-keystep, 0);
            avoid_map_gaps();
        }
        if (input::key_down(input::K_DOWN)) {
            c.scroll(0, -keystep);
            avoid_map_gaps();
        }
        if (input::key_down(input::K_UP) && c.scrolly > 0) c.scroll(0, keystep);
    }
    if (forcex != -1 && forcey != -1) {
        keystep = key_step();
        c.jump_to(forcex, forcey);
    }
}

void avoid_map_gaps() {
    _camera& c = worldmap.camera;
    const int w = global.screen_width - SIDEBAR_WIDTH;
    const int h = global.screen_height - BOTTOMBAR_HEIGHT;
    const int length = worldmap.get_length(), height = worldmap.get_height();
    if (length * MAP_TILE_SIZE > w) {
        // r is where the map's right edge falls in the view: at 600 in a view 640 wide, the
        // picture moves right by 40.
        const int r = (length - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
        if (r < w) c.scroll(w - r, 0);
    } else {
        c.jump_to_x((length - XTILES) / 2);
    }
    if (height * MAP_TILE_SIZE > h) {
        const int b = (height - c.scrolly) * MAP_TILE_SIZE + c.offsety;
        if (b < h) c.scroll(0, h - b);
    } else {
        c.jump_to_y((height - YTILES) / 2);
    }
}

int scroll_to_location(int x, int y) {
    _camera& c = worldmap.camera;
    if (travel_first) {
        travel_s = travel_step();
        targetx = clamp_target(x - XTILES / 2, XTILES, worldmap.get_length());
        targety = clamp_target(y - YTILES / 2, YTILES, worldmap.get_height());
        travel_first = false;
    }
    // Both axes move in the same tick, so the path is diagonal until one of them arrives.
    c.scroll(travel_axis(c.scrollx, targetx, c.offsetx), 0);
    c.scroll(0, travel_axis(c.scrolly, targety, c.offsety));
    if (c.scrollx == targetx && c.scrolly == targety && c.offsetx == 0 && c.offsety == 0) {
        travel_first = true;
        return 1;
    }
    return 0;
}

int scroll_to_hq(int plyr) {
    if (hq_first) {
        for (int y = 0; y < worldmap.get_height(); ++y)
            for (int x = 0; x < worldmap.get_length(); ++x) {
                const _tile* t = worldmap.get_tile(x, y);
                if (t->is_HQ() && t->owner == plyr) {
                    hqx = x;
                    hqy = y;
                    break; // the first of a row; a later row wins
                }
            }
        hq_first = false;
    }
    if (scroll_to_location(hqx, hqy) == 1) {
        hq_first = true;
        return 1;
    }
    return 0;
}

void reset_camera_travel() {
    travel_first = true;
    hq_first = true;
}
