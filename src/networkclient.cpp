/*
 * Runs two screens, each called once a frame and answering with the next state. Connecting polls
 * the game link and then the chat link, and leaves their slot numbers in net.thread and
 * net.chatthread, which the room uses from then on. The room takes at most one host message a
 * call, checks both links, then draws and handles input. A click on the character, team or colour
 * sends a request and veils its button; the shown value changes only when the host's message comes
 * back. Progress between calls is kept in con and jr, whose first flag asks for a fresh setup.
 */
#include "networkclient.h"

#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "hostslots.h"
#include "keys.h"
#include "listbox.h"
#include "lobbyproto.h"
#include "map.h"
#include "minimap.h"
#include "mouse.h"
#include "netchat.h"
#include "netdata.h"
#include "netlobby.h"
#include "netprotocol.h"
#include "networking.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"
#include "textline.h"

namespace {

const int BLACK = qf_rgb(0, 0, 0);
const int WHITE = qf_rgb(255, 255, 255);
const int RED = qf_rgb(255, 0, 0);
// Ready? rests faded on the white plate: a red this dark still reads there.
const int READY_RED = qf_rgb(60, 0, 0);

void send_lobby_tag(const char* tag) {
    VxBytes m;
    addID(m, tag);
    send_to_lobby(m);
}

bool in_slots(int t) {
    return t >= 0 && t < NET_GAME_SLOTS;
}

// Closes a connection of ours to the host where it is one.
void close_link(netengine* e, int t) {
    // The order matters: a slot number of -1, meaning no link was made, stops at in_slots before
    // it can reach the engine.
    if (e && in_slots(t) && e->isConnected(t)) e->disconnectHost(t);
}

// An error doesn't end the connecting screen: this band is drawn again each frame until Cancel or
// Esc.
void error_display(const std::string& text) {
    const int w = global.screen_width, h3 = global.screen_height / 3;
    buffer_rectfill(0, h3 - 10, w, h3 + 60, RED, 0.7f);
    buffer_textout_centre_ex(big, "Error connecting to host", w / 2, h3, WHITE, 1);
    buffer_textout_centre_ex(normal, text, w / 2, h3 + 30, WHITE, 1);
}

// ---- Connecting ----

struct _connecting {
    bool first = true;
    _button cancel;
    // Each link goes from neither flag set to either connected or err, and stays there until the
    // next setup.
    bool dataconnected = false, chatconnected = false;
    bool dataerr = false, chaterr = false;
    // Tells a chat attempt not yet begun from one under way, so that Cancel doesn't call off an
    // attempt that was never started.
    bool chatstarted = false;
    _closing_key esc{input::K_ESC};
};
_connecting con;

} // namespace

