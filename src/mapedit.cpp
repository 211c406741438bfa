/*
 * Runs the map editor as a set of screens, one call per tick, where each screen returns the number
 * of the screen to run next. The painting screen has a second level of states for the boxes that
 * open over it. Screens keep their progress in statics and set themselves up on entry, which they
 * must, because several share the same buttons, the same size values and `worldmap` itself. Units
 * live in the player rosters and refer to tiles, so replacing the map goes together with clearing
 * or reloading them. The minimap is a separate picture that has to be created again after the
 * terrain changes.
 */
#include "mapedit.h"
#include "mapedit_internal.h"

#include "ai_profile.h"
#include "aiselect.h"
#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "graphics.h"
#include "keys.h"
#include "listbox.h"
#include "map.h"
#include "mapcheck.h"
#include "mapdraw.h"
#include "maplist.h"
#include "mapsave.h"
#include "maptools.h"
#include "minimap.h"
#include "mouse.h"
#include "particles.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"
#include "textline.h"
#include "ticks.h"

#include <algorithm>
#include <vector>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int RED = qf_rgb(255, 0, 0);
const int MESSAGE_RED = qf_rgb(255, 120, 120);
const int GREY = qf_rgb(128, 128, 128);
const int BACKGROUND = 13; // of glb
const int PAINT_SOUND = 14;
const int SCROLL_STEP = 8;
const int MINIMAP_Y = 447;
const int PALETTE_SIZE = 18;
enum { PAL_LAND, PAL_RIVER, PAL_SEA, PAL_SHOAL, PAL_BUILDINGS, PAL_UNITS, PAL_SPECIAL };

// Buttons shared by the screens: each screen sets up the ones it uses when
// it is entered.
_button option[34];
_button selection[PALETTE_SIZE];
// The size the new-map screen and the resize box show.
float length = 20, height = 20;
const int SIZE_REPEAT_DELAY = 25; // half a second
const int SIZE_REPEAT_EVERY = 4;

// Clearing it makes the next preview read its file even when the name is the same as before.
std::string previous;         // the file the preview last read
bool preview_refused = false; // the reader refused that file

int W() {
    return global.screen_width;
}
int H() {
    return global.screen_height;
}
int leftx() {
    return global.screen_width - SIDEBAR_WIDTH;
}
bool key_down(int k) {
    return input::key_down(k);
}
bool left_down() {
    return (mouse_buttons() & 1) != 0;
}

// Goes by roster slot, not by the army number a player currently has.
void set_editor_tints() {
    for (int i = 0; i < NUM_PLAYERS; ++i)
        player[i].tintcolor = player_color(SLOT_ARMY[i], SLOT_TINT[i]);
}

// The palette's and the cursor's owner colours.
gfx::Rgba owner_tint(int owner) {
    static const int colour[NUM_PLAYERS] = {qf_rgb(255, 0, 0), qf_rgb(0, 0, 255), qf_rgb(0, 200, 0),
                                            qf_rgb(150, 150, 0)};
    // The clamp would show a neutral owner of -1 in player 1's red, so the callers draw neutral
    // buildings untinted without asking.
    return gfx::Rgba(colour[std::clamp(owner, 0, NUM_PLAYERS - 1)], 150);
}

// Pictures past the model's count of a set are not offered: a map holding
// them would be refused when it is read.
int pictures_offered(int set) {
    return std::min(set_datafile(set).size, tile_pictures(set));
}

int item_count(int set) {
    // Four HQs plus five items for each other building: with n pictures that is 4 + 5 * (n - 1),
    // or 5 * n - 1. Five pictures give 24 items, and none would give -1, hence the max.
    if (set == PAL_BUILDINGS) return std::max(0, 5 * pictures_offered(set) - 1);
    if (set == PAL_UNITS) return 4 * NUM_UNITS;
    return pictures_offered(set);
}

// Building item i: the four HQs, then each building neutral and owned 0..3.
void building_item(int i, int& number, int& owner) {
    if (i < 4) {
        number = B_HQ;
        owner = i;
    } else {
        // Item 4 is building 1 with owner -1, neutral. Item 13 gives 9 / 5 + 1 = 2 and 9 % 5 - 1 =
        // 3, so building 2 of the fourth player.
        number = (i - 4) / 5 + 1;
        owner = (i - 4) % 5 - 1;
    }
}

