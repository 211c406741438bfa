/*
 * Copies set-up data between the game's globals and plain net_ structs, which the msg_ functions
 * turn into messages and the read_ functions turn back. The sending side fills a struct from
 * `worldmap`, `player`, `theai` and the settings; the loading side reads into a local struct first
 * and writes to the globals after that. Both sides must agree on order, since tiles and the
 * per-unit-type lists travel without indexes.
 */
#include "netdata.h"

#include "ai_profile.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "mapfile.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "tables.h"

bool error_different_numunits = false;

// ---- Map data ----

VxBytes mapdata() {
    net_mapdata m;
    m.length = worldmap.get_length();
    m.height = worldmap.get_height();
    m.numplayers = worldmap.get_num_players();
    m.tiles.reserve(size_t(m.length) * size_t(m.height));
    // Row by row, x fastest: `load_mapdata` reads the tiles back with a running index and depends
    // on this order.
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.length; ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            m.tiles.push_back({t->get_set(), t->get_number(), t->get_owner()});
        }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].playing) continue;
        // Only type, tile and owner are sent. The joiner builds each unit anew with `create_unit`,
        // so nothing else about it is carried over.
        for (const _unit& u : player[p].unit)
            if (u.exists == 1) m.units.push_back({u.type, u.tilex, u.tiley, p});
    }
    for (int i = 0; i < NUM_UNITS; ++i) {
        m.weight.push_back(theai.weight[i]);
        m.limit.push_back(theai.limit[i]);
    }
    m.name = worldmap.get_name();
    return msg_mapdata(m);
}

void send_mapdata(int thread) {
    // As in `broadcast_mapdata`, the signal has to go before the map.
    VxBytes change = msg_signal(NET_MAPCHANGE);
    send_to(thread, change);
    VxBytes m = mapdata();
    send_to(thread, m);
}

void broadcast_mapdata() {
    // Joiners forget the old map first, so a Ready meant for it can't count.
    VxBytes change = msg_signal(NET_MAPCHANGE);
    send_to_all(change);
    VxBytes m = mapdata();
    send_to_all(m);
}

bool load_mapdata(const VxBytes& data) {
    net_mapdata m;
    // The reader is given NUM_UNITS because the copy into `theai` below indexes `weight` and
    // `limit` up to that count.
    if (!read_mapdata(data, NUM_UNITS, m)) {
        log_bad_message(NET_MAPDATA);
        return false;
    }
    // The map reader's check of its units, tried on a scratch map so that a
    // refused message changes nothing.
    _map taken(m.length, m.height);
    for (const net_mapunit& u : m.units) {
        const std::string why = second_unit_refusal(taken, u.x, u.y);
        if (!why.empty()) {
            log_bad_message(NET_MAPDATA, why);
            return false;
        }
        // Marks the tile as taken, so a later unit in the list with the same x and y is refused.
        // The unit number 0 is only a filler, as the scratch map is dropped on return.
        taken.get_tile(u.x, u.y)->set_unit(u.player, 0);
    }
    // From here on nothing is refused any more. The rosters are emptied before the map is
    // replaced, since their units stand on the old map's tiles.
    for (_player& p : player) p.clear_units();
    worldmap.close();
    worldmap = _map(m.length, m.height);
    // Runs over the tiles in the order `mapdata` wrote them: on a map 60 long, tile 62 is x = 2, y
    // = 1.
    size_t i = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.length; ++x) {
            const net_maptile& r = m.tiles[i++];
            _tile* t = worldmap.get_tile(x, y);
            t->change_type(r.set, r.number);
            t->change_owner(r.owner);
        }
    // A full roster leaves the unit out; the rest of the map still loads.
    for (const net_mapunit& u : m.units) player[u.player].create_unit(u.type, u.x, u.y, u.player);
    for (int k = 0; k < NUM_UNITS; ++k) {
        theai.weight[k] = m.weight[size_t(k)];
        theai.limit[k] = m.limit[size_t(k)];
    }
    worldmap.set_name(m.name);
    // The count has to wait until tile types and owners are in place. The loop below turns it into
    // flags: with 2 players, 0 and 1 play and the rest don't.
    worldmap.refresh_numplayers();
    worldmap.camera.jump_to(m.length / 2 - XTILES / 2, m.height / 2 - YTILES / 2);
    const int n = worldmap.get_num_players();
    for (int p = 0; p < NUM_PLAYERS; ++p) player[p].playing = player[p].everplaying = p < n;
    return true;
}

// ---- The host's data messages ----

