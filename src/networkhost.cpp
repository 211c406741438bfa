/*
 * Runs the hosting room one tick at a time. The first tick calls enter; each later one collects
 * the clicks, accepts and drops connections, takes at most one message from each joiner, draws the
 * slots and applies the host's own changes. The steps share `room` and the globals `clients`,
 * `player` and `net`, in which client j is player j + 1 because player 0 is the host. start_game
 * leaves the room with the connections open. stop_hosting says goodbye and sets a flag, after
 * which closing takes over the ticks until the links are down.
 */
#include "networkhost.h"

#include "ai_profile.h"
#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "hostslots.h"
#include "libvnx/mosuro/lowlevel/VxTime.h"
#include "listbox.h"
#include "lobbyproto.h"
#include "map.h"
#include "maplist.h"
#include "mapscan.h"
#include "minimap.h"
#include "mouse.h"
#include "netchat.h"
#include "netdata.h"
#include "netlobby.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"
#include "textline.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const int BLACK = qf_rgb(0, 0, 0);
const int WHITE = qf_rgb(255, 255, 255);
const int RED = qf_rgb(255, 0, 0);

// The screen's state, kept from one tick to the next.
struct _hostroom {
    // True while the next tick has to run enter. start_game and closing set it again on their way
    // out, so a later visit starts afresh.
    bool first = true;
    bool changemap = false;
    // Set by stop_hosting. closing leaves it set, so net_hostgame tests `first` along with it, and
    // enter clears it.
    bool returning_to_lobby = false;
    // The map box row that was last loaded; -1 matches no row, so the first valid selection gets
    // loaded.
    int oldsel = -1;
    // The row that Cancel goes back to. OK replaces it with the row just chosen.
    int prevmap = 0;
    int colors[4] = {0, 1, 2, 3};
    // Ticks left before lobby_link sends the listing again: 5 after enter, 250 after each send.
    int last_lobby_update = 5;
    // Ticks spent so far in closing.
    int delay = 0;
    _button plyrcycle[4], teamcycle[4], colorcycle[4];
    // Indexed by client, not by player: boot[0] and ai[0] belong to player 1, as the host has
    // neither.
    _button boot[3], ai[3];
    _button startingcash, fundsperbuilding, showdamage, techlevel, cashturns;
    _button mapchange, mapok, mapcancel, start, back;
    _listbox mapbox, chatbox;
    _textline chattext;
    // When each chat-engine slot's connection was accepted, on the library
    // clock (0 none): an unpaired one is closed once it has waited too long.
    uint64_t chat_accepted[NET_GAME_SLOTS] = {};
};

_hostroom room;

// Gives an empty text when no row is selected, so callers need no null test.
std::string selected_label() {
    const std::string* s = room.mapbox.selected();
    return s ? *s : "";
}

void say(const std::string& line) {
    add_line(room.chatbox, line);
}

// The slots lie 116 apart before scaling: with both scales at 1 the portraits start at y = 36,
// 152, 268 and 384. A portrait stays square with side 90 * m, and (x - m) * 45 is half the width
// left over. With x = 2 and m = 1 the field runs from 76 to 256 and the 90 wide portrait starts at
// 121, in its middle.
void place_slot_buttons(int k) {
    const float x = room_xr(), y = room_yr(), m = room_mr();
    room.plyrcycle[k].init(int(38 * x + (x - m) * 45), int((116 * k + 36) * y + (y - m) * 45),
                           int(90 * m), int(90 * m), "", 6, WHITE);
    room.teamcycle[k].init(int(150 * x), int((116 * k + 70) * y), 40, 40, "",
                           team_picture(player[k].team), 0, BLACK);
    room.colorcycle[k].init(int(275 * x), int((116 * k + 32) * y), 40, 40, "", 2,
                            player[k].tintcolor);
}

// ---- Entry ----

