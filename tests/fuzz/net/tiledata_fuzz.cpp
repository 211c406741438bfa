// The tile data of a turn's start (25) on a 4 by 3 map.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_UPDATINGTILES}, {FROM_HOST}, net_bounds{4, 3, 11});
}
