#include "tables.h"

#include "config.h"
#include "debuglog.h"
#include "platform/colour.h"

#include <allegro.h>
#include <vector>

unitprops unitstats[MAX_UNIT_TYPES];
int32_t NUM_UNITS = 0;
_armystats armystats[NUM_ARMIES];

static int16_t config_short(const std::string& section, const char* key, int missing) {
    // Only the low 16 bits are kept, as the table's fields are 16 bits wide.
    return static_cast<int16_t>(get_config_int(section.c_str(), key, missing));
}

static bool config_flag(const std::string& section, const char* key, int missing) {
    return get_config_int(section.c_str(), key, missing) != 0;
}

void load_unit_settings() {
    std::vector<std::string> sections;
    NUM_UNITS = 0;
    for (int k = 0; NUM_UNITS < MAX_UNIT_TYPES; ++k) {
        std::string key = "unit" + std::to_string(k);
        std::string name = config_string("unitnames", key.c_str(), "-");
        if (name == "-") break;
        sections.push_back(name);
        ++NUM_UNITS;
    }
    qfdebug(static_cast<int>(NUM_UNITS));

    for (int i = 0; i < NUM_UNITS; ++i) {
        const std::string& s = sections[i];
        unitprops& u = unitstats[i];
        u._move = config_short(s, "move", 0);
        u.movetype = config_short(s, "movetype", 0);
        u.attacktype = config_short(s, "attacktype", 0);
        u.basetype = config_short(s, "basetype", 0);
        u._rangemin = config_short(s, "rangemin", 0);
        u._rangemax = config_short(s, "rangemax", 0);
        u._price = get_config_int(s.c_str(), "price", 0);
        u.description = config_string(s.c_str(), "description", "");
        u.loadcapacity = config_short(s, "loadcapacity", 0);
        if (u.loadcapacity > 2) u.loadcapacity = 2;
        u.loadtype = config_short(s, "loadtype", 0);
        if (u.loadtype == 0) u.loadcapacity = 0;
        u.canhit = config_short(s, "canhit", 0);
        u.attackparticle = config_short(s, "attackparticle", 0);
        u.attacksound = config_short(s, "attacksound", 0);
        u.movesound = config_short(s, "movesound", 5);
        u.moveparticle = config_short(s, "moveparticle", 0);
        u.cancapture = config_flag(s, "cancapture", 0);
        u.isarmy[0] = config_flag(s, "isarmy1", 1);
        u.isarmy[1] = config_flag(s, "isarmy2", 1);
        u.isarmy[2] = config_flag(s, "isarmy3", 1);
        u.techlevel = config_short(s, "techlevel", 2);
        u.attacksburn = config_flag(s, "attacksburn", 0);
        u.healthdrawhack = config_flag(s, "healthdepdraw", 0);
        u.blastradius = config_short(s, "blastradius", 0);
        u.attackdelay = config_short(s, "attackdelay", 0);
        for (int j = 0; j < 3; ++j) {
            std::string a = "attack" + std::to_string(j);
            std::string r = "resist" + std::to_string(j);
            u._attack[j] = config_short(s, a.c_str(), 0);
            u._resist[j] = config_short(s, r.c_str(), 0);
        }
        std::string name = s;
        for (char& c : name)
            if (c == '_') c = ' ';
        u.name = name;
        qfdebug("loaded " + name);
    }
}

void load_army_settings() {
    static const char* const sections[NUM_ARMIES] = {"Crimson", "Cobalt", "Pine"};
    for (int a = 0; a < NUM_ARMIES; ++a) {
        const char* s = sections[a];
        _armystats& st = armystats[a];
        st.pricefraction = get_config_int(s, "pricefraction", 100);
        st.movemod = get_config_int(s, "movemod", 0);
        st.rangemaxmod = get_config_int(s, "rangemaxmod", 0);
        st.attackfraction[0] = get_config_int(s, "attackfraction_BULLET", 100);
        st.attackfraction[1] = get_config_int(s, "attackfraction_FIRE", 100);
        st.attackfraction[2] = get_config_int(s, "attackfraction_EXPLODE", 100);
        st.resistfraction[0] = get_config_int(s, "resistfraction_BULLET", 100);
        st.resistfraction[1] = get_config_int(s, "resistfraction_FIRE", 100);
        st.resistfraction[2] = get_config_int(s, "resistfraction_EXPLODE", 100);
    }
}

int32_t unit_type(const std::string& name) {
    for (int i = 0; i < NUM_UNITS; ++i)
        if (unitstats[i].name == name) return i;
    return -1;
}

std::string unit_name(int type) {
    if (type < 0 || type >= NUM_UNITS) return "-";
    return unitstats[type].name;
}

int player_color(int army, int tint) {
    static const int tints[NUM_ARMIES][4][3] = {
        {{255, 0, 0}, {255, 120, 0}, {255, 200, 30}, {255, 0, 100}},
        {{0, 0, 255}, {0, 255, 255}, {0, 100, 255}, {115, 0, 255}},
        {{0, 200, 0}, {180, 200, 0}, {0, 200, 90}, {140, 230, 65}},
    };
    if (army < 0 || army >= NUM_ARMIES) return 0;
    const int* c = tints[army][(tint >= 0 && tint <= 2) ? tint : 3];
    return qf_rgb(c[0], c[1], c[2]);
}

int effective_loadcapacity(const unitprops& u) {
    return u.loadcapacity < 0 ? 0 : u.loadcapacity;
}

bool valid_sound_number(int n) {
    return n >= 0 && n <= 21;
}

bool valid_particle_number(int n) {
    return n >= 0 && n <= 18;
}
