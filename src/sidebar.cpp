#include "sidebar.h"

#include "button.h"
#include "camera.h"
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "map.h"
#include "merge.h"
#include "minimap.h"
#include "mouse.h"
#include "movement.h"
#include "netprotocol.h"
#include "networking.h"
#include "particles.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "turn.h"
#include "units.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int GREY = qf_rgb(128, 128, 128);

const int MINIMAP_Y = 8;
// Ticks between two computations of the income figures.
const int INCOME_DELAY = 40;
// Ticks for the second Space press, and ticks Space is ignored after a
// double press.
const int SPACE_WINDOW = 35;

struct cargo_seen {
    int16_t loaded = 0, type = -1;
    bool operator==(const cargo_seen& o) const { return loaded == o.loaded && type == o.type; }
};

struct sidebar_state {
    bool first = true; // build the buttons anew at the next call
    bool spacefirst = false, spacesecond = false;
    bool stat_display = false;
    _button endturn, option;
    _button unittab[2];
    _button unload[2];
    _button tele, standby, cap2, deploy;
    _button talk, stats;
    const _unit* lastunit = nullptr; // the Unload buttons were labelled for it
    cargo_seen lastcargo[2];         // and for this cargo
    int tab = 0;                     // 0 statistics, 1 description
    int spacedelay = 0, spacedelay2 = 0;
    int income_updatedelay = 0;
    int income[NUM_PLAYERS] = {0, 0, 0, 0};
    int currentplayer = -1;
};

sidebar_state sb;