// The new-map screen's box, which the resize box shares.
struct size_box {
    int box_w, box_h, box_x, box_y, cx;
    float xr, yr;
    // Measures are written for an 800 x 600 screen and scaled to the real one. At 1600 wide, xr is
    // 2, the box is 360 wide and starts at 620.
    size_box() {
        xr = W() / 800.0f;
        yr = H() / 600.0f;
        box_w = static_cast<int>(180 * xr);
        box_h = static_cast<int>(170 * yr);
        box_x = W() / 2 - box_w / 2;
        box_y = H() / 2 - box_h / 2;
        cx = box_x + box_w / 2;
    }
    int sx(float v) const { return static_cast<int>(v * xr); }
    int sy(float v) const { return static_cast<int>(v * yr); }
    // length +, length -, height +, height -, then the two wide buttons.
    void place(_button* b[6], const char* ok) const {
        const int bw = sx(40), bh = sx(15);
        b[0]->init(cx - sx(55), box_y + sy(30), bw, bh, "+", 0, WHITE);
        b[1]->init(cx - sx(55), box_y + sy(65), bw, bh, "-", 0, WHITE);
        b[2]->init(cx + sx(15), box_y + sy(30), bw, bh, "+", 0, WHITE);
        b[3]->init(cx + sx(15), box_y + sy(65), bw, bh, "-", 0, WHITE);
        b[4]->init(box_x + sx(10), box_y + box_h - sy(65), box_w - sx(20), sy(20), ok, 0, WHITE);
        b[5]->init(box_x + sx(10), box_y + box_h - sy(30), box_w - sx(20), sy(20), "Cancel", 0,
                   WHITE);
    }
    void draw(_button* b[6]) const {
        buffer_rectfill(box_x, box_y, box_x + box_w, box_y + box_h, GREY, 0.8f);
        buffer_rect(box_x, box_y, box_x + box_w, box_y + box_h, WHITE, 0.8f);
        buffer_textout_centre_ex(big, "Map Size", W() / 2, box_y, BLACK, 1.0f);
        const int ty = box_y + sy(45);
        buffer_textout_centre_ex(big, std::to_string(static_cast<int>(length)), cx - sx(35), ty,
                                 BLACK, 1.0f);
        buffer_textout_centre_ex(big, "x", cx, ty, BLACK, 1.0f);
        buffer_textout_centre_ex(big, std::to_string(static_cast<int>(height)), cx + sx(35), ty,
                                 BLACK, 1.0f);
        for (int i = 0; i < 6; ++i) b[i]->check();
    }
    // A press of a size button is one step of a tile; held past the delay,
    // it steps again every SIZE_REPEAT_EVERY ticks (a quarter tile a tick).
    static void step(_button* b[6]) {
        // The counters are shared by both screens that show the box. A button that is up sets its
        // own back to 0, so a new press steps at once.
        static int held[4] = {}; // ticks each has been down
        float* const value[4] = {&length, &length, &height, &height};
        const int limit[4] = {MAP_MAX_L, XMIN, MAP_MAX_H, YMIN};
        for (int i = 0; i < 4; ++i) {
            if (!b[i]->mousedown()) {
                held[i] = 0;
                continue;
            }
            const int t = held[i]++;
            // Steps fall on ticks 0, 25, 29, 33 and so on of a held button.
            if (t != 0 && (t < SIZE_REPEAT_DELAY || (t - SIZE_REPEAT_DELAY) % SIZE_REPEAT_EVERY))
                continue;
            float& v = *value[i];
            // Even buttons add and stop at the largest map size, odd ones subtract and stop at the
            // smallest.
            v = i % 2 == 0 ? std::min(v + 1.0f, float(limit[i]))
                           : std::max(v - 1.0f, float(limit[i]));
        }
    }
};

// The map view with its grid, the bottom bar and the sidebar's backdrop.
void editor_frame() {
    const int w = W(), h = H(), lx = leftx();
    // The map goes first because it draws a cell beyond the view on each side; the bars and the
    // sidebar drawn after it cover what spills over.
    worldmap.draw(true);
    for (int i = 0; i < XTILES; ++i)
        buffer_vline(MAP_TILE_SIZE * i, 0, MAP_TILE_SIZE * YTILES, WHITE, 0.5f);
    for (int i = 0; i < YTILES; ++i) buffer_hline(0, MAP_TILE_SIZE * i, lx, WHITE, 0.5f);
    buffer_rectfill(0, MAP_TILE_SIZE * YTILES, lx, h, BLACK, 1.0f);
    buffer_rectfill(0, h - BOTTOMBAR_HEIGHT, lx, h, BLACK, 1.0f);
    const int top = h - BOTTOMBAR_HEIGHT;
    buffer_rectfill_gradient(0, top, lx, top + 3, WHITE, WHITE, qf_rgb(32, 32, 32),
                             qf_rgb(32, 32, 32));
    buffer_rectfill_gradient(lx, 0, lx + 3, h, WHITE, qf_rgb(64, 64, 64), BLACK, WHITE);
    buffer_rectfill_gradient(lx + 3, 0, w, h, GREY, GREY, qf_rgb(64, 64, 64), qf_rgb(64, 64, 64));
}

std::string tile_position(const _tile* t) {
    return std::to_string(t->x) + ", " + std::to_string(t->y);
}

// The painting screen's state, kept across visits until it is entered anew.
struct painting {
    // Makes medit() call enter_painting(), which sets up the buttons again. It has to be set
    // before going to the first screen, since that one and the screens behind it reuse low indexes
    // of `option`.
    bool first = true;
    int state = NORMAL;
    int set = PAL_LAND;
    int page = 0;
    int selected = -1;
    int owner = -1;
    // Scroll pixels gathered while an arrow key is held, not yet worth a tile.
    int offsetx = 0, offsety = 0;
} paint;

// The painting screen's buttons in `option`.
enum {
    // Indexes into `option`, so each must stay below its 34 entries. The two page buttons take the
    // places that other screens use for their own.
    O_PREV = 0,
    O_NEXT = 1,
    O_LAND = 20,
    O_RIVER = 21,
    O_SEA = 22,
    O_SAVE = 23,
    O_NAME = 24,
    O_BACK = 25,
    O_BUILDINGS = 26,
    O_UNITS = 27,
    O_CHECK = 28,
    O_SHOAL = 29,
    O_AI = 30,
    O_RESIZE = 31,
    O_COPY = 32,
    O_SPECIAL = 33
};

