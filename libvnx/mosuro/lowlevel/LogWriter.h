// The engine's log: counts entries, and writes them to a numbered file and
// to standard output only when the application asks for it.
#pragma once

#include "Object.h"
#include "VxTime.h"

#include <cstdint>
#include <string>

namespace libvnx {

class LogWriter : public Object {
public:
    static constexpr uint32_t MAX_ENTRIES = 4096;

    LogWriter();
    ~LogWriter() override = default;

    void enableLogging();
    void displayLogEvents() { displayErrors = true; }
    void writeLog(const std::string& newEntry);

    const std::string& getLogName() const { return logName; }
    uint32_t getNumEntries() const { return numEntries; }

    static long getNumInstances() { return -1; }

private:
    VxTime logTime;
    uint32_t numEntries = 0;
    long logNumber;
    std::string logName;
    bool writeToFile = false;
    bool displayErrors = false;
};

} // namespace libvnx
