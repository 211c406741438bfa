#include "netmigration.h"

#include "button.h"
#include "clientslots.h"
#include "debuglog.h"
#include "draw.h"
#include "hostslots.h"
#include "lobbyproto.h"
#include "netdata.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "reach.h"
#include "settings.h"

namespace {

const int WHITE = qf_rgb(255, 255, 255);

// A joiner tries the new host first on this tick, giving it a second to
// listen, and after a failed try again a second later, for this long before
// it gives up.
const int FIRST_TRY = 50;
const int RETRY_TICKS = 50;
const int NEW_HOST_PATIENCE = 30 * 50;
// After "Stop Waiting" the new host still listens this long, so that a
// joiner still trying is told his player went to the computer rather than
// giving up on it and hosting a game of his own.
const int LATE_WINDOW = NEW_HOST_PATIENCE + 10 * 50;
// How long the new host gives an old host gone silent to say it plays on
// without this machine: its own watch of the same silence may end a second
// or so after this one's (signs of life come every half second), its ask
// who it reaches takes up to another, and this machine tries it once a
// second.
const int OLD_HOST_GRACE = 4 * 50;

// Where the button stands: "Stop Waiting" apart from where "Continue Game"
// comes, so a click meant for one never lands on the other.
const int BUTTON_Y = 450;
const int STOP_WAITING_Y = 530;

struct migration {
    bool first = true;
    _button cancel;
    int timer = 0;
    int oldhost = -1;
    bool hosting = false;   // this machine is the new host
    bool in_charge = false; // ... and has taken the game over
    bool connecterror[3] = {false, false, false};
    bool allconnected = false;
    bool nobodyleft = false;
    bool waiting = false;
    bool pollingerror = false;
    bool listenerror = false;
    bool nohost = false;
    bool connecting = false; // a joiner's connect to the new host is under way
    int next_try = FIRST_TRY;
    bool sent_name = false;   // a joiner named itself to the new host
    bool taken = false;       // ... which took it back
    bool handed_over = false; // ... or had gone on with its player as a computer player
    // Every other try goes to the old host instead, which may still play and
    // have given this machine up: then it says so (left_out).
    bool asking_old = false;
    bool left_out = false;
    // Connections that came in, asked for their player's name: only they are
    // read as joiners, not the next host's own try at the old host.
    bool asked[NET_GAME_SLOTS] = {};
    bool go_on = false; // the new host's player stopped waiting or continued
    bool held = false;  // ... before the old host had the time to answer
};
migration mg;

// Joiners the new host handed to the computer, told so if they still come.
struct late_joiners {
    int ticks = 0; // of listening left
    bool handed[NUM_PLAYERS] = {};
    bool gone[NUM_PLAYERS] = {}; // taken out after their links ended
    bool asked[NET_GAME_SLOTS] = {};
};
late_joiners late;

// The old host's link ended by silence, not closed: it may still play and
// have taken this machine out, which only a try at it tells.
bool old_host_silent = false;

int xr(double v) {
    return int(v * global.screen_width / 800.0);
}
int yr(double v) {
    return int(v * global.screen_height / 600.0);
}

void place_button(const std::string& label, int y) {
    mg.cancel.init((global.screen_width - xr(180)) / 2, yr(y), xr(180), yr(40), label, 0, WHITE);
}

void close_host_links() {
    if (net.engine && net.thread >= 0 && net.thread < NET_GAME_SLOTS)
        net.engine->disconnectHost(net.thread);
    if (net.chatengine && net.chatthread >= 0 && net.chatthread < NET_GAME_SLOTS) {
        net.chatengine->disconnectHost(net.chatthread);
        // Lines it still held would keep the slot taken for a joiner's
        // chat connection to come.
        VxBytes m;
        while (net.chatengine->isConnected(net.chatthread) &&
               net.chatengine->getMessage(net.chatthread, m)) {
        }
    }
    net.thread = net.chatthread = -1;
}

// Which players the new host's client slots hold: computer players, and
// joiners who come back.
void mark_computer_clients() {
    for (int k = 0; k < MAX_CLIENTS; ++k) clients[size_t(k)].isai = player[k + 1].controller != NET;
}

// The chat connection of a joiner just named: the lowest one no other
// joiner holds, nor the old host's link. A joiner opens it once its game
// connection stands.
int unpaired_chat() {
    if (!net.chatengine) return -1;
    for (int i = 0; i < NET_GAME_SLOTS; ++i) {
        if (i == net.chatthread || !net.chatengine->isConnected(i)) continue;
        bool taken = false;
        for (const hostclient& c : clients) taken = taken || c.chatthread == i;
        if (!taken) return i;
    }
    return -1;
}

// The machine the next host's player plays at: he is no one else's (NET).
bool hosts_here(int candidate) {
    return candidate < NUM_PLAYERS && player[candidate].controller != NET;
}

// The start of a migration: the new host is worked out, and this machine
// either listens as that host or gets ready to join it. The new host takes
// the game over later (take_over), once all the old host sent is played out.
void begin(int own) {
    const int oldhost = net.hostnum;
    mg = migration();
    mg.first = false;
    mg.oldhost = oldhost;
    net.hostnum = migration_candidate(oldhost, own);
    place_button("", BUTTON_Y);
    if (net.hostnum >= NUM_PLAYERS) {
        mg.nohost = true;
        mg.cancel.rename("Exit to Netplay Menu");
        return;
    }
    if (!hosts_here(net.hostnum)) {
        qfdebug("Lost connection to host, trying to connect to the new host");
        mg.cancel.rename("Exit to Netplay Menu");
        clear_held_host_messages();
        if (net.address[net.hostnum].empty())
            mg.nohost = true;
        else
            close_host_links();
        return;
    }
    qfdebug("Lost connection to host, and now the new host");
    mg.hosting = true;
    mg.listenerror = !net.engine || !net.engine->enableTCPListen(LOBBY_GAME_PORT) ||
                     !net.chatengine || !net.chatengine->enableTCPListen(LOBBY_CHAT_PORT);
    for (int& t : net.clientthread) t = -1;
    clients.assign(MAX_CLIENTS, hostclient());
    mark_computer_clients();
}

// Connections taken while this machine listened as the next host: closed,
// and listening stopped.
void stop_hosting() {
    for (netengine* e : {net.engine.get(), net.chatengine.get()}) {
        if (!e) continue;
        e->disableTCPListen();
        for (int t = 0; t < NET_GAME_SLOTS; ++t)
            if (t != (e == net.engine.get() ? net.thread : net.chatthread) && e->isConnected(t))
                e->disconnectHost(t);
    }
    for (int& t : net.clientthread) t = -1;
}

// The new host takes the game over: it runs the old host's player and every
// computer player, and serves the joiners.
void take_over(int own) {
    // What the old host sent last may have changed who is next (a player
    // beaten, a computer player more).
    if (migration_candidate(mg.oldhost, own) != net.hostnum) {
        qfdebug("The new host is another player after all");
        stop_hosting();
        net.hostnum = mg.oldhost;
        begin(own);
        return;
    }
    mg.in_charge = true;
    if (mg.oldhost >= 0 && mg.oldhost < NUM_PLAYERS) player[mg.oldhost].controller = AI;
    int playing = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].playing) continue;
        ++playing;
        if (player[p].controller == NETAI || p < net.hostnum) player[p].controller = AI;
    }
    mg.nobodyleft = playing == 0;
    if (mg.nobodyleft)
        mg.cancel.rename("Return to Netplay Menu");
    else
        place_button("Stop Waiting", STOP_WAITING_Y);
    mg.allconnected = false;
    mg.next_try = mg.timer; // the old host is tried at once
    net.server = true;
    clear_held_host_messages();
    close_host_links();
    mark_computer_clients();
}

