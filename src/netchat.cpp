/*
 * Moves chat lines between the entry line, the chat engine and a list box. On the host,
 * `do_hostchat` sends the typed line, then reads the connections, finding each one's client slot
 * with `chat_holder` or claiming one with `paired_by_proof`; the pairing is kept in the slot's
 * `chatthread`. A joiner's `do_clientchat` talks to the host alone. `logic_netchat` owns the
 * in-game box, keeps its state in statics and calls one of the two by `net.server`.
 */
#include "netchat.h"

#include "clientslots.h"
#include "debuglog.h"
#include "gamestate.h"
#include "graphics.h"
#include "listbox.h"
#include "map.h"
#include "netlobby.h"
#include "netprotocol.h"
#include "networking.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "textline.h"

#include <cstdlib>
#include <sstream>

// The index is held against the engine's own count before `isConnected` sees it, so a negative
// `net.chatthread` simply reads as not connected.
static bool chat_connected(int i) {
    return net.chatengine && i >= 0 && i < int(net.chatengine->getMaxConnections()) &&
           net.chatengine->isConnected(i);
}

static VxBytes chat_message(const std::string& text) {
    VxBytes m;
    m.appendString(text);
    return m;
}

static void show(_listbox* chatbox, const std::string& line) {
    add_line(*chatbox, line);
}

void broadcast_chat_message(const std::string& mesg) {
    if (!net.chatengine) return;
    VxBytes m = chat_message(mesg);
    const int n = int(net.chatengine->getMaxConnections());
    for (int i = 0; i < n; ++i)
        if (net.chatengine->isConnected(i)) net.chatengine->sendTCP(i, m);
}

// With sender "Ann", "Ann: hi" stays as it is and "Bob: hi" becomes "Ann: Bob: hi", so a joiner
// can't speak under another's name.
std::string relayed_chat_line(const std::string& sender, const std::string& line) {
    if (sender.empty()) return "";
    const std::string prefix = sender + ": ";
    std::string text =
        line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
    // The limit counts only what follows the name, so the whole line may be longer by the prefix.
    if (text.size() > size_t(CHAT_LINE_MAX)) text.resize(size_t(CHAT_LINE_MAX));
    return prefix + text;
}

// The client slot whose joiner holds chat connection i; -1 when none does.
static int chat_holder(int i) {
    for (size_t j = 0; j < clients.size(); ++j)
        if (!clients[j].isai && clients[j].chatthread == i) return int(j);
    return -1;
}

// A chat connection nobody holds becomes the joiner's whose proof it shows:
// the token the host gave him on his game connection, which no other
// connection has seen.
static bool paired_by_proof(int i, const VxBytes& m) {
    const std::string shown = m.getAsString();
    for (size_t j = 0; j < clients.size(); ++j) {
        hostclient& c = clients[j];
        // A slot that already has a connection can't be taken over by a second one showing the
        // same token. The test for an empty token matters because an empty message would otherwise
        // match a slot that has none.
        if (c.isai || c.chatthread >= 0 || c.chattoken.empty() || c.chattoken != shown) continue;
        c.chatthread = i;
        qfdebug("Chat connection " + std::to_string(i) + " is client " + std::to_string(j) + "'s");
        return true;
    }
    return false;
}

bool do_hostchat(_listbox* chatbox, const std::string& str, bool inhostmenu) {
    if (str != NOTHING_YET && !str.empty()) {
        // A command is caught before it is shown or broadcast. The call then ends without reading
        // the joiners' messages.
        if (!inhostmenu && hostcommand(chatbox, str)) return false;
        const std::string line = global.netname + ": " + str;
        show(chatbox, line);
        broadcast_chat_message(line);
    }
    bool got = false;
    if (!net.chatengine) return false;
    const int n = int(net.chatengine->getMaxConnections());
    for (int i = 0; i < n; ++i) {
        if (!chat_connected(i)) continue;
        VxBytes m;
        if (!net.chatengine->getMessage(i, m)) continue;
        const int holder = chat_holder(i);
        // The message that proves the pairing is used up here: it is neither shown nor relayed,
        // and doesn't count as a line that arrived.
        if (holder < 0 && paired_by_proof(i, m)) continue;
        got = true;
        // Client slot j is player j + 1, since player 0 is the host: holder 0 takes its name from
        // player[1]. The name comes from the host's own table, and without a holder it is empty,
        // which makes `relayed_chat_line` drop the line.
        const std::string sender = holder < 0 ? "" : player[holder + 1].name;
        const std::string line = relayed_chat_line(sender, m.getAsString());
        if (line.empty()) {
            qfdebug("Dropped a chat line from connection " + std::to_string(i) +
                    ", which belongs to no named player");
            continue;
        }
        broadcast_chat_message(line);
        show(chatbox, line);
    }
    return got;
}

static const char* const AIIFY_FORMAT =
    "Can't AIify slot, number given was bad.  The format is \"/AIify <player (0-3)>\"";

