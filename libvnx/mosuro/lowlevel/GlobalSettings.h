// Process-wide settings of the networking library and its small utilities.
#pragma once

#include "Object.h"

#include <atomic>
#include <string>

// Negative results of the socket operations; a non-negative result is a byte
// count or a slot number.
enum VXError {
    VX_BUSYUNREACHABLE = -1, // nothing can be done now; try again later
    VX_MSGTOOLONG = -2,
    VX_NOTOPEN = -3, // not open, or the operation failed and closed it
    VX_INVALIDADDR = -4,
};

namespace libvnx {

enum VXThreadStatus { VX_NOT_RUNNING = 0, VX_RUNNING = 1, VX_SOCKET_ERROR = 2 };

// Every member is static: an instance is only a handle.
class GlobalSettings : public Object {
public:
    ~GlobalSettings() override = default;

    static void setIPVersion(int newVersion) { ipVersion = newVersion; }
    static int getIPVersion() { return ipVersion; }
    static void setIsLittleEndian(bool value) { isLittleEndian = value; }
    static bool getIsLittleEndian() { return isLittleEndian; }

    // AF_INET for version 4, AF_INET6 for 6.
    static int getAFVersion();
    static void genericSleep(long milliseconds);
    static bool strToInt(const std::string& text, int& theInt);
    static std::string intToStr(int number);

    // Reports an internal failure on standard output and throws the int 1,
    // which nothing catches.
    [[noreturn]] static void handleError(const std::string& errMsg);
    // The same report line without the throw (a read past a buffer's end).
    static void printError(const std::string& errMsg);

    static long getNumInstances() { return -1; }

private:
    static std::atomic<int> ipVersion;
    static std::atomic<bool> isLittleEndian;
};

} // namespace libvnx