std::string format(const char* f, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The size of a picture, 0 when it is missing (the drawing of a missing
// picture logs it).
int pic_w(const bitmapdat& s, int i) {
    return i >= 0 && i < static_cast<int>(s.b.size()) && s.b[i]->valid() ? s.b[i]->width() : 0;
}
int pic_h(const bitmapdat& s, int i) {
    return i >= 0 && i < static_cast<int>(s.b.size()) && s.b[i]->valid() ? s.b[i]->height() : 0;
}

bool valid_type(int t) {
    return t >= 0 && t < NUM_UNITS && t < MAX_UNIT_TYPES;
}

bool hosting_or_hot_seat() {
    return !is_joiner();
}

void rebuild(int leftx, int bottomy) {
    const int sh = global.screen_height;
    sb.unittab[0].init(leftx + 140, 170, 18, 80, "", 0, WHITE);
    sb.unittab[1].init(leftx + 140, 270, 18, 80, "", 0, WHITE);
    sb.endturn.init(leftx + 5, sh - 20, 73, 15, "End Turn", 0, WHITE);
    sb.option.init(leftx + 82, sh - 20, 73, 15, "Options", 0, WHITE);
    sb.standby.init(leftx + 5, 390, 150, 15, "Standby", 0, WHITE);
    sb.tele.init(leftx + 5, 430, 150, 15, "Teleport", 0, WHITE);
    sb.deploy.init(leftx + 5, 450, 150, 15, "Deploy", 0, WHITE);
    sb.cap2.init(leftx + 5, 470, 150, 15, "Capture Unit", 0, WHITE);
    sb.talk.init(leftx - 60, bottomy, 60, 24, "", 6, WHITE);
    sb.stats.init(leftx - pic_w(statbmp, 2), bottomy, 60, 24, "", 6, WHITE);
    sb.lastunit = nullptr;
    sb.tab = 0;
    sb.first = false;
    sb.spacefirst = sb.spacesecond = false;
    sb.stat_display = false;
    sb.spacedelay = 0;
    sb.income_updatedelay = 0;
    sb.currentplayer = -1;
}

void draw_background(int p, int leftx, int bottomy) {
    const int sh = global.screen_height;
    const int step = pic_h(statbmp, 0);
    for (int y = 0; y < sh; y += step) {
        sidebarbmp.draw(p * 4, leftx, y, 1.0f);
        if (step <= 0) break;
    }
    statbmp.draw(9 + sb.tab, leftx, 0, 1.0f);
    sidebarbmp.draw(p * 4 + 1, leftx, sh - 30, 1.0f);
    const int cornerw = pic_w(sidebarbmp, 2);
    sidebarbmp.draw(p * 4 + 2, leftx - cornerw, bottomy, 1.0f);
    const int icons = global.netgame ? 11 : 12;
    statbmp.draw(icons, leftx - pic_w(statbmp, icons), bottomy, 1.0f);
    // Tiled leftwards past the screen's left edge.
    const int barw = pic_w(sidebarbmp, 3);
    if (barw <= 0) return;
    for (int bx = leftx - cornerw - barw; bx > -barw; bx -= barw)
        sidebarbmp.draw(p * 4 + 3, bx, bottomy, 1.0f);
}

void compute_income() {
    for (int i = 0; i < NUM_PLAYERS; ++i)
        sb.income[i] =
            player[i].playing ? money_producing_buildings_owned(i) * gameoptions.funding : 0;
}

void update_income(int p) {
    if (sb.currentplayer != p) {
        sb.currentplayer = p;
        compute_income();
        sb.income_updatedelay = INCOME_DELAY;
    }
    if (sb.income_updatedelay <= 0) {
        compute_income();
        sb.income_updatedelay = INCOME_DELAY;
    } else {
        --sb.income_updatedelay;
    }
}

// Labelled anew when the shown unit or its cargo changes; a slot without a
// unit parks its button off screen.
void label_unload_buttons(const _unit& u, int leftx) {
    const cargo_seen now[2] = {{u.load[0].loaded, u.load[0].type},
                               {u.load[1].loaded, u.load[1].type}};
    if (&u == sb.lastunit && now[0] == sb.lastcargo[0] && now[1] == sb.lastcargo[1]) return;
    sb.lastunit = &u;
    for (int i = 0; i < 2; ++i) {
        sb.lastcargo[i] = now[i];
        if (u.load[i].loaded == 1)
            sb.unload[i].init(leftx + 5, 450 + 20 * i, 150, 15,
                              "Unload " + unit_name(u.load[i].type), 0, WHITE);
        else
            sb.unload[i].init(-10, -10, 1, 1, "", 0, WHITE);
    }
}

// A mechanic may take over the unit that (x, y) names, by the takeover's
// rule. The tile is asked, not whether its unit lives: one just destroyed
// may still be named there.
bool mechanic_target(int x, int y) {
    if (!worldmap.tile_in_bounds(x, y)) return false;
    const int ref = any_unit_here(x, y);
    if (!valid_unit_ref(ref)) return false;
    return capture_of(game->pturn, &player[ref_owner(ref)].unit[ref_slot(ref)]) == CAPTURABLE;
}

bool mechanic_can_capture(const _unit& u) {
    const int x = u.tilex, y = u.tiley;
    return mechanic_target(x + 1, y) || mechanic_target(x - 1, y) || mechanic_target(x, y + 1) ||
           mechanic_target(x, y - 1);
}

void finish_unit_command(logicstates next) {
    game->unitselected = nullptr;
    game->state = next;
}

void standby_command(_unit& u) {
    if (global.netgame) {
        VxBytes m = net.server ? msg_standby(game->pturn, u.number)
                               : msg_client_standby(game->pturn, u.number);
        if (net.server)
            send_to_all(m);
        else
            send_to_host(m);
    }
    u.ready = 0;
    finish_unit_command(NOTHING_HAPPENING);
}

void deploy_command(_unit& u, _tile& t) {
    if (!hosting_or_hot_seat()) {
        // The host answers; nothing changes here until then.
        VxBytes m = msg_client_deploy(u.number);
        send_to_host(m);
        finish_unit_command(NET_WAITING_FOR_RESPONSE);
        return;
    }
    u.exists = 0;
    u.health = 0;
    t.set_unit(-1, -1);
    t.change_type(SET_SPECIAL, S_TELEPORTER);
    finish_unit_command(NOTHING_HAPPENING);
    create_particle(u.tilex * MAP_TILE_SIZE + MAP_TILE_SIZE / 2,
                    u.tiley * MAP_TILE_SIZE + MAP_TILE_SIZE / 2, P_SHOCKWAVE);
    if (global.netgame) {
        VxBytes m = msg_deployportal(game->pturn, u.number);
        send_to_all(m);
    }
}

// Each shown button is drawn and followed; one command acts per call.
void unit_commands(_unit& u) {
    bool acted = false;
    auto button = [&acted](_button& b) {
        b.check();
        const bool c = b.clicked();
        if (!c || acted) return false;
        acted = true;
        return true;
    };
    if (button(sb.standby)) standby_command(u);

    const bool known = valid_type(u.type);
    const std::string name = known ? unitstats[u.type].name : std::string();
    _tile* t = worldmap.get_tile(u.tilex, u.tiley);
    const int ltype = get_ltype(u.tilex, u.tiley);
    if (t && name == "Deployable Portal" && t->set == SET_LAND && (ltype == 1 || ltype == 6))
        if (button(sb.deploy)) deploy_command(u, *t);

    if (name == "Mechanic" && mechanic_can_capture(u))
        if (button(sb.cap2)) game->state = MECHANIC_CAPPING;

    for (int i = 0; i < 2; ++i)
        if (u.can_unload_unit(i) && button(sb.unload[i])) {
            game->state = UNIT_UNLOADING;
            game->unload_slot = i;
        }

    if (t && t->same_type(SET_SPECIAL, S_TELEPORTER) && known && unitstats[u.type].basetype == 0)
        if (button(sb.tele)) game->state = UNIT_TELEPORTING;
}

// The unit's six figures (attack, then resist, by attack kind) in a row,
// each centred on its column 20 pixels from the next while it keeps clear of
// its neighbours. Where one would run into the next, the row is spread over
// the panel's light face, nearest the columns it can keep; a row too wide for
// that takes the narrow font, first for its figures of three or more
// characters, then for all of them.
struct figure {
    std::string text;
    gfx::Font* font = nullptr;
    int centre = 0; // of the white figure; its shadow is a pixel left
};

const int FIGURE_GAP = 3;                  // clear pixels between two figures
const int FACE_LEFT = 6, FACE_RIGHT = 136; // the light face, from leftx
const int FIGURE_COLUMNS[6] = {20, 40, 60, 80, 100, 120};

std::array<figure, 6> figure_row(int leftx, const _unit& u) {
    std::array<figure, 6> f;
    for (int k = 0; k < 3; ++k) {
        f[k].text = format("%d", u.attack[k]);
        f[3 + k].text = format("%d", u.resist[k]);
    }
    // A figure's box: its shadow's column and its advance.
    const auto width = [&](int i) { return f[i].font->width(f[i].text) + 1; };
    const auto fits = [&] {
        int total = FIGURE_GAP * 5;
        for (int i = 0; i < 6; ++i) total += width(i);
        return total <= FACE_RIGHT - FACE_LEFT;
    };
    gfx::Font* slim = narrow.loaded() ? &narrow : &normal;
    for (figure& g : f) g.font = &normal;
    if (!fits())
        for (figure& g : f)
            if (g.text.size() >= 3) g.font = slim;
    if (!fits())
        for (figure& g : f) g.font = slim;

    int left[6];
    for (int i = 0; i < 6; ++i)
        left[i] = leftx + FIGURE_COLUMNS[i] - f[i].font->width(f[i].text) / 2 - 1;
    for (int i = 1; i < 6; ++i)
        left[i] = std::max(left[i], left[i - 1] + width(i - 1) + FIGURE_GAP);
    left[5] = std::min(left[5], leftx + FACE_RIGHT - width(5));
    for (int i = 4; i >= 0; --i) left[i] = std::min(left[i], left[i + 1] - FIGURE_GAP - width(i));
    left[0] = std::max(left[0], leftx + FACE_LEFT);
    for (int i = 1; i < 6; ++i)
        left[i] = std::max(left[i], left[i - 1] + width(i - 1) + FIGURE_GAP);
    // The centre the replay takes back to the same left edge.
    for (int i = 0; i < 6; ++i) f[i].centre = left[i] + 1 + f[i].font->width(f[i].text) / 2;
    return f;
}

void unit_panel(int leftx, const _unit& u) {
    if (!valid_type(u.type)) return;
    const unitprops& s = unitstats[u.type];
    if (sb.tab == 0) {
        buffer_textout_centre_ex(med, s.name, leftx + 69, 193, BLACK, 1.0f);
        // Each figure twice, black a pixel up and left of the white: a shadow.
        for (const figure& g : figure_row(leftx, u)) {
            buffer_textout_centre_ex(*g.font, g.text, g.centre - 1, 216, BLACK, 1.0f);
            buffer_textout_centre_ex(*g.font, g.text, g.centre, 217, WHITE, 1.0f);
        }
        if (s.canhit & 1) statbmp.draw(3, leftx + 5, 255, 1.0f);
        if (s.canhit & 2) statbmp.draw(4, leftx + 5, 285, 1.0f);
        if (s.canhit & 4) statbmp.draw(5, leftx + 5, 315, 1.0f);
        bigunits.draw(u.type, leftx + 30, 251, 1.0f);
    } else {
        buffer_rectfill(leftx + 11, 182, leftx + 127, 373, WHITE, 0.5f);
        buffer_textout_ex(med, unit_name(u.type), leftx + 14, 184, BLACK, 1.0f);
        multiline_textout_ex(normal, s.description, leftx + 14, 205, 112, BLACK, 1.0f);
    }
}

// Dragging over the minimap moves the view continuously.
void minimap_jump(int leftx) {
    if (!(mouse_buttons() & 1)) return;
    const int length = worldmap.get_length(), height = worldmap.get_height();
    // Truncated toward zero: a pixel or two left of the picture is column 0.
    const int mx =
        (input::mouse_x() - (leftx + 5) - (MINIMAP_PANEL - minimap.l) / 2) / MINIMAP_CELL;
    const int my = (input::mouse_y() - MINIMAP_Y - (MINIMAP_PANEL - minimap.h) / 2) / MINIMAP_CELL;
    if (mx < 0 || mx >= length || my < 0 || my >= height) return;
    auto clamp = [](int j, int tiles, int size) {
        if (tiles >= size) return (size - tiles) / 2;
        if (j < 0) return 0;
        if (j + tiles > size) return size - tiles + 1;
        return j;
    };
    const int jumpx = clamp(mx - XTILES / 2, XTILES, length);
    const int jumpy = clamp(my - YTILES / 2, YTILES, height);
    worldmap.camera.jump_to(jumpx, jumpy);
    avoid_map_gaps();
}

// Fixed to the panel: at 800 x 600 the panel sits at (50, 376).
void stats_panel(int p, int leftx, int bottomy) {
    const int left = leftx - 590, top = bottomy - 200;
    const int army = player[p].number;
    if (army >= 0 && army < NUM_ARMIES) {
        statbmp.draw(6 + army, left, top, 1.0f);
        statbmp.draw(6 + army, left + 15, top, 1.0f);
    }
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        const _player& pl = player[i];
        if (!pl.everplaying) continue;
        const std::string name = global.netgame ? pl.name : format("Player %d", i + 1);
        const int row = 25 * i;
        const int colour = pl.playing ? WHITE : GREY;
        if (pl.playing)
            buffer_textout_centre_ex(med, name, left + 75, top + (global.netgame ? 50 : 40) + row,
                                     WHITE, 1.0f);
        else
            buffer_textout_centre_ex(med, name, left + 90, top + 55 + row, GREY, 1.0f);
        buffer_textout_centre_ex(med, format("%d", pl.cash), left + 210, top + 55 + row, colour,
                                 1.0f);
        buffer_textout_centre_ex(med, format("%d", sb.income[i]), left + 330, top + 55 + row,
                                 colour, 1.0f);
        if (pl.playing && i == p)
            buffer_rect(left + 38, top + 56 + row, left + 140, top + 72 + row, WHITE, 1.0f);
    }
}

void end_of_turn() {
    game->unitselected = nullptr;
    game->state = NOTHING_HAPPENING;
    if (hosting_or_hot_seat()) {
        game->next_turn();
        sb.first = true;
    }
    if (!global.netgame) return;
    if (net.server) {
        VxBytes m = msg_newturn(game->pturn);
        send_to_all(m);
    } else {
        VxBytes m = msg_client_endturn();
        send_to_host(m);
    }
}

// Down, up and down again, the second press within 35 ticks of the tick
// that saw the release.
void space_double_press() {
    if (!sb.spacefirst) {
        if (sb.spacedelay2 > 0)
            --sb.spacedelay2;
        else if (input::key_down(input::K_SPACE))
            sb.spacefirst = true;
    } else if (!sb.spacesecond) {
        if (!input::key_down(input::K_SPACE)) {
            sb.spacedelay = SPACE_WINDOW;
            sb.spacesecond = true;
        }
    } else if (sb.spacedelay > 0) {
        --sb.spacedelay;
        if (input::key_down(input::K_SPACE)) {
            sb.spacedelay2 = SPACE_WINDOW;
            if (!game->typingchat) {
                end_of_turn();
                // A joiner's sidebar is not rebuilt, so the sequence starts
                // over here: one message per double press.
                sb.spacefirst = sb.spacesecond = false;
                sb.spacedelay = 0;
            }
        }
    } else {
        sb.spacefirst = sb.spacesecond = false;
    }
}

} // namespace

