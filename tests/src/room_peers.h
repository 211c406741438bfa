// Raw engines acting as the other machines of a pre-game room over loopback,
// and the screen set-up the rooms' screens need without a display.
#pragma once

#include "bitmapdat.h"
#include "draw.h"
#include "graphics.h"
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "networking.h"
#include "screen_env.h"
#include "settings.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qf_test {

// Pictures enough for every image number the rooms draw, and fonts.
inline void room_screen() {
    start_allegro_headless();
    load_test_fonts();
    if (glb.size == 0) {
        for (int i = 0; i < 60; ++i)
            glb.b.push_back(std::make_unique<gfx::Bitmap>(8, 8, gfx::Rgba(1.0f, 1.0f, 1.0f)));
        glb.size = 60;
        glb.name = "misc bitmaps";
    }
    if (mouse.size == 0) {
        mouse.b.push_back(std::make_unique<gfx::Bitmap>(4, 4, gfx::Rgba(1.0f, 1.0f, 1.0f)));
        mouse.size = 1;
    }
    global.screen_width = 800;
    global.screen_height = 600;
    put_mouse(0, 0, 0);
}

inline void leave_room_screen() {
    unload_test_fonts();
}

// One connection of a raw engine to a listening engine of ours.
struct raw_link {
    std::unique_ptr<MosuroEngine> engine = std::make_unique<MosuroEngine>();
    int slot = -1;       // on the raw engine
    bool failed = false; // the connect or its handshake failed
    std::string error;   // and why
    bool start(int port) {
        engine->setMaxConnections(2);
        return engine->initialize() && engine->connectToHost("127.0.0.1", port);
    }
    // Polls the connect once; true when it is made.
    bool poll() {
        if (slot >= 0) return true;
        int idx = -1;
        const int r = engine->checkConnection(idx);
        if (r >= 0) slot = r;
        if (r == VX_NOTOPEN && !failed) {
            failed = true;
            error = engine->getErrMsg();
        }
        return slot >= 0;
    }
    bool connected() const { return slot >= 0 && engine->isConnected(slot); }
    void send(VxBytes m) {
        engine->sendTCP(slot, m);
        alive();
    }
    bool take(VxBytes& m) {
        alive();
        return slot >= 0 && engine->getMessage(slot, m);
    }
    // A game machine's sign of life, once a second at most while the link
    // is used: a host in play closes a link that stays silent.
    void alive() {
        const auto now = std::chrono::steady_clock::now();
        if (slot < 0 || now - last_alive < std::chrono::seconds(1)) return;
        engine->sendAlive(slot);
        last_alive = now;
    }
    std::chrono::steady_clock::time_point last_alive{};
};

// A new host of raw engines on the game's fixed ports: false when another
// program holds them for half a minute (they're the machine's).
inline bool listen_on_game_ports(MosuroEngine& game, MosuroEngine& chat) {
    for (MosuroEngine* e : {&game, &chat})
        if (!e->getIsInitialized() && !e->initialize()) return false;
    return net_test::wait_until([&] { return game.enableTCPListen(LOBBY_GAME_PORT); }, 30000) &&
           net_test::wait_until([&] { return chat.enableTCPListen(LOBBY_CHAT_PORT); }, 30000);
}

// Connects `joiner` to `host`, which listens on port, and has the host
// accept it: the joiner's slot and the host's, -1 each on failure.
inline std::pair<int, int> connect_engines(MosuroEngine& joiner, MosuroEngine& host, int port) {
    int mine = -1, theirs = -1, idx = -1;
    if (!joiner.connectToHost("127.0.0.1", port)) return {mine, theirs};
    net_test::wait_until([&] {
        if (mine < 0) mine = std::max(mine, joiner.checkConnection(idx));
        for (int t = 0; t < int(host.getMaxConnections()) && theirs < 0; ++t)
            if (host.acceptClient(t)) theirs = t;
        return mine >= 0 && theirs >= 0;
    });
    return {mine, theirs};
}

// Keeps calling tick (a screen's, about every 2 ms) until pred holds; pred is
// asked before each tick. Gives up after `ticks` ticks when given (a window
// the test lets pass), else after 30 s: the peers' threads may be slow on a
// loaded machine.
template <typename Tick, typename Pred> bool run_until(Tick tick, Pred pred, int ticks = -1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; ticks < 0 ? std::chrono::steady_clock::now() < until : i < ticks; ++i) {
        if (pred()) return true;
        drawqueue.clear();
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// A whole click at (x, y): pressed in one tick, released in the next.
template <typename Tick> void click_at(Tick tick, int x, int y) {
    put_mouse(x, y, 1);
    tick();
    put_mouse(x, y, 0);
    tick();
}

inline bool queued_text(const std::string& text) {
    for (const drawthing& d : drawqueue)
        if (d.str == text) return true;
    return false;
}

} // namespace qf_test
