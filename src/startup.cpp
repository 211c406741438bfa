#include "startup.h"
#include "startup_internal.h"

#include "buildings.h"
#include "debuglog.h"
#include "draw.h"
#include "fire.h"
#include "gamesaves.h"
#include "graphics.h"
#include "logic.h"
#include "luastate.h"
#include "mainloop.h"
#include "mainmenu.h"
#include "map.h"
#include "netlobby.h"
#include "networking.h"
#include "particles.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "structs.h"
#include "tables.h"
#include "unitdraw.h"
#include "units.h"

#include <algorithm>
#include <alleggl.h>
#include <allegro.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <tuple>

static const int MIN_WIDTH = 800;
static const int MIN_HEIGHT = 600;
// How long the goodbye screen tells of settings that were not saved, unless
// a key is pressed first.
static const int GOODBYE_NOTICE_MS = 5000;

bool areasort(const screen_mode& a, const screen_mode& b) {
    const int64_t area_a = int64_t(a.first) * a.second, area_b = int64_t(b.first) * b.second;
    return std::tie(area_a, a.first, a.second) < std::tie(area_b, b.first, b.second);
}

std::vector<screen_mode> make_screen_modes(const std::vector<screen_mode>& driver_modes) {
    std::vector<screen_mode> modes;
    for (const screen_mode& m : driver_modes)
        if (m.first >= MIN_WIDTH && m.second >= MIN_HEIGHT) modes.push_back(m);
    for (const screen_mode& m : {screen_mode(800, 600), screen_mode(1024, 768),
                                 screen_mode(1280, 960), screen_mode(1280, 1024)})
        modes.push_back(m);
    std::sort(modes.begin(), modes.end(), areasort);
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

static std::vector<screen_mode> driver_modes() {
    std::vector<screen_mode> modes;
    if (GFX_MODE_LIST* list = get_gfx_mode_list(GFX_OPENGL_FULLSCREEN)) {
        for (int i = 0; i < list->num_modes; ++i)
            modes.emplace_back(list->mode[i].width, list->mode[i].height);
        destroy_gfx_mode_list(list);
    }
    return modes;
}

screen_mode requested_mode(int w, int h, bool fullscreen, int desktop_w, int desktop_h) {
    const int most_w = !fullscreen && desktop_w > 0 ? desktop_w : MAX_WINDOW_SIDE;
    const int most_h = !fullscreen && desktop_h > 0 ? desktop_h : MAX_WINDOW_SIDE;
    return {std::max(std::min(w, most_w), MIN_WIDTH), std::max(std::min(h, most_h), MIN_HEIGHT)};
}

static const char* window_word(bool fullscreen) {
    return fullscreen ? "fullscreen" : "windowed";
}

static std::string size_text(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// A window larger than the desktop would cost memory for pixels nobody sees.
static bool set_up_screen(int desktop_w, int desktop_h) {
    const screen_mode m = requested_mode(global.screen_width, global.screen_height,
                                         global.fullscreen, desktop_w, desktop_h);
    const int w = m.first, h = m.second;
    if (w < global.screen_width || h < global.screen_height)
        qfdebug("The screen size " + size_text(global.screen_width, global.screen_height) +
                " is larger than " +
                (!global.fullscreen && desktop_w > 0 ? "the desktop, " : "the game allows, ") +
                "using " + size_text(w, h));
    qfdebug("Trying to set the screen to " + size_text(w, h) + ", " +
            window_word(global.fullscreen) + "...");
    // The fallback leaves the setting as it was; the log says what was set.
    bool fullscreen = global.fullscreen;
    if (!gfx::setup_screen(w, h, fullscreen, 32, 8, 0)) {
        qfdebug("Error setting graphics mode (" + size_text(w, h) + ", " + window_word(fullscreen) +
                ").  Trying default (800 x 600, windowed)");
        fullscreen = false;
        if (!gfx::setup_screen(MIN_WIDTH, MIN_HEIGHT, false, 32, 8, 0)) {
            qfdebug("Error setting default screen resolution, too!");
            return false;
        }
    }
    qfdebug("   ...done");
    global.screen_width = gfx::screen_width();
    global.screen_height = gfx::screen_height();
    qfdebug("Resolution is " + size_text(global.screen_width, global.screen_height) + ", " +
            window_word(fullscreen));
    return true;
}

static void load_fonts() {
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    normal.load("data/rock.ttf", 12, 12, black);
    med.load("data/rock.ttf", 13, 14, black);
    big.load("data/rock.ttf", 20, 20, black);
    narrow.load("data/rock.ttf", 7, 12, black);
}

void install_game_hooks() {
    // A dead unit's explosion is queued; an unloaded unit lands in a puff of
    // smoke, and takes the building.
    unitevents.explode = init_explode;
    unitevents.smoke = [](int px, int py) { create_particle(px, py, P_SMOKE); };
    unitevents.capture = capture_building;
    // The world's drawing asks the game screen. Set before any game: until a
    // turn starts no unit can move, so none is marked, and nothing is hidden
    // or scrolls.
    drawhooks.player_in_turn = player_in_turn;
    drawhooks.hide_removed_units = hide_removed_units;
    view_is_scrolling = scrolling_view;
}

std::string start_folder_problem() {
    if (files::is_folder("data") && files::is_folder("scripts")) return "";
    // The program lies in that folder or, built, one below it.
    const auto holds_data = [](const std::string& f) {
        return !f.empty() && files::is_folder(f + "/data") && files::is_folder(f + "/scripts");
    };
    std::string home = files::program_folder();
    if (!holds_data(home)) home = home.substr(0, home.rfind('/'));
    const std::string here = files::current_folder();
    const std::string folder =
        holds_data(home) ? home : std::string("the folder that holds data/ and scripts/");
    return "Quillfront must be started from " + folder + ": " +
           (here.empty() ? std::string("this folder") : here) + " has no data/ or no scripts/.";
}

void tell_start_folder(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    // Where a window can open, the line is shown in the windowing library's
    // message box too.
    if (allegro_init() == 0) allegro_message("%s\n", line.c_str());
}

std::string settings_tables_problem() {
    const std::string tables = load_tables_problem();
    return tables.empty() ? unit_pictures_problem() : tables;
}

std::string init_everything() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    qfdebug("  Setup::SetupProgram()...");
    if (!gfx::setup_program()) return "Couldn't set up the program for some reason.";
    qfdebug("    ...done");

    set_close_button_callback(close_button_handler);
    // Allegro's own handlers shut it down inside the signal, which deadlocks
    // when the signal lands in a GL call; a request to stop is taken like the
    // close button, at the next tick.
    std::signal(SIGTERM, quit_signal_handler);
    std::signal(SIGINT, quit_signal_handler);
    set_window_title("Quillfront");

    // A file without tables the game can be drawn and played with is put
    // aside like an unreadable one.
    const std::string notice = select_settings_file(SETTINGS_FILE, settings_tables_problem);
    if (!notice.empty()) show_title_notice(notice);
    qfdebug("  loading settings...");
    load_global_settings();

    if (!lua_state::get_instance()) return "Error: Can't initialize Lua";

    int dw = 0, dh = 0;
    if (get_desktop_resolution(&dw, &dh) != 0) dw = dh = 0;
    if (!global.fullscreen && dw > 0 && (dw < MIN_WIDTH || dh < MIN_HEIGHT)) {
        allegro_message("Your desktop resolution is too low!  It needs to be at least 800x600 "
                        "to play Quillfront in windowed mode.  If your monitor can do higher "
                        "resolutions and you want to play the game in fullscreen, open up "
                        "data/quillfront.ini and change fullscreen to 1.");
        return "Error: Desktop resolution too low, exiting.";
    }

    // Read with the settings file's check; here the shipped ones can still
    // lack them, when the data is broken beyond what set-up mends.
    if (NUM_UNITS == 0) return std::string(SETTINGS_FILE) + " holds no unit table";
    qfdebug("    ...done");

    qfdebug("Setting up the screen...");
    global.screenmodes = make_screen_modes(driver_modes());
    if (!set_up_screen(dw, dh)) return "Error setting up graphics";

    XTILES = static_cast<uint16_t>(global.screen_width / MAP_TILE_SIZE - 5);
    YTILES = static_cast<uint16_t>(global.screen_height / MAP_TILE_SIZE);

    qfdebug("Loading fonts...");
    load_fonts();
    qfdebug("   ...done");

    // Straight onto the canvas: nothing else can be drawn yet.
    gfx::fill_canvas(gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    big.set_colour(gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    big.print("Loading...", 20, 30);
    gfx::present();

    install_int_ex(timer_handler, BPS_TO_TIMER(TICKS_PER_SECOND));

    qfdebug("Loading sounds...");
    global.sound = init_sound();
    if (!global.sound) qfdebug("  Couldn't set up sound, continuing without music or sound...");
    global.networking = init_networking();
    if (!global.networking)
        qfdebug("  Couldn't set up networking, continuing without networked multiplayer...");
    if (global.sound) load_sounds();
    qfdebug("   ...done");

    const std::string short_set = load_graphics();
    if (!short_set.empty()) return short_set;
    worldmap = _map(15, 15);
    install_game_hooks();
    return "-";
}

void shut_down() {
    qfdebug("Game over, exiting...");
    qfdebug("Saving settings...");
    // Written through a temporary file and renamed into place; Allegro's own
    // write-back at exit has nothing left to write.
    const std::string unsaved = settings_failure_line(save_settings());
    finish_background_saves();

    drawqueue.clear();
    buffer_clear_to_color(qf_rgb(0, 0, 0));
    buffer_textout_ex(big, "Goodbye", 5, 5, qf_rgb(255, 255, 255), 1.0f);
    if (!unsaved.empty()) buffer_textout_ex(normal, unsaved, 5, 45, qf_rgb(255, 255, 255), 1.0f);
    draw_all(true);
    // This session's changes are lost: the player is given time to read why.
    if (!unsaved.empty()) {
        input::clear_keys();
        for (int waited = 0; waited < GOODBYE_NOTICE_MS && !input::key_waiting(); waited += 20)
            rest(20);
    }

    qfdebug("Unloading army bitmaps...");
    free_characters();
    shutdown_sound();
    unload_graphics();

    qfdebug("Shutting down networking...");
    // The listed games' previews go while the GL context still exists.
    clear_gamelist();
    stop_networking();
    qfdebug("Done.");

    qfdebug("Finished unloading everything, exiting...");
    // The fonts' textures go while the GL context still exists.
    normal.unload();
    med.unload();
    big.unload();
    narrow.unload();
    allegro_exit();
    qfdebug("Done.");
}
