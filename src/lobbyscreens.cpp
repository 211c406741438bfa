/*
 * Drives the player from the menu into the game lobby: one tick-driven screen connects to the
 * lobby server, and a second lists its games, players and chat. The program calls each screen once
 * a tick, and the returned code says whether to stay or where to go next. The connection screen
 * closes an old link, starts networking, connects, and waits for the first game list and message
 * of the day. What it receives is left in shared globals (gamelist, playerlist, MOTD, connectmsg),
 * from which the lobby fills its boxes on its first tick. Both screens keep their state in statics
 * and set it up again on each entry, so every way out must set their first flag.
 */
#include "lobbyscreens.h"
#include "netlobby.h"
#include "netlobby_internal.h"

#include "button.h"
#include "debuglog.h"
#include "draw.h"
#include "graphics.h"
#include "keys.h"
#include "listbox.h"
#include "maplist.h"
#include "mouse.h"
#include "networking.h"
#include "platform/input.h"
#include "settings.h"
#include "sound.h"
#include "textline.h"

#include <cstdio>
#include <cstdlib>
#include <new>

static const int WHITE = qf_rgb(255, 255, 255);
static const int BLACK = qf_rgb(0, 0, 0);

static const char* const NAME_TAKEN =
    "There is already someone on the server with your name.  You are now ";

// ---- Shared by the screens ----

// The lobby server's setting: "host" or "host:port"; empty is localhost. An
// address with more than one colon is taken whole as a host (IPv6).
static bool lobby_server_address(const std::string& setting, std::string& host, int& port) {
    // Both outputs are set before anything is checked, so they are changed even when the result is
    // false. For example "play:5000" gives play and 5000, and ":5000" gives the default host and
    // 5000.
    host = setting.empty() ? std::string(DEFAULT_LOBBY_HOST) : setting;
    port = LOBBY_PORT;
    const size_t colon = host.find(':');
    // No colon means a bare host, and a second colon an IPv6 address; either way the default port
    // stays.
    if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return true;
    const std::string digits = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (host.empty()) host = DEFAULT_LOBBY_HOST;
    // Five digits at most keep atoi within an int: "99999" gets through here and is refused by the
    // range test below. A colon with nothing after it is refused too.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::atoi(digits.c_str());
    return port >= 1 && port <= 65535;
}

// What the player is told when the server found his name taken and gave
// him another.
static std::string name_notice(const std::string& name) {
    return NAME_TAKEN + name + ".";
}

// The error screen's lines under its title: the library's text, or for a
// name that found no address, what that means to the player (the library's
// words stay in the log).
static std::vector<std::string> connect_error_lines(const std::string& why,
                                                    const std::string& host) {
    const std::string advice = "Check the Network Server in Options: a name, or name:port.";
    // The library's messages are told apart by how they begin, so the lengths 14 and 13 must match
    // the literals they are compared with. Should the library's wording change, the player sees
    // its raw text.
    if (why.compare(0, 14, "Name lookup of") == 0)
        return {"The server's name \"" + shown_text(host) +
                    "\" could not be looked up: the name server did not answer.",
                advice};
    if (why.compare(0, 13, "getaddrinfo()") != 0) return {why};
    return {"The server's name \"" + shown_text(host) + "\" could not be found.", advice};
}

// ---- Connecting to the lobby server ----

// The lobby server frees a player's name when it sees his connection end,
// which it looks for only now and then; a login before that finds the name
// taken. So a link made before the connection screen starts is closed for
// real first (what it queued sent and the server's own close seen: at most
// LOBBY_CLOSE_LIMIT ticks), and the server is given LOBBY_CLOSE_NOTICE ticks
// to notice; it looks at a quiet connection at least four times a second.
const int LOBBY_CLOSE_LIMIT = 100;
const int LOBBY_CLOSE_NOTICE = 25;
// Ticks from the handshake in which the server must send the game list and
// its message of the day: a server that answers nothing is given up on.
const int LOBBY_DATA_TICKS = 15 * 50;
// The seconds named here must agree with LOBBY_DATA_TICKS: 750 ticks at 50 a second.
static const char* const NO_LOBBY_DATA = "The server sent no lobby data within 15 seconds.";