int32_t net_connect_to_host() {
    if (!net.engine || !net.chatengine) return NET_FIRST;
    const int w = global.screen_width, h = global.screen_height;
    if (con.first) {
        con.dataconnected = con.chatconnected = con.dataerr = con.chaterr = false;
        con.chatstarted = false;
        // -1 stands for no link yet; Cancel reads it to choose between closing a made link and
        // calling off a pending one.
        net.thread = net.chatthread = -1;
        con.cancel.init(w / 2 - 40, h / 2, 80, 20, "Cancel", 0, WHITE);
        net.engine->connectToHost(connectaddr, LOBBY_GAME_PORT);
        con.esc.reset();
        con.first = false;
    }
    glb.draw(54, 0, 0, 1);
    con.cancel.check();
    // Esc is Cancel, also while the host's name is looked up.
    if (con.cancel.clicked() || con.esc.pressed()) {
        // Three cases for each link: made, so it is closed by its slot; still pending, so the
        // attempt is called off; failed, so there is nothing to undo.
        if (net.thread >= 0)
            close_link(net.engine.get(), net.thread);
        else if (!con.dataerr)
            net.engine->cancelConnection();
        if (net.chatthread >= 0)
            close_link(net.chatengine.get(), net.chatthread);
        else if (con.chatstarted && !con.chaterr)
            net.chatengine->cancelConnection();
        con.first = true;
        // With the lobby still connected the player goes back to it, telling it so first; without
        // it only the first network screen is left.
        if (lobby_connected()) {
            send_lobby_tag(TAG_INLB);
            send_lobby_tag(TAG_QLOB);
            return NET_LOBBY;
        }
        return NET_FIRST;
    }
    // After a failed game link the chat link is never begun, since that waits for dataconnected.
    if (con.dataerr) {
        error_display(net.engine->getErrMsg());
    } else if (!con.dataconnected) {
        int idx = -1;
        // VX_NOTOPEN ends the attempt, 0 or more is the slot of the new link, and any other value
        // means asking again next frame. The slot is the return value; idx goes unused.
        const int r = net.engine->checkConnection(idx);
        buffer_textout_centre_ex(big, "Connecting to host...", w / 2, h / 3, WHITE, 1);
        if (r == VX_NOTOPEN) {
            con.dataerr = true;
        } else if (r >= 0) {
            net.thread = r;
            con.dataconnected = true;
        }
    }
    // The chat connection follows the game connection, so that the host
    // pairs the two in the order they come.
    if (con.dataconnected && !con.chatstarted) {
        net.chatengine->connectToHost(connectaddr, LOBBY_CHAT_PORT);
        con.chatstarted = true;
    }
    if (con.chaterr && !con.dataerr) {
        error_display(net.chatengine->getErrMsg());
    } else if (con.chatstarted && !con.chaterr && !con.chatconnected) {
        int idx = -1;
        const int r = net.chatengine->checkConnection(idx);
        if (r == VX_NOTOPEN) {
            con.chaterr = true;
        } else if (r >= 0) {
            net.chatthread = r;
            con.chatconnected = true;
        }
    }
    if (con.dataconnected && con.chatconnected) {
        // The address can be dropped only now, because the chat link needed it after the game link
        // was made. The links themselves stay open for the room.
        connectaddr = "";
        con.first = true;
        return NET_CLIENT;
    }
    draw_mouse(0);
    return NET_HOST_CONNECT;
}

// ---- The joining screen ----

