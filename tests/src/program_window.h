// The whole program as a child process on the test's own display: started
// from the current folder, found by its window, and photographed with its
// screenshot key.
#pragma once

#include "platform/bitmap.h"
#include "testutil.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qf_test {

// build/quillfront, its standard error (the log's echo and whatever Allegro
// says) in program_stderr.txt for the failure messages.
inline pid_t start_program() {
    const pid_t pid = fork();
    if (pid == 0) {
        int err = open("program_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(QF_BINARY_DIR "/quillfront", "quillfront", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The program's visible window, or "" when none appears within patience;
// a program that ends first is reaped (pid becomes -1) and reported with its
// log.
inline std::string wait_for_program_window(pid_t& pid, std::chrono::seconds patience) {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        std::string id =
            run_command("xdotool search --onlyvisible --name '^Quillfront$' 2>/dev/null");
        if (!id.empty()) return id.substr(0, id.find('\n'));
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            ADD_FAILURE() << "the program ended before its window showed; its log:\n"
                          << read_file("qfdebug.txt") << "\nits standard error:\n"
                          << read_file("program_stderr.txt");
            return "";
        }
    }
    return "";
}

// Keys are read as held at a tick, so they stay down for several ticks.
inline void hold_keys(const std::string& keys) {
    std::string down, up;
    std::istringstream in(keys);
    for (std::string k; in >> k;) {
        down += " keydown " + k;
        up = " keyup " + k + up;
    }
    run_command("xdotool" + down);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    run_command("xdotool" + up);
}

// F12 makes the program write screenshot.png; invalid when none comes.
inline gfx::Bitmap program_screenshot() {
    std::remove("screenshot.png");
    hold_keys("F12");
    for (int i = 0; i < 50 && access("screenshot.png", F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gfx::Bitmap b;
    b.load_png("screenshot.png");
    return b;
}

// Screenshots until one satisfies `shows`, for at most `patience`: the last one taken.
template <class Pred>
gfx::Bitmap program_screenshot_until(Pred shows, std::chrono::milliseconds patience) {
    gfx::Bitmap b;
    for (auto until = std::chrono::steady_clock::now() + patience;
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        b = program_screenshot();
        if (b.valid() && shows(b)) break;
    }
    return b;
}

// The program's exit code once it ends within `patience` (reaped: pid becomes -1, 128 after a
// signal), else -1. A patience of 0 looks once.
inline int wait_for_program_exit(pid_t& pid, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace qf_test