void enter() {
    play_song(MENU_THEME);
    load_army_settings();
    load_unit_settings();
    gamestate* g = gamestate::getinstance();
    room.last_lobby_update = 5;
    room.returning_to_lobby = false;
    gameoptions.funding = 4000;
    gameoptions.show_damage = true;
    gameoptions.time = -999;
    room.oldsel = -1;
    room.changemap = false;
    room.delay = 0;
    clients.clear();
    for (uint64_t& a : room.chat_accepted) a = 0;
    net.gametoken.clear();

    const float x = room_xr(), y = room_yr();
    for (int k = 0; k < NUM_PLAYERS; ++k) {
        player[k].number = 0;
        currentcharacter[k] = character.empty() ? nullptr : character[0].get();
        // Teams 1 to 4, so that everyone starts on a side of his own.
        player[k].team = k + 1;
        room.colors[k] = k;
        player[k].tintcolor = player_color(0, k);
        player[k].cash = 0;
        player[k].controller = k == 0 ? HUMAN : NET;
        place_slot_buttons(k);
    }
    // Both buttons of a client take the same spot, in the row of player j + 1.
    for (int j = 0; j < MAX_CLIENTS; ++j) {
        const int p = j + 1;
        room.boot[j].init(int(275 * x), int((116 * p + 84) * y), 65, 20, "Kick!", 0, WHITE);
        room.ai[j].init(int(275 * x), int((116 * p + 84) * y), 65, 20, "Toggle AI", 0, WHITE);
    }

    // The column of settings ends 20 short of the map picture. With x = 1 the width is 170, the
    // picture starts at 619 and the column at 429.
    const int bw = int((x + 1) * 170 / 2);
    const int mx = int(619 * x), ox = mx - bw - 20, oy = int(390 * y);
    room.mapbox.init(ox, int(410 * y), bw, int(160 * y));
    room.prevmap = 0;
    for (size_t i = 0; i < maplist.size(); ++i) {
        room.mapbox.additem(maplist[i], false);
        // A last map that is no longer in the list leaves row 0 selected.
        if (maplist[i] == global.lastmap) room.prevmap = int(i);
    }
    room.mapbox.setsel(maplist.empty() ? -1 : room.prevmap);
    if (!maplist.empty()) load_ai(map_name_of_label(selected_label()));

    // The captions are fixed texts, so they must agree with the values this function sets: cash 0,
    // funding 4000, damage shown, tech level 3 and 10 turns for derricks. Whoever changes a
    // default has to change its caption too.
    room.startingcash.init(ox, oy, bw, 20, "Starting Cash: 0", 0, WHITE);
    room.fundsperbuilding.init(ox, oy + 22, bw, 20, "Funds per Building: 4000", 0, WHITE);
    room.showdamage.init(ox, oy + 44, bw, 20, "Show Attacking Damage: Yes", 0, WHITE);
    room.techlevel.init(ox, oy + 66, bw, 20, "Tech Level: 3", 0, WHITE);
    room.cashturns.init(ox, oy + 88, bw, 20, "Derricks Last: 10 Turns", 0, WHITE);
    g->techlevel = 3;
    g->cashturns = 10;
    room.mapchange.init(ox, int(555 * y), bw, int(40 * y), "Change map", 0, WHITE);
    room.mapok.init(ox, int(575 * y), bw / 2 - 5, int(21 * y), "OK", 0, WHITE);
    room.mapcancel.init(ox + bw / 2 + 5, int(575 * y), bw / 2 - 5, int(21 * y), "Cancel", 0, WHITE);
    room.start.init(global.screen_width - 110, global.screen_height - 35, 100, 25, "Start!", 1,
                    BLACK);
    room.back.init(10, global.screen_height - 30, 100, 20, "Back", 0, WHITE);

    const int cw = int(glb.width(52, 440) * x), ch = int(glb.height(52, 340) * y);
    // The log and the typing line share the height ch. With ch = 340 the log is 323 high, then
    // come 2 free rows, and the line fills the last 15.
    room.chatbox.init(int(339 * x), int(29 * y), cw, ch - 17);
    room.chattext.init(int(339 * x), int(29 * y) + ch - 15, cw, 15, true, CHAT_LINE_MAX);

    player[0].name = global.netname;
    // An empty name marks a slot whose joiner hasn't introduced himself. Such a slot isn't drawn
    // as a player, counts as unjoined and is subject to the join timeout.
    for (int k = 1; k < NUM_PLAYERS; ++k) player[k].name.clear();
    send_lobbydata("", 0);
    room.first = false;
}