namespace {

struct _joinroom {
    bool first = true;
    _button back, ready;
    _button plyrcycle, teamcycle, colorcycle;
    _listbox chatbox;
    _textline chattext;
    // By player slot. Our own entry flips at once on a click; the host's messages can set any of
    // them.
    bool pready[4] = {};
    // False from a map change until the new map has loaded; meanwhile clicks on Ready? do nothing.
    bool maploaded = false;
    // While false the slots and our own buttons give way to the Loading... panel, so no requests
    // can be sent from them.
    bool playersloaded = false;
    // A request of ours is out and its button takes no clicks until the host answers for our slot
    // or sends a whole player table.
    bool playerwait = false, teamwait = false, tintwait = false;
};
_joinroom jr;

// Top of slot i in unscaled layout units, 36, 152, 268 and 384 for slots 0 to 3; callers multiply
// by the vertical scale.
int top(int i) {
    return 36 + 116 * i;
}

// Changes only the button's look; jr.pready has to be set separately.
void show_ready(bool ready) {
    jr.ready.rename(ready ? "Ready!" : "Ready?");
    jr.ready.recolor(ready ? BLACK : READY_RED);
}

// Needs the player table for our slot number and does nothing before it. It reads team and tint
// from player, so those must be up to date when it is called.
void place_own_buttons() {
    const int p = net.client_pnum;
    if (p < 0 || p >= NUM_PLAYERS) return;
    const float x = room_xr(), y = room_yr(), m = room_mr();
    // The picture stays square inside a cell stretched by x and y, so half the spare room is added
    // on each side. With x 1.5 and m 1 the left edge is 57 + 22.5, cut to 79.
    jr.plyrcycle.init(int(38 * x + (x - m) * 90 / 2), int(top(p) * y + (y - m) * 90 / 2),
                      int(m * 90), int(m * 90), "", 6, WHITE);
    jr.teamcycle.init(int(150 * x), int(70 * y) + p * int(116 * y), 40, 40, "",
                      glb.bmp(player[p].team + 13), 0, BLACK);
    jr.colorcycle.init(int(275 * x), int(28 * y) + p * int(116 * y), 40, 40, "", 2,
                       player[p].tintcolor);
}

// Puts the room back to the state before the host has sent anything, so nothing of an earlier room
// shows. net.thread must already hold a made link, as the host's address is asked from it.
void join_setup() {
    play_song(MENU_THEME);
    error_different_numunits = false;
    const int w = global.screen_width, h = global.screen_height;
    const float x = room_xr(), y = room_yr();
    jr.back.init(10, h - 35, 100, 20, "Back", 0, WHITE);
    jr.ready.init(w - 110, h - 35, 100, 25, "Ready?", 1, READY_RED);
    const int cw = int(glb.width(52, 440) * x), ch = int(glb.height(52, 340) * y);
    // The chat picture's area is shared: the box takes all but 17 pixels of its height and the 15
    // pixel input line sits at the bottom, which leaves a gap of 2.
    jr.chatbox.init(int(339 * x), int(29 * y), cw, ch - 17);
    jr.chattext.init(int(339 * x), ch + int(29 * y) - 15, cw, 15, true, CHAT_LINE_MAX);
    jr.maploaded = jr.playersloaded = jr.playerwait = jr.teamwait = jr.tintwait = false;
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].name.clear();
        jr.pready[i] = false;
        player[i].team = i + 1;
        player[i].number = 0;
        player[i].tintcolor = player_color(0, i);
        currentcharacter[i] = character.empty() ? nullptr : character[0].get();
    }
    net.address[0] = net.engine->getRemoteAddr(net.thread);
    net.hostnum = 0;
    net.gametoken.clear();
    gameoptions.time = -999;
    // The three own buttons wait outside the screen until place_own_buttons knows which slot is
    // ours.
    jr.plyrcycle.init(-10, -10, 1, 1, "", 0, WHITE);
    jr.teamcycle.init(-10, -10, 1, 1, "", 0, WHITE);
    jr.colorcycle.init(-10, -10, 1, 1, "", 0, WHITE);
    // -1 until the player table arrives; Ready?, the slots and the start of the game all depend on
    // it.
    net.client_pnum = -1;
    jr.first = false;
    qfdebug("Entered network client function");
}

// STAY means the room goes on. GO keeps both links for the game, while the other three close them
// and differ only in the message shown in the lobby.
enum leave_cause { STAY, GO, HOST_STOPPED, OTHER_UNITS, LOST };

void close_both() {
    close_link(net.chatengine.get(), net.chatthread);
    close_link(net.engine.get(), net.thread);
}

int32_t leave(leave_cause why) {
    jr.first = true;
    // The links to the host stay open here because the game goes on using them; only the lobby's
    // connection is closed.
    if (why == GO) {
        close_lobby_connection();
        create_sidebars();
        if (net.client_pnum >= 0) player[net.client_pnum].controller = HUMAN;
        gamestate* g = gamestate::getinstance();
        g->game_just_started = true;
        g->loaded_from_file = false;
        return NET_PLAY;
    }
    // After a loss one of the two links may still be up, so both are tried; close_link skips the
    // dead one.
    close_both();
    if (why == HOST_STOPPED)
        connectmsg = "The game's host decided to stop hosting";
    else if (why == OTHER_UNITS)
        connectmsg =
            "Couldn't join game: You have a different number of units, crashing would be certain!";
    else
        connectmsg = "Lost connection to game's host";
    send_lobby_tag(TAG_INLB);
    return NET_LOBBY;
}