void scroll_view() {
    _camera& cam = worldmap.camera;
    const int sx = cam.get_scroll_x(), sy = cam.get_scroll_y();
    // Whole tiles only: the counters build up and jump the view a tile.
    if (key_down(input::K_LEFT)) {
        paint.offsetx += SCROLL_STEP;
        // The test is for more than a tile: with 32 pixel tiles and steps of 8, the view jumps on
        // every fifth tick, at 40. jump_to also keeps the camera's pixel offset at 0, which the
        // fixed grid lines and the marks of the tile copier depend on.
        if (paint.offsetx > MAP_TILE_SIZE) {
            paint.offsetx = 0;
            cam.jump_to(sx - 1, sy);
        }
    }
    if (key_down(input::K_RIGHT)) {
        paint.offsetx -= SCROLL_STEP;
        if (paint.offsetx < -MAP_TILE_SIZE) {
            paint.offsetx = 0;
            cam.jump_to(sx + 1, sy);
        }
    }
    if (key_down(input::K_DOWN)) {
        paint.offsety -= SCROLL_STEP;
        if (paint.offsety < -MAP_TILE_SIZE) {
            paint.offsety = 0;
            // The column is read again because Left or Right may have moved the view just above;
            // using sx here would undo that.
            cam.jump_to(cam.get_scroll_x(), sy + 1);
        }
    }
    if (key_down(input::K_UP)) {
        paint.offsety += SCROLL_STEP;
        if (paint.offsety > MAP_TILE_SIZE) {
            paint.offsety = 0;
            cam.jump_to(cam.get_scroll_x(), sy - 1);
        }
    }
}

void enter_painting() {
    const int lx = leftx();
    const int bby = H() - BOTTOMBAR_HEIGHT + 5, bbh = BOTTOMBAR_HEIGHT - 8;
    option[O_PREV].init(lx + 10, 256, 60, 20, "<", 0, WHITE);
    option[O_NEXT].init(lx + 90, 256, 60, 20, ">", 0, WHITE);
    struct {
        int member;
        const char* text;
        int y;
    } sets[] = {
        {O_LAND, "Land", 300},   {O_RIVER, "River", 320},         {O_SEA, "Sea", 340},
        {O_SHOAL, "Shoal", 360}, {O_BUILDINGS, "Buildings", 380}, {O_SPECIAL, "Special", 400},
        {O_UNITS, "Units", 420}};
    for (const auto& s : sets) option[s.member].init(lx + 5, s.y, 150, 15, s.text, 0, WHITE);
    struct {
        int member;
        const char* text;
        int x, w;
    } tools[] = {{O_BACK, "Back", 5, 70},         {O_CHECK, "Check", 110, 70},
                 {O_AI, "AI", 185, 70},           {O_RESIZE, "Resize", 290, 70},
                 {O_COPY, "Copy Tiles", 365, 70}, {O_NAME, "Name", 470, 80},
                 {O_SAVE, "Save", 555, 80}};
    for (const auto& t : tools) option[t.member].init(t.x, bby, t.w, bbh, t.text, 0, WHITE);
    // Centres the map in the view. A map smaller than the view gets a negative position: 15
    // columns in a view of 20 give -2, which leaves empty cells on both sides.
    worldmap.camera.jump_to((worldmap.get_length() - XTILES) / 2,
                            (worldmap.get_height() - YTILES) / 2);
    paint.set = PAL_LAND;
    paint.page = 0;
    paint.owner = -1;
    paint.selected = -1;
    paint.offsetx = paint.offsety = 0;
    // The palette cells must match the set and page chosen just above, because a click is turned
    // into an item from paint.set and paint.page alone.
    draw_selection(PAL_LAND, 0);
    paint.first = false;
}

// Land, river, sea, shoal and special cells carry their picture in the button, so only buildings
// and units are drawn here, over the blank buttons. The same loop takes the choice of an item.
void draw_palette_pictures() {
    const int first = PALETTE_SIZE * paint.page;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        selection[i].check();
        const int item = first + i;
        // On the last page the cells past the final item are empty and must not be taken for a
        // choice.
        if (item >= item_count(paint.set)) continue;
        const int x = selection[i].x, y = selection[i].y;
        if (paint.set == PAL_BUILDINGS) {
            int number, owner;
            building_item(item, number, owner);
            land.draw(3, x, y, 1.0f);
            if (owner < 0)
                buffer_draw_sprite(buildings.bmp(number), x, y, 1.0f);
            else
                buffer_draw_tinted_sprite(buildings.bmp(number), x, y, owner_tint(owner), 1.0f);
        } else if (paint.set == PAL_UNITS) {
            // Units come in groups of four, one for each player: item 9 is unit type 2 in the
            // colour of player 1, counted from 0.
            buffer_draw_tinted_sprite(units[item / 4].bmp(0), x, y, owner_tint(item % 4), 1.0f);
        }
        if (selection[i].mousedown()) {
            // For buildings the cell sets both the number and the owner. Other sets leave the
            // owner as it was, which does no harm because change_owner ignores tiles that are not
            // buildings.
            if (paint.set == PAL_BUILDINGS)
                building_item(item, paint.selected, paint.owner);
            else
                paint.selected = item;
        }
    }
}

// Shows the chosen picture half transparent and centred on the pointer, over the map view only.
// Units have no preview.
void cursor_preview() {
    if (paint.selected == -1 || input::mouse_y() >= MAP_TILE_SIZE * YTILES ||
        input::mouse_x() >= leftx())
        return;
    if (paint.set == PAL_BUILDINGS) {
        const gfx::Bitmap* b = buildings.bmp(paint.selected);
        if (paint.owner < 0)
            buffer_draw_sprite(b, input::mouse_x() - 16, input::mouse_y() - 16, 0.75f);
        else
            buffer_draw_tinted_sprite(b, input::mouse_x() - 16, input::mouse_y() - 16,
                                      owner_tint(paint.owner), 0.75f);
    } else if (paint.set != PAL_UNITS) {
        draw_trans_tile(paint.set, paint.selected, input::mouse_x() - 16, input::mouse_y() - 16);
    }
}