// ---- Joiners' connections ----

bool chat_paired(int i) {
    // Computer players are passed over, whatever their chatthread holds.
    for (const hostclient& c : clients)
        if (!c.isai && c.chatthread == i) return true;
    return false;
}

// Connections of one address still on their way into the room: game
// connections without a name, chat connections without their joiner.
int unjoined_games_from(const std::string& addr) {
    // connection_pass asks this before new_joiner adds the newcomer, so the count covers the
    // others alone.
    int n = 0;
    for (size_t j = 0; j < clients.size(); ++j)
        if (!clients[j].isai && player[j + 1].name.empty() &&
            net.engine->getRemoteAddr(clients[j].thread) == addr)
            ++n;
    return n;
}

// Slot `except` is left out, so that a connection being judged doesn't count itself.
int unjoined_chats_from(const std::string& addr, int except) {
    int n = 0;
    for (int i = 0; i < NET_GAME_SLOTS; ++i)
        if (i != except && room.chat_accepted[i] != 0 && !chat_paired(i) &&
            net.chatengine->getRemoteAddr(i) == addr)
            ++n;
    return n;
}

// The first test protects the unsigned subtraction. new_joiner reads the clock after the pass has
// taken its `now`, so `since` can be the later one: 1005 against 1000 would wrap round to a huge
// wait and throw the newcomer out at once.
bool waited_too_long(uint64_t since, uint64_t now) {
    return now > since && now - since >= JOIN_TIMEOUT_MS;
}

// The caller has checked that fewer than MAX_CLIENTS are in, which keeps p = k + 1 within the
// player slots. The name is asked for first; until it comes, the slot stays nameless and the wait
// runs from accepted_ms.
void new_joiner(int i) {
    VxBytes ask = msg_signal(NET_ASK_PLAYERDATA);
    send_to(i, ask);
    broadcast_unreadyall();
    clients.emplace_back();
    const int k = int(clients.size()) - 1, p = k + 1;
    qfdebug("New client");
    qfdebug(k);
    qfdebug("has connected on thread");
    qfdebug(i);
    _player& pl = player[p];
    pl.name.clear();
    net.address[p] = net.engine->getRemoteAddr(i);
    hostclient& c = clients[size_t(k)];
    c.thread = i;
    c.accepted_ms = VxTime::currentMs();
    // The joiner's chat connection is his once it shows this.
    c.chattoken = random_token();
    VxBytes proof = msg_chatproof(c.chattoken);
    send_to(i, proof);
    pl.playing = pl.everplaying = true;
    pl.number = 0;
    pl.controller = NET;
    pl.team = p + 1;
    currentcharacter[p] = character.empty() ? nullptr : character[0].get();
    room.colors[p] = 0;
    net_assign_tintcolor(p, room.colors);
    // Just the picture and the colour change; the places of the buttons were set by enter.
    room.teamcycle[p].picture = team_picture(pl.team);
    room.colorcycle[p].recolor(pl.tintcolor);
    send_inidata(i);
    send_menudata(i);
    send_mapdata(i);
}

// Client j was connected through game slot i. His slot is removed last, because the farewell line
// still needs the name that `name` refers to.
void joiner_gone(int j, int i) {
    qfdebug("Client " + std::to_string(j) + " on thread " + std::to_string(i) +
            " is no longer connected");
    const std::string& name = player[j + 1].name;
    // Players are numbered from 1 for the reader, so client 0, who is player[1], is called Player
    // 2.
    const std::string line = (name.empty() ? std::string("Unknown player") : name) +
                             " has left the game (Player " + std::to_string(j + 2) +
                             " disconnected)";
    broadcast_chat_message(line);
    say(line);
    VxBytes update = msg_signal(NET_PLAYER_UPDATE);
    send_to_all(update);
    broadcast_unreadyall();
    remove_player(j, room.colors, room.colorcycle, room.teamcycle, selected_label());
}

