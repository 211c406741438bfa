/*
 * Feeds small configuration texts to the loaders of the unit and army tables and checks what lands
 * in the globals `unitstats`, `NUM_UNITS` and `armystats`. A test selects a text, calls a loader,
 * then reads the globals or the log, where refused numbers leave a line. The last tests need no
 * configuration: they check the player colours and the limits for sound and particle numbers.
 */
#include "allegro_env.h"
#include "tables.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

class Tables : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        mkdir("data", 0755);
        // The table is global and a load leaves entries above its count alone, so values of an
        // earlier test would otherwise survive.
        for (unitprops& u : unitstats) u = unitprops();
    }
    // The file has to be written before set_config_file(), which reads it into memory. Every text
    // uses the same path, so rewriting the file without that call would leave the old values in
    // force.
    void select(const std::string& text) {
        qf_test::write_file("data/t.ini", text);
        set_config_file("data/t.ini");
    }
    qf_test::TempDir dir;
};

} // namespace

TEST_F(Tables, ReadsEveryUnitKey) {
    select("[unitnames]\nunit0 = Rocket_Launcher\n"
           "[Rocket_Launcher]\nmove = 4\nmovetype = 2\nattacktype = 0\nbasetype = 0\n"
           "rangemin = 3\nrangemax = 6\nprice = 15000\ndescription = Long range\n"
           "loadcapacity = 1\nloadtype = 1\ncanhit = 5\nattackparticle = 7\nattacksound = 9\n"
           "movesound = 6\nmoveparticle = 1\ncancapture = 0\nisarmy1 = 1\nisarmy2 = 0\n"
           "isarmy3 = 7\ntechlevel = 3\nattacksburn = 1\nhealthdepdraw = 1\nblastradius = 2\n"
           "attackdelay = 1\nattack0 = 10\nresist0 = 20\nattack1 = 30\nresist1 = 40\n"
           "attack2 = 50\nresist2 = 60\n");
    load_unit_settings();
    ASSERT_EQ(NUM_UNITS, 1);
    const unitprops& u = unitstats[0];
    // Underscores in the list become blanks in the name, while the section is still found under
    // the spelling with underscores.
    EXPECT_EQ(u.name, "Rocket Launcher");
    EXPECT_EQ(u._move, 4);
    EXPECT_EQ(u.movetype, 2);
    EXPECT_EQ(u.attacktype, 0);
    EXPECT_EQ(u._rangemin, 3);
    EXPECT_EQ(u._rangemax, 6);
    EXPECT_EQ(u._price, 15000);
    EXPECT_EQ(u.description, "Long range");
    EXPECT_EQ(u.loadcapacity, 1);
    EXPECT_EQ(u.loadtype, 1);
    EXPECT_EQ(u.canhit, 5);
    EXPECT_EQ(u.attackparticle, 7);
    EXPECT_EQ(u.attacksound, 9);
    EXPECT_EQ(u.movesound, 6);
    EXPECT_EQ(u.moveparticle, 1);
    EXPECT_FALSE(u.cancapture);
    EXPECT_TRUE(u.isarmy[0]);
    EXPECT_FALSE(u.isarmy[1]);
    // The key was 7: any value but 0 counts as true.
    EXPECT_TRUE(u.isarmy[2]);
    EXPECT_EQ(u.techlevel, 3);
    EXPECT_TRUE(u.attacksburn);
    // Filled from the key healthdepdraw; field and key differ in name.
    EXPECT_TRUE(u.healthdrawhack);
    EXPECT_EQ(u.blastradius, 2);
    EXPECT_EQ(u.attackdelay, 1);
    EXPECT_EQ(u._attack[0], 10);
    EXPECT_EQ(u._resist[0], 20);
    EXPECT_EQ(u._attack[1], 30);
    EXPECT_EQ(u._resist[1], 40);
    EXPECT_EQ(u._attack[2], 50);
    EXPECT_EQ(u._resist[2], 60);
}

