// Picture sets made in memory and helpers for reading the draw queue, for the
// tests of the world's drawing.
#pragma once

#include "draw.h"
#include "graphics.h"
#include "unitdraw.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qf_test {

// Fills a set with n opaque pictures of w x h (each a different grey, so
// pictures can be told apart by their pixels too).
inline void fill_set(bitmapdat& s, int n, int w = 32, int h = 32) {
    s.destroy();
    for (int i = 0; i < n; ++i)
        s.b.push_back(std::make_unique<gfx::Bitmap>(w, h, gfx::Rgba(i / 64.0f, 0.5f, 0.5f, 1.0f)));
    s.size = n;
}

inline void add_picture(bitmapdat& s, int w, int h) {
    s.b.push_back(std::make_unique<gfx::Bitmap>(w, h, gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f)));
    s.size = static_cast<int>(s.b.size());
}

// The number of picture p within set s, -1 when it is not one of them.
inline int picture_index(const bitmapdat& s, const gfx::Bitmap* p) {
    for (size_t i = 0; i < s.b.size(); ++i)
        if (s.b[i].get() == p) return static_cast<int>(i);
    return -1;
}

inline std::vector<drawthing> of_type(drawcommand t) {
    std::vector<drawthing> out;
    for (const drawthing& d : drawqueue)
        if (d.type == t) out.push_back(d);
    return out;
}

// Particles recorded through the drawing hooks.
struct Particle {
    int x, y, kind;
};
inline std::vector<Particle>& particles() {
    static std::vector<Particle> p;
    return p;
}
inline void record_particles() {
    particles().clear();
    drawhooks.particle = [](int x, int y, int kind) { particles().push_back({x, y, kind}); };
}
inline int count_kind(int kind) {
    int n = 0;
    for (const Particle& p : particles()) n += p.kind == kind;
    return n;
}

// Every picture set the world's drawing uses, with the data set's sizes:
// 32-pixel tiles (sea 0 a 96-pixel strip) and 59 misc pictures; 20 sprites
// of each test unit type (facings, capture pose, cooldown), 50 for the
// Walker, which has health pictures.
inline void fill_world_sets() {
    fill_set(land, 21);
    fill_set(river, 16);
    fill_set(sea, 0);
    add_picture(sea, 96, 32);
    add_picture(sea, 32, 32);
    fill_set(shoal, 26);
    fill_set(buildings, 5);
    fill_set(special, 2);
    fill_set(glb, 59);
    land.name = "land tiles";
    glb.name = "misc bitmaps";
    for (int t = 0; t < NUM_TEST_TYPES; ++t) fill_set(units[t], t == T_WALKER ? 50 : 20);
    init_tile_animations();
}

inline void empty_world_sets() {
    for (bitmapdat* s : {&land, &river, &sea, &shoal, &buildings, &special, &glb}) s->destroy();
    for (bitmapdat& s : units) s.destroy();
    animated_tiles.clear();
}

} // namespace qf_test
