// The settings record `global`: the player's settings from the settings file
// "data/quillfront.ini" (section "quillfrontsettings") and a few values of
// program state that several modules share.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Used when the settings file names no lobby server.
extern const char* const DEFAULT_LOBBY_HOST;
extern const char* const SETTINGS_FILE;

// The game status: which screen the main loop runs, and what each screen
// returns to pick the next. 3 and 8 run no screen.
enum game_status : int32_t {
    STATUS_QUIT = -1, // the main loop ends
    STATUS_MENU = 0,  // the front end
    STATUS_GAME = 1,
    STATUS_MAPEDIT = 2,
    STATUS_WINNER = 4,
    STATUS_INTRO = 5,
    STATUS_HELP = 6,
    STATUS_NETWORK = 7,
    STATUS_CREDITS = 9,
};
const int NUM_GAME_STATUSES = 10; // 0..9 index the main loop's screens

// Front-end menu numbers. A screen returns its own number to stay, MENU_TITLE
// to go back, or a game status (1, 2, 6, 7, 9) to leave the front end. 12 is
// no menu number.
enum menu_number : int32_t {
    MENU_TITLE = 10,
    MENU_HOTSEAT = 11,
    MENU_OPTIONS = 13,
    MENU_LOADGAME = 14,
};

struct _globalsettings {
    bool networking = false; // the networking library started
    bool sound = false;      // sound is up
    bool netgame = false;    // a network game is being set up or played
    bool fullscreen = false;
    int16_t surrenderval = 0;         // player surrendered to, -1 for nobody
    int32_t gamestatus = STATUS_QUIT; // a game_status: selects the main loop's screen
    int32_t mspeed = 0;
    int32_t volume = 0;       // effects, percent
    int32_t music_volume = 0; // percent
    int32_t maporder = 0;     // 0 by name, 1 by player count, 2 by area
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    int32_t scroll_divider = 1;
    int32_t AI_scroll_divider = 1;
    int32_t battle_animation = 0;
    std::string orignetname; // key "netname"
    std::string netname;     // the name in use; the lobby may replace it
    std::string netlobby;
    std::string lastmap;
    std::vector<std::pair<int32_t, int32_t>> screenmodes;
};

extern _globalsettings global;

// Why Allegro's configuration reader can't be given `text`, or "" when it
// can. Refused: more than 1 MiB; a NUL byte; a character the reader never
// gets past, which is one its UTF-8 decoder makes 2^30 or more (a lead byte
// 0xFD with five continuation bytes, 0xFE with six, 0xFF with seven, those
// two when their value wraps into that range); and a lead byte 0xFD to 0xFF
// that the end of the text cuts short, where the decoder reads on past the
// end.
std::string settings_text_problem(const std::string& text);

// Why the tables of the selected configuration can't start the game (no unit
// table, no army table, more unit types than pictures), or "" when they can.
// It reads the tables as it checks them.
using tables_check = std::function<std::string()>;

// Makes the settings file at path Allegro's configuration, from the bytes it
// reads once (only from a regular file: a named pipe or a folder in its
// place is unreadable). A file the reader can't be given, or whose tables
// `check` finds unusable while the shipped ones pass it, is renamed to
// path + ".bad" (replacing an older one) and the shipped settings, built into
// the game, are used instead; the write-back at exit then starts a fresh
// file from them. With a check, a missing file gives the shipped settings too
// (nothing is renamed). The result is the notice for the player in those
// cases (the reason also goes to the log), else empty. Without a check a
// missing file is selected as it is: it reads as empty. The check, when
// given, has read the selected configuration's tables last.
std::string select_settings_file(const std::string& path = SETTINGS_FILE,
                                 const tables_check& check = nullptr);

// Reads section "quillfrontsettings" of the selected configuration file. A
// number that is no whole number of 32 bits or lies outside its range (the
// options screen's) is logged and read as its default.
void load_global_settings();

// Writes the thirteen settings back into `path`, keeping every other section
// and key, whole or not at all (platform/files.h): a failed write leaves the
// old file as it was. A text the configuration reader couldn't read back is
// written as its default. After select_settings_file set a file aside, the
// other sections come from the shipped settings; when it couldn't, nothing
// is written over the file. False on failure, with the reason in the log.
bool save_global_settings(const std::string& path = SETTINGS_FILE);
// The same, with what the write came to: files::failure_reason tells the
// player why it failed (EINVAL for a file that is kept because it can't be
// read, EIO when the new text can't be made).
files::Result save_settings(const std::string& path = SETTINGS_FILE);
// The player's line for a result of save_settings that failed ("Your settings
// were not saved: " and why), empty for one that held.
std::string settings_failure_line(const files::Result& r, const std::string& path = SETTINGS_FILE);

// Checked at the point of use: out-of-range values fall back to defaults.
int effective_volume();       // 0..100, default 50
int effective_music_volume(); // 0..100, default 50
int effective_maporder();     // 0..2, default 0
