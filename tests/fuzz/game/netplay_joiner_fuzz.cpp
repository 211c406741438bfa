// A joiner's handling of its host's messages in play (netplayer on a joining
// machine) and of the unit healths of a turn start, on the small world of
// netplay_world.h. A message's selector byte is not used.
#include "netplay_world.h"

static void joiner_takes(uint8_t, const VxBytes& msg) {
    if (msg.getByte(0) != NET_UNITHEALTH) return joiner_handles(msg);
    VxBytes body = msg;
    body.removeFront(1);
    get_unithealth(body);
}

const netplay_fuzz::side netplay_fuzz::SIDE = {
    false,
    {NET_UNITHEALTH, NET_FINISHEDSYNC, NET_PLAYERGONE, NET_NEWTURN, NET_NEWUNIT, NET_PLAYERCASH,
     NET_MOVEUNIT, NET_STANDBY, NET_DEPLOYPORTAL, NET_MECHANIC_CAPTURE, NET_UNLOAD, NET_TELEPORT,
     NET_BATTLEDATA, NET_OHNOYOUDONT, NET_PLAYER_SURRENDER, NET_NEWCONTROLLER, NET_CLIENT_MOVEUNIT},
    joiner_takes,
};