void identify(int t, VxBytes& m) {
    const int id = m.getByte(0);
    qfdebug("Received data (ID = " + std::to_string(id) + ") from network thread " +
            std::to_string(t));
    if (id != NET_PLAYERDATA) {
        qfdebug("Received data other than NET_PLAYERDATA from network thread " + std::to_string(t) +
                ", disconnecting it");
        disconnect(t, -1);
        return;
    }
    m.removeFront(1);
    std::string name, token;
    if (!read_client_playerdata(m, name, token)) {
        log_bad_message(NET_PLAYERDATA);
        disconnect(t, -1);
        return;
    }
    const std::string addr = net.engine->getRemoteAddr(t);
    const int p = reconnecting_player(name, addr, token, net.hostnum);
    if (p < 0) {
        qfdebug("No player to reconnect named " + name + " from " + addr +
                " with this game's token on network thread " + std::to_string(t) +
                ", disconnecting it");
        disconnect(t, -1);
        return;
    }
    qfdebug("Reconnected with player " + std::to_string(p) + " on network thread " +
            std::to_string(t));
    net.clientthread[p - 1] = t;
    // The joiner learns it has its seat back: a link that ends after this is
    // a new host gone, not a refusal.
    VxBytes seat = msg_newcontroller({p, NET});
    send_to(t, seat);
    hostclient& c = clients[size_t(p - 1)];
    c.thread = t;
    c.isai = false;
    c.chatthread = unpaired_chat();
}

