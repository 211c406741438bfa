#include "settings.h"

#include "debuglog.h"
#include "names.h"
#include "platform/files.h"
#include "platform/inifile.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

const char* const DEFAULT_LOBBY_HOST = "localhost";
const char* const SETTINGS_FILE = "data/quillfront.ini";

_globalsettings global;

static const char* const SECTION = "quillfrontsettings";

// The shipped settings file, built into the game (tools/tables/embed_text.cmake).
extern const unsigned char SHIPPED_SETTINGS[];
extern const std::size_t SHIPPED_SETTINGS_SIZE;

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
    const ini::Number n =
        ini::number(SECTION, k.key, std::string("Setting ") + k.key, k.fallback, k.lo, k.hi);
    if (!n.complaint.empty()) qfdebug(n.complaint);
    return n.value;
}

void read_key(const setting_key& k) {
    if (k.text)
        global.*k.text = ini::text(SECTION, k.key, k.fallback_text);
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

const std::size_t SETTINGS_MAX_BYTES = 1 << 20;

// What select_settings_file did with a file it couldn't use.
struct set_aside {
    std::string path;          // the file selected
    bool from_shipped = false; // renamed away: a fresh file starts from the shipped one
} selected;

// The file's bytes (at most one past the most it may hold, which tells a file
// that is too large), and why it can't be read ("" when it can). A missing
// file reads as empty; `missing` tells it.
std::string read_settings_text(const std::string& path, std::string& text,
                               bool* missing = nullptr) {
    if (missing) *missing = false;
    switch (files::read_regular(path, SETTINGS_MAX_BYTES, text)) {
    case files::ReadResult::OK:
        return settings_text_problem(text);
    case files::ReadResult::MISSING:
        if (missing) *missing = true;
        return "";
    case files::ReadResult::TOO_LARGE:
        return "it is larger than 1 MiB";
    case files::ReadResult::NOT_A_FILE:
        return "it is not a regular file";
    default:
        return "it can't be opened";
    }
}

void use_text(const std::string& text) {
    ini::use_text(text.data(), text.size());
}

void use_shipped() {
    ini::use_text(reinterpret_cast<const char*>(SHIPPED_SETTINGS), SHIPPED_SETTINGS_SIZE);
}

// A text the reader can take as the value of a key.
bool readable_value(const std::string& v) {
    return settings_text_problem(v + "\n").empty();
}

std::string byte_at(std::size_t i) {
    return " (byte " + std::to_string(i) + ")";
}

} // namespace

// Found by feeding Allegro 4.4's reader: its decoder reads a lead byte's ones
// as the length (up to eight bytes for 0xFF), stops at a byte that is no
// continuation byte, and keeps the value in 32 bits; the reader then never
// gets past a character of 2^30 or more.
std::string settings_text_problem(const std::string& text) {
    if (text.size() > SETTINGS_MAX_BYTES) return "it is larger than 1 MiB";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) return "it holds a NUL byte" + byte_at(i);
        if (lead < 0xC0) continue;
        int length = 1;
        while (length < 8 && (lead & (0x80 >> length))) ++length;
        uint32_t c = lead & ((1u << (8 - length)) - 1);
        int k = 1;
        for (; k < length; ++k) {
            if (i + k == text.size()) {
                if (lead >= 0xFD) return "it ends inside a character" + byte_at(i);
                break;
            }
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) break;
            c = (c << 6) | (next & 0x3F);
        }
        if (k == length && c >= 0x40000000u && c < 0x80000000u)
            return "it holds a character the reader can't get past" + byte_at(i);
    }
    return "";
}