bool sidebar_draw_only(int state, bool computer_unit_busy) {
    switch (state) {
    case NOTHING_HAPPENING:
    case UNIT_SELECTED:
    case MECHANIC_CAPPING:
    case UNIT_UNLOADING:
    case UNIT_TELEPORTING:
        return false;
    case AI_TURN:
        return computer_unit_busy;
    default:
        return true;
    }
}

void do_sidebar(int p, _unit* u, bool drawonly, bool reset) {
    if (reset) {
        sb.first = true;
        return;
    }
    if (p < 0 || p >= NUM_PLAYERS) {
        qfdebug("ERROR: do_sidebar() called for player " + std::to_string(p));
        return;
    }
    const int leftx = global.screen_width - SIDEBAR_WIDTH;
    const int bottomy = global.screen_height - BOTTOMBAR_HEIGHT;
    if (sb.first) rebuild(leftx, bottomy);

    draw_background(p, leftx, bottomy);

    // The income shown is the one of an earlier call: it is refreshed after.
    const int texty = bottomy + (BOTTOMBAR_HEIGHT - normal.height("Player")) / 2;
    buffer_textout_ex(normal, format("Player %d", p + 1), 15, texty, WHITE, 1.0f);
    buffer_textout_ex(normal, format("Funds: $%d", player[p].cash), leftx - 350, texty, WHITE,
                      1.0f);
    buffer_textout_right_ex(normal, format("Income: $%d", sb.income[p]), leftx - 80, texty, WHITE,
                            1.0f);
    update_income(p);

    minimap.draw(false, leftx + 5, MINIMAP_Y, true, false);

    if (u) {
        label_unload_buttons(*u, leftx);
        if (game->state == UNIT_SELECTED) unit_commands(*u);
        const int other = 1 - sb.tab;
        sb.unittab[other].check();
        if (sb.unittab[other].clicked()) sb.tab = other;
        unit_panel(leftx, *u);
    }

    if (!drawonly) minimap_jump(leftx);

    if (global.netgame) {
        sb.talk.check();
        if (sb.talk.clicked()) game->typingchat = true;
    }
    sb.stats.check();
    if (sb.stats.clicked()) sb.stat_display = !sb.stat_display;

    if (sb.stat_display) stats_panel(p, leftx, bottomy);

    const bool human = player[p].controller == HUMAN;
    if (drawonly) {
        if (human) sb.endturn.draw_disabled();
        sb.option.draw_disabled();
        return;
    }
    if (human) sb.endturn.check();
    sb.option.check();

    if (human) {
        if (sb.endturn.clicked()) end_of_turn();
        space_double_press();
    }
    // The Esc that closed the build menu doesn't open this one.
    if (sb.option.clicked() || (input::key_down(input::K_ESC) && !closing_key_down(input::K_ESC)))
        game->state = IN_GENERAL_MENU;
}