// The new host's connections of a tick: new ones asked for their player's
// name, named ones matched to their players, lost ones noted. The old host's
// link, still being read, is none of them.
void accept_joiners() {
    for (int t = 0; t < NET_GAME_SLOTS && net.engine; ++t) {
        if (net.chatengine) net.chatengine->acceptClient(t);
        if (t == net.thread) continue;
        const bool fresh = net.engine->acceptClient(t);
        if (net.engine->isConnected(t)) {
            if (fresh) {
                mg.asked[t] = true;
                qfdebug("New connection on thread " + std::to_string(t));
                VxBytes ask = msg_signal(NET_ASK_PLAYERDATA);
                send_to(t, ask);
            }
            VxBytes m;
            bool known = false;
            for (int k = 0; k < 3; ++k) known = known || net.clientthread[k] == t;
            if (!known && mg.asked[t] && get_client_message(t, m)) identify(t, m);
        } else {
            mg.asked[t] = false;
            for (int k = 0; k < 3; ++k) {
                if (net.clientthread[k] != t) continue;
                qfdebug("Player " + std::to_string(k + 1) + " WAS connected on thread " +
                        std::to_string(t) + ", but got disconnected somehow");
                mg.connecterror[k] = true;
                net.clientthread[k] = -1;
                clients[size_t(k)].thread = clients[size_t(k)].chatthread = -1;
            }
        }
    }
    // A joiner named before its chat connection came gets it now.
    for (hostclient& c : clients)
        if (c.thread >= 0 && c.chatthread < 0) c.chatthread = unpaired_chat();
}

void stop_listening() {
    if (net.engine) net.engine->disableTCPListen();
    if (net.chatengine) net.chatengine->disableTCPListen();
}

bool holds_joiner(int t) {
    for (int k : net.clientthread)
        if (k == t) return true;
    return false;
}

bool holds_chat(int t) {
    for (const hostclient& c : clients)
        if (c.chatthread == t) return true;
    return false;
}

// A late joiner has named himself: a player handed to the computer is told
// so; anyone else is turned away.
void tell_late_joiner(int t, VxBytes& m) {
    std::string name, token;
    const bool named = m.getByte(0) == NET_PLAYERDATA;
    m.removeFront(1);
    if (named && read_client_playerdata(m, name, token) && token == net.gametoken) {
        const std::string addr = net.engine->getRemoteAddr(t);
        for (int p = net.hostnum + 1; p < NUM_PLAYERS; ++p) {
            if (!(late.handed[p] || late.gone[p]) || player[p].name != name ||
                net.address[p] != addr)
                continue;
            qfdebug("Player " + std::to_string(p) + " came back after the game went on");
            VxBytes c = late.gone[p] ? msg_playergone(p) : msg_newcontroller({p, NETAI});
            send_to(t, c);
            return;
        }
    }
    qfdebug("Turned away a late connection on network thread " + std::to_string(t));
    net.engine->disconnectHost(t);
}

int32_t leave() {
    mg.first = true;
    return -1;
}

// The new host is gone, or given up on, before the game went on: the
// migration starts over with the player after it as the next host, as often
// as it takes; the last person left plays on with computer players.
void new_host_lost(int own) {
    qfdebug("Lost the new host, player " + std::to_string(net.hostnum) + "; the next player hosts");
    close_host_links();
    clear_held_host_messages();
    begin(own);
}

