/*
 * Runs the build menu as a state machine kept in do_unitmenu's statics. The first call of an
 * opening picks a square, lists the types building_offers lets through and sets up the buttons;
 * later calls move, draw and poll them. A click on a type must pass the price test and can_place
 * before buy creates the unit or, on a joiner, sends a request. Closing arms the first-call setup
 * again, so the statics serve one open menu at a time.
 */
#include "buildmenu.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "map.h"
#include "mouse.h"
#include "movement.h"
#include "netprotocol.h"
#include "networking.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "units.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int PANEL_W = 385;
const int PANEL_H = 355;
// Room for 14 rows of types above the panel's bottom edge.
const int MAX_ITEMS = 14;

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int RED = qf_rgb(255, 0, 0);
// Darker than the price's red, so the words read on the panel's paper.
const int REFUSAL_RED = qf_rgb(160, 0, 0);

// Gives the basetype code that building_offers looks for in the unit table; the -1 of other
// buildings makes it offer nothing.
int base_of_building(int building) {
    switch (building) {
    case B_FACTORY:
        return 0;
    case B_AIRFIELD:
        return 1;
    case B_SHIPYARD:
        return 2;
    default:
        return -1;
    }
}

// The type may stand on the square: on the map, empty, and passable for it.
bool can_place(int type, int x, int y, int p) {
    // The bounds test comes first, so the later lookups only see tiles on the map. A cost of up to
    // UNREACHABLE - 1 passes, because only standing there matters, not the distance.
    return worldmap.tile_in_bounds(x, y) && any_unit_here(x, y) == -1 &&
           moves_needed(unitstats[type].movetype, x, y, p) <= UNREACHABLE - 1;
}

// The caller has already tested cash and square; nothing is tested again here. p is the player's
// slot, while pl.number is the army that sets the price.
void buy(int type, int x, int y, int p) {
    _player& pl = player[p];
    const int price = unit_price(type, pl.number);
    // A joiner leaves cash, units and statistics as they are: his message names just the type and
    // the square, and the purchase is the host's to make.
    if (is_joiner()) {
        net_client_newunit u;
        u.type = type;
        u.x = x;
        u.y = y;
        VxBytes msg = msg_client_newunit(u);
        send_to_host(msg);
        return;
    }
    pl.cash -= price;
    pl.create_unit(type, x, y, p);
    _uselessstats::add(pl.stats.spent, price);
    _uselessstats::add(pl.stats.produced, 1);
    if (global.netgame) {
        net_newunit u;
        u.player = p;
        u.type = type;
        u.x = x;
        u.y = y;
        u.cash = pl.cash;
        VxBytes msg = msg_newunit(u);
        send_to_all(msg);
    }
}

} // namespace

// Both reasons can hold at once and are then joined by a space. Cash equal to the price is enough,
// as in do_unitmenu's own test; if the two differed, a refused click could show no reason.
std::string purchase_refusal(int type, int price, int cash, bool fits) {
    std::string why;
    if (price > cash)
        why = "Not enough funds: it costs " + std::to_string(price) + ", you have " +
              std::to_string(cash) + ".";
    if (!fits) {
        if (!why.empty()) why += " ";
        why += "The " + unit_name(type) + " can't stand on the chosen square: choose another.";
    }
    return why;
}

bool building_offers(int building, int type, int army, int techlevel) {
    if (type < 0 || type >= NUM_UNITS || army < 0 || army > 2) return false;
    const unitprops& u = unitstats[type];
    const int base = base_of_building(building);
    return base >= 0 && u.basetype == base && u.isarmy[army] && u.techlevel <= techlevel;
}

// Looks from the unit's square back to the building, the reverse of the menu: a unit meant for (5,
// 5) may come from a producing tile of p in (4, 4) to (6, 6). Price and terrain aren't looked at
// here.
bool unit_offered_at(int p, int type, int x, int y) {
    if (p < 0 || p >= NUM_PLAYERS) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const _tile* t = worldmap.get_tile(x + dx, y + dy);
            // A unit on the building keeps its menu shut.
            if (t && t->is_unit_producing() && t->owner == p && t->unit_here() == -1 &&
                building_offers(t->number, type, player[p].number, game->techlevel))
                return true;
        }
    return false;
}

int random_buildpos(const bool* buildable) {
    std::vector<int> free;
    for (int s = 0; s < 9; ++s)
        if (s != 4 && buildable[s]) free.push_back(s);
    // With no free neighbour the building's own square is the answer, and returning here also
    // keeps the remainder below from dividing by zero.
    if (free.empty()) return 4;
    return free[static_cast<size_t>(std::rand()) % free.size()];
}

