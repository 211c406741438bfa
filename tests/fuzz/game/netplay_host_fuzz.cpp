// The host's handling of its joiners' commands in play (netplayer on the
// hosting machine), on the small world of netplay_world.h. A message's
// selector byte names the sending client slot (its value modulo 3); with its
// top bit set, that slot's player is in turn first, as if the turn had come
// round to it.
#include "netplay_world.h"

static void host_takes(uint8_t selector, const VxBytes& msg) {
    const int k = selector % 3;
    if (selector & 0x80) game->pturn = k + 1;
    host_handles(k, msg);
}

const netplay_fuzz::side netplay_fuzz::SIDE = {
    true,
    {NET_CLIENT_ENDTURN, NET_CLIENT_NEWUNIT, NET_CLIENT_MOVEUNIT, NET_CLIENT_STANDBY,
     NET_CLIENT_DEPLOY, NET_CLIENT_MECHCAP, NET_CLIENT_UNLOAD, NET_CLIENT_TELEPORT,
     NET_CLIENT_ATTACK, NET_CLIENT_SURRENDER, NET_CLIENTREADY, NET_NEWTURN},
    host_takes,
};
