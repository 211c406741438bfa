// Starts Allegro without a display, once per test program: configuration
// files, memory bitmaps and PNG loading work there.
#pragma once

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace qf_test {

inline void start_allegro_headless() {
    static bool started = false;
    if (started) return;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        throw std::runtime_error("install_allegro(SYSTEM_NONE) failed");
    started = true;
}

} // namespace qf_test