static bool lobby_link_made() {
    // The order matters: the engine is tested for null before it is used, and lobbythread must lie
    // within its connection slots before lobby_link_open passes it on as an index.
    return !lobbylink.connected && net.lobbyengine != nullptr && net.lobbythread >= 0 &&
           net.lobbythread < int(net.lobbyengine->getMaxConnections());
}

static bool lobby_link_open() {
    return lobby_link_made() && net.lobbyengine->isOpen(net.lobbythread);
}

// The close of a link made before the connection screen began.
struct old_lobby_link {
    // Set on entry if there was a link to close; when false, closing() returns at once and no time
    // is spent waiting.
    bool closing = false;
    int ticks = 0; // spent on the close
    int quiet = 0; // since it ended
};

// One tick of that close: true while it goes on.
static bool closing(old_lobby_link& old) {
    if (!old.closing) return false;
    // Counts the ticks until the link is gone or the limit is reached. A link that stays open
    // holds this line for 99 calls; the 100th falls through to the notice period, as do those
    // after it.
    if (++old.ticks < LOBBY_CLOSE_LIMIT && lobby_link_open()) return true;
    // The notice period runs in full however the close ended. A link seen closed on call 10 keeps
    // the result true through call 34, and call 35 returns false.
    if (++old.quiet <= LOBBY_CLOSE_NOTICE) return true;
    old.closing = false;
    return false;
}

