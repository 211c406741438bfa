// A font that is still loaded when the program's globals are destroyed must
// not crash the exit.
#include <gtest/gtest.h>

#include "platform/font.h"

static gfx::Font still_loaded;

TEST(FontAtExit, LoadedGlobalFontIsDestroyedSafely) {
    ASSERT_TRUE(still_loaded.load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 12, 12,
                                  gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(still_loaded.loaded());
}