// Serves the log only. A message newly handled in host_message needs a case here too, or the log
// calls it ignored.
const char* handler_name(int id) {
    switch (id) {
    case NET_PLAYERTINT:
        return "  NET_PLAYERTINT";
    case NET_PLAYERTEAM:
        return "  NET_PLAYERTEAM";
    case NET_ASK_PLAYERDATA:
        return "  NET_ASK_PLAYERDATA";
    case NET_FUNDSPERBUILDING:
        return "  NET_FUNDSPERBUILDING";
    case NET_SHOWDAMAGE:
        return "  NET_SHOWDAMAGE";
    case NET_MAPCHANGE:
        return "  NET_MAPCHANGE";
    case NET_MAPDATA:
        return "  NET_MAPDATA";
    case NET_CLIENTREADY:
        return "  NET_CLIENTREADY";
    case NET_CHARACTER:
        return "  NET_CHARACTER";
    case NET_STARTINGCASH:
        return "  NET_STARTINGCASH";
    case NET_TECHLEVEL:
        return "  NET_TECHLEVEL";
    case NET_CASHTURNS:
        return "  NET_CASHTURNS";
    case NET_UNREADYALL:
        return "  NET_UNREADYALL";
    case NET_GO:
        return "  NET_GO";
    case NET_CHATPROOF:
        return "  NET_CHATPROOF";
    case NET_DISCONNECT:
        return "  NET_DISCONNECT";
    case NET_INIDATA:
        return "  NET_INIDATA";
    case NET_PLAYERDATA:
        return "  NET_PLAYERDATA";
    case NET_MENUDATA:
        return "  NET_MENUDATA";
    case NET_PLAYER_UPDATE:
        return "  NET_PLAYER_UPDATE";
    default:
        return "  (ignored)";
    }
}

void refresh_map_view() {
    // A tint can arrive before the map does; there is nothing to rebuild then, and NET_MAPDATA
    // builds the minimap later.
    if (jr.maploaded) {
        minimap.create(false);
        minimap.a = 1;
    }
}