TEST_F(Tables, MissingKeysGiveTheirDefaults) {
    select("[unitnames]\nunit0 = Scout\n[Scout]\n");
    load_unit_settings();
    ASSERT_EQ(NUM_UNITS, 1);
    const unitprops& u = unitstats[0];
    EXPECT_EQ(u._move, 0);
    EXPECT_EQ(u.attacksound, 0);
    // A missing number isn't always 0: the moving sound falls back to 5, the tech level to 2, and
    // a unit belongs to all three armies.
    EXPECT_EQ(u.movesound, 5);
    EXPECT_EQ(u.techlevel, 2);
    EXPECT_TRUE(u.isarmy[0] && u.isarmy[1] && u.isarmy[2]);
    EXPECT_FALSE(u.cancapture);
    EXPECT_EQ(u.description, "");
}

TEST_F(Tables, LoadCapacityRules) {
    select("[unitnames]\nunit0 = A\nunit1 = B\nunit2 = C\n"
           "[A]\nloadcapacity = 5\nloadtype = 1\n"
           "[B]\nloadcapacity = 2\n"
           "[C]\nloadcapacity = -1\nloadtype = 2\n");
    load_unit_settings();
    // A asked for 5 and is held to 2. B asked for 2 but has no loadtype, so it carries nothing.
    EXPECT_EQ(unitstats[0].loadcapacity, 2);
    EXPECT_EQ(unitstats[1].loadcapacity, 0);
    // Below 0 is outside the range: read as the missing value.
    EXPECT_EQ(unitstats[2].loadcapacity, 0);
    // A capacity already limited by the loader passes through unchanged.
    EXPECT_EQ(effective_loadcapacity(unitstats[0]), 2);
}

// A hand-edited value outside its range would overflow the price or the
// army's modifiers, or name a rule the game hasn't: it is read as the
// missing value, with a log line, as the settings are.
TEST_F(Tables, NumbersOutsideTheirRangesReadAsMissing) {
    // Each a line of the unit's section, the value read, and whether the
    // line was refused (logged).
    const std::vector<std::tuple<std::string, int32_t, bool>> cases = {
        {"move = 65539", 0, true},
        {"move = 99", 99, false},
        {"price = 1000000", 1000000, false},
        {"price = 1000001", 0, true},
        {"price = 2147483648", 0, true},
        {"price = -5", 0, true},
        {"movetype = 7", 0, true},
        {"attacktype = -2", 0, true},
        {"canhit = 8", 0, true},
        {"movesound = 22", 5, true},
        {"attackparticle = 19", 0, true},
        {"attackdelay = 256", 0, true},
        {"rangemax = 100", 0, true},
        {"attack0 = 1000", 0, true},
        {"resist2 = -999", -999, false},
        {"techlevel = 32768", 2, true},
        {"blastradius = -32768", -32768, false},
    };
    // For "move = 65539" the key is "move" and the field must read 0. Cut to 16 bits, 65539 would
    // be 3 and look valid, so the range has to be checked on the full number. The cases at 99,
    // 1000000 and -999 show that the limits themselves are allowed.
    for (const auto& [line, got, logged] : cases) {
        const std::string key = line.substr(0, line.find(' '));
        select("[unitnames]\nunit0 = A\n[A]\n" + line + "\n");
        // Emptied for each case, so a refusal logged earlier can't count for this line.
        qf_test::write_file("qfdebug.txt", "");
        load_unit_settings();
        int32_t v = 0;
        // Walks all number fields with their keys and keeps the one the line names, so a case
        // needs no field of its own in the test.
        each_unit_number(unitstats[0], [&](const char* k, auto& f, const table_range&) {
            if (k == key) v = f;
        });
        EXPECT_EQ(v, got) << line;
        const std::string log = qf_test::read_file("qfdebug.txt");
        // A refusal repeats the key and the number as given, so the line itself can be searched
        // for.
        EXPECT_EQ(log.find("Unit A " + line + " ") != std::string::npos, logged) << log;
    }
    select("[unitnames]\nunit0 = A\n[A]\nmove = 65539\n");
    qf_test::write_file("qfdebug.txt", "");
    load_unit_settings();
    EXPECT_NE(qf_test::read_file("qfdebug.txt")
                  .find("Unit A move = 65539 lies outside 0 to 99, using 0\n"),
              std::string::npos);
}

