// Helpers for the lobby server's tests and its load benchmark: the server
// as a real child process on a free port with its log in a file, and a
// lobby client on raw TCP that speaks the library's frames and handshake.
#pragma once

#include "libvnx/net_testutil.h"
#include "lobbyproto.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <net/if.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lobby_test {

// One frame: "MOS", the module, the body's length (big-endian) and the body.
inline std::string frame(int module, const std::string& body) {
    std::string f = "MOS";
    f.push_back(char(module));
    f.push_back(char(body.size() >> 8));
    f.push_back(char(body.size() & 255));
    return f + body;
}

// The library's join message: version "1.80", no UDP.
inline std::string join_frame() {
    return frame(1, std::string("1.80") + std::string(3, '\0'));
}

inline std::string message_frame(const std::string& tag, const std::string& payload = "") {
    return frame(0, tag + payload);
}

inline std::string to_string(const VxBytes& b) {
    return b.getAsString();
}

inline VxBytes to_bytes(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

// A hosting machine's record of a w x h map, as its full update carries it
// (no name; the server puts in the address it sees). A seed makes the tiles
// random, a record that doesn't compress.
inline lobby_record host_record(const std::string& mapname, int w = 12, int h = 9,
                                unsigned seed = 0) {
    lobby_record r;
    r.players = 1;
    r.maxplayers = 2;
    r.mapw = uint8_t(w);
    r.maph = uint8_t(h);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i) {
        r.data_set.push_back(int8_t(seed ? rng() : unsigned(i % 5)));
        r.data_num.push_back(int8_t(seed ? rng() : unsigned(i % 7)));
    }
    r.mapname = mapname;
    r.address = "10.9.9.9";
    return r;
}

// A LOBD payload (tag off) inflated and read; false when either fails.
inline bool read_lobd(const std::string& payload, lobby_list& out) {
    VxBytes b = to_bytes(payload);
    return lobby_inflate(b, LOBD_INFLATE_MAX) && lobby_read_lobd(b, out);
}

// A client of the lobby on a raw TCP connection, with bounded waits.
class lobby_peer {
public:
    // Connects and, unless told not to, completes the handshake; from the
    // loopback address source when given (any of 127.0.0.0/8 is on lo).
    bool connect(int port, bool handshake = true, const std::string& source = std::string()) {
        peer_ = source.empty() ? net_test::RawPeer::connect_to(port) : connect_from(source, port);
        if (!peer_.ok()) return false;
        if (!handshake) return true;
        if (!peer_.send_bytes(join_frame())) return false;
        int module = -1;
        std::string body;
        return read_frame(module, body, 30000) && module == 2 && body.size() == 9;
    }
    bool send_raw(const std::string& bytes) { return peer_.send_bytes(bytes); }
    bool send(const std::string& tag, const std::string& payload = "") {
        return peer_.send_bytes(message_frame(tag, payload));
    }
    bool send(const VxBytes& msg) { return peer_.send_bytes(frame(0, msg.getAsString())); }
    // The opening burst of the game: NAME, CVER, MOTD, an empty QLOB.
    bool log_in(const std::string& name) {
        return send_raw(message_frame(TAG_NAME, name) + message_frame(TAG_CVER, LOBBY_VERSION) +
                        message_frame(TAG_MOTD) + message_frame(TAG_QLOB));
    }

    // The next lobby message (module 0), split into tag and payload.
    bool next(std::string& tag, std::string& payload, int timeout_ms = 10000) {
        int module = -1;
        std::string body;
        do {
            if (!read_frame(module, body, timeout_ms)) return false;
        } while (module != 0);
        tag = body.substr(0, 4);
        payload = body.size() > 4 ? body.substr(4) : std::string();
        return true;
    }
    // Skips messages until one with the tag; the skipped tags go to *skipped.
    bool wait_for(const std::string& tag, std::string& payload, int timeout_ms = 10000,
                  std::vector<std::string>* skipped = nullptr) {
        std::string t;
        while (next(t, payload, timeout_ms)) {
            if (t == tag) return true;
            if (skipped) skipped->push_back(t);
        }
        return false;
    }
    // Nothing arrives within ms (a message that does is put in *got).
    bool quiet_for(int ms, std::string* got = nullptr) {
        std::string t, p;
        if (!next(t, p, ms)) return true;
        if (got) *got = t;
        return false;
    }
    // Asks for the list and reads the answer.
    bool list(lobby_list& out, const std::vector<lobby_cached>* cached = nullptr) {
        if (!send(cached ? lobby_qlob(*cached) : lobby_message(TAG_QLOB))) return false;
        std::string payload;
        return wait_for(TAG_LOBD, payload) && read_lobd(payload, out);
    }
    bool closed_within(int ms) { return peer_.wait_closed(ms); }
    void close_now() { peer_.close_now(); }
    int fd() const { return peer_.fd(); }

private:
    static net_test::RawPeer connect_from(const std::string& source, int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        if (fd < 0 || inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
            bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0) close(fd);
            return net_test::RawPeer();
        }
        return net_test::RawPeer(fd);
    }

    bool read_frame(int& module, std::string& body, int timeout_ms) {
        std::string head = peer_.recv_exact(6, timeout_ms);
        if (head.size() != 6 || head.compare(0, 3, "MOS") != 0) return false;
        module = uint8_t(head[3]);
        size_t len = size_t(uint8_t(head[4])) << 8 | uint8_t(head[5]);
        body = len ? peer_.recv_exact(len, timeout_ms) : std::string();
        return body.size() == len;
    }

    net_test::RawPeer peer_;
};