int32_t do_unitmenu(int type, int tx, int ty, int pturn) {
    static bool first = true;
    static bool buildable[9];
    static int buildpos = 4;
    static bool limit = false;
    static _button items[MAX_ITEMS + 1];
    static int itemtype[MAX_ITEMS]; // the type of each item, names may repeat
    static int lastitem = 0;
    static _button pos[9];
    static _closing_key esc(input::K_ESC);
    // The item whose purchase was refused, while it stays under the mouse.
    static int refused = -1;

    if (pturn < 0 || pturn >= NUM_PLAYERS) return -1;
    _player& pl = player[pturn];
    const _camera& cam = worldmap.camera;
    // The panel starts at the building's tile in view pixels and is then pushed inside the view;
    // the right and bottom limits are applied last, so they win if both can't be met.
    int left = (tx - cam.get_scroll_x()) * MAP_TILE_SIZE - cam.get_offset_x();
    if (left < 5) left = 5;
    if (left + PANEL_W >= global.screen_width - SIDEBAR_WIDTH)
        left = global.screen_width - SIDEBAR_WIDTH - PANEL_W;
    int top = (ty - cam.get_scroll_y()) * MAP_TILE_SIZE - cam.get_offset_y();
    if (top < 5) top = 5;
    if (top + PANEL_H >= global.screen_height - BOTTOMBAR_HEIGHT)
        top = global.screen_height - BOTTOMBAR_HEIGHT - PANEL_H;

    if (first) {
        limit = false;
        // Terrain isn't asked about yet, since it depends on the type; can_place does that for
        // each item later.
        for (int s = 0; s < 9; ++s) {
            const int x = tx + s % 3 - 1, y = ty + s / 3 - 1;
            buildable[s] = worldmap.tile_in_bounds(x, y) && any_unit_here(x, y) == -1;
        }
        buildpos = random_buildpos(buildable);
        // With a full roster the list loop doesn't run, so lastitem is 0 and items[0] is the close
        // box.
        if (pl.units_in_play() > MAX_ROSTER - 1) limit = true;
        int j = 0;
        for (int t = 0; t < NUM_UNITS && !limit; ++t) {
            if (!building_offers(type, t, pl.number, game->techlevel)) continue;
            if (j == MAX_ITEMS) {
                qfdebug("The build menu has no room for " + unit_name(t));
                continue;
            }
            itemtype[j] = t;
            items[j].init(left + 30, top + 78 + 20 * j, 120, 15, unit_name(t), 0, WHITE);
            ++j;
        }
        items[j].init(left + 8, top + 10, 22, 22, "", 0, WHITE);
        lastitem = j;
        input::place_mouse(left + 20, top + 20);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pos[3 * r + c].init(left + 80 + 19 * c, top + 10 + 19 * r, 18, 18, "", 0, WHITE);
        esc.reset();
        refused = -1;
        first = false;
    }
    // Only the position follows the camera while the menu is open.
    for (int j = 0; j <= lastitem; ++j) {
        // Writing only x and y keeps a half-finished press alive; calling init here would clear
        // the button's click flag every tick and no click would ever complete.
        items[j].x = static_cast<short>(j == lastitem ? left + 8 : left + 30);
        items[j].y = static_cast<short>(j == lastitem ? top + 10 : top + 78 + 20 * j);
    }
    for (int s = 0; s < 9; ++s) {
        pos[s].x = static_cast<short>(left + 80 + 19 * (s % 3));
        pos[s].y = static_cast<short>(top + 10 + 19 * (s / 3));
    }
    auto square_box = [&](int s, int color) {
        const int c = s % 3, r = s / 3;
        buffer_rectfill(left + 80 + 19 * c, top + 10 + 19 * r, left + 98 + 19 * c,
                        top + 28 + 19 * r, color, 0.75f);
    };
    // Both exits below that end the menu go through here: unless first is set again, the next
    // opening would show the old list and square.
    auto leave = [&](int32_t result) {
        input::place_mouse(game->old_mouse_location.x, game->old_mouse_location.y);
        first = true;
        return result;
    };

    glb.draw(35, left, top, 0.9f);
    if (!limit) {
        for (int s = 0; s < 9; ++s) {
            if (buildable[s]) {
                pos[s].check();
                if (pos[s].clicked()) {
                    buildpos = s;
                    refused = -1;
                }
            } else {
                square_box(s, qf_rgb(128, 0, 0));
            }
        }
        // Square 5, for example, gives 5 % 3 - 1 = 1 and 5 / 3 - 1 = 0, the tile to the right of
        // the building.
        const int bx = tx + buildpos % 3 - 1, by = ty + buildpos / 3 - 1;
        bool hovered = false;
        for (int j = 0; j < lastitem; ++j) {
            items[j].check();
            const int t = itemtype[j];
            const int price = unit_price(t, pl.number);
            const bool fits = can_place(t, bx, by, pturn);
            if (items[j].mouseover()) {
                hovered = true;
                if (refused != j) refused = -1;
                buffer_textout_centre_ex(med, unitstats[t].name, left + 265, top + 35, BLACK, 0.7f);
                buffer_textout_centre_ex(normal, "Price: " + std::to_string(price), left + 265,
                                         top + 50, price > pl.cash ? RED : BLACK, 1.0f);
                bigunits.draw(t, left + 215, top + 95, 1.0f);
                // After a refused click the description box says why.
                const std::string why =
                    refused == j ? purchase_refusal(t, price, pl.cash, fits) : std::string();
                if (!why.empty())
                    multiline_textout_ex(normal, why, left + 180, top + 213, 170, REFUSAL_RED,
                                         1.0f);
                else
                    multiline_textout_ex(normal, unitstats[t].description, left + 180, top + 213,
                                         170, BLACK, 1.0f);
                square_box(buildpos, fits ? qf_rgb(0, 255, 0) : RED);
            }
            if (items[j].clicked()) {
                if (pl.cash >= price && fits) {
                    buy(t, bx, by, pturn);
                    return leave(1);
                }
                refused = j;
            }
        }
        if (!hovered) {
            square_box(buildpos, WHITE);
            // Off the list the refusal is forgotten, so coming back to the item shows its
            // description again.
            refused = -1;
        }
    } else {
        buffer_textout_ex(normal, "Unit Limit Reached", left + 160, top + 215, RED, 1.0f);
    }
    items[lastitem].check();
    // Polled every tick, so that only a press made while the menu is open counts.
    const bool esc_pressed = esc.pressed();
    if (items[lastitem].clicked() || mouse_rclicked() || esc_pressed) return leave(-1);
    return 0;
}