// Works on every tick the left button is held, so dragging lays a row of tiles. Ctrl turns it into
// an eraser for units and never touches the terrain.
void paint_tile() {
    if (!left_down() || input::mouse_y() >= H() - BOTTOMBAR_HEIGHT || input::mouse_x() >= leftx())
        return;
    _tile* t = worldmap.get_mouseover_tile(input::mouse_x(), input::mouse_y());
    if (!t) return;
    if (key_down(input::K_LCONTROL) || key_down(input::K_RCONTROL)) {
        if (_unit* u = t->unit_here_ptr()) {
            // The roster slot and the tile's reference are cleared together; otherwise the tile
            // would go on naming a unit that no longer exists.
            u->health = 0;
            u->exists = 0;
            t->unit = -1;
        }
        return;
    }
    if (paint.selected == -1) return;
    if (paint.set == PAL_UNITS) {
        // A tile holds one unit, and while the button stays down this also stops a second one from
        // being created on the next tick.
        if (t->unit_here() >= 0) return;
        const int p = paint.selected % 4, type = paint.selected / 4;
        if (type >= NUM_UNITS) return;
        // A negative slot means no unit was made, and then there is no record to mark ready.
        const int slot = player[p].create_unit(type, t->x, t->y, p);
        if (slot >= 0) player[p].unit[slot].ready = 1;
        return;
    }
    // Without this test a held button would play the sound and rebuild the minimap on every tick.
    // The owner counts only for buildings, as other terrain has none.
    const bool same = t->same_type(paint.set, paint.selected) &&
                      (paint.set != PAL_BUILDINGS || t->owner == paint.owner);
    if (same) return;
    // HQ tiles are counted to get the number of players, so a second HQ for one player would count
    // as one player more.
    if (paint.set == PAL_BUILDINGS && paint.selected == B_HQ)
        remove_previous_HQ(paint.owner, t->x, t->y);
    play_sound(PAINT_SOUND);
    // The type has to change first: change_owner does nothing until the tile is a building.
    t->change_type(paint.set, paint.selected);
    t->change_owner(paint.owner);
    minimap.create(false);
}

void minimap_jump() {
    const int lx = leftx();
    minimap.draw(true, lx + 5, MINIMAP_Y, true, false);
    if (!left_down()) return;
    // The minimap is centred in its panel, so half the spare width is taken off before dividing by
    // the size of a cell. The row below does the same with the height.
    const int mmx = (input::mouse_x() - (lx + 5 + (MINIMAP_PANEL - minimap.l) / 2)) / MINIMAP_CELL;
    const int mmy =
        (input::mouse_y() - (MINIMAP_Y + (MINIMAP_PANEL - minimap.h) / 2)) / MINIMAP_CELL;
    // Puts the clicked tile in the middle of the view: with 20 columns visible, a click on column
    // 30 scrolls to 20.
    if (mmx >= 0 && mmx < worldmap.get_length() && mmy >= 0 && mmy < worldmap.get_height())
        worldmap.camera.jump_to(mmx - XTILES / 2, mmy - YTILES / 2);
}

void show_tile_position() {
    if (const _tile* t = worldmap.get_mouseover_tile(input::mouse_x(), input::mouse_y()))
        buffer_textout_ex(normal, tile_position(t), 5, 5, WHITE, 1.0f);
}

} // namespace

// Sets up the palette's buttons for the items from `first` on. It must be called again whenever
// the set or page changes; the drawing is done each tick by draw_palette_pictures().
void draw_selection(int set, int first) {
    bitmapdat& pictures = set_datafile(set);
    const int count = item_count(set);
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        // Three cells to a row, 40 pixels apart: cell 4 is column 1 of row 1, at leftx() + 65 and
        // 60.
        const int x = leftx() + 25 + 40 * (i % 3), y = 20 + 40 * (i / 3);
        // A cell without an item becomes a button of no size above the screen.
        if (first + i >= count)
            selection[i].init(0, -10, 0, 0, 0);
        else if (set == PAL_BUILDINGS || set == PAL_UNITS)
            selection[i].init(x, y, 32, 32, "", 0, WHITE);
        else
            selection[i].init(x, y, 32, 32, "", pictures.bmp(first + i), 0, BLACK);
    }
}

void draw_trans_tile(int set, int number, int x, int y) {
    // Only the top left tile of the picture is taken, so an animated strip shows its first frame.
    buffer_blit_clipped(set_datafile(set).bmp(number), x, y, 0, 0, MAP_TILE_SIZE, MAP_TILE_SIZE,
                        0.66f);
}

// Draws the preview of a map file, reading it only when the file differs from the last one.
void draw_minimap(int x, int y, const std::string& file) {
    if (file != previous) {
        qfdebug("Recreating minimap...");
        qfdebug("  Reading data from file...");
        // The preview loads into `worldmap` itself, so looking at a file replaces the map being
        // edited along with its units.
        preview_refused = !worldmap.load(file, true);
        if (preview_refused) qfdebug("Can't read this map: " + file);
        qfdebug("  ...done.  Calling minimap.create()...");
        minimap.create(false);
        qfdebug("  Done");
        minimap.a = 1;
        // Set for a refused file too, so that it is not read again on every tick.
        previous = file;
    }
    minimap.draw(false, x, y, false, false);
}

