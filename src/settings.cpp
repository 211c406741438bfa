#include "settings.h"

#include "debuglog.h"
#include "platform/files.h"

#include <allegro.h>
#include <cstdio>

const char* const DEFAULT_LOBBY_HOST = "localhost";
const char* const SETTINGS_FILE = "data/quillfront.ini";

_globalsettings global;

static const char* const SECTION = "quillfrontsettings";

std::string config_string(const char* section, const char* key, const char* missing) {
    const char* s = get_config_string(section, key, missing);
    return s ? std::string(s) : std::string();
}

void load_global_settings() {
    global.sound = true;
    global.mspeed = get_config_int(SECTION, "mousespeed", 2);
    global.volume = get_config_int(SECTION, "sfxvolume", 50);
    global.music_volume = get_config_int(SECTION, "musicvolume", 50);
    global.fullscreen = get_config_int(SECTION, "fullscreen", 0) != 0;
    global.maporder = get_config_int(SECTION, "maporder", 0);
    global.screen_width = get_config_int(SECTION, "screen_width", 800);
    global.screen_height = get_config_int(SECTION, "screen_height", 600);
    global.scroll_divider = get_config_int(SECTION, "scrolldivider", 4);
    global.AI_scroll_divider = get_config_int(SECTION, "AIscrolldivider", 2);
    global.battle_animation = get_config_int(SECTION, "battleanimation", 1);
    global.orignetname = config_string(SECTION, "netname", "Default");
    global.netlobby = config_string(SECTION, "netlobby", DEFAULT_LOBBY_HOST);
    global.lastmap = config_string(SECTION, "lastmap", "");

    // A divider of 0 would divide by zero in the scrolling. The corrected
    // value reaches the file with the write-back at exit; the file-backed
    // configuration itself is never changed in memory, so Allegro has nothing
    // of its own to write over the renamed file when it shuts down.
    if (global.scroll_divider < 1 || global.scroll_divider > 16) global.scroll_divider = 4;
    if (global.AI_scroll_divider < 1 || global.AI_scroll_divider > 16) global.AI_scroll_divider = 2;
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
        set_config_int(SECTION, "mousespeed", global.mspeed);
        set_config_int(SECTION, "sfxvolume", global.volume);
        set_config_int(SECTION, "musicvolume", global.music_volume);
        set_config_int(SECTION, "fullscreen", global.fullscreen ? 1 : 0);
        set_config_int(SECTION, "maporder", global.maporder);
        set_config_int(SECTION, "screen_width", global.screen_width);
        set_config_int(SECTION, "screen_height", global.screen_height);
        set_config_int(SECTION, "scrolldivider", global.scroll_divider);
        set_config_int(SECTION, "AIscrolldivider", global.AI_scroll_divider);
        set_config_int(SECTION, "battleanimation", global.battle_animation);
        set_config_string(SECTION, "netname", global.orignetname.c_str());
        set_config_string(SECTION, "netlobby", global.netlobby.c_str());
        set_config_string(SECTION, "lastmap", global.lastmap.c_str());
        flush_config_file();
        pop_config_state();
        // Allegro's flush reports nothing: read the file back before trusting it.
        push_config_state();
        set_config_file(tmp.c_str());
        // An empty text removes its key, so an absent key reads back as empty.
        const char* back = get_config_string(SECTION, "lastmap", "");
        const bool written =
            back && global.lastmap == back &&
            get_config_int(SECTION, "mousespeed", global.mspeed + 1) == global.mspeed &&
            get_config_int(SECTION, "battleanimation", global.battle_animation + 1) ==
                global.battle_animation;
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