// A try to reach the new host failed: another a second later, until the
// joiner has tried for long enough; true when it gave up.
bool missed_the_new_host(int own) {
    mg.connecting = false;
    if (mg.timer - FIRST_TRY >= NEW_HOST_PATIENCE) {
        qfdebug("Couldn't reach the new host in " + std::to_string(NEW_HOST_PATIENCE / 50) +
                " seconds, giving up");
        new_host_lost(own);
        return true;
    }
    qfdebug("Couldn't reach the new host, trying again in a second");
    mg.next_try = mg.timer + RETRY_TICKS;
    mg.asking_old = !mg.asking_old && mg.oldhost >= 0 && mg.oldhost < NUM_PLAYERS &&
                    !net.address[mg.oldhost].empty() &&
                    net.address[mg.oldhost] != net.address[net.hostnum];
    return false;
}

// Starts a try at `to`: the game connection, or the chat connection once
// that stands. False when it can't start.
bool start_try(const std::string& to) {
    const bool game = net.thread < 0;
    if (game) qfdebug("Attempting to connect to " + to);
    netengine* e = game ? net.engine.get() : net.chatengine.get();
    mg.connecting = e->connectToHost(to, game ? LOBBY_GAME_PORT : LOBBY_CHAT_PORT);
    return mg.connecting;
}

// Polls the try under way; a connection that stands takes its place.
// VX_BUSYUNREACHABLE while it is still under way, below 0 for a failed try.
int poll_try() {
    int idx = -1;
    netengine* e = net.thread < 0 ? net.engine.get() : net.chatengine.get();
    const int r = e->checkConnection(idx);
    if (r >= 0) {
        mg.connecting = false;
        (net.thread < 0 ? net.thread : net.chatthread) = r;
    }
    return r;
}

int32_t leave_left_out() {
    qfdebug("The old host went on without this machine");
    close_host_links();
    return leave();
}

// One message of the new host while the joiner waits for the game to go
// on; 1 when it does.
int32_t from_new_host(const VxBytes& m) {
    const int id = m.getByte(0);
    qfdebug("Received message from new host, ID = " + std::to_string(id));
    const net_body body = net_body::after_id(m);
    if (id == NET_NEWCONTROLLER) {
        net_newcontroller c;
        if (!read_newcontroller(body, c))
            log_bad_message(id);
        else if (c.player != net.client_pnum)
            player[c.player].controller = c.controller;
        else if (c.controller == NETAI) // as a new host tells a joiner who came late
            mg.handed_over = true;
        else
            mg.taken = true;
    } else if (id == NET_RESUMEGAME) {
        mg.first = true;
        return 1;
    } else if (id == NET_ASK_PLAYERDATA) {
        send_client_playerdata();
        mg.sent_name = true;
    } else if (id == NET_PLAYERGONE) {
        int p = -1;
        // The old host plays on and took this player out.
        if (read_playergone(body, p) && p == net.client_pnum) mg.left_out = true;
    }
    return 0;
}

// The old host's link ended by silence, and the old host has an address to
// try.
bool old_host_askable() {
    return old_host_silent && mg.oldhost >= 0 && mg.oldhost < NUM_PLAYERS &&
           !net.address[mg.oldhost].empty();
}

// The next host, its link to the old host ended by silence, tries the old
// host while it waits, as a joiner does: an old host that still plays and
// took this machine out says so, and the game here ends rather than going
// on as a second copy. True once it said so.
bool old_host_went_on() {
    if (!old_host_askable()) return false;
    if (mg.connecting) {
        const int r = poll_try();
        if (r < 0 && r != VX_BUSYUNREACHABLE) {
            mg.connecting = false;
            mg.next_try = mg.timer + RETRY_TICKS;
        }
    }
    if (net.thread >= 0) {
        VxBytes m;
        if (get_host_message(m)) {
            from_new_host(m);
            if (mg.left_out) return true;
        } else if (!net.engine->isOpen(net.thread)) {
            close_host_links();
            mg.next_try = mg.timer + RETRY_TICKS;
        }
    } else if (!mg.connecting && mg.timer >= mg.next_try && !start_try(net.address[mg.oldhost])) {
        mg.next_try = mg.timer + RETRY_TICKS;
    }
    return false;
}

