// A joiner's name (52) the host reads.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_PLAYERDATA}, {FROM_JOINER});
}
