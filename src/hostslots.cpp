/*
 * Keeps the host's list of client slots, the matching player records and the game settings in
 * step, and passes changes on to the connected joiners. Client slot k is player slot k + 1,
 * because the host is player 0; currentcharacter and net.address use the player numbering too. A
 * setting change alters the shared record, renames its button, clears the ready flags and then
 * sends the new value. Adding or removing a slot sends whole player tables instead. can_start
 * reads the outcome: the slot count against the loaded map, and the state of each joiner.
 */
#include "hostslots.h"

#include "debuglog.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "mapfile.h"
#include "maplist.h"
#include "minimap.h"
#include "netdata.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "tables.h"

#include "settings.h"

#include <algorithm>
#include <iostream>

const char* const NOT_ENOUGH_PLAYERS = "Not enough players for this map.";
const char* const TOO_MANY_PLAYERS = "Too many players for this map.";

static const int WHITE = qf_rgb(255, 255, 255);

float room_xr() {
    return global.screen_width / 800.0f;
}

float room_yr() {
    return global.screen_height / 600.0f;
}

// At 1600 by 900 the factors are 2 and 1.5, so a square picture is scaled by 1.5 and fits both
// ways.
float room_mr() {
    return std::min(room_xr(), room_yr());
}

void send_playertables() {
    const std::vector<bool> ai = clients_ai();
    // Computer players have no connection to send to, so they are skipped. The k + 1 turns a
    // client index into its player slot.
    for (size_t k = 0; k < clients.size(); ++k)
        if (!clients[k].isai) send_playerdata(clients[k].thread, int(k) + 1, ai);
}

// ---- Settings ----

void broadcast_unreadyall() {
    // all_ready reads these flags, so a game can't start after a change until each joiner has
    // reported ready again.
    for (hostclient& c : clients) c.ready = false;
    VxBytes m = msg_signal(NET_UNREADYALL);
    send_to_all(m);
}

static void send_setting(netids id, int value) {
    VxBytes m = msg_setting(id, value);
    send_to_all(m);
}

// Steps value by amount; past one end it wraps to the other.
static int wrapped(int value, int amount, int low, int high) {
    // The overshoot is dropped, not carried over: in a range of 0 to 30, 28 plus 5 gives 0, not 2.
    // The ends themselves are valid, so 25 plus 5 stays 30.
    value += amount;
    if (value > high) return low;
    if (value < low) return high;
    return value;
}

void toggle_showdamage(_button& button) {
    gameoptions.show_damage = !gameoptions.show_damage;
    button.rename(gameoptions.show_damage ? "Show Attacking Damage: Yes"
                                          : "Show Attacking Damage: No");
    broadcast_unreadyall();
    send_setting(NET_SHOWDAMAGE, gameoptions.show_damage ? 1 : 0);
}

void cycle_cashturns(int amount, _button& button) {
    gamestate* g = gamestate::getinstance();
    // Zero is a real choice here, so stepping up from 30 arrives at Forever and stepping down from
    // 0 arrives at 30 turns.
    g->cashturns = wrapped(g->cashturns, amount, 0, 30);
    button.rename(g->cashturns == 0 ? std::string("Derricks Last: Forever")
                                    : "Derricks Last: " + std::to_string(g->cashturns) + " Turns");
    broadcast_unreadyall();
    send_setting(NET_CASHTURNS, g->cashturns);
}

void cycle_techlevel(int amount, _button& button) {
    gamestate* g = gamestate::getinstance();
    g->techlevel = wrapped(g->techlevel, amount, 1, 3);
    button.rename("Tech Level: " + std::to_string(g->techlevel));
    broadcast_unreadyall();
    send_setting(NET_TECHLEVEL, g->techlevel);
}

void cycle_funding(int amount, _button& button) {
    gameoptions.funding = wrapped(gameoptions.funding, amount, FUNDING_MIN, FUNDING_MAX);
    button.rename("Funds per Building: " + std::to_string(gameoptions.funding));
    broadcast_unreadyall();
    send_setting(NET_FUNDSPERBUILDING, gameoptions.funding);
}

void cycle_startcash(int amount, _button& button) {
    // Slot 0 speaks for the whole table: its cash is stepped and then written to each record, so
    // the slots are equal afterwards.
    const int cash = wrapped(player[0].cash, amount, 0, 50000);
    for (_player& p : player) p.cash = cash;
    button.rename("Starting Cash: " + std::to_string(cash));
    broadcast_unreadyall();
    send_setting(NET_STARTINGCASH, cash);
}

// ---- Connections ----

static void close_on(netengine* e, int thread) {
    // The order of the tests matters: a missing engine, a thread of -1 or a number past the
    // connection table stops before isConnected is asked.
    if (e && thread >= 0 && thread < int(e->getMaxConnections()) && e->isConnected(thread))
        e->disconnectHost(thread);
}