// A small message box driven by its text: "CLEAR" empties the list, "-" draws the box, and
// anything else is added as a line. Lines stay until cleared, so the box can be drawn tick after
// tick without filling it again.
void map_message(const std::string& text) {
    static std::vector<std::string> display;
    if (text == "CLEAR") {
        display.clear();
        return;
    }
    if (text != "-") {
        display.push_back(text);
        return;
    }
    const int n = static_cast<int>(display.size());
    // Each line adds 12 pixels: three messages make a box 161 high, with the lines starting 40
    // below its top.
    const int w = 300, h = 12 * n + 125;
    const int left = (MAP_TILE_SIZE * XTILES - w) / 2, top = (MAP_TILE_SIZE * YTILES - h) / 2;
    buffer_rectrounded(left, top, left + w, top + h, BLACK, 0.7f, 7);
    buffer_textout_centre_ex(big, display.empty() ? "No Map Errors Found" : "Map Errors",
                             left + 150, top + 5, WHITE, 1.0f);
    // A light red: pure red falls short on the dark box, outline or not.
    // The lines stand closer than their height, so every outline goes first.
    for (int i = 0; i < n; ++i)
        buffer_outline_centre(med, display[i], left + 150, top + 40 + 12 * i, MESSAGE_RED, 1.0f);
    for (int i = 0; i < n; ++i)
        buffer_textout_centre_ex(med, display[i], left + 150, top + 40 + 12 * i, MESSAGE_RED, 1.0f);
    buffer_textout_centre_ex(normal, "Press Enter", left + 150, top + h - 15, WHITE, 1.0f);
}

namespace {

// With no lines the list is left empty, and the box then says that no errors were found.
void set_messages(const std::vector<std::string>& lines) {
    map_message("CLEAR");
    for (const std::string& line : lines) map_message(line);
}

} // namespace

// Runs the current screen for one tick and remembers the screen it returns for the next call, so a
// change of screen shows one tick later.
int32_t mapedit() {
    static bool first = true;
    static int status = MFIRST;
    // Only the run's first visit starts a map: later ones continue with what
    // the model then holds.
    if (first) {
        // Clearing the rosters goes with the new map, as their units would otherwise point at
        // tiles of the old one.
        worldmap = _map(15, 15);
        clear_all_units();
        minimap.create(false);
        first = false;
    }
    switch (status) {
    case MFIRST:
        status = mfirst();
        break;
    case MLOAD:
        status = mload();
        break;
    case MNEW:
        status = mnew();
        break;
    case MEDIT:
        status = medit();
        break;
    case MCHECK:
        status = mcheck();
        break;
    case MSAVE:
        status = save_map();
        break;
    case MEXIT:
    default:
        // A screen that asked to leave is answered here on the following call. Going back to
        // MFIRST makes the next visit begin on the editor's first screen.
        status = MFIRST;
        return STATUS_MENU;
    }
    return STATUS_MAPEDIT;
}

int mfirst() {
    static bool first = true;
    static _closing_key leave_key(input::K_ESC);
    const float xr = W() / 800.0f;
    if (first) {
        // The fourth player shares army 0 with the first.
        static const int army[NUM_PLAYERS] = {0, 1, 2, 0};
        for (int i = 0; i < NUM_PLAYERS; ++i) player[i].number = army[i];
        set_editor_tints();
        const int h = H();
        option[2].init(10, h - 30, 100, 20, "Back", 0, WHITE);
        option[0].init(static_cast<int>(230 * xr), h - 50, static_cast<int>(100 * xr), 40,
                       "New Map", 0, WHITE);
        option[1].init(static_cast<int>(340 * xr), h - 50, static_cast<int>(100 * xr), 40,
                       "Load Map", 0, WHITE);
        option[3].init(static_cast<int>(450 * xr), h - 50, static_cast<int>(100 * xr), 40,
                       "Continue Map", 0, WHITE);
        clear_particles();
        play_song(MENU_THEME);
        leave_key.reset();
        first = false;
    }
    glb.draw_fullscreen(BACKGROUND, 1.0f);
    for (int i = 0; i < 4; ++i) option[i].check();
    draw_mouse(0);
    const bool newmap = option[0].clicked(), load = option[1].clicked();
    const bool back = option[2].clicked(), cont = option[3].clicked();
    int next = MFIRST;
    if (newmap) {
        // New and Load drop the units at once, even if the next screen is then cancelled. Continue
        // touches neither map nor units.
        clear_all_units();
        next = MNEW;
    } else if (load) {
        clear_all_units();
        next = MLOAD;
    } else if (back || leave_key.pressed()) {
        // Leaving the editor empties both map and rosters, so nothing edited stays behind for the
        // front end.
        worldmap.close();
        clear_all_units();
        play_song(TITLE_THEME);
        next = MEXIT;
    } else if (cont) {
        next = MEDIT;
    }
    // The other screens set up the same buttons for themselves, so this one has to do it again on
    // its next visit.
    if (next != MFIRST) first = true;
    return next;
}

int mnew() {
    static bool first = true;
    const size_box box;
    _button* b[6] = {&option[0], &option[1], &option[2], &option[3], &option[4], &option[5]};
    if (first) {
        // Starts with a map that just fills the view, cut to the largest size allowed: a view of
        // 20 by 18 tiles gives 20 by 18, one of 60 columns gives 50.
        length = std::min<int>(XTILES, MAP_MAX_L);
        height = std::min<int>(YTILES, MAP_MAX_H);
        box.place(b, "Create New");
        first = false;
    }
    glb.draw_fullscreen(BACKGROUND, 1.0f);
    box.draw(b);
    size_box::step(b);
    const bool create = option[4].clicked(), cancel = option[5].clicked();
    if (create) {
        worldmap = _map(static_cast<int>(length), static_cast<int>(height));
        // Follows the new map, since the rosters may still hold units placed on the old one.
        clear_all_units();
        set_editor_tints();
        minimap.create(false);
        first = true;
        return MEDIT;
    }
    if (cancel) {
        load_default_ai();
        first = true;
        return MFIRST;
    }
    draw_mouse(0);
    return MNEW;
}

