// A network game set up as players would: our lobby server on a free port,
// a host and two joiners, each game its own process under its own virtual
// display at 800 by 600, driven with xdotool and checked through their logs.
// The host listens on the game's fixed ports.
#include <gtest/gtest.h>

#include "lobbyserver/lobby_testutil.h"
#include "own_display.h"
#include "program_folder.h"
#include "testutil.h"

#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

using lobby_test::lobby_process;
using namespace std::chrono_literals;

namespace {

const auto PATIENCE = 60s;

// One game process with its folder and display.
struct machine {
    std::string name, dir, display;
    pid_t xvfb = -1, pid = -1;
    std::string window;

    explicit machine(std::string n) : name(std::move(n)) {}
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;
    ~machine() {
        for (pid_t p : {pid, xvfb}) qf_test::end_process(p);
    }
    std::string log() const { return qf_test::read_file(dir + "/qfdebug.txt"); }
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
    std::string x(const std::string& args) const {
        return qf_test::run_command("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
    }
    // A press held over several ticks, then the release.
    void click(int px, int py) const {
        x("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
        std::this_thread::sleep_for(100ms);
        x("mousedown 1");
        std::this_thread::sleep_for(150ms);
        x("mouseup 1");
        std::this_thread::sleep_for(150ms);
    }
    // Keys are read as held at a tick, so they stay down for a while.
    void hold(const std::string& keys) const {
        x("mousemove --window " + window + " 400 300");
        std::string down, up;
        std::istringstream in(keys);
        for (std::string k; in >> k;) {
            down += " keydown " + k;
            up = " keyup " + k + up;
        }
        x(down);
        std::this_thread::sleep_for(200ms);
        x(up);
    }
    // The debug dumps of the game in play (Left Ctrl+D).
    std::string dumps() const {
        const std::string files[] = {"quillfrontdump.txt", "unitmap.txt", "ownermap.txt"};
        for (int tries = 0; tries < 20; ++tries) {
            hold("Control_L d");
            bool all = true;
            for (const std::string& f : files)
                all = all && access((dir + "/" + f).c_str(), F_OK) == 0;
            if (all) break;
        }
        std::this_thread::sleep_for(200ms);
        std::string d;
        for (const std::string& f : files) d += f + ":\n" + qf_test::read_file(dir + "/" + f);
        return d;
    }
    bool start(const std::string& settings, const std::string& root) {
        dir = root + "/" + name;
        mkdir(dir.c_str(), 0755);
        char old[4096];
        if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return false;
        const bool made = qf_test::make_program_folder(settings, 30, 30, 30);
        for (const char* f : {"Highlands.map", "Highlands.ai"})
            qf_test::write_file(std::string("maps/") + f,
                                qf_test::read_file(std::string(QF_SOURCE_DIR) + "/maps/" + f));
        if (chdir(old) != 0 || !made) return false;
        const std::string before = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        xvfb = qf_test::start_own_display();
        display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        if (xvfb <= 0) return false;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int err = open("program_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            execl(QF_BINARY_DIR "/quillfront", "quillfront", static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("DISPLAY", before.c_str(), 1);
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
};

std::string settings_for(const std::string& name, int lobby_port) {
    return "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\nnetname = " + name +
           "\nnetlobby = 127.0.0.1:" + std::to_string(lobby_port) + "\n";
}

// From the title menu into the lobby: "Network Game" until the server has
// our name.
bool into_lobby(machine& m, const lobby_process& server) {
    if (!m.wait_for("  init main menu...")) return false;
    for (int tries = 0; tries < 20 && !server.has(m.name); ++tries) {
        m.click(495, 399);
        server.wait_log(m.name, 2000);
    }
    return server.has(m.name);
}

class RoomsOnScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_TRUE(server.ready());
        for (machine* m : {&host, &ann, &bob})
            ASSERT_TRUE(m->start(settings_for(m->name, server.port()), cwd)) << m->name;
        for (machine* m : {&host, &ann, &bob}) ASSERT_TRUE(into_lobby(*m, server)) << m->name;

        // The host's "Host Game".
        for (int tries = 0; tries < 20; ++tries) {
            host.click(700, 512);
            if (host.wait_for("Sending full update to lobby server", 2s)) break;
        }
        if (!host.logged("Sending full update to lobby server") &&
            host.log().find("Error listening on port 41136/41137") != std::string::npos)
            GTEST_SKIP() << "another program holds port 41136 or 41137";
        ASSERT_TRUE(host.logged("Sending full update to lobby server"));

        // Each joiner clicks the first card until it is in the room.
        for (machine* m : {&ann, &bob}) {
            for (int tries = 0; tries < 40 && !m->logged("Entered network client function");
                 ++tries)
                m->click(110, 134);
            ASSERT_TRUE(m->wait_for("Entered network client function")) << m->name;
            ASSERT_TRUE(m->wait_for("  NET_MAPDATA")) << m->name;
        }
        ASSERT_TRUE(until([&] { return host.count("  NET_PLAYERDATA") >= 2; }));
        EXPECT_EQ(host.count("New client"), 2u);
    }
    template <class Pred> static bool until(Pred pred) {
        for (auto end = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
            if (pred()) return true;
        return pred();
    }
    void start_game(std::vector<machine*> joiners) {
        for (int tries = 0; tries < 10 && !host.logged("New turn"); ++tries) {
            host.click(740, 577);
            host.wait_for("New turn", 2s);
        }
        for (machine* m : joiners) EXPECT_TRUE(m->wait_for("  NET_GO")) << m->name;
    }
    qf_test::TempDir root;
    char cwd[4096] = {};
    lobby_process server{{"--probe-ports", "none"}};
    machine host{"Hedda"}, ann{"Annika"}, bob{"Bodil"};
};

TEST_F(RoomsOnScreen, ASettingReachesTheJoinersAndStartTakesEveryoneIntoOneGame) {
    host.click(500, 400); // "Starting Cash"
    for (machine* m : {&ann, &bob}) EXPECT_TRUE(m->wait_for("  NET_STARTINGCASH")) << m->name;

    for (machine* m : {&ann, &bob}) {
        std::this_thread::sleep_for(300ms);
        m->click(740, 577); // "Ready?"
    }
    ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 2; }));

