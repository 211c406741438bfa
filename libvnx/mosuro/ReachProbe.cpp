/*
 * Finds out whether hosts can be reached by opening TCP connections to numeric addresses without
 * blocking. start() launches the tries, and look() and lookAt() poll them, so progress and the
 * time limit depend on the caller asking again. A refused connection counts as an answer, since
 * something at the other end replied. Answers are kept per address, whatever the port, and last
 * until drop() or the next start().
 */
#include "ReachProbe.h"

#include "lowlevel/VxTime.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Differs from -1 and from any descriptor, which is 0 or more.
const int REFUSED_AT_ONCE = -2;

// A non-blocking connect to a numeric address; -1 when none could start,
// REFUSED_AT_ONCE when the answer came before the call returned.
int connect_to(const VxReachTarget& t) {
    sockaddr_storage a{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (t.port <= 0 || t.port > 65535) return -1;
    // Takes numeric text only, so no name lookup can block the caller.
    if (inet_pton(AF_INET, t.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(t.port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, t.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(t.port));
        length = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), length) == 0 || errno == EINPROGRESS)
        return fd;
    // Read before close(), which may change errno.
    const bool refused = errno == ECONNREFUSED;
    close(fd); // else the system has no way there: not an answer
    return refused ? REFUSED_AT_ONCE : -1;
}

} // namespace

VxReachProbe::~VxReachProbe() {
    drop();
}

// Zeroing the open counts turns a pending address into an unanswered one; answers already seen
// stay.
void VxReachProbe::close_tries() {
    for (const Try& t : tries) close(t.fd);
    tries.clear();
    for (Seen& s : seen) s.open = 0;
}

void VxReachProbe::drop() {
    close_tries();
    seen.clear();
    running = false;
    result = PENDING;
}

void VxReachProbe::start(const std::vector<VxReachTarget>& targets, int copies) {
    drop();
    running = true;
    startMs = VxTime::realMs();
    for (const VxReachTarget& t : targets) {
        // Targets that share an address share one entry: ports 80 and 443 of one host with 2
        // copies give a single entry with up to 4 open tries.
        size_t at = 0;
        while (at < seen.size() && seen[at].address != t.address) ++at;
        if (at == seen.size()) seen.push_back({t.address});
        for (int i = 0; i < copies; ++i) {
            const int fd = connect_to(t);
            if (fd >= 0) {
                tries.push_back({fd, at});
                ++seen[at].open;
            } else if (fd == REFUSED_AT_ONCE) {
                seen[at].answered = true;
                result = ANSWERED;
            }
        }
    }
}

void VxReachProbe::poll_tries(uint32_t windowMs) {
    if (!running || tries.empty()) return;
    std::vector<pollfd> fds;
    for (const Try& t : tries) fds.push_back({t.fd, POLLOUT, 0});
    // The zero timeout makes this a look, not a wait. fds and tries run in the same order, so one
    // index serves both.
    if (poll(fds.data(), nfds_t(fds.size()), 0) > 0) {
        std::vector<Try> open;
        for (size_t i = 0; i < fds.size(); ++i) {
            const pollfd& p = fds[i];
            if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                open.push_back(tries[i]);
                continue;
            }
            // The error is told once: a socket that failed is put away, or
            // its next look would pass for a connection made.
            int err = 0;
            socklen_t size = sizeof err;
            getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &size);
            Seen& s = seen[tries[i].target];
            // Writable without an error means connected. Other errors, such as a timeout or no
            // route, settle the try without an answer.
            if (err == ECONNREFUSED || (err == 0 && !(p.revents & (POLLERR | POLLHUP)))) {
                s.answered = true;
                result = ANSWERED;
            }
            --s.open;
            close(p.fd);
        }
        tries = open;
    }
    // Checked after the poll, so an answer that has arrived by a late call still counts.
    if (VxTime::realMs() - startMs >= windowMs) close_tries();
}

// The answer can be UNANSWERED before the window ends, once every try has failed. ANSWERED comes
// with the first reply, while other tries may stay open for lookAt().
VxReachProbe::Result VxReachProbe::look(uint32_t windowMs) {
    if (!running) return result;
    poll_tries(windowMs);
    // Once the window has passed no try is left out.
    if (result == PENDING && tries.empty()) result = UNANSWERED;
    return result;
}

VxReachProbe::Result VxReachProbe::lookAt(const std::string& address, uint32_t windowMs) {
    if (!running) return PENDING;
    poll_tries(windowMs);
    for (const Seen& s : seen) {
        if (s.address != address) continue;
        if (s.answered) return ANSWERED;
        // An address for which no connect could start has no open tries and is unanswered at once.
        return s.open > 0 ? PENDING : UNANSWERED;
    }
    return UNANSWERED; // never tried
}
