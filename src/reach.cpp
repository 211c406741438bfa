#include "reach.h"

#include "debuglog.h"
#include "lobbyproto.h"
#include "networking.h"
#include "player.h"

#include <vector>

namespace {

// A path that works is answered within a round trip, a refusal counting as
// much as an accepted connection. Only answers to the first try count (the
// system tries again after a second), so that a link back by the time the
// others gave this machine up doesn't pass for one that never failed.
const uint32_t FIRST_TRY_MS = 900;
const int TRIES_EACH = 3; // at once: one lost packet hides nobody
VxReachProbe reach;
bool asking = false; // the verdict is awaited

// Everyone this machine could reach: the other machines of the game at the
// addresses the host saw (nothing need listen there: a refusal answers),
// and the lobby server.
std::vector<VxReachTarget> everyone_else() {
    const int own = net.server ? 0 : net.client_pnum;
    std::vector<VxReachTarget> to;
    const auto add = [&](const std::string& a, int port) {
        if (a.empty()) return;
        for (const VxReachTarget& t : to)
            if (t.address == a && t.port == port) return;
        to.push_back({a, port});
    };
    for (int p = 0; p < NUM_PLAYERS; ++p)
        if (p != own) add(net.address[p], LOBBY_GAME_PORT);
    add(net.lobby_address, net.lobby_port);
    return to;
}

} // namespace

VxReachProbe::Result own_link_verdict() {
    if (!asking) {
        asking = true;
        const std::vector<VxReachTarget> to = everyone_else();
        std::string list;
        for (const VxReachTarget& t : to) list += " " + t.address + ":" + std::to_string(t.port);
        qfdebug("A link went silent; trying to reach the others and the lobby server:" + list);
        reach.start(to, TRIES_EACH);
    }
    const VxReachProbe::Result r = reach.look(FIRST_TRY_MS);
    if (r == VxReachProbe::ANSWERED) qfdebug("The others answer: this machine's link works");
    // Kept once answered: who else answers is still asked (answered_probe).
    if (r != VxReachProbe::PENDING) asking = false;
    if (r == VxReachProbe::UNANSWERED) reach.drop();
    return r;
}

VxReachProbe::Result answered_probe(const std::string& address) {
    return reach.lookAt(address, FIRST_TRY_MS);
}

void tidy_reach() {
    if (reach.started()) reach.look(FIRST_TRY_MS);
}

void forget_reach() {
    reach.drop();
    asking = false;
}
