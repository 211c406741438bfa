#include "netprotocol.h"

#include <initializer_list>

// The identifier and the bytes of a message; a wider value goes as its low
// 8 bits.
static VxBytes message(netids id, std::initializer_list<int> bytes) {
    VxBytes m;
    m.appendByte(static_cast<unsigned char>(id));
    for (int b : bytes) m.appendByte(static_cast<unsigned char>(b & 0xff));
    return m;
}

VxBytes msg_newturn(int pturn) {
    return message(NET_NEWTURN, {pturn});
}

VxBytes msg_client_endturn() {
    return message(NET_CLIENT_ENDTURN, {});
}

VxBytes msg_standby(int pturn, int unit) {
    return message(NET_STANDBY, {pturn, unit});
}

VxBytes msg_client_standby(int pturn, int unit) {
    return message(NET_CLIENT_STANDBY, {pturn, unit});
}

VxBytes msg_deployportal(int pturn, int unit) {
    return message(NET_DEPLOYPORTAL, {pturn, unit});
}

VxBytes msg_client_deploy(int unit) {
    return message(NET_CLIENT_DEPLOY, {unit});
}
