// The army and unit tables (28) a joiner reads.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size, {NET_INIDATA}, {FROM_HOST});
}