// Chat connection i as the pass finds it: a new one is kept only while its
// address has room for one more on its way in, a gone one frees its
// joiner's pairing, and one that no joiner claimed in time is closed.
void chat_pass(int i, uint64_t now) {
    // A refused connection goes on to the test below, which clears its entry as soon as the
    // library reports the slot unconnected.
    if (net.chatengine->acceptClient(i)) {
        const std::string addr = net.chatengine->getRemoteAddr(i);
        if (unjoined_chats_from(addr, i) >= MAX_UNJOINED_PER_ADDRESS) {
            qfdebug("Closed chat connection " + std::to_string(i) + ": too many from " + addr +
                    " waiting to join");
            net.chatengine->refuseClient(i);
        } else {
            room.chat_accepted[i] = now;
        }
    }
    if (!net.chatengine->isConnected(i)) {
        room.chat_accepted[i] = 0;
        // The library can give the slot number to somebody else later, so the joiner must let go
        // of it or he would seem paired with a stranger's chat.
        for (hostclient& c : clients)
            if (c.chatthread == i) c.chatthread = -1;
    } else if (room.chat_accepted[i] != 0 && !chat_paired(i) &&
               waited_too_long(room.chat_accepted[i], now)) {
        qfdebug("Closed chat connection " + std::to_string(i) + ": no joiner claimed it");
        disconnect(-1, i);
        // Cleared at once, so that the next pass doesn't close the same connection again.
        room.chat_accepted[i] = 0;
    }
}

void connection_pass() {
    const uint64_t now = VxTime::currentMs();
    const int n = int(net.engine->getMaxConnections());
    // One index walks both engines, but game slot i and chat slot i needn't belong to the same
    // joiner. The chat token brings the two together.
    for (int i = 0; i < n; ++i) {
        // Asked before isConnected, since its answer tells a newcomer from a connection that
        // already has its client.
        const bool accepted = net.engine->acceptClient(i);
        if (i < NET_GAME_SLOTS) chat_pass(i, now);
        if (net.engine->isConnected(i)) {
            if (!accepted) continue;
            const std::string addr = net.engine->getRemoteAddr(i);
            // Turned away as they come, they leave their slots free at once.
            if (int(clients.size()) >= MAX_CLIENTS) {
                net.engine->refuseClient(i);
            } else if (unjoined_games_from(addr) >= MAX_UNJOINED_PER_ADDRESS) {
                qfdebug("Closed connection " + std::to_string(i) + ": too many from " + addr +
                        " waiting to join");
                net.engine->refuseClient(i);
            } else {
                new_joiner(i);
            }
            continue;
        }
        // Reached when slot i has no connection. Counting down keeps the indexes still to come
        // valid when joiner_gone removes client j.
        for (int j = int(clients.size()) - 1; j >= 0; --j)
            if (!clients[size_t(j)].isai && clients[size_t(j)].thread == i) joiner_gone(j, i);
    }
    // A joiner that hasn't named himself in time goes; the pass removes his
    // slot once the connection is gone.
    for (size_t j = 0; j < clients.size(); ++j) {
        const hostclient& c = clients[j];
        if (c.isai || !player[j + 1].name.empty() || !waited_too_long(c.accepted_ms, now)) continue;
        // A link that ended since the loop above is left to the next pass, which announces and
        // removes the client.
        if (!net.engine->isConnected(c.thread)) continue;
        qfdebug("Client " + std::to_string(j) + " on thread " + std::to_string(c.thread) +
                " sent no name in time");
        disconnect(c);
    }
}

// Names as players read them: cut as the game uses them, case aside.
bool same_name(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads as many characters of y
    // as x has. The casts are needed because std::tolower is undefined for negative char values.
    const std::string x = usable_netname(a), y = usable_netname(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char l, char r) {
               return std::tolower(static_cast<unsigned char>(l)) ==
                      std::tolower(static_cast<unsigned char>(r));
           });
}

// Player p's name is the host's or another joiner's: chat lines and tables
// would pass him off as that player.
bool name_taken(int p) {
    if (same_name(player[p].name, player[0].name)) return true;
    for (size_t j = 0; j < clients.size(); ++j) {
        const int q = int(j) + 1;
        // Joiners without a name are skipped, and so are computer players: their names don't count
        // as taken.
        if (q != p && !clients[j].isai && !player[q].name.empty() &&
            same_name(player[p].name, player[q].name))
            return true;
    }
    return false;
}