void disconnect(int thread, int chatthread) {
    close_on(net.engine.get(), thread);
    close_on(net.chatengine.get(), chatthread);
}

void disconnect(const hostclient& c) {
    disconnect(c.thread, c.chatthread);
}

void got_bad_data(hostclient& c) {
    // Strikes add up and aren't lowered here. Closing the connections leaves the entry in clients;
    // remove_player is what takes it out.
    ++c.baddata;
    if (c.baddata >= 3) disconnect(c);
}

// ---- Slots ----

gfx::Bitmap* team_picture(int team) {
    // Teams count from 1, so team 1 is picture 14 and team 4 is picture 17.
    return glb.bmp(team + 13);
}

void rebuild_minimap() {
    minimap.create(false);
    minimap.a = 1;
}

std::string map_path_of_label(const std::string& label) {
    const int i = maplist_find(label);
    // A listed file whose name fails valid_map_name is treated like an unknown label, so callers
    // have one refusal to test for, the empty path.
    if (i < 0 || !valid_map_name(mapfiles[size_t(i)])) return "";
    return maplist_path(i);
}

std::string map_name_of_label(const std::string& label) {
    const int i = maplist_find(label);
    return i < 0 ? std::string() : mapfiles[size_t(i)];
}

bool load_label_map(const std::string& label) {
    const std::string path = map_path_of_label(label);
    bool ok = false;
    if (path.empty())
        qfdebug("Refused map label " + label);
    else
        ok = load_map(label, path, false);
    // Done after a refused or failed load as well, so the minimap matches whatever worldmap now
    // holds.
    rebuild_minimap();
    return ok;
}

void net_assign_tintcolor(int p, int colors[4]) {
    // The army number has to be set before this call, because the tint is looked up from army and
    // shade together.
    if (colors[p] > 3) colors[p] = 0;
    player[p].tintcolor = player_color(player[p].number, colors[p]);
    const int last = std::min(int(clients.size()), NUM_PLAYERS - 1);
    // Four shades an army and at most three other slots: this ends.
    for (int i = 0; i <= last; ++i) {
        // Say slots 0 and 1 wear shades 0 and 1 of one army and slot 2 of that army asks for 0. It
        // clashes with slot 0, moves to 1, clashes with slot 1 and settles on 2, which stays in
        // colors[2].
        if (i == p || player[i].tintcolor != player[p].tintcolor) continue;
        colors[p] = colors[p] + 1 > 3 ? 0 : colors[p] + 1;
        player[p].tintcolor = player_color(player[p].number, colors[p]);
        // The new shade may be worn by a slot already passed, so the scan starts over; the loop's
        // increment turns this into 0.
        i = -1;
    }
}

static void set_character(int p, int number) {
    player[p].number = number;
    // A number without a loaded character, such as -1 for a random army, gives nullptr instead of
    // keeping the former pointer. The character table keeps ownership.
    currentcharacter[p] = number >= 0 && size_t(number) < character.size()
                              ? character[size_t(number)].get()
                              : nullptr;
}

static void announce_tint(int pnum, _button& colorbutton) {
    // The tint must be final by now: the button, the minimap and the message are all made from the
    // player record.
    colorbutton.recolor(player[pnum].tintcolor);
    rebuild_minimap();
    VxBytes m = msg_playertint(pnum, player[pnum].tintcolor);
    send_to_all(m);
}

void update_player(int pnum, int playerinc, int teaminc, int colorinc, int colors[4], _button&,
                   _button& teambutton, _button& colorbutton) {
    _player& pl = player[pnum];
    if (playerinc != 0) {
        int n = pl.number + playerinc;
        // The cycle includes -1, the random army. Going down from 0 gives -1, and one more step
        // gives the last army.
        if (n >= NUM_ARMIES) n = -1;
        if (n < -1) n = NUM_ARMIES - 1;
        set_character(pnum, n);
        broadcast_unreadyall();
        VxBytes m = msg_character(pnum, n);
        send_to_all(m);
        if (n >= 0) {
            // The search begins again at shade 0, since the old shade may be taken in the new
            // army.
            colors[pnum] = 0;
            net_assign_tintcolor(pnum, colors);
        } else {
            pl.tintcolor = WHITE;
        }
        announce_tint(pnum, colorbutton);
    }
    if (teaminc != 0) {
        pl.team = wrapped(pl.team, teaminc, 1, 4);
        teambutton.picture = team_picture(pl.team);
        broadcast_unreadyall();
        VxBytes m = msg_playerteam(pnum, pl.team);
        send_to_all(m);
    }
    // Unlike the two changes above, a colour step leaves the ready flags alone. Below 0 wraps to 3
    // here, while above 3 is caught in net_assign_tintcolor, which searches upward after either
    // kind of step.
    if (colorinc != 0 && pl.number >= 0) {
        colors[pnum] += colorinc;
        if (colors[pnum] < 0) colors[pnum] = 3;
        net_assign_tintcolor(pnum, colors);
        announce_tint(pnum, colorbutton);
    }
}

