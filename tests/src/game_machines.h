// Whole game processes of a network game: each in a folder of its own under
// its own virtual display at 800 by 600, driven with xdotool and checked
// through its log and its debug dumps; and the way from the title menu into
// the lobby of our lobby server.
#pragma once

#include "lobbyserver/lobby_testutil.h"
#include "own_display.h"
#include "program_folder.h"
#include "program_window.h"
#include "testutil.h"
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qf_test {

using namespace std::chrono_literals;

// One game process with its folder and display.
struct machine {
    std::string name, dir, display;
    pid_t xvfb = -1, pid = -1;
    std::string window;
    // Fixture maps copied into the folder beside the shipped Highlands: the
    // file under tests/fixtures/maps and the name the map list shows.
    std::vector<std::pair<std::string, std::string>> fixture_maps;
    std::string own_settings; // after the room's
    // When set, the game starts in a network namespace of its own, which
    // this is given (the process's pid) to wire up before the game runs;
    // false from it stops the start.
    std::function<bool(pid_t)> own_network;

    explicit machine(std::string n) : name(std::move(n)) {}
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;
    ~machine() {
        for (pid_t p : {pid, xvfb}) end_process(p);
    }
    std::string log() const { return read_file(dir + "/qfdebug.txt"); }
    bool logged(const std::string& line) const {
        return log().find(line + "\n") != std::string::npos;
    }
    size_t count(const std::string& line) const {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(line + "\n"); at != std::string::npos;
             at = l.find(line + "\n", at + 1))
            ++n;
        return n;
    }
    bool wait_for(const std::string& line, std::chrono::seconds limit = PATIENCE) const {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
            if (logged(line)) return true;
        return false;
    }
    program_driver ui() const {
        return {display, dir, window, own_network ? std::to_string(pid) : std::string()};
    }
    // Until more than `before` lines are this line; false after the limit.
    bool wait_for_more(const std::string& line, size_t before,
                       std::chrono::seconds limit = PATIENCE) const {
        for (auto until = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
            if (count(line) > before) return true;
        return false;
    }
    std::string x(const std::string& args) const { return ui().xdo(args); }
    // Pressed until a tick saw it, then released until a tick saw that;
    // button 3 is the right one.
    void click(int px, int py, int button = 1) const {
        EXPECT_TRUE(ui().click(px, py, button))
            << name << ": no tick saw the click at " << px << ", " << py;
    }
    // Keys are read as held at a tick, so they stay down for a while.
    void hold(const std::string& keys) const {
        x("mousemove --window " + window + " 400 300");
        ui().hold(keys);
    }
    // The debug dumps of the game in play: Left Ctrl+D held until the game
    // wrote them (each whole, renamed into place).
    std::string dumps() const {
        const std::string files[] = {"quillfrontdump.txt", "unitmap.txt", "ownermap.txt"};
        for (const std::string& f : files) std::remove((dir + "/" + f).c_str());
        x("mousemove --window " + window + " 400 300");
        ui().hold_until("Control_L d", [&] {
            for (const std::string& f : files)
                if (access((dir + "/" + f).c_str(), F_OK) != 0) return false;
            return true;
        });
        std::string d;
        for (const std::string& f : files) d += f + ":\n" + read_file(dir + "/" + f);
        return d;
    }
    // Starts the game in a folder of its own under root, on a display of its
    // own; shown() then waits for its window.
    bool launch(const std::string& settings, const std::string& root) {
        dir = root + "/" + name;
        mkdir(dir.c_str(), 0755);
        char old[4096];
        if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return false;
        const bool made = make_program_folder(settings, 30, 30, 30);
        for (const char* f : {"Highlands.map", "Highlands.ai"})
            write_file(std::string("maps/") + f,
                       read_file(std::string(QF_SOURCE_DIR) + "/maps/" + f));
        for (const auto& [file, map] : fixture_maps)
            write_file("maps/" + map + ".map",
                       read_file(std::string(QF_SOURCE_DIR) + "/tests/fixtures/maps/" + file));
        if (chdir(old) != 0 || !made) return false;
        const std::string before = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        int ready[2] = {-1, -1}, go[2] = {-1, -1};
        if (own_network) {
            if (pipe(ready) != 0 || pipe(go) != 0) return false;
        } else {
            xvfb = start_own_display();
            display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
            if (xvfb <= 0) return false;
        }
        pid = fork();
        if (pid == 0) {
            if (own_network) {
                char c = unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
                if (write(ready[1], &c, 1) != 1 || c != 'y') _exit(125);
                // The display, once the network is wired and the display
                // runs in it.
                std::string on;
                while (read(go[0], &c, 1) == 1 && c != '\n') on += c;
                if (on.empty()) _exit(125);
                setenv("DISPLAY", on.c_str(), 1);
            }
            if (chdir(dir.c_str()) != 0) _exit(126);
            int err = open("program_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            execl(QF_BINARY_DIR "/quillfront", "quillfront", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (own_network) {
            char c = 'n';
            bool ok = read(ready[0], &c, 1) == 1 && c == 'y' && own_network(pid);
            if (ok) {
                const int ns = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(),
                                    O_RDONLY | O_CLOEXEC);
                xvfb = ns >= 0 ? start_own_display(ns) : -1;
                if (ns >= 0) close(ns);
                display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
                ok = xvfb > 0;
            }
            const std::string line = (ok ? display : std::string()) + "\n";
            const bool told = write(go[1], line.data(), line.size()) == ssize_t(line.size());
            for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
            setenv("DISPLAY", before.c_str(), 1);
            return ok && told;
        }
        setenv("DISPLAY", before.c_str(), 1);
        return true;
    }
    bool shown() {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
            const std::string id = x("search --onlyvisible --name '^Quillfront$'");
            if (!id.empty()) {
                window = id.substr(0, id.find('\n'));
                return true;
            }
        }
        return false;
    }
    bool start(const std::string& settings, const std::string& root) {
        return launch(settings, root) && shown();
    }
};

