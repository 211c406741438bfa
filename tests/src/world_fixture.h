// A small unit table, neutral armies and a fresh world for the model's tests.
#pragma once

#include "camera.h"
#include "gamestate.h"
#include "map.h"
#include "player.h"
#include "tables.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace qf_test {

enum {
    T_INFANTRY, // walks (0), direct, captures
    T_TANK,     // tracks (1), direct
    T_ARTY,     // wheels (2), ranged
    T_TRUCK,    // tracks, carries two walkers
    T_GUNSHIP,  // flies (3), direct
    T_CRUISER,  // sea (5), ranged
    T_LANDER,   // shoal-going (6), carries two ground units
    T_SHIELD,   // Shield Generator, no attack
    T_WALKER,   // legs (4), direct
    T_JEEP,     // tracks, carries one walker
    T_HAULER,   // tracks, carries two ground units
    NUM_TEST_TYPES
};

inline void set_type(int i, const char* name, int move, int movetype, int attacktype, int basetype,
                     int cap = 0, int loadtype = 0, bool capture = false) {
    unitprops& u = unitstats[i];
    u = unitprops();
    u.name = name;
    u._move = static_cast<int16_t>(move);
    u.movetype = static_cast<int16_t>(movetype);
    u.attacktype = static_cast<int16_t>(attacktype);
    u.basetype = static_cast<int16_t>(basetype);
    u.loadcapacity = static_cast<int16_t>(cap);
    u.loadtype = static_cast<int16_t>(loadtype);
    u.cancapture = capture;
    u._price = 1000 * (i + 1);
    u._rangemin = attacktype == 0 ? 2 : 1;
    u._rangemax = attacktype == 0 ? 3 : 1;
    for (int k = 0; k < 3; ++k) {
        u._attack[k] = static_cast<int16_t>(attacktype == -1 ? 0 : 50 + k);
        u._resist[k] = static_cast<int16_t>(20 + k);
    }
}

inline void setup_tables() {
    NUM_UNITS = NUM_TEST_TYPES;
    set_type(T_INFANTRY, "Infantry", 3, 0, 1, 0, 0, 0, true);
    set_type(T_TANK, "Tank", 5, 1, 1, 0);
    set_type(T_ARTY, "Artillery", 4, 2, 0, 0);
    set_type(T_TRUCK, "Truck", 5, 1, -1, 0, 2, 1);
    set_type(T_GUNSHIP, "Gunship", 6, 3, 1, 1);
    set_type(T_CRUISER, "Cruiser", 5, 5, 0, 2);
    set_type(T_LANDER, "Lander", 5, 6, -1, 2, 2, 2);
    set_type(T_SHIELD, "Shield Generator", 3, 1, -1, 0);
    set_type(T_WALKER, "Walker", 3, 4, 1, 0);
    set_type(T_JEEP, "Jeep", 6, 1, -1, 0, 1, 1);
    set_type(T_HAULER, "Hauler", 4, 1, -1, 0, 2, 2);
    for (_armystats& a : armystats) {
        a = _armystats();
        a.pricefraction = 100;
        for (int k = 0; k < 3; ++k) a.attackfraction[k] = a.resistfraction[k] = 100;
    }
}

// An all-land map of the given size; players 0..3 with armies 0, 1, 0, 1 so
// that the forest rule of army 2 stays out of the way unless a test asks,
// each on a team of its own.
inline void fresh_world(int length, int height) {
    setup_tables();
    worldmap = _map(length, height);
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i] = _player();
        player[i].number = i % 2;
        player[i].team = i;
        player[i].playing = true;
    }
}

// Army 0 fields infantry, tank, artillery (tech 2), gunship (tech 3),
// cruiser; army 1 the tank and the lander.
inline void offer_table() {
    for (int t = 0; t < NUM_UNITS; ++t) unitstats[t].techlevel = 1;
    unitstats[T_ARTY].techlevel = 2;
    unitstats[T_GUNSHIP].techlevel = 3;
    for (int t : {T_INFANTRY, T_TANK, T_ARTY, T_GUNSHIP, T_CRUISER}) unitstats[t].isarmy[0] = true;
    for (int t : {T_TANK, T_LANDER}) unitstats[t].isarmy[1] = true;
}

// A fresh world for orders: the test table and, as the two types after it,
// a Mechanic (mechanic) and a Deployable Portal (mechanic + 1); every type
// fielded by every army from tech level 1 and able to hit anything. Players
// 0..2 play, named P0..P2.
inline void fresh_order_world(int length, int height, int mechanic) {
    fresh_world(length, height);
    set_type(mechanic, "Mechanic", 3, 0, -1, 0);
    set_type(mechanic + 1, "Deployable Portal", 3, 1, -1, 0);
    NUM_UNITS = mechanic + 2;
    for (int t = 0; t < NUM_UNITS; ++t) {
        unitstats[t].canhit = 7;
        unitstats[t].techlevel = 1;
        for (int a = 0; a < NUM_ARMIES; ++a) unitstats[t].isarmy[a] = true;
    }
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].playing = player[i].everplaying = i < 3;
        player[i].name = "P" + std::to_string(i);
    }
}

// The turn of player 1 starts on the order world: every unit of players
// 0..2 ready, the camera at the top left, the game at tech level 3 and idle.
inline void player_one_in_turn() {
    for (int p = 0; p < 3; ++p) player[p].ready_units();
    worldmap.camera = _camera();
    game = gamestate::getinstance();
    game->reset();
    game->techlevel = 3;
    game->pturn = 1;
    game->state = NOTHING_HAPPENING;
    game->unitselected = nullptr;
}

// Every tile, unit and player field an order may change, as text to compare.
inline std::string world_text() {
    std::ostringstream s;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            s << t->set << "," << t->number << "," << t->owner << "," << t->unit << " ";
        }
    for (const _player& p : player) {
        s << "\n"
          << p.playing << " " << p.cash << " " << p.controller << " " << p.stats.spent << " "
          << p.stats.produced;
        for (const _unit& u : p.unit)
            if (u.exists || u.type >= 0)
                s << " [" << u.exists << u.type << "@" << u.tilex << "," << u.tiley << " r"
                  << u.ready << " m" << u.canmove << " h" << u.health << " l" << u.load[0].loaded
                  << u.load[1].loaded << " o" << u.owner << " " << u.mlist.size() << "]";
    }
    return s.str();
}

inline _unit& add_unit(int owner, int type, int x, int y) {
    int slot = player[owner].create_unit(type, x, y, owner);
    EXPECT_GE(slot, 0) << "no room for a unit";
    return player[owner].unit[slot < 0 ? 0 : slot];
}

// A transport of owner's on (x, y) with a unit of type cargo aboard.
inline _unit& add_loaded(int owner, int type, int x, int y, int cargo) {
    _unit& carrier = add_unit(owner, type, x, y);
    _unit aboard;
    aboard.create(cargo, x, y, owner, MAX_ROSTER - 1);
    carrier.load_unit(aboard);
    worldmap.get_tile(x, y)->set_unit(owner, carrier.number);
    return carrier;
}

inline void paint(int x, int y, int set, int number, int owner = -1) {
    _tile* t = worldmap.get_tile(x, y);
    ASSERT_NE(t, nullptr);
    t->change_type(set, number);
    t->change_owner(owner);
}

inline std::string log_text() {
    return read_file("qfdebug.txt");
}

inline bool log_has(const std::string& line) {
    return log_text().find(line + "\n") != std::string::npos;
}

} // namespace qf_test