int32_t net_serverconnect() {
    // These statics outlive a visit to the screen, so a new visit depends on the setup block below
    // to clear what the last one left.
    static bool first = true;
    static _button cancel;
    static bool initialized = false, startedconnect = false, connected = false;
    static bool got_list = false, got_motd = false, err = false;
    static int retrieving = 0; // ticks since the handshake
    static std::string screen_error;
    static std::string looked_up; // the host name the connect was given
    static _closing_key esc(input::K_ESC);
    static old_lobby_link old;
    const int w = global.screen_width, h = global.screen_height;
    auto show = [&](const std::string& text) {
        buffer_textout_centre_ex(big, text, w / 2, h / 2 - 20, WHITE, 1.0f);
    };

    if (first) {
        stop_music();
        cancel.init(w / 2 - 40, h / 2 + 60, 80, 20, "Cancel", 0, WHITE);
        // A name given by the server on an earlier connection is dropped; the player's own name is
        // asked for again, and the answer may replace it.
        global.netname = global.orignetname;
        initialized = connected = startedconnect = got_list = got_motd = err = false;
        screen_error.clear();
        looked_up.clear();
        esc.reset();
        old = old_lobby_link();
        // Read before the close is asked for, so that it records the link as it stood on entry.
        old.closing = lobby_link_made();
        close_lobby_connection();
        first = false;
        connectmsg = "";
        show("Starting up networking...");
        return NET_FIRST;
    }

    glb.draw_fullscreen(54, 1.0f);
    // One stage runs each tick, chosen by these branches in order: error, old link closing,
    // networking start, connecting, waiting for data. An error found in one tick is thus drawn
    // from the next, and it holds until the player leaves.
    if (err) {
        cancel.rename("Back");
        buffer_rectfill(0, h / 2 - 30, w, h / 2 + 40, qf_rgb(255, 0, 0), 0.7f);
        show("Error connecting to server");
        // A reason found by this screen comes before the engine's last message, which would not
        // explain a bad address or a silent server.
        const std::string why = !screen_error.empty() ? screen_error
                                : net.lobbyengine     ? net.lobbyengine->getErrMsg()
                                                      : std::string();
        const std::vector<std::string> lines = connect_error_lines(why, looked_up);
        for (size_t i = 0; i < lines.size(); ++i)
            buffer_textout_centre_ex(normal, lines[i], w / 2, h / 2 + 10 + 15 * int(i), WHITE,
                                     1.0f);
    } else if (closing(old)) {
        show("Starting up networking...");
    } else if (!initialized) {
        // Reached only when the old link's close is over, so networking is not started again
        // underneath it.
        initialized = net.init(false);
        err = !initialized;
        if (initialized) show("Connecting to server...");
    } else if (!connected) {
        // The connect is asked for once; the following ticks only poll it. The flag is set even if
        // the attempt fails, and err then keeps this branch from running again.
        if (!startedconnect) {
            std::string host;
            int port = LOBBY_PORT;
            if (!lobby_server_address(global.netlobby, host, port)) {
                screen_error = "The lobby server's address \"" + global.netlobby +
                               "\" is not host or host:port";
                qfdebug(screen_error);
                err = true;
            } else {
                looked_up = host;
                qfdebug("Connecting to the lobby server " + host + " on port " +
                        std::to_string(port));
                err = !net.lobbyengine->connectToHost(host, port);
                if (err)
                    qfdebug("Can't connect to the lobby server: " + net.lobbyengine->getErrMsg());
            }
            startedconnect = true;
        }
        if (!err) {
            int server_index = 0;
            const int r = net.lobbyengine->checkConnection(server_index);
            // A negative result means there is no connection yet. VX_BUSYUNREACHABLE says the
            // attempt is still going on, so the screen keeps polling; any other negative value
            // ends it. Zero or more is the connection's index, kept as lobbythread.
            if (r < 0) {
                show("Connecting to server...");
                if (r != VX_BUSYUNREACHABLE) {
                    qfdebug("Can't connect to the lobby server: " + net.lobbyengine->getErrMsg());
                    err = true;
                }
            } else {
                show("Retrieving server data...");
                net.lobbythread = r;
                std::string named;
                net.lobby_port = LOBBY_PORT;
                // The setting is parsed again for its port alone, since the one used for the
                // connect was local to an earlier tick. The host part is not used.
                lobby_server_address(global.netlobby, named, net.lobby_port);
                net.lobby_address = net.lobbyengine->getRemoteAddr(r);
                connected = true;
                retrieving = 0;
                // The server's answers to MOTD and QLOB are what the next stage waits for. The
                // empty QLOB marks a client with no cached games.
                send_lobby_text(TAG_NAME, global.orignetname);
                send_lobby_text(TAG_CVER, LOBBY_VERSION);
                send_lobby_text(TAG_MOTD, "");
                send_lobby_text(TAG_QLOB, "");
            }
        }
    } else {
        show("Retrieving data...");
        VxBytes msg;
        // At most one message is taken a tick. It is read before the connection is tested, so one
        // that arrived just ahead of a disconnect is still handled.
        if (get_lobby_message(msg)) {
            const std::string tag = getID(msg);
            if (tag == TAG_LOBD) {
                if (lobby_inflate(msg, LOBD_INFLATE_MAX)) get_lobby_data(msg);
                // Counted as received even if it would not inflate: the game and player lists then
                // stay as they were, and the screen can still move on.
                got_list = true;
            } else if (tag == TAG_MOTD) {
                MOTD = msg.getAsString();
                got_motd = true;
            } else if (tag == TAG_NAME) {
                global.netname = usable_netname(msg.getAsString());
                // Kept for the lobby, whose chat box doesn't exist yet; it is shown there on
                // entry.
                connectmsg = name_notice(global.netname);
            }
        }
        if (!lobby_connected()) {
            std::fputs("DISCONNECTED!\n", stderr);
            err = true;
        } else if (++retrieving >= LOBBY_DATA_TICKS && !(got_list && got_motd)) {
            screen_error = NO_LOBBY_DATA;
            qfdebug(screen_error);
            err = true;
        }
    }

    cancel.check();
    // Esc is the screen's button: Cancel, and on the error screen Back.
    const bool esc_pressed = esc.pressed();
    // What is undone depends on how far things got: an established link is closed, and a pending
    // attempt is cancelled. After a failed attempt there is nothing left to cancel.
    if (cancel.clicked() || esc_pressed) {
        qfdebug("Left the lobby server's connection screen");
        if (connected)
            close_lobby_connection();
        else if (!err && net.lobbyengine)
            net.lobbyengine->cancelConnection();
        first = true;
        return NET_QUIT;
    }
    // The two answers may come in either order. Cancel is tested first, so it wins if pressed in
    // the tick that completes them.
    if (got_list && got_motd) {
        first = true;
        return NET_LOBBY;
    }
    draw_mouse(0);
    return NET_FIRST;
}

