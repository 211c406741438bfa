/*
 * Runs the set-up screen of a local game between people and computer players, and turns its
 * choices into a started game. do_load handles one tick: it draws, checks the buttons, applies the
 * clicks and returns the screen to show next. Its first tick resets hs, fills the map list and
 * gives each slot a team, an army and a shade; later ticks change the shared player, game and
 * gameoptions records directly. start_hotseat_game then expects the chosen map in worldmap,
 * settles the random armies and marks who plays. Options go through a pair of functions, one
 * stepping the value and one wording its button.
 */
#include "hotseat.h"
#include "hotseat_internal.h"

#include "ai_profile.h"
#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "listbox.h"
#include "map.h"
#include "mapfile.h"
#include "maplist.h"
#include "mapscan.h"
#include "minimap.h"
#include "mouse.h"
#include "particles.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"

#include <algorithm>
#include <cstdlib>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const char* const NO_MAPS = "NO MAPS FOUND!";

int num_characters() {
    return static_cast<int>(character.size());
}

// The random army, -1, has no character and gives nullptr, as does a number past the loaded ones.
// The pointer is borrowed from the character table.
_character* character_of(int army) {
    return army >= 0 && army < num_characters() ? character[army].get() : nullptr;
}

// The slots the map lets play; never more than the four records.
int map_players() {
    return std::clamp(worldmap.get_num_players(), 0, NUM_PLAYERS);
}

// Meant for single steps: 4 becomes 0 and -1 becomes 3.
int wrap_variant(int v) {
    if (v > 3) return 0;
    if (v < 0) return 3;
    return v;
}

} // namespace

void assign_tintcolor(int p, int colors[], int searchdir) {
    // The army has to be set in player[p] before the call, because the tint is looked up from army
    // and shade.
    if (colors[p] > 3) colors[p] = 0;
    player[p].tintcolor = player_color(player[p].number, colors[p]);
    // Ends: at most three other slots hold colours of p's army, which has four.
    for (int k = 0; k < map_players(); ++k) {
        // Slots beyond the map's players aren't compared. If p asks for shade 0 and another slot
        // wears it, an upward search tries 1 next and a downward one tries 3.
        if (k == p || player[k].tintcolor != player[p].tintcolor) continue;
        colors[p] = wrap_variant(colors[p] + (searchdir >= 1 ? 1 : -1));
        player[p].tintcolor = player_color(player[p].number, colors[p]);
        // A changed shade may match a slot already passed, so the comparison begins again at slot
        // 0 after the increment.
        k = -1;
    }
}

void description(const _character* c, int x, int y) {
    if (!c) return;
    const int nameh = med.height(c->getname());
    const int w = normal.width(c->getdescription());
    const int h = normal.height(c->getdescription());
    // Drawn before the text so that the text stands on it. The point (x, y) is the corner of the
    // text, and the box reaches 5 pixels further out; its height is the name, a gap of 5 and the
    // description.
    buffer_rectrounded(x - 5, y - 5, x + w + 5, y + nameh + 5 + h + 5, BLACK, 0.7f, 2);
    buffer_textout_ex(med, c->getname(), x, y, WHITE, 1.0f);
    buffer_textout_ex(normal, c->getdescription(), x, y + nameh + 5, WHITE, 1.0f);
}

void description(int c, int x, int y) {
    // A number that is neither a loaded army nor -1 draws nothing.
    if (c >= 0 && c < num_characters()) {
        description(character[c].get(), x, y);
    } else if (c == -1) {
        const std::string text = "Random army";
        buffer_rectrounded(x - 5, y - 5, x + med.width(text) + 5, y + med.height(text) + 5, BLACK,
                           0.7f, 2);
        buffer_textout_ex(med, text, x, y, WHITE, 1.0f);
    }
}

void reset_game_options() {
    gameoptions.reset();
    // Cash is kept in the player records and the next two values in game, so they are reset apart
    // from gameoptions.
    for (_player& p : player) p.cash = 0;
    game->techlevel = 3;
    game->cashturns = 10;
}

