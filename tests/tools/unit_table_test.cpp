// The shipped unit, army and character tables: every rule of the game that
// reads them has a type to act on, no type combines flags whose pictures
// overlap, and every type has a counter.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "tools/data_util.h"

using namespace qf_data;

namespace {

class UnitTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(load_tables(shipped_ini(), t)) << t.error; }
    Tables t;
    const UnitType* by_name(const std::string& n) const {
        for (const UnitType& u : t.units)
            if (u.name == n) return &u;
        return nullptr;
    }
    template <class F> int count(F f) const {
        int n = 0;
        for (const UnitType& u : t.units) n += f(u) ? 1 : 0;
        return n;
    }
};

// Damage of the game's model before health, terrain and noise.
long basic_damage(const UnitType& a, const UnitType& d) {
    long s = 0;
    for (int k = 0; k < 3; k++) {
        long A = a.attack[k], R = d.resist[k];
        if (A > R)
            s += A - R;
        else if (A != 0)
            s += 10 * A / R;
    }
    return s;
}

bool can_attack(const UnitType& a, const UnitType& d) {
    return (a.attacktype == 0 || a.attacktype == 1) && ((a.canhit >> d.basetype) & 1);
}

} // namespace

TEST_F(UnitTable, FileShape) {
    ASSERT_GE(t.units.size(), 16u);
    ASSERT_LE(t.units.size(), 30u);
    // Sections that would share keys with the settings or army data.
    std::set<std::string> reserved = {
        "quillfrontsettings", "unitnames", "crimson", "cobalt", "pine", "armies"};
    std::set<std::string> names;
    for (const UnitType& u : t.units) {
        SCOPED_TRACE(u.section);
        EXPECT_EQ(reserved.count(qfini::lower(u.section)), 0u);
        EXPECT_TRUE(names.insert(u.name).second)
            << "names must be unique: the build menu buys by name";
        const qfini::Section* s = t.ini.section(u.section);
        ASSERT_NE(s, nullptr);
        // Every key given explicitly, so no game default (effect 0 for a
        // missing attack sound) decides silently.
        for (const char* key :
             {"move",        "movetype",       "attacktype",  "basetype",     "rangemin",
              "rangemax",    "price",          "description", "loadcapacity", "loadtype",
              "canhit",      "attackparticle", "attacksound", "movesound",    "moveparticle",
              "cancapture",  "isarmy1",        "isarmy2",     "isarmy3",      "techlevel",
              "attacksburn", "healthdepdraw",  "blastradius", "attackdelay",  "attack0",
              "resist0",     "attack1",        "resist1",     "attack2",      "resist2"})
            EXPECT_NE(s->find(key), nullptr) << key;
        // Numbers are read with base 0: a leading zero would be octal.
        for (const auto& kv : s->keys) {
            const std::string& v = kv.second;
            size_t d = (v.size() > 1 && v[0] == '-') ? 1 : 0;
            if (v.size() > d + 1 && std::isdigit((unsigned char)v[d])) {
                EXPECT_NE(v[d], '0') << kv.first;
            }
        }
        EXPECT_FALSE(u.description.empty());
        EXPECT_LE(u.description.size(), 120u);
        if (u.name != "Shield Generator" && u.name != "Deployable Portal") {
            EXPECT_LE(u.name.size(), 12u);
        }
    }
    EXPECT_EQ(t.ini.get("unitnames", "unit" + std::to_string(t.units.size()), "-"), "-");
}