TEST_F(Tables, ArmyNumbersOutsideTheirRangesReadAsMissing) {
    // 100 is one past the limit for movemod, while -99 and 1000 sit right on theirs and are kept.
    select("[Crimson]\npricefraction = 2147483647\nmovemod = 100\nrangemaxmod = -99\n"
           "attackfraction_FIRE = -1\nresistfraction_EXPLODE = 1000\n");
    qf_test::write_file("qfdebug.txt", "");
    load_army_settings();
    const _armystats& c = armystats[0];
    EXPECT_EQ(c.pricefraction, 100);
    EXPECT_EQ(c.movemod, 0);
    EXPECT_EQ(c.rangemaxmod, -99);
    // FIRE is index 1 and EXPLODE index 2; BULLET is 0. A refused fraction becomes 100, a refused
    // modifier 0.
    EXPECT_EQ(c.attackfraction[1], 100);
    EXPECT_EQ(c.resistfraction[2], 1000);
    const std::string log = qf_test::read_file("qfdebug.txt");
    EXPECT_NE(
        log.find("Army Crimson pricefraction = 2147483647 lies outside 0 to 1000, using 100\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("Army Crimson movemod = 100 lies outside -99 to 99, using 0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Army Crimson attackfraction_FIRE = -1 lies outside 0 to 1000, using 100\n"),
              std::string::npos)
        << log;
}

TEST_F(Tables, TheShippedTablesLieWithinTheirRanges) {
    // Works on a copy, through the same path as the other texts.
    qf_test::write_file("data/t.ini", qf_test::read_file(std::string(QF_SOURCE_DIR) +
                                                         "/tools/tables/quillfront.ini"));
    set_config_file("data/t.ini");
    qf_test::write_file("qfdebug.txt", "");
    load_army_settings();
    load_unit_settings();
    EXPECT_EQ(NUM_UNITS, 20);
    const std::string log = qf_test::read_file("qfdebug.txt");
    // A refused number's log line ends in "using" and the replacement, so the word must not occur
    // at all.
    EXPECT_EQ(log.find(" using "), std::string::npos) << log;
}

TEST_F(Tables, TheListEndsAtADashOrAtThirtyTypes) {
    // The dash ends the list, so D is never reached although it has a name.
    select("[unitnames]\nunit0 = A\nunit1 = B\nunit2 = -\nunit3 = D\n");
    load_unit_settings();
    EXPECT_EQ(NUM_UNITS, 2);

    std::string text = "[unitnames]\n";
    // Writes T0 to T30, one more than the table takes; the last one is dropped.
    for (int i = 0; i < 31; ++i)
        text += "unit" + std::to_string(i) + " = T" + std::to_string(i) + "\n";
    select(text);
    load_unit_settings();
    EXPECT_EQ(NUM_UNITS, 30);
    EXPECT_EQ(unitstats[29].name, "T29");

    select("");
    load_unit_settings();
    EXPECT_EQ(NUM_UNITS, 0);
    // Entries above the new count keep what they held.
    EXPECT_EQ(unitstats[29].name, "T29");
}

TEST_F(Tables, NamesWithBlanksAndLookups) {
    select(
        "[unitnames]\nunit0 = Infantry\nunit1 = Shield_Generator\n[Shield_Generator]\nmove = 2\n");
    load_unit_settings();
    // Lookup goes by the displayed name, with blanks and exact case. The listed spelling with an
    // underscore isn't found and gives -1.
    EXPECT_EQ(unit_type("Shield Generator"), 1);
    EXPECT_EQ(unitstats[1]._move, 2);
    EXPECT_EQ(unit_type("Shield_Generator"), -1);
    EXPECT_EQ(unit_type("Infantry"), 0);
    EXPECT_EQ(unit_type("infantry"), -1);
    EXPECT_EQ(unit_name(0), "Infantry");
    EXPECT_EQ(unit_name(-1), "-");
    // NUM_UNITS is the first number past the list; both ends give a dash instead of reading
    // outside the table.
    EXPECT_EQ(unit_name(NUM_UNITS), "-");
}

TEST_F(Tables, LoadingLogsTheCountAndEachName) {
    select("[unitnames]\nunit0 = Mechanic\nunit1 = Deployable_Portal\n");
    load_unit_settings();
    // Compares the whole log: the count comes first, then the names as displayed, and a clean load
    // writes nothing else.
    EXPECT_EQ(qf_test::read_file("qfdebug.txt"), "2\nloaded Mechanic\nloaded Deployable Portal\n");
}

TEST_F(Tables, ArmySectionsAndDefaults) {
    select("[Cobalt]\npricefraction = 110\nmovemod = -1\nrangemaxmod = 1\n"
           "attackfraction_BULLET = 90\nattackfraction_FIRE = 95\nattackfraction_EXPLODE = 105\n"
           "resistfraction_BULLET = 120\nresistfraction_FIRE = 80\nresistfraction_EXPLODE = 100\n");
    load_army_settings();
    // Cobalt is army 1.
    const _armystats& c = armystats[1];
    EXPECT_EQ(c.pricefraction, 110);
    EXPECT_EQ(c.movemod, -1);
    EXPECT_EQ(c.rangemaxmod, 1);
    EXPECT_EQ(c.attackfraction[0], 90);
    EXPECT_EQ(c.attackfraction[1], 95);
    EXPECT_EQ(c.attackfraction[2], 105);
    EXPECT_EQ(c.resistfraction[0], 120);
    EXPECT_EQ(c.resistfraction[1], 80);
    EXPECT_EQ(c.resistfraction[2], 100);
    // Armies without a section get neutral values, 100 for the fractions and 0 for the modifiers,
    // and nothing from Cobalt spills over.
    for (int a : {0, 2}) {
        EXPECT_EQ(armystats[a].pricefraction, 100);
        EXPECT_EQ(armystats[a].movemod, 0);
        EXPECT_EQ(armystats[a].rangemaxmod, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(armystats[a].attackfraction[k], 100);
            EXPECT_EQ(armystats[a].resistfraction[k], 100);
        }
    }
}

// The colour is packed as red, green, blue from bit 16 down: 255, 200, 30 is 255 * 65536 + 200 *
// 256 + 30 = 16762910. Armies outside 0 to 2 give black, while the tints 7 and -1 still give a
// colour.
TEST(PlayerColor, TintTable) {
    struct Case {
        int army, tint, r, g, b;
    } cases[] = {
        {0, 0, 255, 0, 0}, {0, 1, 255, 120, 0}, {0, 2, 255, 200, 30}, {0, 3, 255, 0, 100},
        {1, 0, 0, 0, 255}, {1, 1, 0, 255, 255}, {1, 2, 0, 100, 255},  {1, 7, 115, 0, 255},
        {2, 0, 0, 200, 0}, {2, 1, 180, 200, 0}, {2, 2, 0, 200, 90},   {2, -1, 140, 230, 65},
        {3, 0, 0, 0, 0},   {-1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int col = player_color(c.army, c.tint);
        EXPECT_EQ((col >> 16) & 255, c.r) << c.army << "/" << c.tint;
        EXPECT_EQ((col >> 8) & 255, c.g) << c.army << "/" << c.tint;
        EXPECT_EQ(col & 255, c.b) << c.army << "/" << c.tint;
    }
}

TEST(PlayerColor, SameBeforeAndAfterAllegroStarts) {
    // Players are constructed before Allegro starts; the packing must not
    // depend on the colour depth.
    int before = player_color(1, 2);
    qf_test::start_allegro_headless();
    // At 16 bits Allegro's own makecol() packs colours differently, so a colour made through it
    // would change here.
    set_color_depth(16);
    EXPECT_EQ(player_color(1, 2), before);
}

// The same limits as at loading: 22 is refused for movesound and 19 for attackparticle, each one
// past the last valid number.
TEST(NumbersFromTheTable, CheckedWhereUsed) {
    EXPECT_TRUE(valid_sound_number(0));
    EXPECT_TRUE(valid_sound_number(21));
    EXPECT_FALSE(valid_sound_number(22));
    EXPECT_FALSE(valid_sound_number(-1));
    EXPECT_TRUE(valid_particle_number(18));
    EXPECT_FALSE(valid_particle_number(19));
    EXPECT_FALSE(valid_particle_number(-1));
}
