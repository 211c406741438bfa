// A virtual display of a test's own, so that window searches, keys and the
// pointer can't meet the windows of tests running beside it (without a
// window manager every window opens at the same place).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qf_test {

// Ends a child process gently, so that a display removes its lock and socket
// before the next test's display picks a number; for good after 20 seconds
// (a game shutting down on a loaded machine).
inline void end_process(pid_t p) {
    if (p <= 0) return;
    kill(p, SIGTERM);
    int status;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (waitpid(p, &status, WNOHANG) == p) return;
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
}

// Starts Xvfb on a free display number and points DISPLAY at it; its pid,
// or -1 when it could not be started. With netns (a descriptor of a network
// namespace), it runs in that namespace, so that a program there reaches it
// as it would on its own machine.
inline pid_t start_own_display(int netns = -1) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               // No reset when the last client leaves: a connection made
               // during a reset is hung up on. No key repeat: a key held
               // until the program's tick has seen it must not type itself
               // again.
               "-noreset", "-r", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (xvfb <= 0 || number.empty()) {
        if (xvfb > 0) {
            kill(xvfb, SIGKILL);
            waitpid(xvfb, nullptr, 0);
        }
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return xvfb;
}

} // namespace qf_test