// ---- The lobby ----

namespace {

// Sizes in pixels, and the number of cards that fit, worked out from the screen size on every
// tick.
struct lobby_layout {
    int w, h;
    int playerbox_w, chatbox_w, columns, chatbox_h, playerbox_h, rows;
};

// A card takes 185 by 173 pixels including its gap, and the divisions drop what is left over. At
// 800 by 600, columns is 555 / 185 = 3, playerbox_h is 600 - 203 = 397 and rows is 377 / 173 = 2,
// so a page holds 6 games.
lobby_layout layout_of(int w, int h) {
    lobby_layout l;
    l.w = w;
    l.h = h;
    l.playerbox_w = 160;
    l.chatbox_w = w - 180;
    l.columns = (w - 245) / 185;
    l.chatbox_h = h / 5;
    l.playerbox_h = h - (h / 5 + 83);
    l.rows = (l.playerbox_h - 20) / 173;
    return l;
}

void outline(const _button& b, float alpha) {
    buffer_rect(b.x, b.y, b.x + b.w, b.y + b.h, WHITE, alpha);
}

// The lobby's state, set up afresh on each entry and kept from tick to tick.
struct lobby_screen {
    bool first = true;
    _button back, hostgame, up, down;
    // Each button belongs to a place on the page, not to a game; which game lies under it follows
    // from gamelist_offset.
    std::vector<_button> games; // one card a place on the page, row by row
    _listbox playerbox, chatbox;
    _textline chattext;
    unsigned gamelist_offset = 0; // the page shown
    // Set when a list is asked for and cleared when a LOBD arrives, so that requests don't pile up
    // on a slow server.
    bool waiting_for_update = false;
    int16_t since_update = 0; // ticks since the list was last asked for
};
lobby_screen ls;

} // namespace