void step_game_option(int option, int dir) {
    // Anything below 1 counts as a step down, including 0.
    const bool up = dir >= 1;
    switch (option) {
    case OPT_STARTING_CASH: {
        // Slot 0 is stepped and the result is written to each slot, which keeps them equal. Up
        // from 50000 gives 55000 and so 0; down from 0 gives -5000 and so 50000.
        int cash = player[0].cash + (up ? 5000 : -5000);
        if (cash > 50000) cash = 0;
        if (cash < 0) cash = 50000;
        for (_player& p : player) p.cash = cash;
        break;
    }
    case OPT_FUNDS_PER_BUILDING: {
        int& f = gameoptions.funding;
        f += up ? 1000 : -1000;
        if (f > FUNDING_MAX) f = FUNDING_MIN;
        if (f < FUNDING_MIN) f = FUNDING_MAX;
        break;
    }
    case OPT_SHOW_DAMAGE:
        // A yes-or-no value has no direction, so dir is ignored.
        gameoptions.show_damage = !gameoptions.show_damage;
        break;
    case OPT_TIME_LIMIT: {
        int& t = gameoptions.time;
        // No limit lies between the two ends of the cycle: up from 15000 gives none and then 1000,
        // down from 1000 gives none and then 15000. It is tested first because NO_TIME_LIMIT isn't
        // a length to add to.
        if (t == NO_TIME_LIMIT) {
            t = up ? 1000 : 15000;
        } else {
            t += up ? 1000 : -1000;
            if (t > 15000 || t < 1000) t = NO_TIME_LIMIT;
        }
        break;
    }
    case OPT_TECH_LEVEL: {
        int& l = game->techlevel;
        l += up ? 1 : -1;
        if (l > 3) l = 1;
        if (l < 1) l = 3;
        break;
    }
    case OPT_DERRICKS: {
        int& c = game->cashturns;
        // From the default of 10, four steps up reach 30 and a fifth goes to 0, which the label
        // words as Forever.
        c += up ? 5 : -5;
        if (c > 30) c = 0;
        if (c < 0) c = 30;
        break;
    }
    default:
        break;
    }
}

std::string game_option_text(int option) {
    switch (option) {
    case OPT_STARTING_CASH:
        return "Starting Cash: " + std::to_string(player[0].cash);
    case OPT_FUNDS_PER_BUILDING:
        return "Funds per Building: " + std::to_string(gameoptions.funding);
    case OPT_SHOW_DAMAGE:
        return gameoptions.show_damage ? "Show Attacking Damage: Yes" : "Show Attacking Damage: No";
    case OPT_TIME_LIMIT:
        if (gameoptions.time == NO_TIME_LIMIT) return "Turn Time Limit: None";
        // Fifty units make a second, so the range of 1000 to 15000 reads as 20 to 300 seconds.
        return "Turn Time Limit: " + std::to_string(gameoptions.time / 50) + " seconds";
    case OPT_TECH_LEVEL:
        return "Tech Level: " + std::to_string(game->techlevel);
    case OPT_DERRICKS:
        if (game->cashturns == 0) return "Derricks Last: Forever";
        return "Derricks Last: " + std::to_string(game->cashturns) + " Turns";
    default:
        // An unknown option has an empty label, just as step_game_option leaves it without effect.
        return std::string();
    }
}

