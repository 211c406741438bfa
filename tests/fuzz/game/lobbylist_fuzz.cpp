// The lobby client's reading of the lobby server's game and player lists:
// the lobby screen (net_lobby) without a display, fed by a scripted server,
// takes a sequence of LOBD messages, one a tick, and builds its list request
// after each. An input is a sequence of chunks: a flag byte, a 16-bit length
// and that many bytes, the payload; the harness compresses it behind the tag
// unless the flag's low bit is set, when the bytes follow the tag as they
// are. Each input starts on a fresh lobby screen and leaves it with Esc.
//
// Findings besides the sanitizers': a list that leaves the client holding
// more games or players than the lobby shows.
#include "allegro_env.h"
#include "debuglog.h"
#include "draw.h"
#include "game_fuzz.h"
#include "graphics.h"
#include "lobbyproto.h"
#include "lobbyscreens.h"
#include "netlobby.h"
#include "netlobby_internal.h"
#include "netprotocol.h"
#include "platform/input_sim.h"
#include "settings.h"
#include "tables.h"

#include <allegro.h>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <unistd.h>

namespace {

std::deque<VxBytes>& inbox() {
    static std::deque<VxBytes> q;
    return q;
}

bool receive(VxBytes& msg) {
    if (inbox().empty()) return false;
    msg = inbox().front();
    inbox().pop_front();
    return true;
}

void check_lists() {
    if (gamelist.size() > LOBBY_MAX_GAMES || playerlist.size() > LOBBY_MAX_LISTED_PLAYERS) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qf_test::start_allegro_headless();
    set_config_file("data/quillfront.ini");
    load_unit_settings();
    if (!load_graphics().empty()) abort();
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    if (!normal.load("data/rock.ttf", 12, 12, black) || !med.load("data/rock.ttf", 13, 14, black) ||
        !big.load("data/rock.ttf", 20, 20, black))
        abort();
    global.screen_width = 800;
    global.screen_height = 600;
    global.orignetname = global.netname = "Fuzz";
    lobbylink.receive = receive;
    lobbylink.send = [](VxBytes&) {};
    lobbylink.connected = [] { return true; };
    game_fuzz::enter_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qfdebug("-CLEAR-");
    clear_gamelist();
    playerlist.clear();
    inbox().clear();
    input::sim::release(input::K_ESC);
    drawqueue.clear();
    if (net_lobby() != NET_LOBBY) abort();
    size_t i = 0;
    while (i + 3 <= size) {
        const bool raw = (data[i] & 1) != 0;
        const size_t n = std::min<size_t>(size_t(data[i + 1]) << 8 | data[i + 2], size - i - 3);
        VxBytes payload;
        payload.appendRaw(data + i + 3, n);
        i += 3 + n;
        VxBytes msg = lobby_message(TAG_LOBD);
        if (raw) {
            msg.append(payload);
        } else if (!lobby_compressed(TAG_LOBD, payload, msg)) {
            continue;
        }
        inbox().push_back(msg);
        drawqueue.clear();
        if (net_lobby() != NET_LOBBY) abort();
        check_lists();
        lobby_list_request();
    }
    input::sim::press(input::K_ESC);
    drawqueue.clear();
    if (net_lobby() != NET_QUIT) abort();
    input::sim::release(input::K_ESC);
    return 0;
}