    start_game({&ann, &bob});
    for (machine* m : {&host, &ann, &bob})
        ASSERT_TRUE(m->wait_for("New turn", 30s)) << m->name << "\n" << m->log();

    // The same map and units on every machine.
    const std::string dumps = host.dumps();
    EXPECT_NE(dumps.find("ownermap.txt"), std::string::npos);
    EXPECT_EQ(ann.dumps(), dumps);
    EXPECT_EQ(bob.dumps(), dumps);
}

TEST_F(RoomsOnScreen, JoinersLeavingByBackAndByAKilledProcessMakeRoomForComputerPlayers) {
    const size_t tables = ann.count("  NET_PLAYERDATA");
    bob.click(60, 575); // "Back"
    ASSERT_TRUE(host.wait_for("Client 1 on thread 1 is no longer connected"));
    EXPECT_TRUE(until([&] { return ann.count("  NET_PLAYERDATA") > tables; }))
        << "the other joiner gets the new table";
    host.click(300, 326); // "Toggle AI" in the freed slot
    ann.click(740, 577);
    ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 1; }));

    qf_test::end_process(ann.pid);
    ann.pid = -1;
    ASSERT_TRUE(host.wait_for("Client 0 on thread 0 is no longer connected"));
    // The computer player moved down; the new free slot is client slot 1.
    host.click(300, 326);
    start_game({});
    EXPECT_TRUE(host.wait_for("New turn", 30s)) << host.log();
}

} // namespace
