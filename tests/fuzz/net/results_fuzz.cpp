// The host's plain results of play a joiner reads.
#include "fuzz_driver.h"

// Sends the input through the shared round trip as a host's message; NET_RESUMEGAME is the one
// kind here rebuilt from its identifier alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size,
                         {NET_PLAYERGONE, NET_NEWTURN, NET_NEWUNIT, NET_MOVEUNIT, NET_STANDBY,
                          NET_DEPLOYPORTAL, NET_MECHANIC_CAPTURE, NET_UNLOAD, NET_TELEPORT,
                          NET_OHNOYOUDONT, NET_PLAYER_SURRENDER, NET_RESUMEGAME, NET_NEWCONTROLLER},
                         {FROM_HOST});
}