int32_t net_lobby() {
    const lobby_layout L = layout_of(global.screen_width, global.screen_height);
    const int w = L.w, h = L.h;

    // Run on every way out. It doesn't close the link to the lobby server, so joining and hosting
    // keep it; Back closes it separately.
    auto leave = [&]() {
        // Cards queued this tick point at the previews about to go.
        clear_gamelist();
        ls.games.clear();
        ls.first = true;
    };

    if (ls.first) {
        // A fresh value has first set, so it must be cleared straight after, or the screen would
        // be rebuilt every tick.
        ls = lobby_screen();
        ls.first = false;
        ls.back.init(10, h - 25, 100, 20, "Back", 0, WHITE);
        ls.hostgame.init(L.chatbox_w + 90 - big.width("Host Game") / 2, h - (L.chatbox_h + 80) / 2,
                         110, 30, "Host Game", 1, WHITE);
        ls.up.init(L.columns * 185 + 27, 50, 50, 84, -1);
        ls.down.init(L.columns * 185 + 27, L.rows * 173 - 34, 50, 84, -1);
        // A screen under 430 pixels wide has no column: 429 gives 184 / 185 = 0. The paging below
        // needs at least one place a page.
        if (L.rows * L.columns < 1) {
            qfdebug("Error: not enough space for even a single netgame button");
            std::exit(1);
        }
        try {
            ls.games.assign(size_t(L.rows * L.columns), _button());
        } catch (const std::bad_alloc&) {
            qfdebug("Error allocating space for netgame buttons");
            std::exit(1);
        }
        for (int y = 0; y < L.rows; ++y)
            for (int x = 0; x < L.columns; ++x)
                ls.games[size_t(y * L.columns + x)].init(x * 185 + 20, y * 173 + 50, 180, 168, -1);
        ls.chatbox.init(10, h - L.chatbox_h - 45, L.chatbox_w, L.chatbox_h);
        ls.chattext.init(10, ls.chatbox.get_y() + L.chatbox_h + 3, L.chatbox_w, 15, true,
                         int(LOBBY_CHAT_MAX));
        ls.playerbox.init(w - 165, 40, L.playerbox_w, L.playerbox_h);
        // The list came in while the connection screen was running, so the box is filled from
        // playerlist without waiting for another LOBD.
        for (const std::string& p : playerlist) ls.playerbox.additem(shown_text(p), false);
        ls.playerbox.sort();
        char version[64];
        std::snprintf(version, sizeof version, "Your version of Quillfront is %s", LOBBY_VERSION);
        ls.chatbox.additem(version, true);
        ls.chatbox.additem("", false);
        ls.chatbox.additem(shown_text(MOTD), true);
        if (global.orignetname == "Default")
            ls.chatbox.additem("You still have the default multiplayer name.  Might want to change "
                               "that.",
                               true);
        if (!connectmsg.empty()) {
            ls.chatbox.additem(shown_text(connectmsg), true);
            // Cleared once shown, so a later entry doesn't repeat it.
            connectmsg = "";
        }
        ls.chatbox.additem("", false);
        ls.chatbox.scroll_to_end();
    }

    buffer_textout_ex(big, "Available games", 10, 10, WHITE, 1.0f);
    buffer_textout_right_ex(big, "Players in Lobby", w - 5, 10, WHITE, 1.0f);
    buffer_rectrounded(10, 40, L.columns * 185 + 25, L.rows * 173 + 55, qf_rgb(192, 192, 192), 1.0f,
                       2.0f);
    buffer_rectrounded(15, 45, L.columns * 185 + 20, L.rows * 173 + 50, BLACK, 1.0f, 2.0f);

    ls.back.check();
    // Tested before the connection is, so the player can still leave after the link is lost.
    if (ls.back.clicked() || input::key_down(input::K_ESC)) {
        close_lobby_connection();
        net.unload();
        leave();
        return NET_QUIT;
    }

    if (!lobby_connected()) {
        buffer_textout_centre_ex(big, "Lost connection to server", 320, 200, qf_rgb(255, 0, 0),
                                 1.0f);
        // Without a link the listed games can't be joined, so they go. The chat box stays
        // readable, and the screen remains until Back or Esc.
        clear_gamelist();
        ls.chatbox.check(false);
        draw_mouse(0);
        return NET_LOBBY;
    }

    ls.hostgame.check();
    ls.playerbox.check(false);
    ls.chatbox.check(false);
    const std::string line = ls.chattext.check(0.7f);
    // NOTHING_YET means the line isn't finished; a finished but empty one is not sent.
    if (line != NOTHING_YET && !line.empty()) send_lobby_chat(line);

    VxBytes msg;
    if (get_lobby_message(msg)) {
        const std::string tag = getID(msg);
        if (tag == TAG_TEXT) {
            add_line(ls.chatbox, msg.getAsString());
        } else if (tag == TAG_LOBD) {
            if (lobby_inflate(msg, LOBD_INFLATE_MAX)) get_lobby_data(msg);
            ls.playerbox.clear();
            for (const std::string& p : playerlist) ls.playerbox.additem(shown_text(p), true);
            ls.playerbox.sort();
            // Cleared even if the list could not be inflated, so that the next request goes out at
            // the usual pace.
            ls.waiting_for_update = false;
        } else if (tag == TAG_NAME) {
            global.netname = usable_netname(msg.getAsString());
            add_line(ls.chatbox, name_notice(global.netname));
        } else if (tag == TAG_QNAM) {
            // The player's own name is sent, not the one the server gave him, so he can get it
            // back if it has become free.
            send_lobby_text(TAG_NAME, global.orignetname);
        } else if (tag == TAG_QVER) {
            send_lobby_text(TAG_CVER, LOBBY_VERSION);
        }
    }

    const unsigned per_page = unsigned(L.rows * L.columns);
    for (int y = 0; y < L.rows; ++y)
        for (int x = 0; x < L.columns; ++x) {
            // Turns a place on the page into an index in gamelist. With 3 columns and 2 rows, page
            // 1, row 1, column 2 gives 3 * (1 + 1 * 2) + 2 = 11, the last place of the second
            // page.
            const size_t i = size_t(L.columns) * (size_t(y) + ls.gamelist_offset * L.rows) + x;
            if (i >= gamelist.size()) continue;
            gamelist[i]->draw(x * 185 + 20, y * 173 + 50);
            _button& card = ls.games[size_t(y * L.columns + x)];
            card.check();
            if (card.mouseover()) outline(card, 1.0f);
            if (card.clicked()) {
                VxBytes join = lobby_message(TAG_JOIN);
                send_to_lobby(join);
                net.server = false;
                // The address must be read before leave(), which empties gamelist. The return
                // follows at once because the loops still index that list.
                connectaddr = gamelist[i]->get_address();
                leave();
                return NET_HOST_CONNECT;
            }
        }

    if (gamelist.size() > per_page) {
        // The offset is unsigned, so going up from page 0 would wrap round. The dimmed arrow is
        // drawn without being checked and takes no clicks.
        if (ls.gamelist_offset > 0) {
            glb.draw(56, ls.up.x, ls.up.y, 1.0f);
            ls.up.check();
            if (ls.up.mouseover()) outline(ls.up, 0.8f);
            if (ls.up.clicked()) --ls.gamelist_offset;
        } else {
            glb.draw(56, ls.up.x, ls.up.y, 0.5f);
        }
        // True while games remain past this page. With 6 a page and 12 games, page 0 has a next
        // page (6 < 12) and page 1 has none (12 < 12 is false).
        if ((ls.gamelist_offset + 1) * per_page < gamelist.size()) {
            glb.draw(57, ls.down.x, ls.down.y, 1.0f);
            ls.down.check();
            if (ls.down.mouseover()) outline(ls.down, 0.8f);
            if (ls.down.clicked()) ++ls.gamelist_offset;
        } else {
            glb.draw(57, ls.down.x, ls.down.y, 0.5f);
        }
    }

    if (ls.hostgame.clicked()) {
        // Read again at the click, so maps added or removed since the last look count.
        refresh_maplist();
        if (maplist.empty()) {
            // The chat port is tried only once the game port is listening; both are needed to
            // host.
            add_line(ls.chatbox, "Can't host game.  You don't have any maps!");
        } else if (net.engine->enableTCPListen(LOBBY_GAME_PORT) &&
                   net.chatengine->enableTCPListen(LOBBY_CHAT_PORT)) {
            net.server = true;
            leave();
            return NET_HOST;
        } else {
            add_line(ls.chatbox, "Can't host game.  Couldn't start listening on ports 41136/41137");
            qfdebug("Error listening on port 41136/41137.  Mosuro message: " +
                    net.engine->getErrMsg());
        }
    }

    ++ls.since_update;
    // After an answer the next request waits until 101 ticks have passed since the last one, about
    // two seconds. If no answer comes, it is repeated after 751 ticks, about 15 seconds, so one
    // lost reply doesn't stop the updates. The reset also keeps the 16-bit counter small.
    if ((ls.since_update > 100 && !ls.waiting_for_update) || ls.since_update > 750) {
        VxBytes request = lobby_list_request();
        send_to_lobby(request);
        ls.since_update = 0;
        ls.waiting_for_update = true;
    }

    draw_mouse(0);
    return NET_LOBBY;
}
