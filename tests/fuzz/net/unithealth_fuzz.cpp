// A unit's health after the fire (26).
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_UNITHEALTH}, {FROM_HOST});
}