void remove_player(int client_index, int colors[4], _button ccyc[4], _button tcyc[4],
                   const std::string& mapname) {
    if (client_index < 0 || client_index >= int(clients.size())) return;
    std::cerr << "Remove player " << client_index + 1 << "\n";
    // This comes before the shift, which overwrites the entry and its thread numbers with the next
    // one.
    if (!clients[size_t(client_index)].isai) disconnect(clients[size_t(client_index)]);
    // Four arrays move together, the last three one index higher. Removing client 0 of three
    // copies players 2 and 3 into slots 1 and 2, and slot 3 is then cleared as q.
    for (int k = client_index; k + 1 < int(clients.size()); ++k) {
        clients[size_t(k)] = clients[size_t(k) + 1];
        player[k + 1] = player[k + 2];
        currentcharacter[k + 1] = currentcharacter[k + 2];
        net.address[k + 1] = net.address[k + 2];
    }
    clients.pop_back();
    const int q = int(clients.size()) + 1;
    player[q].name.clear();
    player[q].playing = player[q].everplaying = false;
    player[q].number = 0;
    player[q].tintcolor = player_color(0, 0);
    currentcharacter[q] = nullptr;
    net.address[q].clear();
    // The buttons stay with their places on the screen, so they take over the team and tint of
    // whoever has moved in.
    for (int k = 1; k <= int(clients.size()); ++k) {
        tcyc[k].picture = team_picture(player[k].team);
        ccyc[k].recolor(player[k].tintcolor);
    }
    send_playertables();
    load_label_map(mapname);
}

static void add_ai(int i, int colors[4], _button ccyc[4], _button tcyc[4]) {
    hostclient c;
    c.isai = true;
    clients.push_back(c);
    // Index i has to equal the client count before the push, as it does for the free slot in
    // do_netai_options; otherwise this record wouldn't belong to the new entry. Client 0 becomes
    // player 1 on team 2.
    const int p = i + 1;
    _player& pl = player[p];
    set_character(p, 0);
    pl.team = i + 2;
    pl.name = "AI";
    pl.controller = AI;
    pl.playing = pl.everplaying = true;
    colors[p] = 0;
    net_assign_tintcolor(p, colors);
    tcyc[p].picture = team_picture(pl.team);
    ccyc[p].recolor(pl.tintcolor);
    send_playertables();
}

void draw_computer_mark(int x, int y) {
    const gfx::Bitmap* mark = glb.bmp(55);
    // Without the picture there is no size to place the caption by, so both are left out.
    if (!mark || !mark->valid()) return;
    buffer_draw_sprite(mark, x, y, 1);
    // Black on the slot's plate; inside the picture it couldn't be read.
    buffer_textout_centre_ex(normal, "CPU", x + mark->width() / 2, y + mark->height() + 1,
                             qf_rgb(0, 0, 0), 1);
}

void do_netai_options(_button b[3], int colors[4], _button ccyc[4], _button tcyc[4],
                      const std::string& mapname) {
    const float xr = room_xr(), yr = room_yr();
    for (int i = 0; i < MAX_CLIENTS && i <= int(clients.size()); ++i) {
        // The index equal to the client count is the slot a computer player can be added to. A
        // slot held by a joiner is passed over, so this button can't remove a person.
        const bool free_slot = i == int(clients.size());
        if (!free_slot && !clients[size_t(i)].isai) continue;
        if (!free_slot) draw_computer_mark(int(200 * xr), int((116 * i + 186) * yr));
        b[i].check();
        if (!b[i].clicked()) continue;
        if (free_slot) {
            add_ai(i, colors, ccyc, tcyc);
        } else {
            remove_player(i, colors, ccyc, tcyc, mapname);
            --i; // the next slot has moved into this one
        }
    }
}

// ---- Start conditions ----

const char* player_count_notice() {
    // The host isn't in clients, hence the 1. On a map for three, one client makes two
    // participants and gives the first notice; three clients make four and give the second.
    const int participants = int(clients.size()) + 1;
    const int wanted = worldmap.get_num_players();
    if (participants < wanted) return NOT_ENOUGH_PLAYERS;
    if (participants > wanted) return TOO_MANY_PLAYERS;
    return nullptr;
}

bool all_ready() {
    // Without clients the loop doesn't run and the answer is true; the count is judged separately
    // by player_count_notice.
    for (size_t j = 0; j < clients.size(); ++j) {
        const hostclient& c = clients[j];
        if (c.isai) continue;
        // A joiner without a name would be an empty slot in every table.
        if (!c.ready || !c.maploaded || player[j + 1].name.empty()) return false;
    }
    return true;
}

bool can_start() {
    return player_count_notice() == nullptr && all_ready();
}