// One message from the host; STAY unless it makes us leave. A bad one is
// dropped with its log line and changes nothing.
leave_cause host_message() {
    VxBytes m;
    if (!get_host_message(m)) return STAY;
    const int id = m.getByte(0);
    // The readers below expect the payload alone, so the id byte has to go before any of them is
    // called.
    m.removeFront(1);
    qfdebug("Client received data:");
    qfdebug(handler_name(id));
    // Our slot as it was before this message. After a new player table place_own_buttons reads
    // net.client_pnum again instead of using this copy.
    const int me = net.client_pnum;
    net_slotvalue v;
    int value = 0;
    // In this switch break means the message was bad and leads to the log line at the end, while
    // return means it has been dealt with.
    switch (id) {
    case NET_PLAYERTINT:
        if (!read_playertint(m, v)) break;
        player[v.slot].tintcolor = v.value;
        // Only an answer for our own slot lifts the veil; another player's change leaves our
        // request pending.
        if (v.slot == me) {
            jr.colorcycle.recolor(v.value);
            jr.tintwait = false;
        }
        refresh_map_view();
        return STAY;
    case NET_PLAYERTEAM:
        if (!read_playerteam(m, v)) break;
        player[v.slot].team = v.value;
        if (v.slot == me) {
            jr.teamcycle.picture = glb.bmp(v.value + 13);
            jr.teamwait = false;
        }
        return STAY;
    case NET_ASK_PLAYERDATA:
        send_client_playerdata();
        return STAY;
    case NET_FUNDSPERBUILDING:
    case NET_SHOWDAMAGE:
    case NET_STARTINGCASH:
    case NET_TECHLEVEL:
    case NET_CASHTURNS:
        if (!read_setting(netids(id), m, value)) break;
        if (id == NET_FUNDSPERBUILDING) gameoptions.funding = value;
        if (id == NET_SHOWDAMAGE) gameoptions.show_damage = value != 0;
        // The starting cash goes to every player, and list_gamestats shows that of player 0.
        if (id == NET_STARTINGCASH)
            for (_player& p : player) p.cash = value;
        if (id == NET_TECHLEVEL) gamestate::getinstance()->techlevel = value;
        if (id == NET_CASHTURNS) gamestate::getinstance()->cashturns = value;
        return STAY;
    case NET_MAPCHANGE:
        jr.maploaded = false;
        return STAY;
    case NET_MAPDATA:
        if (load_mapdata(m)) {
            jr.maploaded = true;
            refresh_map_view();
            // The host hears of the map only after it has really loaded. On failure the player
            // gets a chat line and maploaded keeps its value.
            VxBytes loaded = msg_signal(NET_MAPLOADED);
            send_to_host(loaded);
        } else {
            do_clientchat(&jr.chatbox, "Error loading map data!");
        }
        return STAY;
    case NET_CLIENTREADY:
        if (!read_slotready(m, v)) break;
        jr.pready[v.slot] = v.value != 0;
        return STAY;
    case NET_CHARACTER:
        if (!read_character(m, v)) break;
        player[v.slot].number = v.value;
        // The sign is tested before the cast, since -1 as size_t would be a huge index. A number
        // outside the list leaves no character, and draw_slots then shows picture 51.
        currentcharacter[v.slot] = v.value >= 0 && size_t(v.value) < character.size()
                                       ? character[size_t(v.value)].get()
                                       : nullptr;
        if (v.slot == me) {
            place_own_buttons();
            jr.playerwait = false;
        }
        return STAY;
    case NET_UNREADYALL:
        // Slot 0 keeps its flag; only slots 1 to 3 are cleared, and our button goes back to Ready?
        // whichever slot is ours.
        jr.pready[1] = jr.pready[2] = jr.pready[3] = false;
        show_ready(false);
        return STAY;
    case NET_GO:
        // Without a table we have no slot to play.
        if (me < 0) {
            qfdebug("NET_GO came before any player table");
            return LOST;
        }
        // Without its token we play all the same, but can't rejoin a new host.
        if (!read_token(m, net.gametoken)) {
            log_bad_message(id);
            net.gametoken.clear();
        }
        return GO;
    case NET_CHATPROOF: {
        std::string proof;
        if (!read_token(m, proof)) break;
        send_chat_proof(proof);
        return STAY;
    }
    case NET_DISCONNECT:
        return HOST_STOPPED;
    case NET_INIDATA:
        if (!load_inidata(m)) return STAY;
        // The data may load and still show that the unit counts differ; join_setup cleared this
        // flag, so an earlier room can't cause the leaving.
        return error_different_numunits ? OTHER_UNITS : STAY;
    case NET_PLAYERDATA:
        if (!load_playerdata(m)) return STAY;
        place_own_buttons();
        jr.playersloaded = true;
        // The table brings every slot's values, so it also settles any request still pending.
        jr.playerwait = jr.teamwait = jr.tintwait = false;
        return STAY;
    case NET_MENUDATA:
        load_menudata(m);
        return STAY;
    case NET_PLAYER_UPDATE:
        // The table held here is out of date: the slots stay hidden until the next NET_PLAYERDATA.
        jr.playersloaded = false;
        return STAY;
    default:
        return STAY;
    }
    log_bad_message(id);
    return STAY;
}

void draw_map_panel() {
    const float x = room_xr(), y = room_yr(), m = room_mr();
    const int mx = int(619 * x), my = int(412 * y);
    if (!jr.maploaded) {
        buffer_textout_ex(normal, "Loading map...", int(620 * x), int(384 * y), BLACK, 1);
        return;
    }
    buffer_textout_ex(normal, worldmap.get_name(), mx, my - 17, BLACK, 1);
    // Up to the layout's own size the minimap is drawn as it is. Beyond that in either direction
    // its cell is filled black and the map centred in it at scale m: with x 2 and m 1.5 it starts
    // 37 pixels in.
    if (x <= 1 && y <= 1) {
        minimap.draw(false, mx, my, false, false);
    } else {
        buffer_rectfill(mx, my, mx + int(150 * x), my + int(150 * y), BLACK, 1);
        minimap.draw_scaled(mx + int((x - m) * 150 / 2), my + int((y - m) * 150 / 2), m, false);
    }
}