// The roles that the rules find by name or by fields.
TEST_F(UnitTable, EveryRoleHasAType) {
    const UnitType* mech = by_name("Mechanic");
    ASSERT_NE(mech, nullptr);
    EXPECT_EQ(mech->attacktype, -1);
    EXPECT_EQ(mech->basetype, 0);
    ASSERT_NE(by_name("Shield Generator"), nullptr);
    EXPECT_EQ(by_name("Shield Generator")->attacktype, -1);
    const UnitType* portal = by_name("Deployable Portal");
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->basetype, 0);
    EXPECT_TRUE(portal->movetype >= 0 && portal->movetype <= 4 && portal->movetype != 3);

    EXPECT_GE(count([](const UnitType& u) {
                  return u.cancapture && u.movetype == 0 && u.attacktype == 1;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) { return u.cancapture && u.movetype == 4; }), 1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.movetype == 1 && u.basetype == 0 && u.attacktype == 1;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.healthdepdraw && !u.cancapture && u.attacktype == 1;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) { return u.healthdepdraw && u.cancapture; }), 1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.attacktype == 0 && u.attackparticle == 2 && u.blastradius > 0 &&
                         u.attacksburn;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) { return u.attackdelay >= 1 && u.attackparticle == 7; }),
              1);
    EXPECT_GE(count([](const UnitType& u) { return u.basetype == 0 && (u.canhit & 2); }), 1);
    EXPECT_GE(count([](const UnitType& u) { return u.attacktype == 1 && u.attacksburn; }), 1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.basetype == 1 && u.attacktype == 1 && u.moveparticle == 3;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.basetype == 2 && u.movetype == 5 && (u.canhit & 4);
              }),
              1);
    // Transports as the computer player recognises them.
    EXPECT_GE(count([](const UnitType& u) {
                  return u.basetype == 0 && u.loadtype == 1 && u.attacktype == -1;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.basetype == 1 && u.loadtype == 1 && u.attacktype == -1;
              }),
              1);
    EXPECT_GE(count([](const UnitType& u) {
                  return u.movetype == 6 && u.basetype == 2 && u.loadtype == 2 &&
                         u.attacktype == -1 && u.loadcapacity > 0;
              }),
              1);
    // Parking: some types are sturdy enough to hold an HQ, some are not.
    EXPECT_GE(count([](const UnitType& u) { return u.resist[0] + u.resist[1] + u.resist[2] > 80; }),
              1);
    EXPECT_GE(
        count([](const UnitType& u) { return u.resist[0] + u.resist[1] + u.resist[2] <= 80; }), 1);
}

TEST_F(UnitTable, TableWideRules) {
    std::set<long> shots, levels;
    for (const UnitType& u : t.units) {
        SCOPED_TRACE(u.name);
        if (u.attacktype != -1) shots.insert(u.attackparticle);
        levels.insert(u.techlevel);
        EXPECT_TRUE(u.techlevel >= 1 && u.techlevel <= 3);
        EXPECT_TRUE(u.attacktype >= -1 && u.attacktype <= 1);
        EXPECT_TRUE(u.basetype >= 0 && u.basetype <= 2);
        EXPECT_TRUE(u.movetype >= 0 && u.movetype <= 6);
        EXPECT_TRUE(u.attacksound >= -1 && u.attacksound <= 21);
        EXPECT_TRUE(u.movesound >= -1 && u.movesound <= 21);
        // A ranged unit never captures by arriving.
        if (u.attacktype == 0) {
            EXPECT_FALSE(u.cancapture);
        }
        // Their picture indices would overlap.
        if (u.attackdelay > 0) {
            EXPECT_FALSE(u.healthdepdraw || u.cancapture);
        }
        // Cargo never nests deeper than the slots can hold.
        if (u.loadtype != 0) {
            EXPECT_TRUE(u.movetype != 0 && u.movetype != 4);
        }
        EXPECT_LE(t.ini.get_int(u.section, "loadcapacity", 0), 2);
        if (u.attacktype == -1) {
            EXPECT_EQ(u.canhit, 0);
        }
        if (u.attacktype != -1) {
            EXPECT_NE(u.canhit, 0);
        }
        if (u.attacktype == 0) {
            EXPECT_TRUE(u.rangemin >= 1 && u.rangemin <= u.rangemax);
        }
        EXPECT_GT(u.price, 0);
    }
    for (long s = 0; s <= 8; s++) {
        EXPECT_EQ(shots.count(s), 1u) << "shot type " << s << " unused";
    }
    for (long s : shots) {
        EXPECT_TRUE(s >= 0 && s <= 8);
    }
    EXPECT_EQ(levels, (std::set<long>{1, 2, 3}));
    EXPECT_GE(count([](const UnitType& u) { return !u.isarmy[0] || !u.isarmy[1] || !u.isarmy[2]; }),
              1);
    // The build menu has 14 rows: per building kind and army at most 14.
    for (int army = 0; army < 3; army++)
        for (long base = 0; base < 3; base++)
            EXPECT_LE(
                count([&](const UnitType& u) { return u.basetype == base && u.isarmy[army]; }), 14);
    // The first turn pays 4000 per HQ: something useful must be affordable.
    long cheapest = 1L << 30;
    for (const UnitType& u : t.units)
        if (u.basetype == 0 && u.attacktype == 1) cheapest = std::min(cheapest, u.price);
    EXPECT_LE(cheapest, 4000);
}

