// Readers the data tests share: the unit table, PNG headers, directory
// listings in the game's byte order, and a reader of the map format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tools/common/ini.h"

namespace qf_data {

inline std::string root() {
    return QF_SOURCE_DIR;
}

struct UnitType {
    std::string section, name;
    long move, movetype, attacktype, basetype, rangemin, rangemax, price;
    std::string description;
    long loadcapacity, loadtype, canhit, attackparticle, attacksound, movesound, moveparticle;
    long cancapture, isarmy[3], techlevel, attacksburn, healthdepdraw, blastradius, attackdelay;
    long attack[3], resist[3];
};

struct Army {
    long pricefraction, movemod, rangemaxmod, attackfraction[3], resistfraction[3];
};

struct Tables {
    qfini::File ini;
    std::vector<UnitType> units;
    Army armies[3];
    std::string error;
};

// Reads the tables the way the game does (missing keys give the game's
// defaults), so that the tests see what the game will see.
inline bool load_tables(const std::string& path, Tables& t) {
    if (!qfini::load(path, t.ini, t.error)) return false;
    t.units.clear();
    // Unit slots run from unit0 to unit29, and the first missing key ends the list. With unit0,
    // unit1 and unit3 present, only two units are loaded, because the gap at unit2 stops the loop.
    for (int k = 0; k < 30; k++) {
        std::string s = t.ini.get("unitnames", "unit" + std::to_string(k), "-");
        if (s == "-") break;
        UnitType u;
        u.section = s;
        u.name = s;
        // Only the display name loses its underscores. The section keeps them, since it is the key
        // for every lookup below: Foo_Bar is shown as "Foo Bar" but read from [Foo_Bar].
        std::replace(u.name.begin(), u.name.end(), '_', ' ');
        auto n = [&](const char* key, long missing) { return t.ini.get_int(s, key, missing); };
        u.move = n("move", 0);
        u.movetype = n("movetype", 0);
        u.attacktype = n("attacktype", 0);
        u.basetype = n("basetype", 0);
        u.rangemin = n("rangemin", 0);
        u.rangemax = n("rangemax", 0);
        u.price = n("price", 0);
        u.description = t.ini.get(s, "description", "");
        // Capacity is capped at 2, and a unit with loadtype 0 carries nothing whatever its
        // capacity says. A loadcapacity of 5 becomes 2 with loadtype 1, and 0 with loadtype 0.
        u.loadcapacity = std::min(2L, n("loadcapacity", 0));
        u.loadtype = n("loadtype", 0);
        if (u.loadtype == 0) u.loadcapacity = 0;
        u.canhit = n("canhit", 0);
        u.attackparticle = n("attackparticle", 0);
        u.attacksound = n("attacksound", 0);
        u.movesound = n("movesound", 5);
        u.moveparticle = n("moveparticle", 0);
        u.cancapture = n("cancapture", 0);
        // These keys count from 1 while the array counts from 0, so isarmy1 fills isarmy[0]. The
        // attack and resist keys below count from 0 like their arrays.
        for (int a = 0; a < 3; a++) u.isarmy[a] = n(("isarmy" + std::to_string(a + 1)).c_str(), 1);
        u.techlevel = n("techlevel", 2);
        u.attacksburn = n("attacksburn", 0);
        u.healthdepdraw = n("healthdepdraw", 0);
        u.blastradius = n("blastradius", 0);
        u.attackdelay = n("attackdelay", 0);
        for (int j = 0; j < 3; j++) {
            u.attack[j] = n(("attack" + std::to_string(j)).c_str(), 0);
            u.resist[j] = n(("resist" + std::to_string(j)).c_str(), 0);
        }
        t.units.push_back(u);
    }
    // The order fixes the index into armies, and the order of kinds fixes the index into both
    // fraction arrays: attackfraction_FIRE of Cobalt lands in armies[1].attackfraction[1].
    const char* names[3] = {"Crimson", "Cobalt", "Pine"};
    const char* kinds[3] = {"BULLET", "FIRE", "EXPLODE"};
    for (int a = 0; a < 3; a++) {
        Army& r = t.armies[a];
        r.pricefraction = t.ini.get_int(names[a], "pricefraction", 100);
        r.movemod = t.ini.get_int(names[a], "movemod", 0);
        r.rangemaxmod = t.ini.get_int(names[a], "rangemaxmod", 0);
        for (int k = 0; k < 3; k++) {
            r.attackfraction[k] =
                t.ini.get_int(names[a], std::string("attackfraction_") + kinds[k], 100);
            r.resistfraction[k] =
                t.ini.get_int(names[a], std::string("resistfraction_") + kinds[k], 100);
        }
    }
    return true;
}

inline const std::string& shipped_ini() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string p = root() + "/tools/tables/quillfront.ini";
    return p;
}