// Lists the map files, previews the selected one and loads, deletes or goes back. A change of
// selection reads the file; while it stays the same, only the minimap made then is drawn.
int mload() {
    static bool first = true;
    static _listbox mapbox;
    static int oldselection = -1;
    static bool load_refused = false;
    // Why the last Delete Map left a file, until another map is chosen.
    static std::string not_deleted;
    const int w = W(), h = H();
    const int mx = w / 2 + 40, my = (h - 150) / 2;
    auto fill = [&]() {
        for (const std::string& label : maplist) mapbox.additem(label, false);
    };
    if (first) {
        // The divisions are between whole numbers, so the list grows only at full multiples of 800
        // x 600: at 1280 wide it is still 300, at 1600 it is 600.
        const int bw = 300 * (w / 800), bh = 400 * (h / 600);
        refresh_maplist();
        mapbox.init(w / 2 - 10 - bw, (h - bh) / 2, bw, bh);
        fill();
        option[0].init(10, h - 30, 100, 20, "Back", 0, WHITE);
        option[1].init(mx + 70, mapbox.get_y() + bh - 17, 80, 17, "Delete Map", 0, WHITE);
        option[2].init(mx - 15, my + 155, 180, 40, "Load Map", 0, WHITE);
        oldselection = -1;
        // The editor's map may have changed since the last preview.
        previous.clear();
        load_refused = false;
        not_deleted.clear();
        first = false;
    }
    const int lx = mapbox.get_x(), ly = mapbox.get_y(), lh = mapbox.get_h();
    glb.draw_fullscreen(BACKGROUND, 1.0f);
    buffer_rectrounded(lx - 40, ly - 40, mx + 190, ly + lh + 40, BLACK, 0.6f, 15);
    mapbox.check(true);
    option[0].check();
    if (maplist.empty())
        buffer_textout_centre_ex(big, "No maps found", lx + (mx + 150 - lx) / 2, ly - 32, RED,
                                 1.0f);
    const int sel = mapbox.getsel();
    bool deleted = false, load = false;
    // The selected row serves as an index into the file names, so mapfiles and the labels in
    // maplist must be in the same order. A row of -1 means nothing is selected.
    if (sel >= 0 && sel < static_cast<int>(mapfiles.size())) {
        const std::string name = mapfiles[static_cast<size_t>(sel)];
        const std::string file = "maps/" + name + ".map";
        if (sel == oldselection) {
            minimap.draw(false, mx, my, false, true);
        } else {
            draw_minimap(mx, my, file);
            oldselection = sel;
            load_refused = false;
            not_deleted.clear();
        }
        if (preview_refused || load_refused)
            buffer_textout_centre_ex(normal, "Can't read this map", mx + 75, my + 200, RED, 1.0f);
        option[1].check();
        option[2].check();
        deleted = option[1].clicked();
        load = option[2].clicked();
        if (deleted) {
            // Gives the reason when the file stays, or an empty text, which shows nothing below.
            not_deleted = delete_map(name);
            refresh_maplist();
            // The rows move up after a delete, so the old row number would now mean another map.
            // The selection and the remembered row are both dropped before the list is filled
            // again.
            oldselection = -1;
            mapbox.unselect();
            mapbox.clear();
            fill();
        } else if (load) {
            // Reads the file afresh, then its AI settings under the bare name, without folder or
            // ending.
            if (worldmap.load(file, true)) {
                load_ai(name);
                for (_player& p : player)
                    for (_unit& u : p.unit)
                        if (u.exists == 1) u.ready = 1;
                minimap.create(false);
                previous = file;
                first = true;
                return MEDIT;
            }
            load_refused = true;
            // The preview's copy is gone with the refused read.
            previous.clear();
            // Makes the next tick preview the row again. That clears load_refused, and the result
            // of the new read then decides whether the message stays.
            oldselection = -1;
        }
    }
    // The list is refilled after a Delete, and nothing stays selected.
    if (!not_deleted.empty())
        buffer_textout_centre_ex(normal, not_deleted, mx + 75, my + 220, RED, 1.0f);
    if (option[0].clicked()) {
        first = true;
        return MFIRST;
    }
    draw_mouse(0);
    return MLOAD;
}