// Army modifiers are added as percentage points at creation. No adjusted
// attack may fall below 0 (a division by zero) and no resist below 0 (a
// unit that takes damage from an attack of 0); moves stay far below the
// path limit and prices stay positive.
TEST_F(UnitTable, ArmyAdjustedValuesStayInRange) {
    for (int a = 0; a < 3; a++) {
        const Army& r = t.armies[a];
        for (const UnitType& u : t.units) {
            SCOPED_TRACE(u.name + " of army " + std::to_string(a));
            for (int k = 0; k < 3; k++) {
                if (u.attacktype != -1) {
                    EXPECT_GE(u.attack[k] + r.attackfraction[k] - 100, 0);
                }
                EXPECT_GE(u.resist[k] + r.resistfraction[k] - 100, 0);
            }
            long move = u.move + r.movemod;
            EXPECT_LT(std::max(move, 2L), 20);
            EXPECT_GE(u.rangemax + r.rangemaxmod, u.rangemin);
            EXPECT_GT(u.price + u.price * (r.pricefraction - 100) / 100, 0);
        }
        EXPECT_FALSE(t.ini.get("armies", "army" + std::to_string(a + 1) + "_name", "").empty());
        std::string d = t.ini.get("armies", "army" + std::to_string(a + 1) + "_description", "");
        EXPECT_FALSE(d.empty());
        EXPECT_LE(d.size(), 50u);
    }
}

// No type is beyond answer: for every type some other type that costs at
// most half as much again (or at most 2500 more, for the cheapest) hits it
// for at least 45, nearly half a unit.
TEST_F(UnitTable, EveryTypeHasACounter) {
    for (const UnitType& d : t.units) {
        long best = 0;
        std::string by;
        for (const UnitType& a : t.units) {
            if (&a == &d || !can_attack(a, d) ||
                a.price > std::max(d.price * 3 / 2, d.price + 2500))
                continue;
            if (basic_damage(a, d) > best) {
                best = basic_damage(a, d);
                by = a.name;
            }
        }
        EXPECT_GE(best, 45) << d.name << " has no counter (best " << by << ")";
    }
}

// The shipped file and the installed one carry the same tables.
TEST_F(UnitTable, InstalledFileMatchesSource) {
    Tables inst;
    ASSERT_TRUE(load_tables(root() + "/data/quillfront.ini", inst)) << inst.error;
    ASSERT_EQ(inst.units.size(), t.units.size());
    for (size_t i = 0; i < t.units.size(); i++) {
        EXPECT_EQ(inst.units[i].section, t.units[i].section);
        EXPECT_EQ(inst.units[i].price, t.units[i].price);
        EXPECT_EQ(inst.units[i].attack[2], t.units[i].attack[2]);
    }
}

TEST_F(UnitTable, DefaultSettings) {
    const char* expect[][2] = {
        {"mousespeed", "2"},      {"sfxvolume", "50"},    {"musicvolume", "50"},
        {"fullscreen", "0"},      {"maporder", "0"},      {"screen_width", "800"},
        {"screen_height", "600"}, {"scrolldivider", "4"}, {"AIscrolldivider", "2"},
        {"battleanimation", "1"}, {"netname", "Default"}, {"netlobby", "localhost"},
        {"lastmap", ""}};
    const qfini::Section* s = t.ini.section("quillfrontsettings");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->keys.size(), 13u);
    for (size_t i = 0; i < 13; i++) {
        EXPECT_EQ(s->keys[i].first, expect[i][0]);
        EXPECT_EQ(s->keys[i].second, expect[i][1]);
    }
}
