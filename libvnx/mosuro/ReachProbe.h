// Whether this machine's link reaches anyone: a connect to each of a few
// machines, where an answer of either kind (the connection accepted, or
// refused because nothing listens there) proves the path to that machine
// works. Nothing is sent on an accepted connection; it is closed at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VxReachTarget {
    std::string address; // numeric: nothing is looked up
    int port = 0;
};

class VxReachProbe {
public:
    enum Result { PENDING, ANSWERED, UNANSWERED };

    VxReachProbe() = default;
    ~VxReachProbe();
    VxReachProbe(const VxReachProbe&) = delete;
    VxReachProbe& operator=(const VxReachProbe&) = delete;

    // Starts `copies` connects to each target at once, so that one lost
    // packet doesn't hide a machine that answers. An earlier probe is
    // dropped. Targets that aren't numeric addresses are skipped.
    void start(const std::vector<VxReachTarget>& targets, int copies);
    // Looks without waiting: ANSWERED once any target answered within
    // windowMs of the start, UNANSWERED once windowMs has passed without, or
    // when nothing could be tried; PENDING before. A window below the
    // system's first retransmission of a connect (1 s) counts only answers
    // to the first try: a link that came back after the start answers too
    // late.
    Result look(uint32_t windowMs);
    // The same look at one target alone (every copy of a port at that
    // address). Once the verdict is in, the tries not yet answered go on
    // until the window has passed, so that who answered can still be told.
    Result lookAt(const std::string& address, uint32_t windowMs);
    // A probe was started and not yet dropped.
    bool started() const { return running; }
    // Closes what is open.
    void drop();

private:
    struct Try {
        int fd;
        size_t target;
    };
    struct Seen {
        std::string address;
        int open = 0; // tries under way
        bool answered = false;
    };
    void poll_tries(uint32_t windowMs);
    void close_tries();

    std::vector<Try> tries;
    std::vector<Seen> seen;
    uint64_t startMs = 0;
    bool running = false;
    Result result = PENDING;
};
