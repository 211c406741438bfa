// Helpers for the networking library's tests: free loopback ports, a raw
// peer that speaks plain TCP, a clock the test drives, and bounded waits.
#pragma once

#include "libvnx/mosuro/lowlevel/VxTime.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include "testutil.h"
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net_test {

// A port on 127.0.0.1 that was free a moment ago (the kernel picks it).
inline int free_port(int type = SOCK_STREAM) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        throw std::runtime_error("bind for a free port failed");
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Every library log in the working directory, joined. Logs are numbered per
// process, so a test that runs after others can't know its engine's number.
inline std::string read_library_logs() {
    std::string all;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string f = e->d_name;
            if (f.rfind("mosuro_log", 0) == 0) all += qf_test::read_file(f);
        }
        closedir(d);
    }
    return all;
}

inline void clear_library_logs() {
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string f = e->d_name;
            if (f.rfind("mosuro_log", 0) == 0) qf_test::write_file(f, "");
        }
        closedir(d);
    }
}

// Polls pred every millisecond until it holds or timeout_ms of real time pass
// (by default a bound a loaded machine or a sanitizer build stays within).
inline bool wait_until(const std::function<bool()>& pred, int timeout_ms = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// The library clock, driven by the test: time-outs pass when it says so.
class FakeClock {
public:
    FakeClock() {
        now().store(VxTime::realMs());
        VxTime::setClockSource(&FakeClock::read);
    }
    ~FakeClock() { VxTime::setClockSource(nullptr); }
    void advance(uint64_t ms) { now().fetch_add(ms); }

private:
    static std::atomic<uint64_t>& now() {
        static std::atomic<uint64_t> value{0};
        return value;
    }
    static uint64_t read() { return now().load(); }
};

// A plain blocking TCP endpoint on 127.0.0.1 with bounded waits.
class RawPeer {
public:
    RawPeer() = default;
    explicit RawPeer(int fd) : fd_(fd) {}
    ~RawPeer() { close_now(); }
    RawPeer(RawPeer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    RawPeer& operator=(RawPeer&& o) noexcept {
        close_now();
        fd_ = o.fd_;
        o.fd_ = -1;
        return *this;
    }

    static RawPeer connect_to(int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return RawPeer();
        }
        return RawPeer(fd);
    }

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool send_bytes(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Reads exactly n bytes or fails after timeout_ms.
    std::string recv_exact(size_t n, int timeout_ms = 30000) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buf[65536];
        while (out.size() < n) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
            ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }

    // True when the peer closed (end of stream or reset) within timeout_ms;
    // bytes that arrive first are collected in *before.
    bool wait_closed(int timeout_ms = 5000, std::string* before = nullptr) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buf[65536];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
            if (r <= 0) return true;
            if (before) before->append(buf, size_t(r));
        }
        return false;
    }

    // Closes with a reset instead of an orderly end.
    void reset() {
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close_now();
    }

    void close_now() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A blocking listener on 127.0.0.1 for tests where the library connects out.
class RawListener {
public:
    RawListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawListener() { close(fd_); }
    int port() const { return port_; }
    RawPeer accept_one(int timeout_ms = 30000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return RawPeer();
        return RawPeer(::accept(fd_, nullptr, nullptr));
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline int count_dir(const char* path) {
    int n = 0;
    if (DIR* d = opendir(path)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}
inline int open_fds() {
    return count_dir("/proc/self/fd");
}
inline int thread_count() {
    return count_dir("/proc/self/task");
}

// One frame of the library's stream: "MOS", module, 16-bit length, body.
inline std::string frame(uint8_t module, const std::string& body) {
    std::string f = "MOS";
    f.push_back(char(module));
    f.push_back(char(body.size() >> 8));
    f.push_back(char(body.size() & 0xFF));
    return f + body;
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// This process in a network and a mount namespace of its own whose resolver
// (/etc/resolv.conf, bound over with a file of the test's) is a UDP socket on
// 127.0.0.1:53 that takes every question and never answers: the returned
// descriptor, or -1 with why. It must be single-threaded (a forked child):
// a mount namespace can't be entered beside other threads. The resolver's
// own time-outs are set far beyond a test's, so only our bounds end a lookup.
inline int enter_silent_resolver(std::string& why) {
    if (geteuid() != 0) {
        why = "needs root for namespaces";
        return -1;
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        why = std::string("unshare: ") + std::strerror(errno);
        return -1;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("making / private: ") + std::strerror(errno);
        return -1;
    }
    const std::string conf = (std::filesystem::temp_directory_path() /
                              ("qf_silent_resolv_" + std::to_string(getpid()) + ".conf"))
                                 .string();
    qf_test::write_file(conf, "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    const bool bound = mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    // The bind mount holds the file; only this namespace ever sees it.
    unlink(conf.c_str());
    if (!bound) {
        why = std::string("binding resolv.conf: ") + std::strerror(errno);
        return -1;
    }
    if (std::system("ip link set lo up") != 0) {
        why = "ip link set lo up failed";
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(53);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        why = std::string("binding 127.0.0.1:53: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Runs body in a forked child and hands back the text it returned (empty:
// all held), or why the child didn't end within limit_s.
inline std::string in_child(const std::function<std::string()>& body, int limit_s = 120) {
    int p[2];
    if (pipe(p) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        const std::string said = body();
        if (!said.empty() && write(p[1], said.data(), said.size()) < 0) _exit(2);
        _exit(0);
    }
    close(p[1]);
    std::string said;
    char buf[512];
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);;) {
        pollfd pfd{p[0], POLLIN, 0};
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            said += " (the child took longer than " + std::to_string(limit_s) + " s)";
            break;
        }
        if (poll(&pfd, 1, 100) <= 0) continue;
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, size_t(n));
    }
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (said.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        said = "the child ended with status " + std::to_string(status);
    return said;
}

} // namespace net_test
