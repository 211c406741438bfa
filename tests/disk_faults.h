// A player's machine failing under the writers: a full or read-only disk, a folder of another
// user, several processes at once. Each needs root (CI runs as root); without it the test says
// why in its skip message.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qf_test {

// A small disk of the test's own: a tmpfs of `bytes` mounted over the current folder in the
// private mount namespace of a child process. The test reaches it through the child's
// /proc/PID/root and works in it meanwhile, as its current folder; the disk goes with the
// child. Nothing else on the machine sees it.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            why_not_ = "no current folder";
            return;
        }
        old_ = cwd;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        int ready[2], orders[2], replies[2];
        if (pipe(ready) != 0 || pipe(orders) != 0 || pipe(replies) != 0) {
            why_not_ = "no pipes";
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            // Only system calls from here: the parent may have threads.
            close(ready[0]);
            close(orders[1]);
            close(replies[0]);
            char ok = 'n';
            if (unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("tmpfs", cwd, "tmpfs", 0, options.c_str()) == 0)
                ok = 'y';
            (void)!write(ready[1], &ok, 1);
            char order;
            while (read(orders[0], &order, 1) == 1) {
                char reply = 'n';
                if (order == 'r' &&
                    mount(nullptr, cwd, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
                    reply = 'y';
                (void)!write(replies[1], &reply, 1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(orders[0]);
        close(replies[1]);
        orders_ = orders[1];
        replies_ = replies[0];
        char ok = 'n';
        if (child_ < 0 || read(ready[0], &ok, 1) != 1 || ok != 'y') {
            why_not_ = "can't mount a tmpfs in a mount namespace of its own (needs root)";
        } else if (chdir(("/proc/" + std::to_string(child_) + "/root" + old_).c_str()) != 0) {
            why_not_ = "can't reach the child's tmpfs";
        } else {
            ready_ = true;
        }
        close(ready[0]);
    }

    ~SmallDisk() {
        if (ready_ && chdir(old_.c_str()) != 0) std::abort();
        if (orders_ >= 0) close(orders_);
        if (replies_ >= 0) close(replies_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return ready_; }
    const std::string& why_not() const { return why_not_; }

    // Bytes the disk has left.
    std::size_t room() const {
        struct statvfs st {};
        if (statvfs(".", &st) != 0) return 0;
        return static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
    }

    // Fills the disk with the file at path until exactly `left` bytes are free (a whole number
    // of pages).
    bool leave_room(const std::string& path, std::size_t left) {
        const std::size_t now = room();
        if (now < left) return false;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        bool ok = true;
        for (std::size_t put = 0; ok && put < now - left; put += block.size())
            ok = write(fd, block.data(), std::min(block.size(), now - left - put)) > 0;
        close(fd);
        return ok && room() == left;
    }

    // Makes the whole disk read-only.
    bool make_read_only() {
        char reply = 'n';
        return write(orders_, "r", 1) == 1 && read(replies_, &reply, 1) == 1 && reply == 'y';
    }

private:
    std::string old_, why_not_;
    pid_t child_ = -1;
    int orders_ = -1, replies_ = -1;
    bool ready_ = false;
};

// The user a test runs a writer as when the folder must belong to somebody else.
const uid_t OTHER_USER = 65534; // nobody

// Runs `run` in a forked child as OTHER_USER (in the same current folder) and returns what it
// returns, or "-" with why_not set when the child can't become that user. The child's text is
// what the test checks: its assertions would be lost with it.
inline std::string as_other_user(const std::function<std::string()>& run, std::string& why_not) {
    int out[2];
    if (pipe(out) != 0) {
        why_not = "no pipe";
        return "-";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string said = "\x01";
        if (setgid(OTHER_USER) == 0 && setuid(OTHER_USER) == 0) said = run();
        for (std::size_t done = 0; done < said.size();) {
            const ssize_t n = write(out[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (child < 0 || said == "\x01") {
        why_not = "can't run as user " + std::to_string(OTHER_USER) + " (needs root)";
        return "-";
    }
    return said;
}

// Runs `write` in `writers` forked processes released together, and waits for them all. False
// when a process couldn't be started or ended in a fault.
inline bool race(int writers, const std::function<void(int)>& write) {
    int go[2];
    if (pipe(go) != 0) return false;
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1); // returns once the parent closes its end
            write(i);
            _exit(0);
        }
        if (child < 0) break;
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    bool ok = static_cast<int>(children.size()) == writers;
    for (pid_t c : children) {
        int status = 0;
        ok = waitpid(c, &status, 0) == c && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

} // namespace qf_test
