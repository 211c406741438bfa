// The production profile reader: any file read into the profile in use; what
// it read, written and read again, is the same profile.
#include "game_fuzz.h"

#include "ai_profile.h"
#include "tables.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game_fuzz::start();
    set_config_file("data/quillfront.ini");
    load_unit_settings();
    if (NUM_UNITS == 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    game_fuzz::write("p.ai", data, size);
    theai = _ai_type();
    load_ai_from_file("p.ai");
    const _ai_type read = theai;
    if (!save_ai_to_file("q.ai")) std::abort();
    theai = _ai_type();
    load_ai_from_file("q.ai");
    if (std::memcmp(read.weight, theai.weight, sizeof read.weight) != 0 ||
        std::memcmp(read.limit, theai.limit, sizeof read.limit) != 0)
        std::abort();
    game_fuzz::keep_log_small();
    return 0;
}
