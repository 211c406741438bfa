// Shared set-up of the widget and screen tests: Allegro without a display, the
// three fonts from a system font, and a mouse placed by hand.
#pragma once

#include "allegro_env.h"
#include "bitmapdat.h"
#include "draw.h"
#include "mouse.h"
#include "platform/input_sim.h"

#include <algorithm>
#include <allegro.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qf_test {

inline const char* const TEST_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline void load_test_fonts() {
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    if (!normal.loaded() &&
        !(normal.load(TEST_FONT, 12, 12, black) && med.load(TEST_FONT, 13, 14, black) &&
          big.load(TEST_FONT, 20, 20, black)))
        throw std::runtime_error("can't load the test font");
}

// Fonts are unloaded after each test, so each test starts with none.
inline void unload_test_fonts() {
    normal.unload();
    med.unload();
    big.unload();
}

// n white 4 x 4 pictures in a set, in place of the loaded ones.
inline void stand_in_pictures(bitmapdat& set, int n, const char* name) {
    for (int i = 0; i < n; ++i)
        set.b.push_back(std::make_unique<gfx::Bitmap>(4, 4, gfx::Rgba(1.0f, 1.0f, 1.0f)));
    set.size = n;
    set.name = name;
}

// The rows of text a list box with its left edge at x queued, top to bottom;
// from the first that begins with `start` when one is given.
inline std::vector<drawthing> list_rows(int x, const std::string& start = "") {
    std::vector<drawthing> rows;
    for (const drawthing& d : drawqueue)
        if (d.type == CLIPPED_TEXTOUT_EX && d.x == x + 2) rows.push_back(d);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const drawthing& a, const drawthing& b) { return a.y < b.y; });
    const auto from = std::find_if(rows.begin(), rows.end(), [&](const drawthing& d) {
        return d.str.compare(0, start.size(), start) == 0;
    });
    return std::vector<drawthing>(from, rows.end());
}

// The texts of the rows run together, and whether each was drawn whole within
// its clip.
inline std::string joined_rows(const std::vector<drawthing>& rows, bool& whole) {
    std::string s;
    whole = true;
    for (const drawthing& d : rows) {
        s += d.str;
        whole = whole && d.fnt->width(d.str) <= d.w;
    }
    return s;
}

inline void put_mouse(int x, int y, int buttons) {
    input::sim::mouse_at(x, y, buttons);
    take_mouse_buttons();
}

} // namespace qf_test
