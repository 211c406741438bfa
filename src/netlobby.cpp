/*
 * Keeps the list of open games with their map previews, exchanges it with the lobby server and
 * announces the game hosted here. `lobby_list_request` names each cached game with a checksum, and
 * `get_lobby_data` rebuilds `gamelist` from the reply, moving over the cached entries the server
 * calls unchanged. Messages pass through `get_lobby_message` and `send_to_lobby`, which use the
 * hooks in `lobbylink` where set and the lobby engine otherwise. `send_lobbydata` remembers the
 * last map name to choose between a full and a short update.
 */
#include "netlobby.h"
#include "netlobby_internal.h"

#include "debuglog.h"
#include "draw.h"
#include "listbox.h"
#include "map.h"
#include "minimap.h"
#include "networking.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "settings.h"

#include <algorithm>
#include <cstdio>

std::vector<std::unique_ptr<listedgame>> gamelist;
std::vector<std::string> playerlist;
std::string MOTD;
std::string connectmsg;
std::string connectaddr;
_lobbylink lobbylink;

static const int WHITE = qf_rgb(255, 255, 255);
static const int BLACK = qf_rgb(0, 0, 0);

// ---- Map previews and listed games ----

map_preview::~map_preview() {
    // `draw` queues the address of `bmp`, so queued commands must forget it before this object and
    // its bitmap go away.
    forget_picture(&bmp);
}

// Both arrays must hold _l * _h cells. A larger map is cut to its top left part, and the cells are
// copied, so the caller's arrays needn't outlive the call.
void map_preview::create_preview(unsigned _l, unsigned _h, const int8_t* _setdata,
                                 const int8_t* _numdata) {
    l = std::min(_l, LOBBY_MAX_MAPSIZE);
    h = std::min(_h, LOBBY_MAX_MAPSIZE);
    // The source rows are _l long, whatever part of them is kept.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < l; ++x) {
            // The kept rows are packed to the new length: if 60 columns are cut to 50, cell x = 2,
            // y = 1 is read from 62 and stored at 52.
            data_set[y * l + x] = _setdata[y * _l + x];
            data_num[y * l + x] = _numdata[y * _l + x];
        }
    create_preview();
}

