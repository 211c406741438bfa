/*
 * Runs the options screen one tick at a time: do_gameoptions sets up its widgets when asked to,
 * draws the screen, polls the widgets and writes what changed into `global`. The widgets live in
 * the shared `op`, so they outlast a single call, and `op.first` requests a fresh setup after a
 * mode change or on leaving. Volumes, speeds, map order and battle animation change at the click,
 * a screen mode waits for an Apply button, and the two network lines are taken on Back. The
 * helpers turn settings into labels, parse a custom size and mend values that the labels have no
 * words for.
 */
#include "options.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "mouse.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "textline.h"

#include <algorithm>
#include <cstdlib>

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int RED = qf_rgb(255, 0, 0);

// Ascending powers of two. The scroll button halves or doubles the divider, so it stays on these
// steps once clamp_option_settings has put it on one.
const int SCROLL_STEPS[] = {1, 2, 4, 8, 16};

// The default case stands for 16, the one step without its own label; a value off the steps would
// also read as the slowest.
std::string scroll_text(int divider) {
    switch (divider) {
    case 1:
        return "Very Fast";
    case 2:
        return "Fast";
    case 4:
        return "Normal";
    case 8:
        return "Slow";
    default:
        return "Slooooooooow";
    }
}

// Any value but 1 and 2 reads as "Name", so the order has to be brought into 0..2 before it is
// shown.
std::string order_text(int order) {
    if (order == 1) return "Number of Players";
    if (order == 2) return "Map Size";
    return "Name";
}

// The index isn't checked here: i must be below the size of `global.screenmodes`.
std::string resolution_text(size_t i) {
    const auto& m = global.screenmodes[i];
    return "Resolution: " + std::to_string(m.first) + " x " + std::to_string(m.second);
}

// The number of digits s[from, to) as an int, -1 for more than 5 digits.
int five_digits(const std::string& s, size_t from, size_t to) {
    // Five digits keep n at 99999 or less, so the sum below can't overflow an int. An empty range
    // passes and gives 0.
    if (to - from > 5) return -1;
    int n = 0;
    // Relies on the caller having checked that the range holds nothing but digits. "800" builds up
    // as 8, 80, 800.
    for (size_t i = from; i < to; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

// As start-up does: a mode that can't be set is followed by one try at
// 800 by 600 in a window, and without that the game can't go on.
void set_mode_or_fall_back(int w, int h, bool fullscreen) {
    if (gfx::setup_screen(w, h, fullscreen, 32, 8, 0)) return;
    qfdebug("Error setting graphics mode (" + std::to_string(w) + " x " + std::to_string(h) +
            ").  Trying default (800 x 600, windowed)");
    // `global` is changed before the attempt, because do_gameoptions works out its tile counts
    // from these fields afterwards and they must describe the screen that was opened.
    global.fullscreen = false;
    global.screen_width = 800;
    global.screen_height = 600;
    if (gfx::setup_screen(800, 600, false, 32, 8, 0)) return;
    qfdebug("Error setting default screen resolution, too!");
    qfdebug("Error setting up graphics");
    std::exit(1);
}

} // namespace

size_t resolution_index(int w, int h) {
    const auto& modes = global.screenmodes;
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].first == w && modes[i].second == h) return i;
    return modes.size();
}

bool get_customres(const std::string& text, int& x, int& y) {
    // The first x is the separator. A second one fails the digit test below, so "800x600x" is
    // refused.
    const size_t at = text.find('x');
    if (at == std::string::npos) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != at && (text[i] < '0' || text[i] > '9')) return false;
    const int w = five_digits(text, 0, at);
    const int h = five_digits(text, at + 1, text.size());
    if (w < 0 || h < 0) return false;
    x = w;
    y = h;
    // The range is judged after x and y are written: "640x480" hands back 640 and 480 and still
    // gives false, while "800x600" gives true.
    return w >= 800 && w <= 4096 && h >= 600 && h <= 4096;
}

void clamp_option_settings() {
    // The strict comparison keeps the earlier, smaller step at a tie. For a divider of 3, best
    // goes from 1 (distance 2) to 2 (distance 1), and 4, also at distance 1, doesn't replace it.
    int best = SCROLL_STEPS[0];
    for (int s : SCROLL_STEPS)
        if (std::abs(s - global.scroll_divider) < std::abs(best - global.scroll_divider)) best = s;
    global.scroll_divider = best;
    global.maporder = effective_maporder();
    global.mspeed = std::clamp(global.mspeed, 1, 9);
    global.volume = effective_volume();
    global.music_volume = effective_music_volume();
}