// One message of joiner j; false when hosting must stop.
bool joiner_step(int j) {
    hostclient& c = clients[size_t(j)];
    const int p = j + 1;
    if (c.isai) return true;
    // A human client needs a connection number. One without it ends the hosting for everybody, and
    // connectmsg tells the host why.
    if (c.thread < 0) {
        qfdebug("ERROR: Netplay client " + std::to_string(j) +
                " has thread == " + std::to_string(c.thread));
        connectmsg = "Hit an error when hosting the game, returning to the game lobby";
        return false;
    }
    room.boot[j].check();
    if (room.boot[j].clicked()) {
        // Kicking just cuts the link. The client stays in the list until connection_pass finds the
        // slot unconnected, so a kicked player leaves by the same path as one who went himself.
        disconnect(c);
        return true;
    }
    VxBytes m;
    if (!get_client_message(c.thread, m)) return true;
    // Reading byte 0 needs no size check, as get_client_message answers true for non-empty
    // messages alone. What is left after the removal may be empty.
    const int id = m.getByte(0);
    m.removeFront(1);
    qfdebug("Host received data");
    // A nameless joiner is asked again with each other message he sends; the message itself is
    // still handled below.
    if (id != NET_PLAYERDATA && player[p].name.empty()) {
        VxBytes ask = msg_signal(NET_ASK_PLAYERDATA);
        send_to(c.thread, ask);
    }
    // Changes slot p by one step of character, team or colour. p comes from the connection and not
    // from the message, so a joiner can change no slot but his own. The host's clicks go through
    // the same update_player.
    auto step = [&](const char* line, int pinc, int tinc, int cinc) {
        qfdebug(line);
        update_player(p, pinc, tinc, cinc, room.colors, room.plyrcycle[p], room.teamcycle[p],
                      room.colorcycle[p]);
    };
    switch (id) {
    // The _R forms step backwards, as a right click does on the host's own buttons.
    case NET_PLAYERTEAM:
        step("  NET_PLAYERTEAM", 0, 1, 0);
        break;
    case NET_PLAYERTEAM_R:
        step("  NET_PLAYERTEAM_R", 0, -1, 0);
        break;
    case NET_CHARACTER:
        step("  NET_CHARACTER", 1, 0, 0);
        break;
    case NET_CHARACTER_R:
        step("  NET_CHARACTER", -1, 0, 0);
        break;
    case NET_CLIENT_TINTCYCLE:
        step("  NET_CLIENT_TINTCYCLE", 0, 0, 1);
        break;
    case NET_CLIENT_TINTCYCLE_R:
        step("  NET_CLIENT_TINTCYCLE_R", 0, 0, -1);
        break;
    case NET_MAPLOADED:
        qfdebug("  NET_MAPLOADED");
        c.maploaded = true;
        break;
    case NET_CLIENTREADY: {
        qfdebug("  NET_CLIENTREADY");
        bool ready = false;
        // A message that can't be read leaves the earlier ready mark as it was, and nothing is
        // sent on.
        if (!read_clientready(m, ready)) {
            got_bad_data(c);
            break;
        }
        c.ready = ready;
        VxBytes r = msg_slotready(p, ready);
        send_to_all(r);
        break;
    }
    case NET_PLAYERDATA: {
        qfdebug("  NET_PLAYERDATA");
        // Kept because loading the data overwrites the name before name_taken can compare it. If
        // the host is "Ann" and a newcomer sends "ANN", his name goes back to empty and he is
        // asked again. accepted_ms isn't restarted, so the wait for a usable name goes on running.
        const std::string before = player[p].name;
        bool named = load_client_playerdata(p, m);
        if (!named) {
            qfdebug("Error decompressing data from client " + std::to_string(j));
        } else if (name_taken(p)) {
            qfdebug("Client " + std::to_string(j) + " asked for the name " + player[p].name +
                    ", which another player has");
            player[p].name = before;
            named = false;
        }
        if (named) {
            VxBytes update = msg_signal(NET_PLAYER_UPDATE);
            send_to_all(update);
            send_playertables();
        } else {
            got_bad_data(c);
            VxBytes ask = msg_signal(NET_ASK_PLAYERDATA);
            send_to(c.thread, ask);
        }
        break;
    }
    default:
        got_bad_data(c);
        break;
    }
    return true;
}