// The old host, its link gone silent, may still play on and have taken
// this machine out, which it says once it has judged the same silence: the
// game goes on here only after it had the time to. One that didn't answer
// when this machine asked who it reaches is out of its reach, and isn't
// waited for.
bool old_host_may_answer() {
    if (!old_host_askable()) return false;
    if (answered_probe(net.address[mg.oldhost]) == VxReachProbe::UNANSWERED) return false;
    return mg.timer < OLD_HOST_GRACE;
}

// The tries at the old host end: the game goes on here.
void stop_asking_old_host() {
    if (mg.connecting) net.engine->cancelConnection();
    mg.connecting = false;
    close_host_links();
}

int32_t new_host() {
    accept_joiners();
    if (old_host_went_on()) {
        stop_hosting();
        return leave_left_out();
    }
    const int mid = global.screen_width / 2;
    buffer_textout_centre_ex(big, "You are the new host.", mid, yr(200), WHITE, 1.0f);
    if (mg.nobodyleft) {
        buffer_textout_centre_ex(big, "No other players left.  Can't continue the game.", mid, 250,
                                 WHITE, 1.0f);
    } else if (mg.listenerror) {
        buffer_textout_centre_ex(big,
                                 "Error listening on port 41136/41137.  Other players can't "
                                 "connect!",
                                 mid, 250, WHITE, 1.0f);
    } else {
        buffer_textout_centre_ex(big, "Waiting for the other clients to connect...", mid, 250,
                                 WHITE, 1.0f);
        mg.allconnected = true;
        for (int i = 1; i < NUM_PLAYERS; ++i) {
            const _player& p = player[i];
            if (!p.playing || p.controller == HUMAN) continue;
            const int y = yr(280) + 20 * i;
            if (p.controller == NET) {
                buffer_textout_right_ex(big, p.name + ": " + net.address[i], mid - 10, y, WHITE,
                                        1.0f);
                if (net.clientthread[i - 1] != -1) {
                    buffer_textout_ex(big, "Connected", mid + 10, y, qf_rgb(0, 255, 0), 1.0f);
                } else if (mg.connecterror[i - 1]) {
                    buffer_textout_ex(big, "Connection Error", mid + 10, y, qf_rgb(255, 0, 0),
                                      1.0f);
                } else {
                    buffer_textout_ex(big, "Not Connected Yet", mid + 10, y, WHITE, 1.0f);
                    mg.allconnected = false;
                }
            } else {
                buffer_textout_right_ex(big, p.name, mid - 10, y, WHITE, 1.0f);
                buffer_textout_ex(big, "Controlled by AI", mid + 10, y, WHITE, 1.0f);
            }
        }
        if (mg.allconnected) {
            buffer_textout_centre_ex(big, "All Players Connected / Transferred to AI", mid, yr(500),
                                     WHITE, 1.0f);
            if (mg.cancel.get_text() != "Continue Game") {
                qfdebug("All Players Connected / Transferred to AI");
                place_button("Continue Game", BUTTON_Y);
            }
        } else {
            buffer_textout_centre_ex(
                med,
                "Hitting \"Stop Waiting\" will replace any not-yet-reconnected players with AI",
                mid, yr(500), WHITE, 1.0f);
            if (mg.cancel.get_text() == "Continue Game")
                place_button("Stop Waiting", STOP_WAITING_Y);
        }
    }
    if (mg.cancel.clicked()) mg.go_on = true;
    if (!mg.go_on) return 0;
    if (!mg.nobodyleft && old_host_may_answer()) {
        if (!mg.held) qfdebug("The game goes on once the old host had the time to answer");
        mg.held = true;
        return 0;
    }
    stop_asking_old_host();
    mg.first = true;
    late = late_joiners();
    if (mg.nobodyleft) {
        stop_listening();
        net.thread = net.chatthread = -1;
        for (int& t : net.clientthread) t = -1;
        return -1;
    }
    for (int i = net.hostnum + 1; i < NUM_PLAYERS; ++i) {
        if (!player[i].playing) continue;
        if (net.clientthread[i - 1] == -1) {
            if (player[i].controller == NET) late.handed[i] = true;
            player[i].controller = AI;
            clients[size_t(i - 1)].isai = true;
        }
        VxBytes m = msg_newcontroller({i, player[i].controller == AI ? NETAI : NET});
        send_to_all(m);
    }
    VxBytes go = msg_signal(NET_RESUMEGAME);
    send_to_all(go);
    bool any = false;
    for (bool h : late.handed) any = any || h;
    if (any) {
        late.ticks = LATE_WINDOW;
        // Asked already, his name not read yet.
        for (int t = 0; t < NET_GAME_SLOTS && net.engine; ++t)
            late.asked[t] = !holds_joiner(t) && net.engine->isConnected(t);
    } else {
        stop_listening();
    }
    return 1;
}

