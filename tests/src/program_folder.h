// A run-time folder for the whole program, made in the current folder: the font, the
// saved-game script, the settings file (the caller's settings section, then the shipped unit,
// army and character tables), the shipped picture sets, and misc and mouse sets of its own
// whose pictures a test can tell apart on the screen.
#pragma once

#include "platform/files.h"
#include "testutil.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qf_test {

const char* const FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const int MISC_PICTURES = 59; // as the data set makes them
const int INTRO_PICTURE = 44;

// The shipped settings file's tables: everything from its unit table on.
inline std::string shipped_tables() {
    const std::string ini = read_file(std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini");
    const std::size_t at = ini.find("[unitnames]");
    return at == std::string::npos ? std::string() : ini.substr(at);
}

inline bool solid_png(const std::string& path, int w, int h, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    return files::write_png(path, w, h, px).ok();
}

// The misc set: plain grey 4 x 4 pictures, the intro a full 800 x 600 screen of (r, g, b);
// the mouse set: two small yellow pictures.
inline bool make_program_folder(const std::string& settings, std::uint8_t r, std::uint8_t g,
                                std::uint8_t b) {
    const std::string shipped = std::string(QF_SOURCE_DIR) + "/data/graphics/";
    for (const char* d : {"data", "data/graphics", "data/graphics/misc", "data/graphics/mouse",
                          "scripts", "saves", "maps"})
        mkdir(d, 0755);
    for (const char* s :
         {"explosions", "stats", "tiles", "units", "army1.png", "army2.png", "army3.png"})
        if (symlink((shipped + s).c_str(), (std::string("data/graphics/") + s).c_str()) != 0)
            return false;
    write_file("data/rock.ttf", read_file(FONT_FILE));
    write_file("scripts/gamesaves.lua",
               read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
    write_file("data/quillfront.ini", settings + "\n" + shipped_tables());
    for (int i = 0; i < MISC_PICTURES; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "data/graphics/misc/%02d.png", i);
        const bool ok = i == INTRO_PICTURE ? solid_png(name, 800, 600, r, g, b)
                                           : solid_png(name, 4, 4, 90, 90, 90);
        if (!ok) return false;
    }
    return solid_png("data/graphics/mouse/0.png", 8, 8, 255, 255, 0) &&
           solid_png("data/graphics/mouse/1.png", 8, 8, 255, 255, 0);
}

} // namespace qf_test
