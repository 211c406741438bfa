// Drives one outgoing connect at a time and hands the connected socket to a
// free slot of the low-level engine.
#pragma once

#include "Object.h"

#include <cstdint>
#include <memory>
#include <string>

class NetworkEngine;

namespace libvnx {
class TCPSock;
}

class PollingConnect : public libvnx::Object {
public:
    PollingConnect();
    // The bounds of each connect (VxEngineOptions' lookupLimitMs and
    // connectLimitMs).
    PollingConnect(uint32_t lookupLimitMs, uint32_t connectLimitMs);
    ~PollingConnect() override;
    PollingConnect(const PollingConnect&) = delete;
    PollingConnect& operator=(const PollingConnect&) = delete;

    bool connectToHost(const std::string& ipAddress, int portNumber, NetworkEngine* newEngine);
    bool connectToHost(const std::string& ipAddress, int portNumber, NetworkEngine& newEngine) {
        return connectToHost(ipAddress, portNumber, &newEngine);
    }
    // VX_BUSYUNREACHABLE in progress, VX_NOTOPEN failed, else the slot that
    // now holds the connection.
    int checkConnection();
    void cancel();
    std::string getErrMsg() const { return errMsg; }
    bool getIsIdle() const { return isIdle; }

    static long getNumInstances() { return -1; }

private:
    std::unique_ptr<libvnx::TCPSock> oneClient;
    NetworkEngine* netEngine = nullptr;
    std::string errMsg = "AllOK";
    bool isIdle = true;
    uint32_t lookupLimitMs;
    uint32_t connectLimitMs;
};