int32_t joiner(int own) {
    const int mid = global.screen_width / 2;
    if (mg.handed_over) {
        buffer_textout_centre_ex(big,
                                 "The new host went on without you: your player is a "
                                 "computer player now.",
                                 mid, yr(200), WHITE, 1.0f);
        // Still read: only the game going on would make it otherwise.
        VxBytes m;
        if (net.thread >= 0 && get_host_message(m) && from_new_host(m) == 1) return 1;
        if (!mg.cancel.clicked()) return 0;
        close_host_links();
        return leave();
    }
    if (mg.nohost || mg.pollingerror) {
        buffer_textout_centre_ex(big,
                                 mg.nohost
                                     ? "Error: There is no new host.  Can't continue the game."
                                     : "Error connecting to the new host.  Can't continue "
                                       "the game.",
                                 mid, yr(200), WHITE, 1.0f);
        return mg.cancel.clicked() ? leave() : 0;
    }
    // The tries end on time whatever the new host does: a connect or a
    // handshake under way then is given up too.
    if ((net.thread < 0 || net.chatthread < 0) && mg.timer - FIRST_TRY >= NEW_HOST_PATIENCE) {
        if (mg.connecting) (net.thread < 0 ? net.engine : net.chatengine)->cancelConnection();
        missed_the_new_host(own);
        return 0;
    }
    // Polls the connect under way: the game connection first, then the chat
    // connection, which the new host pairs with it in the order they come.
    if (mg.connecting) {
        const bool game = net.thread < 0;
        const int r = poll_try();
        if (r >= 0) {
            if (game) mg.next_try = mg.timer;
        } else if (r != VX_BUSYUNREACHABLE) {
            if (missed_the_new_host(own)) return 0;
        }
    }
    mg.waiting = net.thread < 0 || net.chatthread < 0;
    if (mg.waiting) {
        buffer_textout_centre_ex(big, "Attempting to connect to the new host...", mid, yr(200),
                                 WHITE, 1.0f);
    } else {
        buffer_textout_centre_ex(big, "Connected to new host!", mid, yr(200), WHITE, 1.0f);
        buffer_textout_centre_ex(big,
                                 "Game will continue when the host stops waiting for others...",
                                 mid, yr(220), WHITE, 1.0f);
        // What the new host sent before its link ended is read first: it may
        // have gone on with the game.
        VxBytes m;
        if (get_host_message(m)) {
            if (from_new_host(m) == 1) return 1;
            if (mg.left_out) return leave_left_out();
        } else if (!net.engine->isOpen(net.thread) && mg.asking_old) {
            // The old host doesn't know this machine (anymore): the new host
            // is tried again.
            close_host_links();
            if (missed_the_new_host(own)) return 0;
        } else if (!net.engine->isOpen(net.thread)) {
            qfdebug("Well, we WERE connected to the host, but we just lost the connection somehow");
            // Named and not taken back: the new host refused this machine.
            if (mg.sent_name && !mg.taken) {
                mg.pollingerror = true;
            } else {
                new_host_lost(own);
                return 0;
            }
        }
    }
    if (!mg.pollingerror && net.thread >= 0 && !net.engine->isOpen(net.thread) && mg.waiting &&
        mg.asking_old) {
        close_host_links();
        if (missed_the_new_host(own)) return 0;
    } else if (!mg.pollingerror && net.thread >= 0 && !net.engine->isOpen(net.thread) &&
               mg.waiting) {
        qfdebug("The new host's link ended before its chat link came");
        new_host_lost(own);
        return 0;
    }
    if (mg.cancel.clicked()) {
        close_host_links();
        return leave();
    }
    if (mg.waiting && !mg.connecting && !mg.pollingerror && mg.timer >= mg.next_try) {
        if (!start_try(net.address[mg.asking_old ? mg.oldhost : net.hostnum]))
            missed_the_new_host(own);
        return 0;
    }
    return 0;
}

} // namespace