void veil(const _button& b) {
    buffer_rectrounded(b.x, b.y, b.x + b.w, b.y + b.h, BLACK, 0.7f, 3);
}

void draw_slots() {
    const float x = room_xr(), y = room_yr(), m = room_mr();
    const int me = net.client_pnum;
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        // An empty name marks a free slot. Ours is drawn regardless, because its name is taken
        // from global.netname.
        if (player[i].name.empty() && i != me) continue;
        buffer_rectfill(int(38 * x), int(top(i) * y), int(128 * x), int((top(i) + 90) * y), WHITE,
                        1);
        const gfx::Bitmap* pic =
            currentcharacter[i] ? &currentcharacter[i]->getpicture() : glb.bmp(51);
        if (pic && pic->valid())
            buffer_stretch_sprite(pic, int(38 * x + (x - m) * 90 / 2),
                                  int(top(i) * y + (y - m) * 90 / 2), int(m * 90), int(m * 90), 1);
        const int tx = int(157 * x), ty = int((top(i) + 20) * y);
        // Four white copies, each one pixel off diagonally, make an outline; the black text must
        // come last to lie on top.
        for (int dx : {-1, 1})
            for (int dy : {-1, 1}) buffer_textout_ex(med, "Team", tx + dx, ty + dy, WHITE, 1);
        buffer_textout_ex(med, "Team", tx, ty, BLACK, 1);
        const int ny = int(34 * y) + i * int(116 * y);
        // Our own team and colour are left out here, as own_buttons draws them as buttons
        // afterwards.
        if (i != me) {
            glb.draw(player[i].team + 13, int(150 * x), int((top(i) + 34) * y), 1);
            buffer_textout_ex(normal, player[i].name, int(145 * x), ny, BLACK, 1);
            if (player[i].number >= 0)
                buffer_rectfill(int(275 * x), int((top(i) - 4) * y), int(275 * x) + 40,
                                int((top(i) - 4) * y) + 40, player[i].tintcolor, 1);
        } else {
            buffer_textout_ex(normal, global.netname, int(145 * x), ny, BLACK, 1);
        }
        if (player[i].controller == NETAI) draw_computer_mark(int(200 * x), int((top(i) + 34) * y));
        if (jr.pready[i]) glb.draw(28, int(275 * x), int((top(i) + 36) * y), 1);
    }
}

// The caller must have checked that our slot is known, since it indexes player directly.
void own_buttons() {
    const int me = net.client_pnum;
    const float x = room_xr(), y = room_yr();
    if (!jr.playerwait) {
        jr.plyrcycle.check();
        buffer_rect(int(37 * x), int(top(me) * y), int(128 * x), int((top(me) + 90) * y), BLACK, 1);
        const bool l = jr.plyrcycle.clicked(), r = jr.plyrcycle.rclicked();
        if (l || r) {
            // A left click passes false and a right click true; with both in one frame the left
            // one counts.
            VxBytes s = msg_character_step(!l, me);
            send_to_host(s);
            // Set right after sending, so that further clicks can't queue more steps before the
            // host answers. The team and colour buttons below work the same way.
            jr.playerwait = true;
        }
    } else {
        // Drawn without check, so the veiled button takes no clicks.
        jr.plyrcycle.draw();
        veil(jr.plyrcycle);
    }
    if (!jr.teamwait) {
        jr.teamcycle.check();
        const bool l = jr.teamcycle.clicked(), r = jr.teamcycle.rclicked();
        if (l || r) {
            VxBytes s = msg_team_step(!l, me, player[me].team);
            send_to_host(s);
            jr.teamwait = true;
        }
    } else {
        jr.teamcycle.draw();
        veil(jr.teamcycle);
    }
    // Without a character number there is no colour to choose, just as draw_slots shows no colour
    // square for such a player.
    if (player[me].number < 0) return;
    if (!jr.tintwait) {
        jr.colorcycle.check();
        const bool l = jr.colorcycle.clicked(), r = jr.colorcycle.rclicked();
        if (l || r) {
            VxBytes s = msg_tint_step(!l);
            send_to_host(s);
            jr.tintwait = true;
        }
    } else {
        jr.colorcycle.draw();
        veil(jr.colorcycle);
    }
}

} // namespace

