#include "VxMutex.h"

#include "GlobalSettings.h"

#include <exception>

namespace libvnx {

VxMutex::VxMutex() {
    if (pthread_mutex_init(&theMutex, nullptr) != 0)
        GlobalSettings::handleError("VxMutex::VxMutex() pthread_mutex_init");
}

VxMutex::~VxMutex() {
    // A destructor cannot throw: report the failure and end the program.
    if (pthread_mutex_destroy(&theMutex) != 0) {
        GlobalSettings::printError("VxMutex::~VxMutex() pthread_mutex_destroy");
        std::terminate();
    }
}

void VxMutex::failed(const char* what) {
    GlobalSettings::handleError(what);
}

} // namespace libvnx