std::string select_settings_file(const std::string& path, const tables_check& check) {
    selected = set_aside();
    selected.path = path;
    std::string text;
    bool missing = false;
    std::string problem = read_settings_text(path, text, &missing);
    std::string verb = "can't be read";
    // The bytes just read are what is used: the file is opened once.
    if (problem.empty()) {
        use_text(text);
        if (!check) return "";
        problem = check();
        if (problem.empty()) return "";
        verb = "can't be used";
        // The file is blamed only when the shipped tables do better; else
        // the step of start-up that needs them says what is wrong.
        use_shipped();
        if (!check().empty()) {
            use_text(text);
            check();
            return "";
        }
    }
    use_shipped();
    std::string why, what;
    if (missing) {
        // Nothing to set aside: the write-back at exit makes the file.
        selected.from_shipped = true;
        why = "The settings file " + path + " is missing.";
        what = "The game runs on the shipped settings.";
    } else {
        const std::string bad = path + ".bad";
        selected.from_shipped = files::rename_file(path, bad).ok();
        why = "The settings file " + path + " " + verb + ": " + problem + ".";
        // A file that stays where it is is written over by nobody.
        what = selected.from_shipped
                   ? "It is kept as " + bad + ", and the game runs on the shipped settings."
                   : "It can't be renamed to " + bad +
                         ": the game runs on the shipped settings "
                         "and writes none at exit.";
    }
    if (check) check(); // the tables of what is selected now
    qfdebug(why + " " + what);
    return why + "\n" + what;
}

// A value out of its range is corrected in `global` only and reaches the file
// with the write-back at exit. The configuration was given to Allegro as bytes,
// not as a file, so it has nothing of its own to write when it shuts down.
void load_global_settings() {
    global.sound = true;
    for (const setting_key& k : KEYS) read_key(k);
    // Peers refuse names they can't hold; the file may say anything.
    global.orignetname = usable_netname(global.orignetname);
}

bool save_global_settings(const std::string& path) {
    return save_settings(path).ok();
}

files::Result save_settings(const std::string& path) {
    // The new file starts as the settings file, so the unit and army tables
    // and every other section are carried over as they are; after a file was
    // set aside, as the shipped one.
    const bool fresh = path == selected.path && selected.from_shipped;
    std::string base;
    if (fresh) {
        base.assign(reinterpret_cast<const char*>(SHIPPED_SETTINGS), SHIPPED_SETTINGS_SIZE);
    } else {
        // One start-up set aside, or one put there since.
        const std::string problem = read_settings_text(path, base);
        if (!problem.empty()) {
            qfdebug("Not writing settings over " + path + ", which can't be read: " + problem);
            return {EINVAL};
        }
    }
    // What each key is written as.
    std::vector<std::pair<const char*, std::string>> values;
    for (const setting_key& k : KEYS) {
        std::string v = value_text(k);
        if (k.text && !readable_value(v)) {
            qfdebug(std::string("Setting ") + k.key + " can't be written as it is, writing " +
                    k.fallback_text);
            v = k.fallback_text;
        }
        values.emplace_back(k.key, v);
    }
    // The whole new text is made in memory and read back before a byte of it
    // goes to the disk, where every write is checked.
    std::string text;
    bool made = ini::edited_text(base, SECTION, values, text);
    if (made) {
        // An empty text removes its key, so an absent key reads back as empty.
        const ini::SelectedText file(text);
        for (const auto& v : values)
            if (ini::text(SECTION, v.first, "") != as_read_back(v.second)) made = false;
    }
    if (!made) {
        qfdebug("Error writing settings to " + path + ": the new settings can't be made");
        return {EIO};
    }
    const files::Result written = files::write_atomically(path, text);
    if (!written) {
        qfdebug("Error writing settings to " + path + ": " + files::system_reason(written));
        return written;
    }
    if (fresh) selected.from_shipped = false;
    return written;
}

std::string settings_failure_line(const files::Result& r, const std::string& path) {
    if (r) return "";
    const std::string why = r.error == EINVAL ? path + " can't be read and is kept as it is"
                            : r.error == EIO  ? "they can't be made"
                                              : files::failure_reason(r, path);
    return "Your settings were not saved: " + why;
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
