// Internals shared by the lobby client (netlobby and its screens, lobbyscreens) and its tests
// and fuzzers; not for the game, which reaches the lobby through netlobby.h and lobbyscreens.h.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"
#include "lobbyproto.h"
#include "platform/bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A map's terrain at 3 x 3 pixels a tile.
class map_preview {
public:
    int8_t data_set[LOBBY_MAX_MAPSIZE * LOBBY_MAX_MAPSIZE] = {}; // index y * l + x
    int8_t data_num[LOBBY_MAX_MAPSIZE * LOBBY_MAX_MAPSIZE] = {};
    unsigned l = 0, h = 0;
    gfx::Bitmap bmp; // (3 l) x (3 h); invalid while there is none

    map_preview() = default;
    map_preview(const map_preview&) = delete;
    map_preview& operator=(const map_preview&) = delete;
    ~map_preview();

    // Takes l x h entries of each array (sizes past 50 are cut to 50), then
    // renders.
    void create_preview(unsigned _l, unsigned _h, const int8_t* _setdata, const int8_t* _numdata);
    // Renders the picture from the arrays; owners aren't known, so buildings
    // are neutral. No area (l or h 0): no picture.
    void create_preview();
    // Queues the picture at (x, y); nothing without one.
    void draw(int x, int y) const;
};

// One hosted game as the lobby lists it.
class listedgame {
public:
    uint8_t players = 0;
    uint8_t maxplayers = 0;
    uint8_t mapw = 0;
    uint8_t maph = 0;
    std::string name;
    std::string mapname;
    std::string address;
    map_preview preview;

    listedgame() = default;
    listedgame(const listedgame&) = delete;
    listedgame& operator=(const listedgame&) = delete;

    std::string get_name() const { return name; }
    std::string get_address() const { return address; }
    // The record's wire form; strings are cut to 255 bytes.
    void append_to(VxBytes& data) const;
    // Reads one record from the front of data, removing what it reads, and
    // renders the preview. Refused as the lobby protocol's record reader
    // refuses it, data left where reading stopped and this game unchanged.
    bool get_from(VxBytes& data);
    // The hosting machine's own game: address always "127.0.0.1".
    void update(unsigned newplayers, unsigned newmaxplayers, const std::string& newname,
                const std::string& newmapname, unsigned newmapw, unsigned newmaph,
                const int8_t* data_set, const int8_t* data_num);
    // Queues the 180 x 168 card with its top-left corner at (x, y).
    void draw(int x, int y) const;
};

// The lobby's globals, empty at start.
extern std::vector<std::unique_ptr<listedgame>> gamelist;
extern std::vector<std::string> playerlist;
extern std::string MOTD;

// Applies an uncompressed LOBD payload (tag removed) to `gamelist` and
// `playerlist`: unchanged entries keep the cached game of that name, in the
// message's order; a payload of 1 byte or none changes nothing, nor does a
// list of more games or players than the lobby holds (refused with a log
// line).
void get_lobby_data(VxBytes& data);
// "QLOB" naming every listed game with the CRC of its record.
VxBytes lobby_list_request();

// Tests install a script in place of the lobby server's connection (netlobby.h);
// unset, the connection itself.
struct _lobbylink {
    bool (*receive)(VxBytes& msg) = nullptr;
    void (*send)(VxBytes& msg) = nullptr;
    bool (*connected)() = nullptr;
};
extern _lobbylink lobbylink;
// The lobby message of tag and text, sent as send_to_lobby sends.
void send_lobby_text(const char* tag, const std::string& text);
// "CHAT": the name in use, ": " and the line.
void send_lobby_chat(const std::string& line);
