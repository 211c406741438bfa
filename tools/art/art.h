// Shared declarations of the picture generator.
#pragma once

#include <string>
#include <vector>

#include "tools/paint/canvas.h"

namespace art {

using namespace paint;

// What the generator needs to know of one unit type of the table.
struct UnitInfo {
    std::string section; // section name, e.g. "Shield_Generator"
    int movetype = 0, basetype = 0;
    bool cancapture = false, healthdep = false;
    int attackdelay = 0;
};

// Number of sprite pictures a type needs for the indices the game computes.
int sprite_count(const UnitInfo& u);

// Writes picture `index` of a set as a zero-padded two-digit file name.
void save(const Canvas& c, const std::string& dir, int index);
void save_named(const Canvas& c, const std::string& path);

// Palette shared by the sets.
namespace pal {
inline Rgba ink() {
    return rgb(24, 22, 20, 0.92f);
}
inline Rgba body() {
    return rgb(222, 218, 206);
} // takes the team tint
inline Rgba body2() {
    return rgb(190, 186, 176);
} // shaded body
inline Rgba metal() {
    return rgb(96, 98, 100);
}
inline Rgba dark() {
    return rgb(58, 58, 60);
}
inline Rgba track() {
    return rgb(46, 44, 42);
}
inline Rgba glass() {
    return rgb(150, 190, 205);
}
inline Rgba grass() {
    return rgb(104, 156, 70);
}
inline Rgba sand() {
    return rgb(226, 206, 150);
}
inline Rgba sea() {
    return rgb(40, 92, 168);
}
} // namespace pal

struct Env {
    std::string out; // data/graphics
    std::vector<UnitInfo> units;
};

void make_units(const Env& env);
void make_tiles(const Env& env);
void make_small(const Env& env);   // misc small pictures, mouse, explosions
void make_screens(const Env& env); // full-screen and panel pictures of misc
void make_stats(const Env& env);
void make_portraits(const Env& env);

// Helpers for screens, shared by several sets.
void hex_large(Mask& m, float x, float y);
void hex_small(Mask& m, float x, float y);
void title_text(Canvas& c, const std::string& s, float px, float x, float y, Align a, Rgba fill,
                Rgba edge);

} // namespace art