void list_gamestats(int x, int y, int w) {
    buffer_rectfill(x, y, x + w, y + 110, WHITE, 0.6f);
    buffer_rect(x, y, x + w, y + 110, BLACK, 1);
    const gamestate* g = gamestate::getinstance();
    const std::string lines[5] = {
        "Starting Cash: " + std::to_string(player[0].cash),
        "Funds per Building: " + std::to_string(gameoptions.funding),
        gameoptions.show_damage ? "Show Attacking Damage: Yes" : "Show Attacking Damage: No",
        "Tech Level: " + std::to_string(g->techlevel),
        g->cashturns == 0 ? std::string("Derricks Last: Forever")
                          : "Derricks Last: " + std::to_string(g->cashturns) + " Turns",
    };
    for (int i = 0; i < 5; ++i)
        buffer_textout_ex(normal, lines[i], x + 10, y + 8 + 20 * i, BLACK, 1);
}

int32_t net_joingame() {
    if (!net.engine || !net.chatengine) return NET_FIRST;
    if (jr.first) join_setup();

    // 1.
    const leave_cause why = host_message();
    // The message is handled before the links are tested, so a host that says it stopped and then
    // hangs up is reported as stopped, not as a lost connection.
    if (why != STAY) return leave(why);

    // 2.
    if (!in_slots(net.thread) || !in_slots(net.chatthread) ||
        !net.engine->isConnected(net.thread) || !net.chatengine->isConnected(net.chatthread)) {
        qfdebug("Connection to host died: net.thread = " + std::to_string(net.thread) +
                ", net.chatthread = " + std::to_string(net.chatthread));
        return leave(LOST);
    }

    // 3.
    glb.draw_fullscreen(36, 1);
    jr.back.check();
    const _button& rb = jr.ready;
    buffer_rect(rb.x - 5, rb.y, rb.x + rb.w, rb.y + rb.h + 5, BLACK, 1);
    jr.ready.check();
    jr.chatbox.check(false);
    do_clientchat(&jr.chatbox, jr.chattext.check(0.7f));

    // 4.
    const int me = net.client_pnum;
    // Unlike the other choices this one takes effect at once and the host is merely told. Without
    // a map or a slot the click is ignored.
    if (jr.ready.clicked() && jr.maploaded && me >= 0) {
        jr.pready[me] = !jr.pready[me];
        show_ready(jr.pready[me]);
        VxBytes r = msg_clientready(jr.pready[me]);
        send_to_host(r);
    }

    // 5.
    const float x = room_xr(), y = room_yr();
    // Where the host has his settings buttons, on the backdrop's panel for
    // them: the longest line and its margin need 6 pixels more than they.
    const int bw = int((x + 1) * 170 / 2), ox = int(619 * x) - bw - 20;
    // At scale 1 bw is 170 and ox 429, so the box runs from 423 to 599 and ends 20 pixels left of
    // the map panel at 619.
    list_gamestats(ox - 6, int(390 * y), bw + 6);
    draw_map_panel();

    // 6.
    if (jr.playersloaded && me >= 0) {
        draw_slots();
        own_buttons();
    } else {
        buffer_rectrounded(int(29 * x), int(27 * y), int(270 * x), int(481 * y), BLACK, 0.7f, 5);
        buffer_textout_ex(big, "Loading...", int(101 * x), int(240 * y), WHITE, 1);
    }

    // 7.
    if (jr.back.clicked()) {
        // Back closes the links itself instead of calling leave, which would return to the lobby
        // with a message.
        close_both();
        jr.first = true;
        return NET_FIRST;
    }
    draw_mouse(0);
    return NET_CLIENT;
}