// build/qflobby as a child process on a free port. Its standard output and
// error go to files in a temporary folder; the destructor stops it.
class lobby_process {
public:
    // open_files and open_files_hard: the child's descriptor limits (0: as
    // they are; a hard limit of 0 is the soft one).
    explicit lobby_process(std::vector<std::string> args, long open_files = 0, int port = 0,
                           long open_files_hard = 0)
        : port_(port ? port : net_test::free_port()) {
        const std::string tmp = std::filesystem::temp_directory_path().string();
        std::string templ = tmp + "/qflobby.XXXXXX";
        dir_ = mkdtemp(templ.data()) ? templ : tmp;
        args.insert(args.begin(), {"--port", std::to_string(port_)});
        pid_ = fork();
        if (pid_ == 0) {
            if (open_files > 0) {
                rlimit r{rlim_t(open_files),
                         rlim_t(open_files_hard ? open_files_hard : open_files)};
                setrlimit(RLIMIT_NOFILE, &r);
            }
            int out = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> all = args;
            all.insert(all.begin(), binary());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~lobby_process() {
        if (pid_ > 0 && !exited_) stop();
        std::error_code ignored;
        if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ignored);
    }
    lobby_process(const lobby_process&) = delete;
    lobby_process& operator=(const lobby_process&) = delete;

    static std::string binary() { return binary_path(); }
    // Another build of the server for every process started from now on.
    static void use_binary(const std::string& path) { binary_path() = path; }

    // Waits until the server listens; false when it exited instead.
    bool ready(int timeout_ms = 60000) {
        return net_test::wait_until([&] { return has("listening on port") || has_exited(); },
                                    timeout_ms) &&
               has("listening on port");
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string log() const { return read(dir_ + "/out"); }
    std::string errors() const { return read(dir_ + "/err"); }
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool wait_log(const std::string& text, int timeout_ms = 30000) const {
        return net_test::wait_until([&] { return has(text); }, timeout_ms);
    }
    size_t count(const std::string& text) const {
        std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
        return n;
    }
    // A line of /proc/<pid>/status in KiB: "VmRSS", "VmHWM".
    long status_kib(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
        return -1;
    }
    // CPU time so far in clock ticks: of the process, or of its main thread.
    long cpu_ticks(bool main_thread = false) const {
        const std::string id = std::to_string(pid_);
        std::ifstream in("/proc/" + id + (main_thread ? "/task/" + id : std::string()) + "/stat");
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = s.rfind(')');
        if (at == std::string::npos) return -1;
        std::istringstream rest(s.substr(at + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) stime = std::atol(field.c_str());
        }
        return utime + stime;
    }

    bool has_exited() {
        if (exited_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }
    // The exit code once the process ended within timeout_ms, else -1.
    int exit_code(int timeout_ms = 10000) {
        net_test::wait_until([&] { return has_exited(); }, timeout_ms);
        return exited_ ? code_ : -1;
    }
    int stop(int sig = SIGTERM, int timeout_ms = 10000) {
        if (!has_exited()) kill(pid_, sig);
        int code = exit_code(timeout_ms);
        if (code < 0) {
            kill(pid_, SIGKILL);
            code = exit_code(5000);
        }
        return code;
    }

private:
    static std::string& binary_path() {
        static std::string path = std::string(QF_BINARY_DIR) + "/qflobby";
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    int port_;
    std::string dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

// A network namespace of this process's own, with its loopback up, for the
// lifetime of the object: the server and clients started meanwhile live in
// it, and packets of one port can be dropped there (nft) as if its machine
// had vanished, without touching anything else. Needs root; ok() says.
class private_network {
public:
    private_network() {
        if (geteuid() != 0) {
            why_ = "needs root for a network namespace";
            return;
        }
        if (std::system("nft --version >/dev/null 2>&1") != 0) {
            why_ = "needs nft (Debian's nftables)";
            return;
        }
        original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0 || unshare(CLONE_NEWNET) != 0) {
            why_ = std::string("no network namespace: ") + std::strerror(errno);
            return;
        }
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
        up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
        if (fd >= 0) close(fd);
        if (!up) why_ = std::string("loopback stays down: ") + std::strerror(errno);
        ok_ = up;
    }
    ~private_network() {
        if (original_ >= 0) {
            if (setns(original_, CLONE_NEWNET) != 0) std::perror("setns");
            close(original_);
        }
    }
    private_network(const private_network&) = delete;
    private_network& operator=(const private_network&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    // From now on every packet from or to the TCP port is dropped.
    bool drop_port(int port) {
        const std::string p = std::to_string(port);
        const std::string cmd = "nft add table inet qflobbytest && "
                                "nft add chain inet qflobbytest out "
                                "'{ type filter hook output priority 0 ; }' && "
                                "nft add rule inet qflobbytest out tcp sport " +
                                p + " drop && nft add rule inet qflobbytest out tcp dport " + p +
                                " drop";
        return std::system(cmd.c_str()) == 0;
    }

private:
    int original_ = -1;
    bool ok_ = false;
    std::string why_;
};

// The KiB a client's received data may take in the server at worst, as
// `qflobby --help` states it ("... KiB received at most ..."); -1 if absent.
inline long help_receive_kib() {
    FILE* f = popen((lobby_process::binary() + " --help").c_str(), "r");
    if (!f) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    const std::string key = " KiB received at most";
    const size_t at = out.find(key);
    if (at == std::string::npos) return -1;
    size_t start = at;
    while (start > 0 && std::isdigit(uint8_t(out[start - 1]))) --start;
    return start < at ? std::atol(out.c_str() + start) : -1;
}

} // namespace lobby_test
