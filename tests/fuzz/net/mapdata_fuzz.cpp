// The map data message (14) a joiner reads.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_MAPDATA}, {FROM_HOST});
}