int migration_candidate(int oldhost, int own) {
    for (int p = oldhost + 1; p < NUM_PLAYERS; ++p) {
        if (p < 0 || !player[p].playing) continue;
        const int c = p == own && player[p].controller == AI ? NETAI : player[p].controller;
        if (c != NETAI) return p;
    }
    return NUM_PLAYERS;
}

int reconnecting_player(const std::string& name, const std::string& address,
                        const std::string& token, int newhost) {
    // Whoever says a name first must not take the seat: the player also comes
    // from where the old host saw him, and shows the game's token, which
    // tells apart two players behind one address from a stranger there.
    if (token != net.gametoken) return -1;
    for (int p = newhost + 1; p < NUM_PLAYERS; ++p) {
        if (p < 1 || player[p].name != name || player[p].controller != NET || !player[p].playing)
            continue;
        if (net.address[p] == address && net.clientthread[p - 1] == -1) return p;
    }
    return -1;
}

void host_link_lost(bool by_silence) {
    old_host_silent = by_silence;
    const int next = migration_candidate(net.hostnum, net.client_pnum);
    if (mg.first && next == net.client_pnum && hosts_here(next)) begin(net.client_pnum);
}

void listen_for_joiners() {
    if (!mg.first && mg.hosting && !mg.in_charge) accept_joiners();
}

void greet_late_joiners() {
    if (late.ticks <= 0 || !net.server || !net.engine || !net.chatengine) return;
    if (--late.ticks == 0) {
        stop_listening();
        for (int t = 0; t < NET_GAME_SLOTS; ++t) {
            if (!holds_joiner(t) && net.engine->isConnected(t)) net.engine->disconnectHost(t);
            if (!holds_chat(t) && net.chatengine->isConnected(t)) net.chatengine->disconnectHost(t);
        }
        late = late_joiners();
        return;
    }
    for (int t = 0; t < NET_GAME_SLOTS; ++t) {
        // A late joiner's chat connection is kept until he leaves: he reads
        // the game connection only once both stand.
        if (!holds_chat(t)) net.chatengine->acceptClient(t);
        if (holds_joiner(t)) continue;
        if (net.engine->acceptClient(t)) {
            late.asked[t] = true;
            VxBytes ask = msg_signal(NET_ASK_PLAYERDATA);
            send_to(t, ask);
        }
        VxBytes m;
        if (!late.asked[t] || !net.engine->isConnected(t) || !get_client_message(t, m)) continue;
        late.asked[t] = false;
        tell_late_joiner(t, m);
    }
}

void listen_for_straggler(int p) {
    if (!net.server || !net.engine || !net.chatengine || p < 1 || p >= NUM_PLAYERS) return;
    if (late.ticks <= 0 && (!net.engine->enableTCPListen(LOBBY_GAME_PORT) ||
                            !net.chatengine->enableTCPListen(LOBBY_CHAT_PORT))) {
        stop_listening();
        return;
    }
    late.gone[p] = true;
    late.ticks = LATE_WINDOW;
}

bool left_out_of_game() {
    return mg.left_out;
}

bool hosting_next() {
    return !mg.first && mg.hosting && !mg.in_charge;
}

void stop_migration() {
    if (mg.hosting && !mg.in_charge) {
        stop_hosting();
        net.hostnum = mg.oldhost;
    }
    mg = migration();
    old_host_silent = false;
    if (late.ticks > 0) stop_listening();
    late = late_joiners();
}

int32_t reconnect() {
    const int own = net.server ? 0 : net.client_pnum;
    if (mg.first) begin(own);
    if (mg.hosting && !mg.in_charge) take_over(own);
    ++mg.timer;
    buffer_rectfill(0, 0, global.screen_width, global.screen_height, 0, 0.65f);
    mg.cancel.check();
    mg.cancel.draw();
    buffer_textout_centre_ex(big, "Lost connection to host", global.screen_width / 2, yr(100),
                             WHITE, 1.0f);
    if (net.server) return new_host();
    return joiner(own);
}
