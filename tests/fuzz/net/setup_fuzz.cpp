// The plain messages of the set-up, both ways: slot values, ready marks, the
// joiners' steps, the signals and the host's tokens.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return net_fuzz::run(data, size,
                         {NET_PLAYERTINT, NET_PLAYERTEAM, NET_ASK_PLAYERDATA, NET_MAPCHANGE,
                          NET_MAPLOADED, NET_CLIENTREADY, NET_CHARACTER, NET_UNREADYALL, NET_GO,
                          NET_CHATPROOF, NET_CLIENT_TINTCYCLE, NET_DISCONNECT, NET_PLAYER_UPDATE,
                          NET_CHARACTER_R, NET_PLAYERTEAM_R, NET_CLIENT_TINTCYCLE_R},
                         {FROM_HOST, FROM_JOINER});
}