// One tick of the painting screen. An open box gets its turn first, and as long as it stays open
// the palette, the tools and the painting are skipped, so clicks in a box can't lay tiles beneath
// it.
int medit() {
    if (paint.first) enter_painting();
    editor_frame();
    // The view stands still while the left button is held, so a drag paints only the tiles the
    // pointer itself crosses. While a name is typed, the arrow keys don't scroll either.
    if (!left_down() && paint.state != NAMEMAP) scroll_view();

    switch (paint.state) {
    case MAPCHECK:
        paint.state = NORMAL;
        return MCHECK;
    case AIPROFILE:
        paint.state = do_aiselect();
        break;
    case RESIZE:
        paint.state = resize_map();
        break;
    case MOVETILES:
        paint.state = moving_tiles();
        break;
    case NAMEMAP:
        paint.state = name_map();
        break;
    default:
        break;
    }
    if (paint.state != NORMAL) {
        do_particles();
        draw_mouse(0);
        return MEDIT;
    }

    const int lx = leftx();
    buffer_textout_right_ex(normal, "Left mouse: Lay Tile [+Ctrl: Remove Unit]", lx - 5, 5, WHITE,
                            1.0f);
    static const int set_and_tool[] = {O_LAND,    O_RIVER, O_SEA,  O_SHOAL, O_BUILDINGS,
                                       O_SPECIAL, O_UNITS, O_BACK, O_CHECK, O_AI,
                                       O_RESIZE,  O_COPY,  O_NAME, O_SAVE};
    for (int m : set_and_tool) option[m].check();
    // As large as `option`, because it is indexed by the same numbers.
    bool clicked[34] = {};
    for (int m : set_and_tool) clicked[m] = option[m].clicked();
    // Esc is Back: the map stays in memory for Continue Map.
    static _closing_key back_key(input::K_ESC);
    if (back_key.pressed()) clicked[O_BACK] = true;

    if (clicked[O_CHECK]) {
        // Coming back from Check or Back sets the screen up anew, so the view is centred again and
        // the palette returns to land.
        paint.first = true;
        return MCHECK;
    }
    if (clicked[O_BACK]) {
        paint.first = true;
        return MFIRST;
    }
    // Leaves paint.first alone: saving uses none of the buttons, so the view, set and selection
    // are kept.
    if (clicked[O_SAVE]) return MSAVE;
    const struct {
        int member, state;
    } opens[] = {{O_NAME, NAMEMAP}, {O_AI, AIPROFILE}, {O_RESIZE, RESIZE}, {O_COPY, MOVETILES}};
    for (const auto& o : opens)
        if (clicked[o.member]) {
            // The box opens on the next tick, since the states were already served above.
            paint.state = o.state;
            return MEDIT;
        }

    const struct {
        int member, set;
    } sets[] = {{O_LAND, PAL_LAND},   {O_RIVER, PAL_RIVER},         {O_SEA, PAL_SEA},
                {O_SHOAL, PAL_SHOAL}, {O_BUILDINGS, PAL_BUILDINGS}, {O_SPECIAL, PAL_SPECIAL},
                {O_UNITS, PAL_UNITS}};
    for (const auto& s : sets)
        if (clicked[s.member]) {
            paint.set = s.set;
            paint.page = 0;
            // An item number means something else in every set, so the old choice can't be carried
            // over.
            paint.selected = -1;
            draw_selection(paint.set, 0);
        }

    option[O_PREV].check();
    option[O_NEXT].check();
    const bool prev = option[O_PREV].clicked(), next = option[O_NEXT].clicked();
    if (prev && paint.page > 0) {
        --paint.page;
        draw_selection(paint.set, PALETTE_SIZE * paint.page);
    }
    // Goes on only if the next page has a first item: 18 items fill one page and 18 < 18 stops
    // there, while 19 items allow a second.
    if (next && PALETTE_SIZE * (paint.page + 1) < item_count(paint.set)) {
        ++paint.page;
        draw_selection(paint.set, PALETTE_SIZE * paint.page);
    }

    // The palette comes before the preview and the painting, so a new choice counts in the same
    // tick. The mouse pointer is drawn last to lie on top.
    draw_palette_pictures();
    cursor_preview();
    paint_tile();
    minimap_jump();
    show_tile_position();
    do_particles();
    draw_mouse(0);
    return MEDIT;
}

// Checks the map once on entry and then shows the same list until Enter is pressed. The map can't
// change meanwhile, as no painting runs on this screen.
int mcheck() {
    static bool checked = false;
    static _closing_key done(input::K_ENTER);
    editor_frame();
    if (!checked) {
        done.reset();
        qfdebug("Checking map for problems...");
        set_messages(map_problems());
        qfdebug("Finished checking map");
        checked = true;
    }
    map_message("-");
    if (done.pressed()) {
        // Makes the next visit check again rather than show the old list.
        checked = false;
        return MEDIT;
    }
    return MCHECK;
}

// Stores the map under its name on the first tick. Success goes straight back to the editor with a
// fading text; a failure keeps its reasons on screen.
int save_map() {
    static bool first = true;
    static _closing_key done(input::K_ENTER);
    // One try a click: a failed save waits for Enter with its reasons, and
    // is not tried again behind the box.
    if (first) {
        // An empty list means the map was stored.
        const std::vector<std::string> why = store_map(worldmap.get_name());
        counter.store(0);
        if (why.empty()) {
            const std::string saved = "Map Saved";
            create_particle(W() / 2 - normal.width(saved) / 2, H() / 2, P_FADETEXT, WHITE, saved);
            medit(); // this tick shows the editor
            return MEDIT;
        }
        set_messages(why);
        done.reset();
        // From here on the later ticks skip the save and only draw the box, until Enter sets it
        // back.
        first = false;
    }
    worldmap.draw(true);
    buffer_rectfill(0, 385, 640, 480, qf_rgb(192, 192, 192), 1.0f);
    buffer_hline(0, 384, 640, BLACK, 1.0f);
    map_message("-");
    if (done.pressed()) {
        first = true;
        return MEDIT;
    }
    return MSAVE;
}