void stop_hosting() {
    // Listening ends first, so that nobody new comes in while the others are sent off. The
    // connections stay open here so that the goodbye can still go out; closing waits for them and
    // cuts what remains.
    net.engine->disableTCPListen();
    net.chatengine->disableTCPListen();
    close_lobby_connection();
    VxBytes bye = msg_signal(NET_DISCONNECT);
    send_to_all(bye);
    room.returning_to_lobby = true;
}

// The ready marks, the "Getting Player Data..." boxes and the "Kick!"
// buttons' slots come before each joiner's message.
void joiners() {
    const float x = room_xr(), y = room_yr();
    for (int j = 0; j < int(clients.size()); ++j) {
        const hostclient& c = clients[size_t(j)];
        const int p = j + 1;
        if (!c.isai && !player[p].name.empty() && c.ready)
            glb.draw(28, int(275 * x), int((116 * p + 67) * y), 1);
        if (!c.isai && player[p].name.empty()) {
            buffer_rectrounded(int(29 * x), int((116 * p + 27) * y), int(270 * x),
                               int((116 * p + 133) * y) + 1, BLACK, 0.7f, 3);
            buffer_textout_ex(big, "Getting Player Data...", int(51 * x), int((116 * p + 65) * y),
                              WHITE, 1);
        }
        // After a failed step the remaining clients are left alone, since stop_hosting has already
        // sent everyone the goodbye.
        if (!joiner_step(j)) {
            stop_hosting();
            return;
        }
    }
}

// ---- Drawing of the slots ----

void draw_slot(int k) {
    const float x = room_xr(), y = room_yr();
    const _player& pl = player[k];
    buffer_rectfill(int(38 * x), int((116 * k + 36) * y), int(128 * x), int((116 * k + 126) * y),
                    WHITE, 1);
    _button& pc = room.plyrcycle[k];
    // Without a character, picture 51 takes the portrait's place.
    const gfx::Bitmap* pic = currentcharacter[k] ? &currentcharacter[k]->getpicture() : glb.bmp(51);
    if (pic && pic->valid()) buffer_stretch_sprite(pic, pc.x, pc.y, pc.w, pc.h, 1);
    const int tx = int(157 * x), ty = int((116 * k + 56) * y);
    // Four white copies, each one pixel off diagonally, give the black word drawn over them a
    // white outline.
    for (int dx : {-1, 1})
        for (int dy : {-1, 1}) buffer_textout_ex(med, "Team", tx + dx, ty + dy, WHITE, 1);
    buffer_textout_ex(med, "Team", tx, ty, BLACK, 1);
    buffer_textout_ex(normal, pl.name, int(145 * x), int((116 * k + 34) * y), BLACK, 1);
    pc.check();
    room.teamcycle[k].check();
    // A negative number is a character still to be drawn by lot in start_game, so the colour can't
    // be cycled yet.
    if (pl.number >= 0) room.colorcycle[k].check();
}

void draw_map_panel() {
    const float x = room_xr(), y = room_yr(), m = room_mr();
    const int mx = int(619 * x), my = int(412 * y);
    buffer_textout_ex(normal, worldmap.get_name(), mx, my - 17, BLACK, 1);
    // On a scaled screen the map sits in the middle of a black frame. With x = 2 and y = m = 1 the
    // frame is 300 wide and the map starts 75 into it.
    if (x > 1 || y > 1) {
        buffer_rectfill(mx, my, mx + int(150 * x), my + int(150 * y), BLACK, 1);
        minimap.draw_scaled(mx + int((x - m) * 75), my + int((y - m) * 75), m, false);
    } else {
        minimap.draw(false, mx, my, false, false);
    }
    // Round the button, as on the hot-seat set-up, so that its label
    // stands in the frame's middle.
    frame_button(room.start);
}

// ---- Start ----

int random_character() {
    return std::rand() % NUM_ARMIES;
}

void announce_character(int p) {
    VxBytes c = msg_character(p, player[p].number);
    send_to_all(c);
    VxBytes t = msg_playertint(p, player[p].tintcolor);
    send_to_all(t);
}

