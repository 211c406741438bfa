// The unit table, the army table and the player tint colours, read from the
// settings file "data/quillfront.ini".
#pragma once

#include "structs.h"

#include <cstdint>
#include <string>
#include <vector>

const int MAX_UNIT_TYPES = 30;
const int NUM_ARMIES = 3;

// Attack kinds, the index of `_attack` and `_resist`.
enum { ATTACK_BULLET = 0, ATTACK_FIRE = 1, ATTACK_EXPLODE = 2 };

struct unitprops {
    int16_t _move = 0;
    int16_t movetype = 0;
    int16_t attacktype = 0; // -1 cannot attack, 0 ranged, 1 direct
    int16_t basetype = 0;   // 0 ground, 1 air, 2 sea
    int16_t _rangemin = 0;
    int16_t _rangemax = 0;
    int16_t loadcapacity = 0;
    int16_t loadtype = 0;
    int16_t canhit = 0; // bit mask: 1 ground, 2 air, 4 sea
    int16_t attackparticle = 0;
    int16_t attacksound = 0;
    int16_t movesound = 0;
    int16_t moveparticle = 0;
    int16_t _attack[3] = {0, 0, 0};
    int16_t _resist[3] = {0, 0, 0};
    int16_t techlevel = 0;
    int16_t blastradius = 0;
    int16_t attackdelay = 0;
    bool isarmy[3] = {false, false, false};
    bool cancapture = false;
    bool attacksburn = false;
    bool healthdrawhack = false;
    int32_t _price = 0;
    std::string name;
    std::string description;

    unitprops() = default;
};

struct _armystats {
    int32_t pricefraction = 0;
    int32_t attackfraction[3] = {0, 0, 0};
    int32_t resistfraction[3] = {0, 0, 0};
    int32_t movemod = 0;
    int32_t rangemaxmod = 0;
};

// What a number of the unit or army table may be: the value a missing key
// of the settings file gives, and the range the game takes. `cut`: a greater
// value in the settings file reads as hi instead of as the missing value.
struct table_range {
    int32_t missing;
    int32_t lo, hi;
    bool cut = false;
};

// The one list of the tables' numbers: f(key, field, range) for each number
// of a unit record, with its key in the unit's section of the settings file.
// The file's reader reads a value outside its range as the missing one, with
// a log line; a host's tables (NET_INIDATA) are refused outside it. The
// ranges are what the game's arithmetic holds with the army's modifiers (a
// move or range within a 50 by 50 map, a price within the cash cap, a
// cooldown that travels as a byte) and what its rules know (movement, attack
// and base types, cargo, targets, sounds, particles); the other numbers may
// be anything of their 16 bits.
template <typename U, typename F> void each_unit_number(U& u, F&& f) {
    const int32_t S_MIN = INT16_MIN, S_MAX = INT16_MAX;
    f("move", u._move, table_range{0, 0, 99});
    f("movetype", u.movetype, table_range{0, 0, 6});
    f("attacktype", u.attacktype, table_range{0, -1, 1});
    f("basetype", u.basetype, table_range{0, 0, 2});
    f("rangemin", u._rangemin, table_range{0, 0, 99});
    f("rangemax", u._rangemax, table_range{0, 0, 99});
    f("price", u._price, table_range{0, 0, MAX_CASH});
    f("loadcapacity", u.loadcapacity, table_range{0, 0, 2, true});
    f("loadtype", u.loadtype, table_range{0, S_MIN, S_MAX});
    f("canhit", u.canhit, table_range{0, 0, 7});
    f("attackparticle", u.attackparticle, table_range{0, 0, 18});
    f("attacksound", u.attacksound, table_range{0, -1, 21});
    f("movesound", u.movesound, table_range{5, -1, 21});
    f("moveparticle", u.moveparticle, table_range{0, 0, 18});
    f("techlevel", u.techlevel, table_range{2, S_MIN, S_MAX});
    f("blastradius", u.blastradius, table_range{0, S_MIN, S_MAX});
    f("attackdelay", u.attackdelay, table_range{0, 0, 255});
    static const char* const attack[3] = {"attack0", "attack1", "attack2"};
    static const char* const resist[3] = {"resist0", "resist1", "resist2"};
    for (int k = 0; k < 3; ++k) {
        f(attack[k], u._attack[k], table_range{0, -999, 999});
        f(resist[k], u._resist[k], table_range{0, -999, 999});
    }
}

// The same for an army record and its section ("Crimson", "Cobalt", "Pine").
// Percentages of 0 to 1000 and modifiers of -99 to 99 keep a unit's price
// and its values (of 16 bits) from overflowing.
template <typename A, typename F> void each_army_number(A& a, F&& f) {
    f("pricefraction", a.pricefraction, table_range{100, 0, 1000});
    f("movemod", a.movemod, table_range{0, -99, 99});
    f("rangemaxmod", a.rangemaxmod, table_range{0, -99, 99});
    static const char* const attack[3] = {"attackfraction_BULLET", "attackfraction_FIRE",
                                          "attackfraction_EXPLODE"};
    static const char* const resist[3] = {"resistfraction_BULLET", "resistfraction_FIRE",
                                          "resistfraction_EXPLODE"};
    for (int k = 0; k < 3; ++k) f(attack[k], a.attackfraction[k], table_range{100, 0, 1000});
    for (int k = 0; k < 3; ++k) f(resist[k], a.resistfraction[k], table_range{100, 0, 1000});
}

extern unitprops unitstats[MAX_UNIT_TYPES];
extern int32_t NUM_UNITS;
extern _armystats armystats[NUM_ARMIES];

// Read from the selected configuration file.
void load_unit_settings();
void load_army_settings();
// Reads both tables and says why they can't start a game: "it holds no unit
// table", "it holds no army table <section>" for an army without a key of
// its own; "" when they can.
std::string load_tables_problem();

// Index of the first unit type named exactly `name`, or -1.
int32_t unit_type(const std::string& name);
// The type's name, or "-" outside 0..NUM_UNITS-1.
std::string unit_name(int type);

// The tint colour of an army's tint number, packed with qf_rgb
// independently of the screen mode.
int player_color(int army, int tint);
// The armies and tints a map's four player slots start with: armies 0, 1, 2,
// 0; the fourth slot takes the first army's third tint.
inline constexpr int SLOT_ARMY[NUM_PLAYERS] = {0, 1, 2, 0};
inline constexpr int SLOT_TINT[NUM_PLAYERS] = {0, 0, 0, 2};

// Values from the settings file are checked where they are used.
int effective_loadcapacity(const unitprops& u); // a negative capacity counts as 0
bool valid_sound_number(int n);                 // 0..21
bool valid_particle_number(int n);              // 0..18
