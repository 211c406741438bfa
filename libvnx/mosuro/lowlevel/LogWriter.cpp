/*
 * Counts log entries and passes each to a file, standard output, both or neither, until the count
 * reaches MAX_ENTRIES.
 */
#include "LogWriter.h"

#include <atomic>
#include <fstream>
#include <iostream>
#include <sys/time.h>

namespace libvnx {

namespace {
// Atomic, so writers constructed on different threads still get different numbers and file names.
std::atomic<long> mosuroNumber{0};
}

LogWriter::LogWriter() : logNumber(mosuroNumber++) {
    logName = "mosuro_log" + std::to_string(logNumber) + ".txt";
}

void LogWriter::enableLogging() {
    // Without this, a second call would empty the file and restart the count.
    if (writeToFile) return;
    std::ofstream out(logName, std::ios::trunc);
    // The header names the file's own number, matching its name.
    if (out) out << "Mosuro log " << logNumber << "\n";
    // The header counts as the first entry, so 4095 more fit under the limit of 4096.
    numEntries = 1;
    writeToFile = true;
}

void LogWriter::writeLog(const std::string& newEntry) {
    if (numEntries >= MAX_ENTRIES) return;
    ++numEntries;
    const bool last = numEntries == MAX_ENTRIES;
    if (writeToFile) {
        // Opened and closed for each entry, so nothing written earlier waits in a stream buffer if
        // the program dies.
        std::ofstream out(logName, std::ios::app);
        if (out) {
            // Entry times are wall-clock times, for reading beside other logs.
            timeval tv;
            gettimeofday(&tv, nullptr);
            logTime.setTime(uint32_t(tv.tv_sec), uint16_t(tv.tv_usec / 1000));
            out << logTime.getSeconds() << "." << logTime.getMilliseconds() << ": " << newEntry
                << "\n";
            if (last) out << "Max number of log entries written. Further errors will be ignored.";
        }
    }
    if (displayErrors) {
        std::cout << newEntry << "\n";
        if (last)
            std::cout << "Max number of log entries displayed. Further errors will be ignored.";
        std::cout.flush();
    }
}

} // namespace libvnx