void send_playerdata(int thread, int placement, const std::vector<bool>& client_is_ai) {
    if (thread < 0) return;
    net_playertable t;
    t.placement = placement;
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        const _player& p = player[i];
        // Player i belongs to client slot i - 1, and the host at 0 has no entry: two entries list
        // players 0 to 2. `listed` is tested before `client_is_ai` is indexed, which keeps the
        // index in range.
        const bool listed = i == 0 || size_t(i) <= client_is_ai.size();
        const bool joiner_without_name =
            i > 0 && listed && !client_is_ai[size_t(i - 1)] && p.name.empty();
        if (!listed || joiner_without_name) continue;
        net_playerslot& s = t.slot[i];
        s.filled = true;
        s.name = p.name;
        s.character = p.number;
        // HUMAN and AI mean run by this machine, which isn't so on the joiner's side. Other values
        // pass unchanged.
        s.controller = p.controller == HUMAN ? NET : p.controller == AI ? NETAI : p.controller;
        s.team = p.team;
        s.tint = p.tintcolor;
        s.address = net.address[i];
    }
    VxBytes m = msg_playertable(t);
    send_to(thread, m);
}

bool load_client_playerdata(int p, const VxBytes& data) {
    std::string name;
    if (p < 0 || p >= NUM_PLAYERS || !read_client_playerdata(data, name)) {
        log_bad_message(NET_PLAYERDATA);
        return false;
    }
    player[p].name = name;
    return true;
}

VxBytes menudata() {
    const gamestate* g = gamestate::getinstance();
    net_menudata s;
    s.cashturns = g->cashturns;
    // One figure stands for everybody, as `load_menudata` gives it to each player.
    s.startingcash = player[0].cash;
    s.techlevel = g->techlevel;
    s.funding = gameoptions.funding;
    s.show_damage = gameoptions.show_damage;
    return msg_menudata(s);
}

void send_menudata(int thread) {
    VxBytes m = menudata();
    send_to(thread, m);
}

void broadcast_menudata() {
    VxBytes m = menudata();
    send_to_all(m);
}

void send_inidata(int thread) {
    net_inidata t;
    for (int a = 0; a < NUM_ARMIES; ++a) t.armies[a] = armystats[a];
    // The whole table goes out, so that its size tells the joiner how many unit types the host
    // has.
    t.units.assign(unitstats, unitstats + NUM_UNITS);
    VxBytes m = msg_inidata(t);
    send_to(thread, m);
}

// ---- A joiner's handling of the host's data ----

bool load_inidata(const VxBytes& msg) {
    net_inidata t;
    if (!read_inidata(msg, t)) {
        log_bad_message(NET_INIDATA);
        return false;
    }
    // The army records are taken over before the unit counts are compared, so they change even
    // when the unit table is left alone.
    for (int a = 0; a < NUM_ARMIES; ++a) armystats[a] = t.armies[a];
    if (int(t.units.size()) != NUM_UNITS) {
        // The message itself was sound, so this is no bad data: the result is true and only the
        // flag reports the mismatch.
        error_different_numunits = true;
        return true;
    }
    for (int i = 0; i < NUM_UNITS; ++i) {
        // Assigning the record overwrites every field, so our own flag is saved first and put back
        // after.
        const bool hack = unitstats[i].healthdrawhack;
        unitstats[i] = t.units[size_t(i)];
        unitstats[i].healthdrawhack = hack;
    }
    return true;
}

bool load_menudata(const VxBytes& msg) {
    net_menudata s;
    if (!read_menudata(msg, s)) {
        log_bad_message(NET_MENUDATA);
        return false;
    }
    gamestate* g = gamestate::getinstance();
    g->cashturns = s.cashturns;
    for (_player& p : player) p.cash = s.startingcash;
    g->techlevel = s.techlevel;
    gameoptions.funding = s.funding;
    gameoptions.show_damage = s.show_damage;
    return true;
}

bool load_playerdata(const VxBytes& msg) {
    net_playertable t;
    if (!read_playertable(msg, t)) {
        log_bad_message(NET_PLAYERDATA);
        return false;
    }
    net.client_pnum = t.placement;
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        _player& p = player[i];
        const net_playerslot& s = t.slot[i];
        // Each slot is reset before the test for a filled one, so a player who has left since an
        // earlier table doesn't stay listed.
        p.name.clear();
        p.playing = p.everplaying = false;
        // The host's own address is the one we connected to, unless it says
        // otherwise.
        if (i > 0) net.address[i].clear();
        if (!s.filled) continue;
        p.playing = p.everplaying = true;
        p.name = s.name;
        p.number = s.character;
        // The number comes from the host and may lie outside our own character list; then there is
        // no character, while `number` still keeps the host's value.
        currentcharacter[i] = s.character >= 0 && size_t(s.character) < character.size()
                                  ? character[size_t(s.character)].get()
                                  : nullptr;
        p.controller = s.controller;
        p.team = s.team;
        p.tintcolor = s.tint;
        if (i > 0 || !s.address.empty()) net.address[i] = s.address;
    }
    qfdebug("net.address:");
    for (const std::string& a : net.address) qfdebug(a);
    return true;
}

void send_client_playerdata() {
    VxBytes m = msg_client_playerdata(global.netname, net.gametoken);
    send_to_host(m);
    qfdebug("Sent playerdata to host");
}
