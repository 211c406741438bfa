/*
 * Carries one outgoing connect from start to slot: connectToHost starts it on a fresh socket, and
 * the caller repeats checkConnection until the answer is no longer VX_BUSYUNREACHABLE. While
 * isIdle is false, oneClient holds the socket under way.
 */
#include "PollingConnect.h"

#include "GlobalSettings.h"
#include "NetworkEngine.h"
#include "TCPSock.h"

using libvnx::GlobalSettings;
using libvnx::TCPSock;

PollingConnect::PollingConnect()
    : PollingConnect(VxEngineOptions::LOOKUP_LIMIT_MS, VxEngineOptions::CONNECT_LIMIT_MS) {}

PollingConnect::PollingConnect(uint32_t lookupMs, uint32_t connectMs)
    : lookupLimitMs(lookupMs), connectLimitMs(connectMs) {}

PollingConnect::~PollingConnect() {}

bool PollingConnect::connectToHost(const std::string& ipAddress, int portNumber,
                                   NetworkEngine* newEngine) {
    if (!isIdle) {
        errMsg = "This object is already handling a connect";
        return false;
    }
    netEngine = newEngine;
    if (oneClient)
        GlobalSettings::handleError("PollingConnect::connectToHost(): oneClient != NULL");
    oneClient = std::make_unique<TCPSock>();
    oneClient->setTimeLimits(lookupLimitMs, connectLimitMs);
    if (!oneClient->connectToHost(ipAddress, portNumber)) {
        errMsg = oneClient->getErrMsg();
        oneClient.reset();
        return false;
    }
    // Set only once the start succeeded, so a failed one leaves the object ready for another try.
    isIdle = false;
    return true;
}

int PollingConnect::checkConnection() {
    if (isIdle) {
        errMsg = "This PollingConnect isn't handling a connection - use connectToHost()";
        return VX_NOTOPEN;
    }
    int r = oneClient->checkConnection();
    if (r == VX_BUSYUNREACHABLE) return r;
    // Success or failure, the attempt ends here; asking again gives VX_NOTOPEN, even after a slot
    // was returned.
    isIdle = true;
    if (r != 0) {
        errMsg = oneClient->getErrMsg();
        oneClient.reset();
        return VX_NOTOPEN;
    }
    // A null engine ends like a full one.
    int slot = netEngine ? netEngine->findConnectThread(oneClient) : VX_NOTOPEN;
    if (slot < 0) {
        errMsg = "Would exceed the maximum number of connections.";
        // Without a free slot the socket is still ours to drop.
        oneClient.reset();
        return VX_NOTOPEN;
    }
    return slot;
}

// A connection already in its slot is untouched, as isIdle is true by then.
void PollingConnect::cancel() {
    if (isIdle) return;
    oneClient.reset();
    isIdle = true;
}