void start_hotseat_game(int entry, const bool human[4], int colors[4]) {
    // The entry indexes both maplist and mapfiles, so it must be a valid row. The map itself isn't
    // loaded here; worldmap must already hold it.
    const std::string& label = maplist[static_cast<size_t>(entry)];
    // The set-up screen looks for this label on its next visit and selects that map again.
    global.lastmap = label;
    const int n = map_players();
    qfdebug("Starting game:\n  " + std::to_string(worldmap.get_num_players()) + " players\n" +
            "  Selected map: " + label + "\n");
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        _player& p = player[i];
        if (i >= n) {
            // A slot past the map's players is taken out of the game; its remaining fields keep
            // their values.
            p.playing = p.everplaying = false;
            continue;
        }
        p.controller = human[i] ? HUMAN : AI;
        // Only random armies are resolved again; chosen colours already differ.
        if (p.number == -1 && num_characters() > 0) {
            // Each random slot draws by itself, so two can get the same army and are then told
            // apart by shade.
            p.number = std::rand() % num_characters();
            currentcharacter[i] = character_of(p.number);
            int v = 0;
            p.tintcolor = player_color(p.number, v);
            for (int k = 0; k < NUM_PLAYERS; ++k) {
                // The same search as assign_tintcolor, upward from shade 0. Random slots after i
                // still carry the white given by do_load; when their turn comes they are compared
                // with the tint chosen here.
                if (k >= n || k == i || player[k].tintcolor != p.tintcolor) continue;
                v = v + 1 > 3 ? 0 : v + 1;
                p.tintcolor = player_color(p.number, v);
                k = -1;
            }
            colors[i] = v;
        }
        p.playing = p.everplaying = true;
        p.stats.reset();
        p.reapply_unitstats();
    }
    // A building of a slot that doesn't play could be used by nobody, and a
    // saved game naming that owner would not load again.
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile* t = worldmap.get_tile(x, y);
            // On a map for two, owners 0 and 1 stay and owners 2 and 3 are cleared. Neutral
            // buildings have owner -1, which is below n, so they are passed over too.
            if (!t->is_building() || t->owner < n) continue;
            qfdebug("Player " + std::to_string(t->owner) + " does not play on " + label +
                    ": the building on tile " + std::to_string(x) + ", " + std::to_string(y) +
                    " becomes neutral");
            t->change_owner(-1);
        }
    // These are set outright because an earlier game may have been loaded from a file.
    game->loaded_from_file = false;
    game->game_just_started = true;
    game->state = START_TURN_SYNC;
    // Takes the bare file name of the entry, not the label, which carries the player count in
    // front.
    load_ai(mapfiles[static_cast<size_t>(entry)]);
    // The sidebar pictures are tinted in the players' colours, so this waits until random armies
    // have theirs.
    create_sidebars();
    get_connected_beaches();
    get_teleports();
    clear_particles();
}

namespace {

// The set-up screen's state, set up afresh on each entry and kept from tick
// to tick.
struct setup_screen {
    // Leaving by Back or Start! sets this again, so the next call of do_load builds the screen
    // anew.
    bool first = true;
    _listbox mapbox;
    _button mapchange, mapok, mapcancel, back, start;
    _button option[NUM_GAME_OPTIONS];
    bool changemap = false; // the map list is open
    bool aremaps = false;
    bool maploaded = false; // the selected map can be played on
    int prevmap = 0;        // the entry chosen, which Cancel goes back to
    // The start value of -1 matches no row, so the first tick counts as a change of selection.
    int oldsel = -1;        // the selection last previewed
    _button plyrcycle[NUM_PLAYERS], teamcycle[NUM_PLAYERS], colorcycle[NUM_PLAYERS];
    _button opt[NUM_PLAYERS];
    // Index of the shade each slot wears; choosing the random army stores -1.
    int colors[NUM_PLAYERS] = {};
};
setup_screen hs;

} // namespace

