// The unit table, the army table and the player tint colours, read from the
// settings file "data/quillfront.ini".
#pragma once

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

extern unitprops unitstats[MAX_UNIT_TYPES];
extern int32_t NUM_UNITS;
extern _armystats armystats[NUM_ARMIES];

// Read from the selected configuration file.
void load_unit_settings();
void load_army_settings();

// Index of the first unit type named exactly `name`, or -1.
int32_t unit_type(const std::string& name);
// The type's name, or "-" outside 0..NUM_UNITS-1.
std::string unit_name(int type);

// The tint colour of an army's tint number, packed with qf_rgb
// independently of the screen mode.
int player_color(int army, int tint);

// Values from the settings file are checked where they are used.
int effective_loadcapacity(const unitprops& u); // a negative capacity counts as 0
bool valid_sound_number(int n);                 // 0..21
bool valid_particle_number(int n);              // 0..18