inline std::string settings_for(const std::string& name, int lobby_port,
                                const std::string& lobby_host = "127.0.0.1") {
    return "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\nnetname = " + name +
           "\nnetlobby = " + lobby_host + ":" + std::to_string(lobby_port) + "\n";
}

// From the title menu into the lobby: "Network Game", then the server has
// our name.
inline bool into_lobby(machine& m, const lobby_test::lobby_process& server) {
    if (!m.wait_for("---First loop through main menu---")) return false;
    m.click(495, 399);
    return server.wait_log(m.name, int(std::chrono::milliseconds(PATIENCE).count()));
}

enum hosting { HOSTING, PORTS_HELD, NOT_HOSTING };

// The host's "Host Game" until its room opens, which tells the lobby server
// at once (its full update with the map follows a few seconds later). The
// lobby takes the click once the server's list and message have come, which
// may be after the server has our name; before that it lands on the
// connecting screen, where it does nothing.
inline hosting host_game(machine& host) {
    const auto opened = [&] {
        return host.logged("Sending minimal update to lobby server") ||
               host.logged("Sending full update to lobby server");
    };
    const auto refused = [&] {
        return host.log().find("Error listening on port 41136/41137") != std::string::npos;
    };
    for (int tries = 0; tries < 5 && !opened() && !refused(); ++tries) {
        host.click(700, 512);
        for (auto until = std::chrono::steady_clock::now() + 15s;
             !opened() && !refused() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(50ms);
    }
    if (opened()) return HOSTING;
    return refused() ? PORTS_HELD : NOT_HOSTING;
}

// Space twice on m, until every machine in `ms` saw turn number n begin.
inline void pass_turn(machine& m, size_t n, std::vector<machine*> ms) {
    using namespace std::chrono_literals;
    for (int tries = 0; tries < 6; ++tries) {
        m.hold("space");
        std::this_thread::sleep_for(100ms);
        m.hold("space");
        const auto seen = [&] {
            for (machine* o : ms)
                if (o->count("New turn") < n) return false;
            return true;
        };
        // Long enough for every machine to hear of it, so that a second
        // double press never ends the next turn.
        for (auto until = std::chrono::steady_clock::now() + 20s;
             !seen() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(50ms);
        if (seen()) return;
    }
    ADD_FAILURE() << m.name << "'s turn didn't pass";
}

// "Continue Game" on the new host's migration screen, a try at a time, until
// `hearer` (a joiner, or the new host itself) logs `line`.
inline bool continue_game(machine& host, machine& hearer, const std::string& line, int tries = 10,
                          std::chrono::seconds each = std::chrono::seconds(10)) {
    for (int t = 0; t < tries && !hearer.logged(line); ++t) {
        host.click(400, 470);
        hearer.wait_for(line, each);
    }
    return hearer.logged(line);
}

// The joiner's "the game goes on" from the new host.
const char* const RESUMED = "Received message from new host, ID = 56";

// The debug dumps of the machines once they agree (the last orders may still
// be on their way or walking); the first machine's.
inline std::string agreed_world(std::vector<machine*> ms) {
    std::string first;
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;;) {
        first = ms[0]->dumps();
        bool same = true;
        for (size_t i = 1; i < ms.size() && same; ++i) same = ms[i]->dumps() == first;
        if (same || std::chrono::steady_clock::now() >= until) break;
    }
    for (size_t i = 1; i < ms.size(); ++i) EXPECT_EQ(ms[i]->dumps(), first) << ms[i]->name;
    return first;
}

// The new host continues the game until the joiner hears it go on; then
// both hold the world from before the old host went.
inline void resume_with_nothing_lost(machine& next_host, machine& joiner,
                                     const std::string& before) {
    ASSERT_TRUE(continue_game(next_host, joiner, RESUMED)) << joiner.log();
    EXPECT_EQ(agreed_world({&next_host, &joiner}), before) << "nothing lost";
}

// A host and two joiners (three with `four_people`) in the host's room of the
// lobby server, every map loaded; start_game takes them into play.
class NetworkRoom : public testing::Test {
protected:
    std::vector<machine*> joiners() {
        if (two_people) return {&ann};
        if (four_people) return {&ann, &bob, &cara};
        return {&ann, &bob};
    }
    std::vector<machine*> machines() {
        std::vector<machine*> ms = joiners();
        ms.insert(ms.begin(), &host);
        return ms;
    }
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_TRUE(server.ready());
        // Three start up at once; a fourth waits for their windows, so that
        // a machine of two cores isn't left too busy to see a click.
        for (machine* m : machines()) {
            if (m == &cara) {
                for (machine* o : {&host, &ann, &bob}) ASSERT_TRUE(o->shown()) << o->name;
            }
            ASSERT_TRUE(m->launch(settings_for(m->name, server.port(), lobby_host) +
                                      extra_settings + m->own_settings,
                                  cwd))
                << m->name;
        }
        for (machine* m : machines()) ASSERT_TRUE(m->shown()) << m->name;
        for (machine* m : machines()) ASSERT_TRUE(into_lobby(*m, server)) << m->name;

        if (host_game(host) == PORTS_HELD)
            GTEST_SKIP() << "another program holds port 41136 or 41137";
        ASSERT_TRUE(host.wait_for("Sending full update to lobby server"));

        // Each joiner clicks the first card once its lobby shows it (the list
        // comes every few seconds): the card under the pointer is outlined in
        // white, its left edge at x = 20.
        for (machine* m : joiners()) {
            m->x("mousemove --window " + m->window + " 110 134");
            const auto outlined = [](const gfx::Bitmap& b) {
                for (int x = 18; x <= 22; ++x)
                    if (b.pixel(x, 134) == gfx::Bitmap::Pixel{255, 255, 255, 255}) return true;
                return false;
            };
            ASSERT_TRUE(outlined(m->ui().screenshot_until(outlined))) << m->name << ": no card";
            m->click(110, 134);
            ASSERT_TRUE(m->wait_for("Entered network client function")) << m->name;
            ASSERT_TRUE(m->wait_for("  NET_MAPDATA")) << m->name;
        }
        const size_t n = joiners().size();
        ASSERT_TRUE(until([&] { return host.count("  NET_PLAYERDATA") >= n; }));
        EXPECT_EQ(host.count("New client"), n);
    }
    template <class Pred> static bool until(Pred pred, std::chrono::seconds limit = PATIENCE) {
        for (auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
            if (pred()) return true;
        return pred();
    }
    void start_game(std::vector<machine*> joiners) {
        for (int tries = 0; tries < 3 && !host.logged("New turn"); ++tries) {
            host.click(740, 577);
            host.wait_for("New turn", 20s);
        }
        for (machine* m : joiners) EXPECT_TRUE(m->wait_for("  NET_GO")) << m->name;
    }
    std::string extra_settings;           // after each machine's name and lobby
    std::string lobby_host = "127.0.0.1"; // where the machines find the lobby server
    TempDir root;
    char cwd[4096] = {};
    lobby_test::lobby_process server{{"--probe-ports", "none"}};
    machine host{"Hedda"}, ann{"Annika"}, bob{"Bodil"}, cara{"Carina"};
    bool four_people = false; // Carina joins too
    bool two_people = false;  // Annika alone joins
};

} // namespace qf_test