// A number beyond the loaded characters gives a null character. So does a negative one, since the
// cast to size_t makes it huge.
void give_character(int p, int number) {
    player[p].number = number;
    currentcharacter[p] =
        size_t(number) < character.size() ? character[size_t(number)].get() : nullptr;
}

int32_t start_game() {
    // enter looks for this label on the next visit and selects its row.
    global.lastmap = selected_label();
    net.engine->disableTCPListen();
    net.chatengine->disableTCPListen();
    close_lobby_connection();
    player[0].controller = HUMAN;
    player[0].name = global.netname;
    // The host draws the lot for everyone and announces the result ahead of the go message, so all
    // machines start with the same characters.
    if (player[0].number < 0) {
        give_character(0, random_character());
        room.colors[0] = 0;
        net_assign_tintcolor(0, room.colors);
        announce_character(0);
    }
    // All entries are cleared first: clientconnected takes anything but -1 for a connection, and a
    // number from an earlier game could remain where no client sits now.
    for (int i = 0; i < MAX_CLIENTS; ++i) net.clientthread[i] = -1;
    for (size_t i = 0; i < clients.size(); ++i) {
        const int p = int(i) + 1;
        const hostclient& c = clients[i];
        net.clientthread[i] = c.isai ? -1 : c.thread;
        player[p].controller = c.isai ? AI : NET;
        if (player[p].number < 0) {
            give_character(p, random_character());
            room.colors[p] += 1;
            net_assign_tintcolor(p, room.colors);
            announce_character(p);
        }
    }
    create_sidebars();
    get_connected_beaches();
    get_teleports();
    // Each start gets a new token, which goes out with the go message; enter empties it again.
    net.gametoken = random_token();
    VxBytes go = msg_go(net.gametoken);
    send_to_all(go);
    gamestate* g = gamestate::getinstance();
    g->game_just_started = true;
    g->loaded_from_file = false;
    room.first = true;
    return NET_PLAY;
}

// ---- The closing screen ----

int32_t closing() {
    glb.draw(54, 0, 0, 1);
    buffer_textout_centre_ex(big, "Ending hosted game...", global.screen_width / 2,
                             global.screen_height / 3, WHITE, 1);
    bool any = false;
    // The count is the game engine's, so the chat engine's own range is tested before it is asked
    // about slot i.
    const int n = int(net.engine->getMaxConnections());
    for (int i = 0; i < n; ++i)
        any = any || net.engine->isConnected(i) ||
              (i < int(net.chatengine->getMaxConnections()) && net.chatengine->isConnected(i));
    ++room.delay;
    // The joiners get 50 ticks to leave by themselves; on the 51st the links still up are cut.
    // With nobody connected the room closes on its first tick here.
    if (room.delay <= 50 && any) return NET_HOST;
    if (any)
        for (int i = 0; i < n; ++i) disconnect(i, i);
    room.delay = 0;
    room.first = true;
    return NET_FIRST;
}

void lobby_link() {
    // Losing the lobby doesn't end the hosting: joiners stay connected and the game can still
    // start.
    if (!lobby_connected()) {
        buffer_textout_right_ex(normal,
                                "Error: Lost connection to server, your game won't be listed!", 750,
                                10, BLACK, 1);
        return;
    }
    VxBytes m;
    // One lobby message is taken a tick. getID also strips the tag off it, and the order of the
    // tests keeps it from running without a message.
    if (get_lobby_message(m) && getID(m) == TAG_EPRT) {
        say("Warning: You don't seem to be available through ports 41136/41137.  This probably "
            "means nobody will be able to connect to your game!");
        say("If you're behind a router, make sure those ports are forwarded");
    }
    if (room.last_lobby_update > 0) {
        --room.last_lobby_update;
    } else {
        room.last_lobby_update = 250;
        send_lobbydata(selected_label(), unsigned(clients.size()));
    }
}

// +1 for a left click, -1 for a right one, their sum for both.
int steps(_button& b) {
    int s = 0;
    if (b.clicked()) ++s;
    if (b.rclicked()) --s;
    return s;
}

} // namespace

