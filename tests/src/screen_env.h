// Shared set-up of the widget and screen tests: Allegro without a display, the
// three fonts from a system font, and a mouse placed by hand.
#pragma once

#include "allegro_env.h"
#include "bitmapdat.h"
#include "draw.h"

#include <allegro.h>
#include <memory>
#include <stdexcept>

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

inline void put_mouse(int x, int y, int buttons) {
    mouse_x = x;
    mouse_y = y;
    mouse_b = buttons;
}

} // namespace qf_test
