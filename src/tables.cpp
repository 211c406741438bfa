/*
 * Fills the global unit and army tables from the settings file and answers lookups on them. Both
 * loaders pass number_reader to the key lists of tables.h, which call it once per numeric field;
 * text and flags are read separately. The lookups trust NUM_UNITS, so until load_unit_settings has
 * run no name or type is found.
 */
#include "tables.h"

#include "debuglog.h"
#include "platform/colour.h"
#include "platform/inifile.h"

#include <algorithm>
#include <type_traits>
#include <vector>

unitprops unitstats[MAX_UNIT_TYPES];
int32_t NUM_UNITS = 0;
_armystats armystats[NUM_ARMIES];

// What reads each number of a record from its section, through the tables'
// list of keys and ranges; `whose` names the record in the log lines.
static auto number_reader(const char* section, const std::string& whose) {
    // The section is kept as a bare pointer, so its string must outlive the reader; the callers
    // use the reader up within one statement.
    return [section, whose](const char* key, auto& field, const table_range& r) {
        // For a cut range the upper limit is lifted here and applied by the min below: a
        // loadcapacity of 5 becomes 2. A canhit of 9 has no cut, falls outside 0..7 and reads as
        // its missing value 0.
        const ini::Number n =
            ini::number(section, key, whose + " " + key, r.missing, r.lo, r.cut ? INT32_MAX : r.hi);
        if (!n.complaint.empty()) qfdebug(n.complaint);
        field = static_cast<std::remove_reference_t<decltype(field)>>(std::min(n.value, r.hi));
    };
}

static bool config_flag(const std::string& section, const char* key, int missing) {
    return ini::integer(section.c_str(), key, missing) != 0;
}

void load_unit_settings() {
    std::vector<std::string> sections;
    NUM_UNITS = 0;
    // Numbering must have no gaps: with unit0, unit1 and unit3 present, reading stops at unit2 and
    // the table holds two types.
    for (int k = 0; NUM_UNITS < MAX_UNIT_TYPES; ++k) {
        std::string key = "unit" + std::to_string(k);
        std::string name = ini::text("unitnames", key.c_str(), "-");
        if (name == "-") break;
        sections.push_back(name);
        ++NUM_UNITS;
    }
    qfdebug(static_cast<int>(NUM_UNITS));

    for (int i = 0; i < NUM_UNITS; ++i) {
        const std::string& s = sections[i];
        unitprops& u = unitstats[i];
        each_unit_number(u, number_reader(s.c_str(), "Unit " + s));
        u.description = ini::text(s.c_str(), "description", "");
        // Needs the numbers read above: a type with loadtype 0 carries nothing, whatever capacity
        // its section gives.
        if (u.loadtype == 0) u.loadcapacity = 0;
        u.cancapture = config_flag(s, "cancapture", 0);
        u.isarmy[0] = config_flag(s, "isarmy1", 1);
        u.isarmy[1] = config_flag(s, "isarmy2", 1);
        u.isarmy[2] = config_flag(s, "isarmy3", 1);
        u.attacksburn = config_flag(s, "attacksburn", 0);
        u.healthdrawhack = config_flag(s, "healthdepdraw", 0);
        // The section keeps its underscores while the stored name gets spaces, so unit_type must
        // be asked for the name with spaces.
        std::string name = s;
        for (char& c : name)
            if (c == '_') c = ' ';
        u.name = name;
        qfdebug("loaded " + name);
    }
}

// The order is the army index used by armystats and the tints of player_color.
static const char* const ARMY_SECTIONS[NUM_ARMIES] = {"Crimson", "Cobalt", "Pine"};

void load_army_settings() {
    for (int a = 0; a < NUM_ARMIES; ++a)
        each_army_number(armystats[a],
                         number_reader(ARMY_SECTIONS[a], std::string("Army ") + ARMY_SECTIONS[a]));
}

std::string load_tables_problem() {
    load_army_settings();
    load_unit_settings();
    // No map, save or computer player can name a unit then: a game would
    // start with nothing to build or move.
    if (NUM_UNITS == 0) return "it holds no unit table";
    // Without this check an absent army section would go unnoticed, since each missing key quietly
    // takes its default.
    for (const char* army : ARMY_SECTIONS) {
        if (ini::key_count(army) <= 0) return std::string("it holds no army table ") + army;
    }
    return "";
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
    // A tint outside 0..2, negative ones included, takes the fourth colour.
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
