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
#include <utility>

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

// How long one step of the program may take before a test gives up: a bound,
// not a wait. A sanitizer build on a loaded machine runs many times slower.
inline const auto PATIENCE = std::chrono::seconds(60);

// The program on a display, driven as a player would with xdotool. Its ticks
// read the pointer and the keys as they are held at the time, and a loaded
// machine may run none for a while: so a press lasts until a tick has seen
// it, which the program's log tells ("Mouse left down at 481, 196"), and so
// does its release.
struct program_driver {
    std::string display;      // empty: DISPLAY as it is
    std::string folder = "."; // the program's working folder
    std::string window;
    // The pid of a process whose network namespace the display runs in
    // (empty: ours): its clients reach it there, by its abstract socket.
    std::string netns_of;

    std::string xdo(const std::string& args) const {
        return run_command((netns_of.empty() ? "" : "nsenter -t " + netns_of + " -n ") + "env " +
                           (display.empty() ? "" : "DISPLAY=" + display + " ") + "xdotool " + args +
                           " 2>/dev/null");
    }
    std::string log() const { return read_file(folder + "/qfdebug.txt"); }
    // The log's lines that begin with `start` (its first line is empty).
    size_t lines_starting(const std::string& start) const {
        const std::string l = log(), at_line = "\n" + start;
        size_t n = 0;
        for (size_t at = l.find(at_line); at != std::string::npos; at = l.find(at_line, at + 1))
            ++n;
        return n;
    }
    // Until more than `before` lines begin with `start`; false after the limit.
    bool more_lines(const std::string& start, size_t before,
                    std::chrono::seconds limit = PATIENCE) const {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (lines_starting(start) > before) return true;
        return false;
    }
    // Until the log holds this line; false after the limit.
    bool wait_for_line(const std::string& line, std::chrono::seconds limit = PATIENCE) const {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (log().find("\n" + line + "\n") != std::string::npos) return true;
        return false;
    }
    void move(int x, int y) const {
        xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }
    // The button (1 left, 3 right) pressed at the place until a tick saw it.
    bool press(int x, int y, int button = 1) const {
        move(x, y);
        return press_here(button);
    }
    // Where the program's pointer was at the button's last press it logged; {-1, -1} before one.
    std::pair<int, int> last_press_place(int button = 1) const {
        const std::string l = log(), at_line = "\n" + edge(button, "down");
        const size_t at = l.rfind(at_line);
        int x = -1, y = -1;
        if (at != std::string::npos) std::sscanf(l.c_str() + at + at_line.size(), "%d, %d", &x, &y);
        return {x, y};
    }
    // A left press the program sees at the place, on a screen that ignores the right button.
    // A screen that puts the pointer somewhere itself (position_mouse) leaves the program and the
    // display at odds for a while: its request can reach the display after a move of ours, and
    // the program may count the next motion from where it put the pointer. So a right press
    // asks where the program has the pointer, and the pointer moves by what is missing until
    // the program has it at the place. False when that never came, or the left press landed
    // elsewhere after all (last_press_place tells).
    bool press_seen_at(int x, int y) const {
        const std::pair<int, int> place{x, y};
        int to_x = x, to_y = y;
        for (int tries = 0; tries < 8; ++tries) {
            move(to_x, to_y);
            if (!press_here(3)) return false;
            const std::pair<int, int> seen = last_press_place(3);
            if (!release(3)) return false;
            if (seen == place) return press_here(1) && last_press_place(1) == place;
            to_x += x - seen.first;
            to_y += y - seen.second;
        }
        return false;
    }
    // The same on a screen that takes the right button too (the build menu closes on it): the
    // program is asked with left presses at `spare`, a place where the screen ignores a left
    // click, until it has the pointer there; then the left press at the place.
    bool press_seen_at(int x, int y, std::pair<int, int> spare) const {
        int to_x = spare.first, to_y = spare.second;
        for (int tries = 0; tries < 8; ++tries) {
            move(to_x, to_y);
            if (!press_here(1)) return false;
            const std::pair<int, int> seen = last_press_place(1);
            if (!release(1)) return false;
            if (seen == spare) {
                move(x, y);
                return press_here(1) && last_press_place(1) == std::pair<int, int>{x, y};
            }
            to_x += spare.first - seen.first;
            to_y += spare.second - seen.second;
        }
        return false;
    }
    // Released until a tick saw it.
    bool release(int button = 1) const {
        const std::string seen = edge(button, "up");
        const size_t before = lines_starting(seen);
        xdo("mouseup " + std::to_string(button));
        return more_lines(seen, before);
    }
    // One click at the place, whatever the program's pace.
    bool click(int x, int y, int button = 1) const {
        const bool down = press(x, y, button);
        return release(button) && down;
    }
    // Keys held together for a while, then released: for keys the game's
    // ticks read as held (Escape, the space bar), where the caller sees the
    // effect and tries again.
    void hold(const std::string& keys,
              std::chrono::milliseconds held = std::chrono::milliseconds(200)) const {
        xdo(keys_down(keys) + " sleep " + std::to_string(held.count() / 1000.0) + keys_up(keys));
    }
    // The keys held until `done` holds (or PATIENCE passed); whether it did.
    template <class Pred> bool hold_until(const std::string& keys, Pred done) const {
        xdo(keys_down(keys));
        bool held = false;
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             !(held = done()) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        xdo(keys_up(keys));
        return held;
    }
    // Text for the key buffer (a text line, the text box), typed in one go:
    // the buffer keeps it however slowly the program reads, and keys that are
    // only tapped can't repeat.
    void type(const std::string& text) const { xdo("type --delay 30 '" + text + "'"); }
    void tap(const std::string& keys) const { xdo("key --delay 30 " + keys); }
    // F12 held until the program wrote screenshot.png: what it shows now, or
    // an invalid picture when no screenshot came within PATIENCE. A press can
    // be lost (a window made anew for another screen size takes none before it
    // is up), so one that brings nothing within 10 s is made again.
    gfx::Bitmap screenshot() const {
        const std::string file = folder + "/screenshot.png";
        bool made = false;
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             !made && std::chrono::steady_clock::now() < until;) {
            std::remove(file.c_str());
            xdo("keydown F12");
            for (auto pressed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 !(made = access(file.c_str(), F_OK) == 0) &&
                 std::chrono::steady_clock::now() < pressed;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            xdo("keyup F12");
        }
        gfx::Bitmap b;
        if (made) b.load_png(file);
        return b;
    }
    // Screenshots until one satisfies `shows` (or the limit passed); the last.
    template <class Pred>
    gfx::Bitmap screenshot_until(Pred shows, std::chrono::milliseconds limit = PATIENCE) const {
        gfx::Bitmap b;
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until;) {
            b = screenshot();
            if (b.valid() && shows(b)) break;
            // While F12 is held the game runs a tick a pass at most: let it catch up.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return b;
    }

private:
    bool press_here(int button) const {
        const std::string seen = edge(button, "down");
        const size_t before = lines_starting(seen);
        xdo("mousedown " + std::to_string(button));
        return more_lines(seen, before);
    }
    // " keydown a keydown b" for the keys "a b"; up in the other order.
    static std::string keys_down(const std::string& keys) {
        std::string down;
        std::istringstream in(keys);
        for (std::string k; in >> k;) down += " keydown " + k;
        return down;
    }
    static std::string keys_up(const std::string& keys) {
        std::string up;
        std::istringstream in(keys);
        for (std::string k; in >> k;) up = " keyup " + k + up;
        return up;
    }
    static std::string edge(int button, const char* way) {
        return std::string("Mouse ") + (button == 3 ? "right " : "left ") + way + " at ";
    }
};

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
