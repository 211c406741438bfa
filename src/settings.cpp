#include "settings.h"

#include "config.h"
#include "debuglog.h"
#include "netprotocol.h"
#include "platform/files.h"

#include <allegro.h>
#include <cstdint>
#include <cstdio>

const char* const DEFAULT_LOBBY_HOST = "localhost";
const char* const SETTINGS_FILE = "data/quillfront.ini";

_globalsettings global;

static const char* const SECTION = "quillfrontsettings";

namespace {

// One key of the settings section: its field of `global`, the value used when
// it is missing and, for a number, the range outside which that value is used
// too. Reading and writing both go down this one table, in its order.
struct setting_key {
    const char* key;
    int32_t _globalsettings::*number;   // a number,
    bool _globalsettings::*flag;        // or a flag (any non-zero number is true),
    std::string _globalsettings::*text; // or a text
    int32_t fallback;
    int32_t lo, hi;
    const char* fallback_text;
};

setting_key number(const char* key, int32_t _globalsettings::*field, int32_t fallback,
                   int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    return {key, field, nullptr, nullptr, fallback, lo, hi, nullptr};
}

setting_key flag(const char* key, bool _globalsettings::*field, bool fallback) {
    return {key, nullptr, field, nullptr, fallback ? 1 : 0, INT32_MIN, INT32_MAX, nullptr};
}

setting_key text(const char* key, std::string _globalsettings::*field, const char* fallback) {
    return {key, nullptr, nullptr, field, 0, 0, 0, fallback};
}

// The ranges are those the options screen offers. A screen size below 800 by
// 600 is raised at start-up, and one beyond the desktop lowered there.
const setting_key KEYS[] = {
    number("mousespeed", &_globalsettings::mspeed, 2, 1, 9),
    number("sfxvolume", &_globalsettings::volume, 50, 0, 100),
    number("musicvolume", &_globalsettings::music_volume, 50, 0, 100),
    flag("fullscreen", &_globalsettings::fullscreen, false),
    number("maporder", &_globalsettings::maporder, 0, 0, 2),
    number("screen_width", &_globalsettings::screen_width, 800, 1),
    number("screen_height", &_globalsettings::screen_height, 600, 1),
    // A divider of 0 would divide by zero in the scrolling.
    number("scrolldivider", &_globalsettings::scroll_divider, 4, 1, 16),
    number("AIscrolldivider", &_globalsettings::AI_scroll_divider, 2, 1, 16),
    // 1 animates battles, any other number doesn't.
    number("battleanimation", &_globalsettings::battle_animation, 1),
    text("netname", &_globalsettings::orignetname, "Default"),
    text("netlobby", &_globalsettings::netlobby, DEFAULT_LOBBY_HOST),
    text("lastmap", &_globalsettings::lastmap, ""),
};

// The one conversion of every number of the section: a missing key gives its
// default; a value that is no whole number or lies outside its range gives
// the default too, with a log line.
int32_t read_number(const setting_key& k) {
    return config_number(SECTION, k.key, std::string("Setting ") + k.key, k.fallback, k.lo, k.hi);
}

void read_key(const setting_key& k) {
    if (k.text)
        global.*k.text = config_string(SECTION, k.key, k.fallback_text);
    else if (k.flag)
        global.*k.flag = read_number(k) != 0;
    else
        global.*k.number = read_number(k);
}

// The text a key is written as: numbers in decimal, flags as 0 or 1.
std::string value_text(const setting_key& k) {
    if (k.text) return global.*k.text;
    if (k.flag) return global.*k.flag ? "1" : "0";
    return std::to_string(global.*k.number);
}

// What Allegro reads back of a written value: it drops the blanks around it.
std::string as_read_back(const std::string& v) {
    const size_t first = v.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return v.substr(first, v.find_last_not_of(" \t") - first + 1);
}

} // namespace

// A value out of its range is corrected in `global` only and reaches the file
// with the write-back at exit: the file-backed configuration itself is never
// changed in memory, so Allegro has nothing of its own to write over the
// renamed file when it shuts down.
void load_global_settings() {
    global.sound = true;
    for (const setting_key& k : KEYS) read_key(k);
    // Peers refuse names they can't hold; the file may say anything.
    global.orignetname = usable_netname(global.orignetname);
}

static bool copy_file(const std::string& from, const std::string& to) {
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    if (FILE* in = std::fopen(from.c_str(), "rb")) {
        char buf[8192];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            if (std::fwrite(buf, 1, n, out) != n) ok = false;
        if (std::ferror(in)) ok = false;
        std::fclose(in);
    }
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

bool save_global_settings(const std::string& path) {
    bool copied = false;
    const bool ok = files::write_atomically(path, [&](const std::string& tmp) {
        // The temporary file starts as a copy of the settings file, so the unit
        // and army tables and every other section are carried over as they are.
        if (!copy_file(path, tmp)) {
            qfdebug("Error writing settings to " + tmp);
            return false;
        }
        copied = true;
        push_config_state();
        set_config_file(tmp.c_str());
        for (const setting_key& k : KEYS) set_config_string(SECTION, k.key, value_text(k).c_str());
        flush_config_file();
        pop_config_state();
        // Allegro's flush reports nothing: read the file back before trusting it.
        // An empty text removes its key, so an absent key reads back as empty.
        push_config_state();
        set_config_file(tmp.c_str());
        bool written = true;
        for (const setting_key& k : KEYS)
            if (config_string(SECTION, k.key, "") != as_read_back(value_text(k))) written = false;
        pop_config_state();
        return written;
    });
    if (!ok && copied) qfdebug("Error writing settings to " + path);
    return ok;
}

int effective_volume() {
    return (global.volume < 0 || global.volume > 100) ? 50 : global.volume;
}

int effective_music_volume() {
    return (global.music_volume < 0 || global.music_volume > 100) ? 50 : global.music_volume;
}

int effective_maporder() {
    return (global.maporder < 0 || global.maporder > 2) ? 0 : global.maporder;
}
