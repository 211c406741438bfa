// The game settings, one at a time (10, 11, 18, 19, 20) and together (53).
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size,
                         {NET_FUNDSPERBUILDING, NET_SHOWDAMAGE, NET_STARTINGCASH, NET_TECHLEVEL,
                          NET_CASHTURNS, NET_MENUDATA},
                         {FROM_HOST});
}
