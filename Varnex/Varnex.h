// Start-up and shut-down of the networking library.
#pragma once

#include <string>

class Varnex {
public:
    Varnex() = delete;

    // Once, before any engine is made; false when the host is not supported.
    static bool startup();
    // Once, after every engine has been deleted.
    static void shutdown();
    static bool setIPVersion(int newVersion);
    static std::string getErrMsg() { return errMsg; }
    static void vxSleep(long milliseconds);

private:
    static std::string errMsg;
    static bool networkRunning;
};
