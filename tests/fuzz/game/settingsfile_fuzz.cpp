// The settings file: the check before Allegro's reader, the reader, the
// settings and the unit and army tables read from it, and the write-back. A
// file the check passes must be read to its end (run with -timeout: Allegro's
// reader loops for ever on some bytes), one it refuses is set aside whole,
// and the game never writes a file it would refuse.
#include "game_fuzz.h"

#include "settings.h"
#include "tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* const path = "quillfront.ini";
    const std::string bad = std::string(path) + ".bad";
    std::remove(bad.c_str());
    game_fuzz::write(path, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool refused = !settings_text_problem(text).empty();
    if (select_settings_file(path).empty() == refused) std::abort();
    if (refused && game_fuzz::read(bad) != text) std::abort();
    load_global_settings();
    load_army_settings();
    load_unit_settings();
    if (save_global_settings(path) && !settings_text_problem(game_fuzz::read(path)).empty())
        std::abort();
    game_fuzz::keep_log_small();
    return 0;
}