int32_t do_load() {
    const float xratio = global.screen_width / 800.0f;
    const float yratio = global.screen_height / 600.0f;
    const float minratio = std::min(xratio, yratio);
    const int minimap_x = static_cast<int>(xratio * 619);
    const int minimap_y = static_cast<int>(yratio * 412);
    // Grows half as fast as the screen: 170 wide at 800 and 255 at 1600.
    const int button_width = static_cast<int>((xratio + 1) * 170 / 2);
    // The options stand left of the minimap with a gap of 20, at 619 - 170 - 20 = 429 on a screen
    // 800 wide.
    const int options_x = minimap_x - button_width - 20;
    const int options_y = static_cast<int>(yratio * 390);

    // Loads the list entry sel for the preview; a map no game can start on
    // is shown empty.
    auto preview = [&](int sel, bool reset_players) {
        hs.maploaded =
            load_map(maplist[static_cast<size_t>(sel)], maplist_path(sel), reset_players);
        if (!hs.maploaded) {
            // The name is saved before close and put back afterwards, so the line above the
            // minimap still tells which map this is.
            const std::string name = worldmap.get_name();
            worldmap.close();
            worldmap.set_name(name);
        }
        minimap.create(true);
        minimap.a = 1;
    };

    if (hs.first) {
        // A new object drops the rows and choices of the last visit. It also sets first to true,
        // so the flag has to be cleared after this line, not before.
        hs = setup_screen();
        hs.first = false;
        play_song(MENU_THEME);
        qfdebug("Loading the list of maps...");
        refresh_maplist();
        qfdebug("  ...done");
        hs.mapchange.init(options_x, static_cast<int>(yratio * 555), button_width,
                          static_cast<int>(yratio * 40), "Change map", 0, WHITE);
        hs.mapbox.init(options_x, static_cast<int>(yratio * 410), button_width,
                       static_cast<int>(yratio * 160));
        hs.mapbox.setsel(0);
        const int okw = button_width / 2 - 5, okh = static_cast<int>(yratio * 21);
        hs.mapok.init(options_x, static_cast<int>(yratio * 575), okw, okh, "OK", 0, WHITE);
        hs.mapcancel.init(options_x + button_width / 2 + 5, static_cast<int>(yratio * 575), okw,
                          okh, "Cancel", 0, WHITE);
        for (size_t i = 0; i < maplist.size(); ++i) {
            hs.mapbox.additem(maplist[i], false);
            // prevmap moves along with the selection so that Cancel returns to this map. If the
            // last map is no longer listed, row 0 stays selected.
            if (maplist[i] == global.lastmap) {
                hs.mapbox.setsel(static_cast<int>(i));
                hs.prevmap = static_cast<int>(i);
            }
        }
        hs.aremaps = !maplist.empty();
        if (hs.aremaps) {
            // This load resets the players, so it comes before the slots are filled in below.
            // Later previews pass false, which lets teams, armies and colours outlast a change of
            // map.
            preview(hs.mapbox.getsel(), true);
        } else {
            // This row has no map behind it, so code that loads or starts the selected entry tests
            // aremaps first.
            hs.mapbox.additem(NO_MAPS, false);
        }
        // The option buttons take their labels from the current values, so the defaults have to be
        // in place before they are created.
        reset_game_options();
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            const int y0 = i * 116 + 36;
            _player& p = player[i];
            p.team = i + 1;
            hs.teamcycle[i].init(static_cast<int>(xratio * 150),
                                 static_cast<int>((i * 116 + 70) * yratio), 40, 40, "",
                                 glb.bmp(13 + p.team), 0, BLACK);
            // With three characters the four slots get armies 0, 1, 2 and 0 again.
            p.number = i < num_characters() ? i : i - num_characters();
            // The portrait stays square and is centred on its plate. At 1600 by 600 the side is 90
            // and the plate 180 wide from x = 76, so the button starts at 76 + 45 = 121.
            const int side = static_cast<int>(minratio * 90);
            hs.plyrcycle[i].init(static_cast<int>(xratio * 38 + (xratio - minratio) * 90 / 2),
                                 static_cast<int>(y0 * yratio + (yratio - minratio) * 90 / 2), side,
                                 side, "", 6, WHITE);
            int v = 0;
            p.tintcolor = player_color(p.number, v);
            // Each slot is compared with those before it. With three characters, slot 3 finds slot
            // 0 in shade 0 of army 0 and takes shade 1.
            for (int k = 0; k < i; ++k)
                if (player[k].tintcolor == p.tintcolor) {
                    v = v + 1 > 3 ? 0 : v + 1;
                    p.tintcolor = player_color(p.number, v);
                }
            hs.colors[i] = v;
            hs.colorcycle[i].init(static_cast<int>(xratio * 275),
                                  static_cast<int>((i * 116 + 32) * yratio), 40, 40, "", 2,
                                  p.tintcolor);
            currentcharacter[i] = character_of(p.number);
            hs.opt[i].init(
                static_cast<int>(xratio * 137), static_cast<int>((i * 116 + 32) * yratio),
                static_cast<int>(xratio * 130), static_cast<int>(yratio * 15), "Human", 0, WHITE);
        }
        // Scaled with the panel it stands on, as the rest of the screen is:
        // (10, screen height - 30), 100 by 20 at 800 by 600.
        hs.back.init(static_cast<int>(xratio * 10), static_cast<int>(yratio * 570),
                     static_cast<int>(xratio * 100), static_cast<int>(yratio * 20), "Back", 0,
                     WHITE);
        hs.start.init(global.screen_width - 110, global.screen_height - 35, 0, 25, "  Start!", 1,
                      BLACK);
        for (int k = 0; k < NUM_GAME_OPTIONS; ++k)
            hs.option[k].init(options_x, options_y + 22 * k, button_width, 20, game_option_text(k),
                              0, WHITE);
    }

    glb.draw_fullscreen(36, 1.0f);
    if (const gfx::Bitmap* title = glb.bmp(52)) {
        const int tx = static_cast<int>(xratio * 339), ty = static_cast<int>(yratio * 29);
        // If either direction is larger than the design size, the title is stretched in both, each
        // by its own factor; otherwise it keeps its size.
        if (xratio > 1 || yratio > 1)
            buffer_stretch_sprite(title, tx, ty, static_cast<int>(title->width() * xratio),
                                  static_cast<int>(title->height() * yratio), 1.0f);
        else
            buffer_draw_sprite(title, tx, ty, 1.0f);
    }
    // Checked whether or not the map list is open; its click is acted on after the player slots.
    hs.back.check();
    frame_button(hs.start);

    // While the list is open, the options and the Change map button aren't checked and can't be
    // used. The player slots further down go on working.
    if (hs.changemap) {
        // Not offered while the list is open, but the frame keeps its label.
        if (hs.aremaps) hs.start.draw();
        hs.mapbox.check(true);
        // A click below the last row keeps the map shown before.
        if (hs.aremaps && hs.mapbox.getsel() < 0)
            hs.mapbox.setsel(hs.oldsel >= 0 ? hs.oldsel : hs.prevmap);
        hs.mapok.check();
        hs.mapcancel.check();
        if (hs.mapok.clicked()) {
            // Remembers the row for a later Cancel. No load is needed here, since the preview
            // below follows the selection.
            hs.prevmap = hs.mapbox.getsel();
            hs.changemap = false;
        } else if (hs.mapcancel.clicked()) {
            // If another map was previewed, the restored row differs from oldsel and the code
            // below loads the former map again.
            hs.mapbox.setsel(hs.prevmap);
            hs.changemap = false;
        }
    } else {
        // A map no game can start on is listed and previewed, but not offered.
        if (hs.aremaps && hs.maploaded && hs.mapbox.getsel() >= 0) {
            hs.start.check();
            if (hs.start.clicked()) {
                // Set before returning, so the next visit starts over. The rest of this tick's
                // drawing is skipped.
                hs.first = true;
                bool human[NUM_PLAYERS];
                // The label is where the screen keeps who is a person, so the word compared here
                // must match the one given at creation and on toggling.
                for (int i = 0; i < NUM_PLAYERS; ++i) human[i] = hs.opt[i].get_text() == "Human";
                start_hotseat_game(hs.mapbox.getsel(), human, hs.colors);
                return STATUS_GAME;
            }
        }
        if (hs.aremaps) {
            hs.mapchange.check();
            if (hs.mapchange.clicked()) hs.changemap = true;
        } else {
            buffer_textout_ex(med, NO_MAPS, minimap_x, minimap_y - 18, qf_rgb(255, 0, 0), 1.0f);
        }
        for (_button& b : hs.option) b.check();
        for (int k = 0; k < NUM_GAME_OPTIONS; ++k) {
            const bool l = hs.option[k].clicked(), r = hs.option[k].rclicked();
            if (!l && !r) continue;
            // Left steps up and right steps down; if one tick reports both, left wins.
            step_game_option(k, l ? 1 : -1);
            hs.option[k].rename(game_option_text(k));
        }
    }

    if (hs.aremaps && hs.mapbox.getsel() != hs.oldsel) {
        // This runs with the list open too, so browsing shows a map before OK is clicked. A
        // selection below 0 loads nothing but is still recorded.
        if (hs.mapbox.getsel() >= 0) preview(hs.mapbox.getsel(), false);
        hs.oldsel = hs.mapbox.getsel();
    }

    // Placed after the preview so that the number of slots shown follows the map just loaded.
    // Slots that aren't shown keep their settings.
    for (int i = 0; i < NUM_PLAYERS && i < map_players(); ++i) {
        const int y0 = i * 116 + 36;
        _player& p = player[i];
        buffer_rectfill(static_cast<int>(xratio * 38), static_cast<int>(y0 * yratio),
                        static_cast<int>(xratio * 128), static_cast<int>((y0 + 90) * yratio), WHITE,
                        1.0f);
        // A random army has no character to take a portrait from, so picture 51 is shown.
        const gfx::Bitmap* portrait =
            currentcharacter[i] ? &currentcharacter[i]->getpicture() : glb.bmp(51);
        // Uses the button's own rectangle, which keeps the picture and the clickable area the
        // same.
        buffer_stretch_sprite(portrait, hs.plyrcycle[i].x, hs.plyrcycle[i].y, hs.plyrcycle[i].w,
                              hs.plyrcycle[i].h, 1.0f);
        hs.plyrcycle[i].check();
        const int tx = static_cast<int>(xratio * 157);
        const int ty = static_cast<int>((i * 116 + 56) * yratio);
        // Four white copies, each one pixel off diagonally, make an outline; the black text has to
        // be drawn after them.
        for (int d = 0; d < 4; ++d)
            buffer_textout_ex(med, "Team", tx + (d % 2 ? 1 : -1), ty + (d / 2 ? 1 : -1), WHITE,
                              1.0f);
        buffer_textout_ex(med, "Team", tx, ty, BLACK, 1.0f);
        hs.teamcycle[i].check();
        // A random army has no shades to choose from, so its colour button is neither checked here
        // nor read below.
        if (p.number != -1) hs.colorcycle[i].check();
        hs.opt[i].check();

        const bool tl = hs.teamcycle[i].clicked(), tr = hs.teamcycle[i].rclicked();
        if (tl || tr) {
            p.team += tl ? 1 : -1;
            if (p.team > 4) p.team = 1;
            if (p.team < 1) p.team = 4;
            // The button doesn't follow p.team by itself. Team 1 is picture 14, team 4 picture 17.
            hs.teamcycle[i].picture = glb.bmp(13 + p.team);
        }
        if (hs.opt[i].clicked() || hs.opt[i].rclicked())
            hs.opt[i].rename(hs.opt[i].get_text() == "Human" ? "AI" : "Human");

        const bool al = hs.plyrcycle[i].clicked(), ar = hs.plyrcycle[i].rclicked();
        if (al || ar) {
            p.number += al ? 1 : -1;
            // The random army sits between the last army and the first. With five characters, up
            // from 4 gives 5 and so -1; down from -1 gives -2 and so 4.
            if (p.number >= num_characters()) p.number = -1;
            if (p.number < -1) p.number = num_characters() - 1;
            if (p.number == -1) {
                currentcharacter[i] = nullptr;
                hs.colors[i] = -1;
                p.tintcolor = WHITE;
            } else {
                currentcharacter[i] = character_of(p.number);
                // Called after p.number has changed, so the shade is sought within the new army.
                assign_tintcolor(i, hs.colors, 1);
            }
            hs.colorcycle[i].recolor(p.tintcolor);
        }
        // Reads the number after any click above, so the text describes the army now chosen. It is
        // placed off the cursor so as not to lie under it.
        if (hs.plyrcycle[i].mouseover())
            description(p.number, input::mouse_x() + 20, input::mouse_y() - 10);

        if (p.number != -1) {
            const bool cl = hs.colorcycle[i].clicked(), cr = hs.colorcycle[i].rclicked();
            if (cl) {
                hs.colors[i] = hs.colors[i] + 1 > 3 ? 0 : hs.colors[i] + 1;
                // The search goes on in the direction of the click. From shade 3 a left click asks
                // for 0, and for 1 if 0 is worn.
                assign_tintcolor(i, hs.colors, 1);
            } else if (cr) {
                hs.colors[i] = hs.colors[i] - 1 < 0 ? 3 : hs.colors[i] - 1;
                // Downward here: from shade 1 a right click asks for 0, and if that is worn the
                // next try is 3.
                assign_tintcolor(i, hs.colors, -1);
            }
            hs.colorcycle[i].recolor(p.tintcolor);
        }
    }

    if (hs.back.clicked()) {
        // The choices made on this visit are dropped, because the next call builds the screen
        // again.
        hs.first = true;
        play_song(TITLE_THEME);
        return MENU_TITLE;
    }

    if (hs.aremaps) {
        buffer_textout_ex(normal, worldmap.get_name(), minimap_x, minimap_y - 17, BLACK, 1.0f);
        if (xratio > 1 || yratio > 1) {
            // The plate is stretched with the screen while the minimap stays square and centred on
            // it. At 1600 by 600 the plate is 300 wide and the minimap, 150 wide, starts 75 from
            // its left edge.
            buffer_rectfill(minimap_x, minimap_y, minimap_x + static_cast<int>(xratio * 150),
                            minimap_y + static_cast<int>(yratio * 150), BLACK, 1.0f);
            minimap.draw_scaled(static_cast<int>(minimap_x + (xratio - minratio) * 150 / 2),
                                static_cast<int>(minimap_y + (yratio - minratio) * 150 / 2),
                                minratio, false);
        } else {
            minimap.draw(false, minimap_x, minimap_y, false, false);
        }
    }
    // Drawn last so that the cursor lies over the rest of the screen.
    draw_mouse(0);
    return MENU_HOTSEAT;
}
