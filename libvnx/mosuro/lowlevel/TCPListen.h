// The listening TCP socket of one engine; used by its listener thread only.
#pragma once

#include "Object.h"

#include <memory>
#include <string>
#include <sys/socket.h>

namespace libvnx {

class TCPSock;

class TCPListen : public Object {
public:
    TCPListen();
    ~TCPListen() override;
    TCPListen(const TCPListen&) = delete;
    TCPListen& operator=(const TCPListen&) = delete;

    bool initServer(int portNumber, int backlog = SOMAXCONN);
    // One non-blocking attempt. socketOK false: the listening socket itself
    // has failed and should no longer be used. A connection that could not be
    // taken (a peer that reset before accept, no descriptors left) gives none
    // with socketOK true and the reason in errMsg.
    std::unique_ptr<TCPSock> acceptConnection(bool& socketOK);
    std::string getErrMsg() const { return errMsg; }
    void clearErrMsg() { errMsg.clear(); }
    int getDescriptor() const { return listenSocket; }

    static long getNumInstances() { return -1; }

private:
    int listenSocket = -1;
    std::string errMsg;
    bool socketIsOpen = false;
};

} // namespace libvnx
