// The joiners' commands (41 to 50) the host reads.
#include "fuzz_driver.h"

// Runs the shared round trip on ten command identifiers in the joiner's direction only; a first
// byte that names none of them picks one by remainder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size,
                         {NET_CLIENT_ENDTURN, NET_CLIENT_NEWUNIT, NET_CLIENT_MOVEUNIT,
                          NET_CLIENT_STANDBY, NET_CLIENT_DEPLOY, NET_CLIENT_MECHCAP,
                          NET_CLIENT_UNLOAD, NET_CLIENT_TELEPORT, NET_CLIENT_ATTACK,
                          NET_CLIENT_SURRENDER},
                         {FROM_JOINER});
}
