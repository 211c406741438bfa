// One operating-system mutex; the engine's shared memory holds all locks.
#pragma once

#include "Object.h"

#include <pthread.h>

namespace libvnx {

// Not recursive: a thread must not take a VxMutex it already holds.
class VxMutex : public Object {
public:
    VxMutex();
    ~VxMutex() override;
    VxMutex(const VxMutex&) = delete;
    VxMutex& operator=(const VxMutex&) = delete;

    // Taken and left on every frame: here, so that they cost no call.
    void enterLock() {
        if (pthread_mutex_lock(&theMutex) != 0) failed("VxMutex::enterLock()");
    }
    void exitLock() {
        if (pthread_mutex_unlock(&theMutex) != 0) failed("VxMutex::exitLock()");
    }

    static long getNumInstances() { return -1; }

private:
    [[noreturn]] static void failed(const char* what);

    pthread_mutex_t theMutex;
};

// Holds a VxMutex for one scope, so no early return leaves it locked.
class VxLock {
public:
    explicit VxLock(VxMutex& m) : mutex(m) { mutex.enterLock(); }
    ~VxLock() { mutex.exitLock(); }
    VxLock(const VxLock&) = delete;
    VxLock& operator=(const VxLock&) = delete;

private:
    VxMutex& mutex;
};

} // namespace libvnx