// Entries of a directory as the game lists them: every file (no
// subdirectories), sorted byte by byte.
inline std::vector<std::string> list_files(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    // A directory that can't be opened gives the same empty list as one with no files.
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        // stat follows links, so a link to a directory is skipped too. An entry whose stat fails
        // stays in the list.
        if (stat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        out.push_back(n);
    }
    closedir(d);
    // readdir promises no order. Comparing bytes puts capitals before small letters, so "B.png"
    // comes before "a.png".
    std::sort(out.begin(), out.end());
    return out;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct PngInfo {
    bool ok = false;
    uint32_t w = 0, h = 0;
    int depth = 0, colour = 0; // colour type 6 = RGBA
};

inline PngInfo png_info(const std::string& path) {
    PngInfo p;
    std::ifstream f(path, std::ios::binary);
    // Covers the 8-byte signature and the whole IHDR chunk: 4 bytes of length, 4 of type, 13 of
    // data and 4 of checksum. A shorter file leaves ok false.
    unsigned char b[33];
    if (!f.read(reinterpret_cast<char*>(b), 33)) return p;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (!std::equal(sig, sig + 8, b) || std::string(reinterpret_cast<char*>(b + 12), 4) != "IHDR")
        return p;
    // PNG stores numbers with the high byte first. The casts come before the shifts so that a high
    // byte of 0x80 or more doesn't overflow a signed int. Bytes 00 00 01 20 give 288.
    auto be32 = [&](int o) {
        return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
    };
    p.w = be32(16);
    p.h = be32(20);
    p.depth = b[24];
    p.colour = b[25];
    p.ok = true;
    return p;
}

// A map file as the format defines it.
struct MapFile {
    int length = 0, height = 0, header_players = 0;
    std::vector<int> code, owner; // x + y * length
    struct Unit {
        int x, y, type, owner;
    };
    std::vector<Unit> units;
    bool terminated = false;
    // The caller keeps x and y inside the map. With length 20, tile (3, 2) is at index 43.
    int at(int x, int y) const { return code[size_t(y) * length + x]; }
    int owner_at(int x, int y) const { return owner[size_t(y) * length + x]; }
};

// Reads a map; returns an error text, empty on success. Stricter than the
// game's reader: a short file or a missing terminator is an error here.
inline std::string read_map(const std::string& text, MapFile& m) {
    std::istringstream in(text);
    auto num = [&](int& v) { return bool(in >> v); };
    if (!num(m.length) || !num(m.height) || !num(m.header_players)) return "short header";
    // The size checks come before the resize, so at most 2500 tiles are allocated. A size of zero
    // passes and leaves both tile lists empty.
    if (m.length < 0 || m.height < 0) return "negative size";
    if (m.header_players < 2 || m.header_players > 4) return "player count outside 2..4";
    if (m.length > 50 || m.height > 50) return "larger than 50x50";
    size_t n = size_t(m.length) * m.height;
    m.code.resize(n);
    m.owner.resize(n);
    for (size_t i = 0; i < n; i++)
        if (!num(m.code[i]) || !num(m.owner[i])) return "file ends inside the tiles";
    // The list holds up to 50 units for each player in the header, so 100 for two players. A -1 in
    // place of an x ends it early.
    for (int k = 0; k < m.header_players * 50; k++) {
        MapFile::Unit u;
        if (!num(u.x)) return "file ends inside the units";
        if (u.x == -1) {
            m.terminated = true;
            return "";
        }
        if (!num(u.y) || !num(u.type) || !num(u.owner)) return "file ends inside a unit";
        // Units are appended, so m should be a fresh MapFile.
        m.units.push_back(u);
    }
    int end;
    // A completely full list leaves the loop without having met its terminator, which must then be
    // the next number.
    if (num(end) && end == -1) m.terminated = true;
    return m.terminated ? "" : "no terminator";
}

// A file that can't be opened gives an empty string, which read_map reports as a short header.
inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Movement costs by land kind and move type, 9999 = cannot enter.
inline int land_kind(int code) {
    // The hundreds choose the tile set and the rest the tile within it, so 302 is tile 2 of set 3.
    // The result is a row of the grid in move_cost.
    int set = code / 100, num = code % 100;
    if (set == 4) return 0;
    if (set == 0) return num == 3 ? 1 : (num == 2 || num == 20) ? 3 : num == 4 ? 4 : 6;
    if (set == 3) return num <= 24 ? 2 : 7;
    if (set == 1) return 5;
    if (set == 6) return num == 0 ? 8 : num == 1 ? 9 : 7;
    return 7;
}

inline int move_cost(int code, int movetype) {
    // Rows are the kinds from land_kind, columns the move types 0 to 6. Code 2 is kind 3, so move
    // type 1 pays 3 there.
    static const int grid[10][7] = {
        {1, 1, 1, 1, 1, 9999, 9999},       {1, 1, 1, 1, 1, 9999, 9999},
        {1, 1, 1, 1, 1, 9999, 1},          {1, 3, 2, 1, 1, 9999, 9999},
        {2, 9999, 9999, 1, 2, 9999, 9999}, {2, 9999, 9999, 1, 1, 9999, 9999},
        {1, 1, 1, 1, 1, 9999, 9999},       {9999, 9999, 9999, 1, 9999, 1, 1},
        {1, 1, 1, 1, 1, 9999, 9999},       {9999, 9999, 9999, 9999, 9999, 9999, 9999},
    };
    if (movetype < 0 || movetype > 6) return 9999;
    // Must come before the lookup: 404 is kind 0, whose row shuts out move types 5 and 6. The
    // other move types get their cost from that row as usual.
    if (code == 404 && (movetype == 5 || movetype == 6)) return 1;
    return grid[land_kind(code)][movetype];
}

} // namespace qf_data