// Returns true for a refused number as well: the command was recognised, so it must not go out as
// chat.
static bool aiify(_listbox* chatbox, std::istringstream& words) {
    long n = -1;
    std::string arg;
    bool ok = bool(words >> arg);
    if (ok) {
        char* end = nullptr;
        n = std::strtol(arg.c_str(), &end, 10);
        // The test on `*end` refuses trailing text: "2x" parses as 2 but stops at the x. The
        // number must also be below the map's player count, so "3" is refused on a map for two.
        ok = *end == '\0' && n >= 0 && n < worldmap.get_num_players() && n < NUM_PLAYERS;
    }
    if (!ok) {
        show(chatbox, AIIFY_FORMAT);
        return true;
    }
    _player& p = player[n];
    if (p.controller == AI || p.controller == NETAI) return true;
    // AI is a computer player run by this machine, NETAI one run by another. The host runs player
    // 0 itself; the others stay with their joiner's machine unless the step below takes them over.
    p.controller = n == 0 ? AI : NETAI;
    // A machine that has stopped answering can't run its player: the host
    // takes him over and lets that machine go, so that no two machines ever
    // run him.
    const int k = int(n) - 1;
    if (k >= 0 && net.clientthread[k] != -1 && machine_gone_quiet(net.clientthread[k])) {
        qfdebug("Player " + std::to_string(n) + "'s machine isn't answering; the host runs him");
        if (net.engine) net.engine->disconnectHost(net.clientthread[k]);
        net.clientthread[k] = -1;
        p.controller = AI;
    }
    for (int i = 0; i < MAX_CLIENTS; ++i) {
        if (net.clientthread[i] == -1) continue;
        // Each machine is told the controller from its own side: for n = 2, slot 1 gets AI because
        // it runs that player, and the other slots get NETAI. A slot let go above is already -1
        // here and is passed over.
        VxBytes m = msg_newcontroller({int(n), i + 1 == n ? AI : NETAI});
        send_to(net.clientthread[i], m);
    }
    return true;
}

bool hostcommand(_listbox* chatbox, const std::string& str) {
    // Without a space `find` gives npos and the whole text is the command. Case counts, so "/aiify
    // 2" is no command and goes out as an ordinary line.
    const std::string command = str.substr(0, str.find(' '));
    if (command == "/list") {
        for (int i = 0; i < MAX_CLIENTS; ++i)
            if (net.clientthread[i] != -1)
                show(chatbox, "Network slot " + std::to_string(i) + ": " + player[i + 1].name);
        return true;
    }
    if (command != "/AIify") return false;
    std::istringstream words(str);
    // Takes the command word off the stream, so that `aiify` reads the number next.
    std::string skipped;
    words >> skipped;
    return aiify(chatbox, words);
}

void send_chat_proof(const std::string& proof) {
    if (!chat_connected(net.chatthread)) return;
    // The token goes out bare, with no name in front, because `paired_by_proof` compares the whole
    // message with it.
    VxBytes m = chat_message(proof);
    net.chatengine->sendTCP(net.chatthread, m);
}

bool do_clientchat(_listbox* chatbox, const std::string& str) {
    if (!chat_connected(net.chatthread)) return false;
    if (str != NOTHING_YET && !str.empty()) {
        // The line isn't added to the box here: the joiner sees it when the host's broadcast
        // brings it back.
        VxBytes m = chat_message(global.netname + ": " + str);
        net.chatengine->sendTCP(net.chatthread, m);
    }
    VxBytes m;
    if (!net.chatengine->getMessage(net.chatthread, m)) return false;
    show(chatbox, m.getAsString());
    return true;
}

// ---- The chat box over a running game ----

void logic_netchat(const std::string& message) {
    // These last from call to call, so notices and ticks share one box. The layout is set once, on
    // the first call, from the screen size at that time.
    static _listbox chatbox;
    static _textline chattext;
    static bool first = true;
    static float chatalpha = 0;
    static int chattimer = 0;
    static bool holdingenter = false;

    if (first) {
        const int w = global.screen_width - SIDEBAR_WIDTH;
        const int bottom = global.screen_height - BOTTOMBAR_HEIGHT;
        // The box stands directly on the entry line: 134 is its own height of 121 plus the line's
        // 13.
        chatbox.init(0, bottom - 134, w, 121);
        chattext.init(0, bottom - 13, w, 13, true, CHAT_LINE_MAX);
        chatalpha = 0;
        chattimer = 0;
        holdingenter = false;
        first = false;
    }
    // A notice returns before any drawing or network work, which lets `keep_host_chat_leftovers`
    // add lines while it deals with an ended link.
    if (!message.empty()) {
        show(&chatbox, message);
        chatbox.scroll_to_end();
        chatalpha = 1;
        return;
    }
    std::string t = NOTHING_YET;
    if (game->typingchat) {
        chatbox.draw(0.8f, true, true);
        t = chattext.check(0.8f);
    } else {
        // Enter is usually still down just after a line was entered. Until it is released it can't
        // open the line again.
        if (holdingenter) {
            if (!input::key_down(input::K_ENTER)) holdingenter = false;
        } else if (input::key_down(input::K_ENTER)) {
            // The line opens on the next call, so this press types nothing.
            game->typingchat = true;
        }
        chattext.draw(0.2f);
        input::clear_keys();
    }
    if (t != NOTHING_YET) {
        chatalpha = 1;
        chattimer = 0;
        game->typingchat = false;
        holdingenter = true;
    } else if (chattimer <= 250) {
        // The box holds its strength for 251 quiet calls, then loses 0.004 a call, so from 1 it
        // takes about 250 more to vanish.
        ++chattimer;
    } else {
        chatalpha = chatalpha > 0.004f ? chatalpha - 0.004f : 0;
    }
    chatbox.draw(chatalpha, true, true);
    // Called even when nothing was typed, since this is also where incoming lines are fetched.
    const bool got = net.server ? do_hostchat(&chatbox, t, false) : do_clientchat(&chatbox, t);
    if (got) {
        chatalpha = 1;
        chattimer = 0;
    }
}

void keep_host_chat_leftovers() {
    take_ended_link(net.chatengine.get(), net.chatthread, [](const VxBytes& m) {
        const std::string line = m.getAsString();
        // An empty line must be skipped: to `logic_netchat` an empty text means an ordinary tick,
        // which would draw and poll the connection.
        if (!line.empty()) logic_netchat(line);
    });
}