int32_t net_hostgame() {
    if (!net.engine || !net.chatengine || !net.lobbyengine) return NET_FIRST;
    if (room.returning_to_lobby && !room.first) return closing();
    if (room.first) enter();

    // 1. Every slot's clicks, before anything is drawn.
    int pstep[4], tstep[4], cstep[4];
    // The clicks are stored now and applied in step 9, after draw_slot has checked the same
    // buttons again.
    for (int k = 0; k < NUM_PLAYERS; ++k) {
        pstep[k] = steps(room.plyrcycle[k]);
        tstep[k] = steps(room.teamcycle[k]);
        cstep[k] = steps(room.colorcycle[k]);
    }

    // 2.
    glb.draw_fullscreen(36, 1);
    room.back.check();
    room.chatbox.check(false);
    const std::string typed = room.chattext.check(0.7f);

    // 3.
    if (room.mapbox.getsel() != room.oldsel && room.mapbox.getsel() >= 0) {
        load_label_map(selected_label());
        room.oldsel = room.mapbox.getsel();
    }

    // 4.
    draw_map_panel();

    // 5.
    bool startable = false;
    if (room.changemap) {
        room.mapbox.check(true);
        room.mapok.check();
        room.mapcancel.check();
        if (room.mapok.clicked()) {
            load_ai(map_name_of_label(selected_label()));
            // Both marks belong to the map before, so they are taken back before the joiners are
            // sent the new one.
            for (hostclient& c : clients) c.maploaded = c.ready = false;
            room.prevmap = room.mapbox.getsel();
            room.changemap = false;
            broadcast_unreadyall();
            broadcast_mapdata();
        } else if (room.mapcancel.clicked()) {
            room.mapbox.setsel(room.prevmap);
            room.changemap = false;
        }
    } else {
        const float y = room_yr();
        if (const char* notice = player_count_notice())
            // On its black bar, which the backdrop scales with the screen.
            buffer_textout_ex(normal, notice, int(38 * room_xr()), int(505 * y), RED, 1);
        // Remembered for step 10, because the start button is checked just when this holds.
        startable = can_start();
        if (startable) room.start.check();
        room.mapchange.check();
        room.startingcash.check();
        room.fundsperbuilding.check();
        room.showdamage.check();
        room.techlevel.check();
        room.cashturns.check();
        if (room.mapchange.clicked()) room.changemap = true;
    }

    // 6., 7., 8.
    do_netai_options(room.ai, room.colors, room.colorcycle, room.teamcycle, selected_label());
    do_hostchat(&room.chatbox, typed, true);
    // Connections come before messages, so clients whose link has gone are removed before
    // joiner_step would read from them.
    connection_pass();
    if (!room.returning_to_lobby) joiners();

    // 9.
    for (int k = 0; k <= int(clients.size()) && k < NUM_PLAYERS; ++k) {
        if (player[k].name.empty()) continue;
        draw_slot(k);
        if (pstep[k] || tstep[k] || cstep[k])
            update_player(k, pstep[k], tstep[k], cstep[k], room.colors, room.plyrcycle[k],
                          room.teamcycle[k], room.colorcycle[k]);
    }

    // 10.
    if (!room.changemap && !room.returning_to_lobby) {
        int s;
        if ((s = steps(room.startingcash)) != 0) cycle_startcash(5000 * s, room.startingcash);
        if ((s = steps(room.fundsperbuilding)) != 0) cycle_funding(1000 * s, room.fundsperbuilding);
        // Either mouse button toggles, and both together toggle once.
        if (room.showdamage.clicked() | room.showdamage.rclicked())
            toggle_showdamage(room.showdamage);
        if ((s = steps(room.techlevel)) != 0) cycle_techlevel(s, room.techlevel);
        if ((s = steps(room.cashturns)) != 0) cycle_cashturns(5 * s, room.cashturns);
        // can_start is asked again because a joiner may have come, gone or changed something since
        // step 5.
        if (startable && room.start.clicked() && can_start()) return start_game();
    }

    // 11.
    if (room.back.clicked() && !room.returning_to_lobby) stop_hosting();

    // 12., 13.
    if (!room.returning_to_lobby) lobby_link();
    draw_mouse(0);
    return NET_HOST;
}