// Asks for the map's name in a box over the editor. The name changes only when a valid one is
// entered; Esc is tested first and leaves the old one in place.
int name_map() {
    static bool first = true;
    static _textline name;
    static _closing_key cancel(input::K_ESC);
    static bool refused = false;
    const int left = (MAP_TILE_SIZE * XTILES - 300) / 2, top = (MAP_TILE_SIZE * YTILES - 125) / 2;
    if (first) {
        name.init(left + 50, top + 75, 200, 20, true, static_cast<int>(MAP_NAME_MAX));
        name.set_text(worldmap.get_name());
        cancel.reset();
        refused = false;
        first = false;
    }
    buffer_rectrounded(left, top, left + 300, top + 125, BLACK, 0.7f, 7);
    buffer_textout_centre_ex(big, "Name Map", left + 150, top + 25, WHITE, 1.0f);
    const std::string typed = name.check(0.5f);
    if (refused) buffer_textout_centre_ex(normal, MAP_NAME_RULE, left + 150, top + 100, RED, 1.0f);
    if (cancel.pressed()) {
        first = true;
        return NORMAL;
    }
    // The line gives NOTHING_YET while typing goes on. Entering an empty name is ignored and the
    // box stays open.
    if (typed != NOTHING_YET && !typed.empty()) {
        if (valid_file_name(typed, MAP_NAME_MAX)) {
            worldmap.set_name(typed);
            first = true;
            return NORMAL;
        }
        // The line cleared itself on Enter: give the name back to mend.
        name.set_text(typed);
        refused = true;
    }
    return NAMEMAP;
}

// Copies an area in three clicks: phase 0 takes one corner, phase 1 the opposite one, and phase 2
// the place to copy to. The statics carry the corners from tick to tick, and a right click in any
// phase drops them and starts over next time.
int moving_tiles() {
    static int phase = 0;
    static _loc topleft, bottomright;
    const int lx = leftx();
    // Null over the bars and off the map, where a click is then ignored and the phase stays as it
    // is.
    _tile* target = (input::mouse_y() >= H() - BOTTOMBAR_HEIGHT || input::mouse_x() >= lx)
                        ? nullptr
                        : worldmap.get_mouseover_tile(input::mouse_x(), input::mouse_y());
    if (mouse_rclicked()) {
        phase = 0;
        return NORMAL;
    }
    const int sx = worldmap.camera.get_scroll_x(), sy = worldmap.camera.get_scroll_y();
    auto corner = [&](const _loc& l, int& px, int& py) {
        // Turns a tile into the screen pixel of its top left corner: column 12 with the view at 10
        // lies two tiles in, at 64 for 32 pixel tiles. No pixel offset is added, as the editor
        // scrolls by whole tiles.
        px = (l.x - sx) * MAP_TILE_SIZE;
        py = (l.y - sy) * MAP_TILE_SIZE;
    };
    auto top_left_mark = [&]() {
        int px, py;
        corner(topleft, px, py);
        buffer_vline(px, py, py + 40, RED, 1.0f);
        buffer_hline(px, py, px + 40, RED, 1.0f);
    };
    const char* prompt = nullptr;
    if (phase == 0) {
        prompt = "Select one corner of the area to be copied    Right Mouse: Cancel";
        buffer_vline(input::mouse_x() - 5, input::mouse_y() - 5, input::mouse_y() + 15, BLACK,
                     1.0f);
        buffer_hline(input::mouse_x() - 5, input::mouse_y() - 5, input::mouse_x() + 15, BLACK,
                     1.0f);
    } else if (phase == 1) {
        prompt = "Select the opposite corner of the area to be copied    Right Mouse: Cancel";
        top_left_mark();
        buffer_vline(input::mouse_x() + 20, input::mouse_y(), input::mouse_y() + 20, BLACK, 1.0f);
        buffer_hline(input::mouse_x(), input::mouse_y() + 20, input::mouse_x() + 20, BLACK, 1.0f);
    } else {
        prompt = "Select top-left corner of new location    Right Mouse: Cancel";
        top_left_mark();
        int px, py;
        corner(bottomright, px, py);
        // The last pixel that still belongs to the tile, so the mark lies on the inside of the
        // area.
        const int bx = px + MAP_TILE_SIZE - 1, by = py + MAP_TILE_SIZE - 1;
        buffer_vline(bx, py - 10, by, RED, 1.0f);
        buffer_hline(px - 10, by, bx, RED, 1.0f);
    }
    buffer_textout_right_ex(normal, prompt, lx - 5, 5, WHITE, 1.0f);
    if (mouse_clicked() && target) {
        const _loc at(target->x, target->y);
        if (phase == 0) {
            topleft = at;
            phase = 1;
        } else if (phase == 1) {
            bottomright = at;
            // Any two opposite corners may be clicked in either order; the marks and the copying
            // below need the top left one first.
            order_corners(topleft, bottomright);
            phase = 2;
        } else {
            move_tiles(topleft.x, topleft.y, bottomright.x, bottomright.y, at.x, at.y);
            minimap.create(false);
            phase = 0;
            return NORMAL;
        }
    }
    show_tile_position();
    return MOVETILES;
}

// Shows the size box over the editor, starting from the map's present size. Nothing is changed
// until Resize is clicked.
int resize_map() {
    static bool first = true;
    // Buttons of its own: the painting screen is not set up again after this box, so writing to
    // `option` would spoil its page buttons.
    static _button up[2], down[2], ok, cancel;
    const size_box box;
    _button* b[6] = {&up[0], &down[0], &up[1], &down[1], &ok, &cancel};
    if (first) {
        // The new-map screen uses the same two values, so each of them fills them in on entry.
        length = worldmap.get_length();
        height = worldmap.get_height();
        box.place(b, "Resize");
        first = false;
    }
    box.draw(b);
    size_box::step(b);
    static _closing_key esc(input::K_ESC);
    const bool resize = ok.clicked(), cancelled = cancel.clicked() || esc.pressed();
    if (resize) {
        first = true;
        resize_worldmap(static_cast<int>(length), static_cast<int>(height));
        // The minimap still shows the old size until it is created again.
        minimap.create(false);
        return NORMAL;
    }
    if (cancelled) {
        length = worldmap.get_length();
        height = worldmap.get_height();
        first = true;
        return NORMAL;
    }
    draw_mouse(0);
    return RESIZE;
}
