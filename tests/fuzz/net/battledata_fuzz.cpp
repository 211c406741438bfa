// The battle data (39) a joiner replays.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_BATTLEDATA}, {FROM_HOST});
}