namespace {

// The options screen's state, kept from tick to tick. Each entry sets every
// widget up again with its init; the custom resolution's colour and the text
// it was chosen for (old_customres) are not reset, so they carry over from
// the visit before.
struct options_screen {
    // Asks the next call to set the widgets up: true before the first visit, after an Apply and
    // after Back.
    bool first = true;
    _button back, screenmode, resolution, applygfx, applycustomres, testsound;
    _button fxvol[2], musvol[2], netserver_default, scroll, arrange, speed[2], showbattle;
    _textline customres, netname, netserver;
    std::string old_customres;
    size_t screenmode_it = 0; // the listed resolution shown
    // The network lines as typed, carried across the rebuild of an Apply:
    // they are taken only when the screen is left.
    bool keep_typed = false;
    std::string typed_netname, typed_netserver;
};
options_screen op;

} // namespace

int32_t do_gameoptions(bool ingame) {
    const int32_t stay = ingame ? 1 : MENU_OPTIONS;
    const int32_t leave = ingame ? 0 : MENU_TITLE;
    // The layout is based on 800 by 600. The corner of each group scales with the screen, but
    // sizes and offsets inside a group stay in pixels: at 1600 by 1200 gx is 200, yet the mode
    // button is still 210 wide.
    const float xratio = global.screen_width / 800.0f;
    const float yratio = global.screen_height / 600.0f;
    const int gx = static_cast<int>(xratio * 100), gy = static_cast<int>(yratio * 100);
    const int sx = static_cast<int>(xratio * 490), sy = static_cast<int>(yratio * 100);
    const int px = static_cast<int>(xratio * 350), py = static_cast<int>(yratio * 300);

    if (op.first) {
        // Must come before the widgets are made, since their labels are taken from the mended
        // values.
        clamp_option_settings();
        op.back.init(10, global.screen_height - 30, 100, 20, "Back", 0, WHITE);
        op.screenmode.init(gx, gy + 40, 210, 30, global.fullscreen ? "Fullscreen" : "Windowed", 0,
                           WHITE);
        op.screenmode_it = resolution_index(global.screen_width, global.screen_height);
        // A custom size need not be in the list. It is added so that the resolution button has an
        // entry to show and to step on from.
        if (op.screenmode_it == global.screenmodes.size()) {
            qfdebug("Huh?  For some reason, the current screen resolution wasn't in the list of "
                    "available resolutions.");
            qfdebug("Adding the current resolution to the list.");
            global.screenmodes.emplace_back(global.screen_width, global.screen_height);
            op.screenmode_it = resolution_index(global.screen_width, global.screen_height);
            if (op.screenmode_it == global.screenmodes.size()) {
                qfdebug("What!?  It still can't find the current screen mode?  I just added it!");
                // Entry 0 exists at this point because one has just been appended, so the lookup
                // below stays within the list.
                op.screenmode_it = 0;
            }
        }
        const auto& mode = global.screenmodes[op.screenmode_it];
        op.resolution.init(gx, gy + 85, 210, 40, resolution_text(op.screenmode_it), 0, WHITE);
        op.applygfx.init(gx + 220, gy + 40, 70, 85, "Apply", 0, WHITE);
        op.customres.init(gx, gy + 150, 210, 16, false, 0);
        op.customres.set_text(std::to_string(mode.first) + "x" + std::to_string(mode.second));
        op.customres.disable();
        op.applycustomres.init(gx + 220, gy + 150, 70, 16, "Apply", 0, WHITE);
        op.fxvol[0].init(sx, sy + 50, 30, 20, "<", 0, WHITE);
        op.fxvol[1].init(sx + 120, sy + 50, 30, 20, ">", 0, WHITE);
        op.testsound.init(sx + 180, sy + 50, 90, 20, "Test", 0, WHITE);
        op.musvol[0].init(sx, sy + 95, 30, 20, "<", 0, WHITE);
        op.musvol[1].init(sx + 120, sy + 95, 30, 20, ">", 0, WHITE);
        op.netname.init(px + 120, py + 30, 150, 18, false, 0);
        // After an Apply the typed text comes back instead of the stored setting, so a
        // half-finished edit survives the change of mode.
        op.netname.set_text(op.keep_typed ? op.typed_netname : global.orignetname);
        op.netserver.init(px + 120, py + 60, 150, 18, false, 0);
        op.netserver.set_text(op.keep_typed ? op.typed_netserver : global.netlobby);
        // Good for one rebuild. Left set, it would bring old typed text back on a later visit in
        // place of the settings.
        op.keep_typed = false;
        op.netserver.disable();
        op.netserver_default.init(px + 280, py + 60, 120, 20, "Set to Default", 0, WHITE);
        op.scroll.init(px + 120, py + 90, 140, 20, scroll_text(global.scroll_divider), 0, WHITE);
        op.arrange.init(px + 120, py + 130, 140, 20, order_text(global.maporder), 0, WHITE);
        op.speed[0].init(px + 120, py + 160, 30, 20, "<", 0, WHITE);
        op.speed[1].init(px + 200, py + 160, 30, 20, ">", 0, WHITE);
        op.showbattle.init(px + 120, py + 190, 100, 20, global.battle_animation == 1 ? "ON" : "OFF",
                           0, WHITE);
        op.first = false;
    }

    glb.draw_fullscreen(7, 1.0f);
    buffer_textout_ex(big, "Graphics", gx, gy, WHITE, 1.0f);
    buffer_textout_ex(big, "Sound", sx, sy, WHITE, 1.0f);
    buffer_textout_ex(big, "Gameplay", px, py, WHITE, 1.0f);
    buffer_textout_ex(normal, "Custom Resolution: ", gx, gy + 139, WHITE, 1.0f);
    buffer_textout_centre_ex(normal, "Sound Effects Volume", sx + 75, sy + 30, WHITE, 1.0f);
    // Drawn before this tick's clicks are handled, so a changed number appears on the next tick.
    buffer_textout_centre_ex(normal, std::to_string(global.volume), sx + 75, sy + 55, WHITE, 1.0f);
    buffer_textout_centre_ex(normal, "Music Volume", sx + 75, sy + 75, WHITE, 1.0f);
    buffer_textout_centre_ex(normal, std::to_string(global.music_volume), sx + 75, sy + 100, WHITE,
                             1.0f);
    buffer_textout_right_ex(normal, "Network name:", px + 100, py + 30, WHITE, 1.0f);
    buffer_textout_right_ex(normal, "Network Server:", px + 100, py + 60, WHITE, 1.0f);
    buffer_textout_right_ex(normal, "Map Scroll Speed:", px + 100, py + 93, WHITE, 1.0f);
    buffer_textout_right_ex(normal, "Arrange Maps by:", px + 100, py + 133, WHITE, 1.0f);
    buffer_textout_right_ex(normal, "Mouse Speed (Higher value means slower mouse)", px + 100,
                            py + 163, WHITE, 1.0f);
    buffer_textout_right_ex(normal, "Battle Animation:", px + 100, py + 193, WHITE, 1.0f);
    buffer_textout_centre_ex(normal, std::to_string(global.mspeed), px + 175, py + 163, WHITE,
                             1.0f);

    // A new button has to be added to this list as well, so that it is checked before its clicks
    // are read below.
    for (_button* b :
         {&op.back, &op.screenmode, &op.resolution, &op.applygfx, &op.applycustomres, &op.fxvol[0],
          &op.fxvol[1], &op.testsound, &op.musvol[0], &op.musvol[1], &op.netserver_default,
          &op.scroll, &op.arrange, &op.speed[0], &op.speed[1], &op.showbattle})
        b->check();
    op.customres.check(0.7f);
    op.netname.check(0.7f);
    op.netserver.check(0.7f);

    // A click on a line disables all three and then enables that one, so two never take typing
    // together. A click elsewhere leaves them as they are.
    _textline* lines[] = {&op.netname, &op.netserver, &op.customres};
    for (_textline* l : lines) {
        if (!l->mouseclicked()) continue;
        for (_textline* o : lines) o->disable();
        l->enable();
        break;
    }

    // cw and ch stay 0 when the text is malformed, so they may be used only together with
    // custom_ok.
    int cw = 0, ch = 0;
    const std::string custom = op.customres.current_text();
    const bool custom_ok = get_customres(custom, cw, ch);
    // The colour is set just when the text differs from the last one judged; custom_ok itself is
    // worked out on each tick for the Apply button.
    if (custom != op.old_customres) {
        op.customres.set_color(custom_ok ? WHITE : RED);
        op.old_customres = custom;
    }

    {
        // A left click goes forward and a right click back, wrapping at both ends: 2 becomes 3 and
        // then 0, 0 becomes -1 and then 2.
        const bool l = op.arrange.clicked(), r = op.arrange.rclicked();
        if (l || r) {
            global.maporder += l ? 1 : -1;
            if (global.maporder > 2) global.maporder = 0;
            if (global.maporder < 0) global.maporder = 2;
            op.arrange.rename(order_text(global.maporder));
        }
    }
    {
        const bool l = op.resolution.clicked(), r = op.resolution.rclicked();
        const size_t n = global.screenmodes.size();
        if ((l || r) && n > 0) {
            // The index is unsigned, so n is added before 1 is taken off. With 5 modes, going back
            // from 0 gives (0 + 5 - 1) % 5 = 4.
            op.screenmode_it = l ? (op.screenmode_it + 1) % n : (op.screenmode_it + n - 1) % n;
            op.resolution.rename(resolution_text(op.screenmode_it));
        }
    }
    if (op.screenmode.clicked() || op.screenmode.rclicked())
        op.screenmode.rename(global.fullscreen ? "Windowed" : "Fullscreen");

    // With a bad custom size this button does nothing. If both Apply buttons count as clicked, the
    // custom size wins.
    const bool apply_custom = op.applycustomres.clicked() && custom_ok;
    const bool apply_list = op.applygfx.clicked();
    if (apply_custom || apply_list) {
        const bool oldfull = global.fullscreen;
        const int oldw = global.screen_width, oldh = global.screen_height;
        // The button's label is where the wanted mode is kept until an Apply, so its wording must
        // match this comparison exactly.
        global.fullscreen = op.screenmode.get_text() == "Fullscreen";
        if (apply_custom) {
            global.screen_width = cw;
            global.screen_height = ch;
        } else {
            global.screen_width = global.screenmodes[op.screenmode_it].first;
            global.screen_height = global.screenmodes[op.screenmode_it].second;
        }
        unload_graphics();
        if (!gfx::setup_screen(global.screen_width, global.screen_height, global.fullscreen, 32, 8,
                               0)) {
            qfdebug("Error: Unable to change the screen resolution");
            // The previous mode is tried again first, then the default, and without either the
            // program exits. Past this block a screen is open and `global` describes it.
            global.fullscreen = oldfull;
            global.screen_width = oldw;
            global.screen_height = oldh;
            set_mode_or_fall_back(oldw, oldh, oldfull);
        }
        // Worked out after any fallback, so the counts fit the mode that took effect. Integer
        // division drops a partly visible tile, and five tiles of the width are left out.
        XTILES = static_cast<uint16_t>(global.screen_width / MAP_TILE_SIZE - 5);
        YTILES = static_cast<uint16_t>(global.screen_height / MAP_TILE_SIZE);

        // The message is printed and presented right here because the loading below happens within
        // this same tick.
        drawqueue.clear();
        gfx::fill_canvas(gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
        big.set_colour(gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
        big.print("Reloading Graphics...", 20, big.height("Reloading Graphics") + 20);
        gfx::present();
        const std::string short_set = load_graphics();
        if (!short_set.empty()) qfdebug(short_set);
        load_characters();
        if (ingame) create_sidebars();
        // Saved before the next call runs init on both lines again. Returning at once also skips
        // the remaining clicks of this tick.
        op.typed_netname = op.netname.current_text();
        op.typed_netserver = op.netserver.current_text();
        op.keep_typed = true;
        op.first = true;
        return stay;
    }

    if (op.testsound.clicked()) play_sound(std::rand() % 11);
    // The bound is tested before each step, so the volume stays within 0..100.
    if (op.fxvol[0].mousedown() && global.volume > 0) set_sfx_volume(--global.volume);
    if (op.fxvol[1].mousedown() && global.volume < 100) set_sfx_volume(++global.volume);
    if (op.musvol[0].mousedown() && global.music_volume > 0)
        set_music_volume(--global.music_volume);
    if (op.musvol[1].mousedown() && global.music_volume < 100)
        set_music_volume(++global.music_volume);
    // Changes just the text on the screen; `global.netlobby` follows when the screen is left by
    // Back.
    if (op.netserver_default.clicked()) op.netserver.set_text(DEFAULT_LOBBY_HOST);
    {
        const bool l = op.scroll.clicked(), r = op.scroll.rclicked();
        // Left is faster and right slower, wrapping at the ends: a left click takes 8 to 4 and 1
        // to 16, a right click 16 to 1.
        if (l) global.scroll_divider = global.scroll_divider <= 1 ? 16 : global.scroll_divider / 2;
        if (r) global.scroll_divider = global.scroll_divider >= 16 ? 1 : global.scroll_divider * 2;
        if (l || r) op.scroll.rename(scroll_text(global.scroll_divider));
    }
    // A higher number means a slower mouse, so the ">" button is the slower one.
    const bool slower = op.speed[1].clicked(), faster = op.speed[0].clicked();
    if (faster && global.mspeed > 1) --global.mspeed;
    if (slower && global.mspeed < 9) ++global.mspeed;
    if (faster || slower) input::set_mouse_speed(global.mspeed, global.mspeed);
    if (op.showbattle.clicked() || op.showbattle.rclicked()) {
        global.battle_animation = global.battle_animation == 1 ? 0 : 1;
        op.showbattle.rename(global.battle_animation == 1 ? "ON" : "OFF");
    }
    if (op.back.clicked()) {
        const std::string name = op.netname.current_text();
        // An empty name is replaced by "Default", while the server line is stored as typed, even
        // when empty.
        global.orignetname = name.empty() ? "Default" : name;
        global.netlobby = op.netserver.current_text();
        op.first = true;
        return leave;
    }
    draw_mouse(0);
    return stay;
}