void map_preview::create_preview() {
    // Commands queued this tick or kept for a redraw may point at the old
    // picture.
    forget_picture(&bmp);
    bmp.destroy();
    // An empty map leaves no valid bitmap, and `draw` then does nothing.
    if (l < 1 || h < 1) return;
    bmp = gfx::Bitmap(int(MINIMAP_CELL * l), int(MINIMAP_CELL * h),
                      gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    if (!bmp.valid()) {
        qfdebug("Couldn't create minimap bitmap!");
        return;
    }
    paint_terrain(bmp, int(l), int(h), data_set, data_num, nullptr, true);
}

void map_preview::draw(int x, int y) const {
    // The command holds a pointer to the bitmap, not a copy, so the preview must stay where it is
    // until the queue is drawn or `forget_picture` is called.
    if (bmp.valid()) buffer_draw_sprite(&bmp, x, y, 1.0f);
}

void listedgame::append_to(VxBytes& data) const {
    lobby_record r;
    r.players = players;
    r.maxplayers = maxplayers;
    r.mapw = mapw;
    r.maph = maph;
    const size_t n = size_t(mapw) * maph;
    // The cells are taken as one run, row after row: a 40 by 30 map gives 1200 of them, and 2500
    // is the most.
    r.data_set.assign(preview.data_set, preview.data_set + std::min<size_t>(n, 2500));
    r.data_num.assign(preview.data_num, preview.data_num + std::min<size_t>(n, 2500));
    r.name = name;
    r.mapname = mapname;
    r.address = address;
    lobby_append_record(data, r);
}

static void take_record(listedgame& g, const lobby_record& r) {
    g.players = r.players;
    g.maxplayers = r.maxplayers;
    g.mapw = r.mapw;
    g.maph = r.maph;
    g.name = r.name;
    g.mapname = r.mapname;
    g.address = r.address;
    // The preview reads mapw * maph cells from each list without checking their sizes, so a record
    // must carry that many.
    g.preview.create_preview(r.mapw, r.maph, r.data_set.data(), r.data_num.data());
}

bool listedgame::get_from(VxBytes& data) {
    lobby_record r;
    // Returns before anything is assigned, so a refused record leaves this game as it was.
    if (!lobby_read_record(data, r)) return false;
    take_record(*this, r);
    return true;
}

void listedgame::update(unsigned newplayers, unsigned newmaxplayers, const std::string& newname,
                        const std::string& newmapname, unsigned newmapw, unsigned newmaph,
                        const int8_t* data_set, const int8_t* data_num) {
    // The counts and sizes are kept in one byte each, so they must be below 256.
    players = uint8_t(newplayers);
    maxplayers = uint8_t(newmaxplayers);
    name = newname;
    mapname = newmapname;
    mapw = uint8_t(newmapw);
    maph = uint8_t(newmaph);
    address = "127.0.0.1";
    preview.create_preview(mapw, maph, data_set, data_num);
}

void listedgame::draw(int x, int y) const {
    // The edges count as inside, and `over` decides only whether the player count is shown.
    const bool over = input::mouse_x() >= x && input::mouse_x() <= x + 180 &&
                      input::mouse_y() >= y && input::mouse_y() <= y + 168;
    buffer_rect(x, y, x + 180, y + 168, BLACK, 1.0f);
    buffer_rectfill(x + 1, y + 1, x + 179, y + 167, WHITE, 0.75f);
    // Centres a small map in an area of 50 by 50 cells at 3 pixels each: 30 columns leave 20 free,
    // so the picture moves 30 pixels right and starts at x + 45. The two title bars are queued
    // after it and lie on top.
    preview.draw(x + 15 + (3 * (50 - int(preview.l))) / 2, y + 9 + (3 * (50 - int(preview.h))) / 2);
    buffer_rectfill(x, y, x + 180, y + 18, WHITE, 0.8f);
    buffer_rectfill(x, y + 150, x + 180, y + 168, WHITE, 0.8f);
    buffer_textout_centre_ex(normal, name, x + 90, y + 3, BLACK, 1.0f);
    buffer_textout_centre_ex(normal, mapname, x + 90, y + 153, BLACK, 1.0f);
    if (over) {
        buffer_rectrounded(x + 15, y + 74, x + 165, y + 94, BLACK, 0.75f, 2.0f);
        char line[64];
        std::snprintf(line, sizeof line, "Players: %d / %d", int(players), int(maxplayers));
        buffer_textout_centre_ex(normal, line, x + 90, y + 78, WHITE, 1.0f);
    }
}

// ---- The lists ----

void clear_gamelist() {
    gamelist.clear();
}

// A list the player box can't hold whole is refused.
static_assert(LOBBY_MAX_LISTED_PLAYERS <= unsigned(LISTBOX_MAX_ITEMS), "the player box's size");

void get_lobby_data(VxBytes& data) {
    lobby_list list;
    // A list that can't be read leaves both the games and the players as they were. It is logged
    // only when the reader gives a reason.
    if (!lobby_read_lobd(data, list)) {
        if (!list.refused.empty()) qfdebug("Refused the lobby's list: " + list.refused);
        return;
    }
    std::vector<std::string> cached;
    // The names go in the order of `gamelist`, so the indexes in `kept` are positions in it.
    for (const auto& g : gamelist) cached.push_back(g->name);
    const std::vector<int> kept = lobby_match_cached(list, cached);
    std::vector<std::unique_ptr<listedgame>> fresh;
    for (size_t i = 0; i < list.games.size(); ++i) {
        if (!list.games[i].unchanged) {
            auto g = std::make_unique<listedgame>();
            take_record(*g, list.games[i].record);
            fresh.push_back(std::move(g));
        } else if (kept[i] >= 0) {
            // The move leaves an empty pointer behind, so each index may be used only once and the
            // old list is thrown away right after. An unchanged game without a cached match is
            // left out, as there is no record to build it from.
            fresh.push_back(std::move(gamelist[size_t(kept[i])]));
        }
    }
    clear_gamelist();
    gamelist.swap(fresh);
    // A message without a player list keeps the one we have.
    if (list.players_given) playerlist = list.players;
}

VxBytes lobby_list_request() {
    std::vector<lobby_cached> cached;
    for (const auto& g : gamelist) {
        VxBytes record;
        // The checksum covers the record exactly as `append_to` writes it, so any change to that
        // layout changes what the server compares.
        g->append_to(record);
        cached.push_back({g->name, lobby_crc(record)});
    }
    return lobby_qlob(cached);
}

// ---- The connection ----

static bool lobby_slot_up() {
    // The order matters: the engine must exist before its count is asked, and the slot must be in
    // range before `isConnected` sees it.
    return net.lobbyengine != nullptr && net.lobbythread >= 0 &&
           net.lobbythread < int(net.lobbyengine->getMaxConnections()) &&
           net.lobbyengine->isConnected(net.lobbythread);
}

bool get_lobby_message(VxBytes& msg) {
    // A set hook replaces the engine altogether, even when it has nothing to give. On both ways an
    // empty message counts as none.
    if (lobbylink.receive) return lobbylink.receive(msg) && msg.size() > 0;
    if (!lobby_slot_up()) return false;
    return net.lobbyengine->getMessage(net.lobbythread, msg) && msg.size() > 0;
}

void send_to_lobby(VxBytes& msg) {
    if (lobbylink.send) {
        lobbylink.send(msg);
        return;
    }
    if (lobby_slot_up()) net.lobbyengine->sendTCP(net.lobbythread, msg);
}

bool lobby_connected() {
    if (lobbylink.connected) return lobbylink.connected();
    return lobby_slot_up();
}

void close_lobby_connection() {
    // With a hook in charge of the connection state, the engine's slot is not touched.
    if (lobbylink.connected) return;
    if (lobby_slot_up()) net.lobbyengine->disconnectHost(net.lobbythread);
}

void send_lobby_text(const char* tag, const std::string& text) {
    VxBytes msg = lobby_message(tag, text);
    send_to_lobby(msg);
}

void send_lobby_chat(const std::string& line) {
    send_lobby_text(TAG_CHAT, global.netname + ": " + line);
}

// ---- The hosting machine's listing ----

void send_lobbydata(const std::string& mapname, unsigned client_slots) {
    // An empty map name only clears this memory and sends nothing. The next call then makes a full
    // update, even for the map announced last.
    static std::string prev_mapname;
    if (mapname.empty()) {
        prev_mapname.clear();
        return;
    }
    // The one added is the host himself: 2 client slots make 3 players.
    const uint8_t players = uint8_t(client_slots + 1);
    const uint8_t maxplayers = uint8_t(worldmap.get_num_players());
    VxBytes msg;
    bool made;
    if (mapname != prev_mapname) {
        lobby_record r;
        r.players = players;
        r.maxplayers = maxplayers;
        const int length = worldmap.get_length();
        const int width = std::min<int>(length, int(LOBBY_MAX_MAPSIZE));
        const int height = std::min<int>(worldmap.get_height(), int(LOBBY_MAX_MAPSIZE));
        // A negative size becomes 0 instead of wrapping round in the cast, and the loops below
        // then add no cells.
        r.mapw = uint8_t(std::max(width, 0));
        r.maph = uint8_t(std::max(height, 0));
        // The minimap's copies run x + y * length.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                r.data_set.push_back(minimap.data_set[x + y * length]);
                r.data_num.push_back(minimap.data_num[x + y * length]);
            }
        r.mapname = mapname;
        r.address = "127.0.0.1";
        prev_mapname = mapname;
        qfdebug("Sending full update to lobby server");
        made = lobby_gupd_full(r, msg);
    } else {
        qfdebug("Sending minimal update to lobby server");
        made = lobby_gupd_minimal(players, maxplayers, msg);
    }
    // An update that couldn't be built is not sent.
    if (made) send_to_lobby(msg);
}
