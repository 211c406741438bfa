// The picture sets the build makes: every set the game addresses by index
// exists with its count, its numbering and the sizes its layouts rely on.
#include <gtest/gtest.h>

#include <cstdio>

#include "structs.h"
#include "tools/data_util.h"

using namespace qf_data;

namespace {

const std::string G = root() + "/data/graphics";

std::string name_of(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d.png", i);
    return b;
}

PngInfo pic(const std::string& set, int i) {
    return png_info(G + "/" + set + "/" + name_of(i));
}

struct SetCase {
    const char* dir;
    int count;
};

} // namespace

// Every set holds exactly its pictures, named so that byte order gives the
// index, with nothing hidden that would shift the numbering; each file is a
// 32-bit RGBA PNG (the game's loader drops alpha otherwise).
TEST(PictureSets, CountsNamesAndFormat) {
    Tables t;
    ASSERT_TRUE(load_tables(shipped_ini(), t)) << t.error;
    std::vector<std::pair<std::string, int>> sets = {
        {"misc", 59},
        {"stats", 15},
        {"mouse", 2},
        {"explosions/explode1", 29},
        {"explosions/nuke", 27},
        // The model's counts, which bound every tile a map may hold.
        {"tiles/land", TILE_PICTURES[SET_LAND]},
        {"tiles/river", TILE_PICTURES[SET_RIVER]},
        {"tiles/sea", TILE_PICTURES[SET_SEA]},
        {"tiles/shoal", TILE_PICTURES[SET_SHOAL]},
        {"tiles/buildings", TILE_PICTURES[SET_BUILDING]},
        {"tiles/special", TILE_PICTURES[SET_SPECIAL]},
        {"units/big", int(t.units.size())},
    };
    for (size_t k = 0; k < t.units.size(); k++) {
        const UnitType& u = t.units[k];
        int n = u.healthdepdraw     ? (u.cancapture ? 50 : 48)
                : u.attackdelay > 0 ? 16
                : u.cancapture      ? 10
                                    : 8;
        sets.push_back({"units/unit" + std::to_string(k), n});
    }
    for (const auto& s : sets) {
        SCOPED_TRACE(s.first);
        std::vector<std::string> files = list_files(G + "/" + s.first);
        ASSERT_EQ(int(files.size()), s.second);
        for (int i = 0; i < s.second; i++) {
            EXPECT_EQ(files[size_t(i)], name_of(i));
            PngInfo p = pic(s.first, i);
            EXPECT_TRUE(p.ok) << name_of(i);
            EXPECT_EQ(p.depth, 8) << name_of(i);
            EXPECT_EQ(p.colour, 6) << name_of(i);
        }
    }
    for (int a = 1; a <= 3; a++) {
        PngInfo p = png_info(G + "/army" + std::to_string(a) + ".png");
        EXPECT_TRUE(p.ok && p.w == 80 && p.h == 80 && p.colour == 6) << "army" << a;
    }
}

TEST(PictureSets, MiscSizes) {
    struct Size {
        int i;
        uint32_t w, h;
    };
    // Exact sizes: full screens, picture buttons, panels and markers.
    const Size exact[] = {
        {7, 800, 600},  {8, 800, 600},  {12, 32, 32},   {13, 800, 600}, {14, 40, 40},
        {15, 40, 40},   {16, 40, 40},   {17, 40, 40},   {19, 80, 80},   {29, 32, 32},
        {30, 32, 32},   {31, 32, 32},   {32, 800, 600}, {33, 230, 200}, {34, 165, 115},
        {35, 385, 355}, {36, 800, 600}, {39, 800, 600}, {43, 32, 32},   {44, 800, 600},
        {45, 800, 600}, {46, 800, 600}, {47, 800, 600}, {48, 800, 600}, {51, 80, 80},
        {53, 800, 600}, {54, 800, 600}, {56, 50, 84},   {57, 50, 84},   {58, 32, 32}};
    for (const Size& s : exact) {
        PngInfo p = pic("misc", s.i);
        EXPECT_EQ(p.w, s.w) << "misc " << s.i;
        EXPECT_EQ(p.h, s.h) << "misc " << s.i;
    }
    // Upper bounds where the layout leaves room.
    const Size bound[] = {{9, 800, 600}, {28, 60, 24}, {37, 16, 24},   {38, 32, 32}, {40, 50, 50},
                          {41, 80, 80},  {50, 80, 80}, {52, 461, 361}, {55, 75, 40}};
    for (const Size& s : bound) {
        PngInfo p = pic("misc", s.i);
        EXPECT_TRUE(p.ok && p.w <= s.w && p.h <= s.h)
            << "misc " << s.i << " is " << p.w << "x" << p.h;
    }
    // The missile points up: taller than wide.
    EXPECT_GT(pic("misc", 37).h, pic("misc", 37).w);
}

// The sidebar and bottom bar take their sizes from these pictures: a
// 160-pixel sidebar, a 24-pixel bottom bar, and corner pictures wide enough
// that the stats and chat buttons (60 wide each) do not overlap.
TEST(PictureSets, SidebarLayout) {
    EXPECT_EQ(pic("stats", 1).w, 160u);
    EXPECT_EQ(pic("stats", 0).w, 160u);
    EXPECT_EQ(pic("stats", 2).h, 24u);
    for (int i : {2, 11, 12, 13}) {
        EXPECT_EQ(pic("stats", i).w, 120u) << "stats " << i;
    }
    for (int i : {2, 11, 12, 13, 14}) {
        EXPECT_EQ(pic("stats", i).h, 24u) << "stats " << i;
    }
    for (int i : {9, 10}) {
        EXPECT_EQ(pic("stats", i).w, 160u);
        EXPECT_GE(pic("stats", i).h, 374u);
    }
    for (int i : {3, 4, 5}) {
        EXPECT_TRUE(pic("stats", i).w <= 24 && pic("stats", i).h <= 28);
    }
    for (int i : {6, 7, 8}) {
        EXPECT_TRUE(pic("stats", i).w <= 590 && pic("stats", i).h <= 200);
    }
}

TEST(PictureSets, UnitAndEffectSizes) {
    Tables t;
    ASSERT_TRUE(load_tables(shipped_ini(), t));
    for (size_t k = 0; k < t.units.size(); k++) {
        PngInfo b = pic("units/big", int(k));
        EXPECT_TRUE(b.w <= 110 && b.h <= 118) << "big " << k;
        for (const std::string& f : list_files(G + "/units/unit" + std::to_string(k))) {
            PngInfo p = png_info(G + "/units/unit" + std::to_string(k) + "/" + f);
            EXPECT_TRUE(p.w == 32 && p.h == 32) << "unit" << k << "/" << f;
        }
    }
    for (int i = 0; i < 29; i++) {
        EXPECT_EQ(pic("explosions/explode1", i).w, 32u);
    }
    // Ground zero of the nuke is pixel (112, 200) of every frame.
    for (int i = 0; i < 27; i++) {
        PngInfo p = pic("explosions/nuke", i);
        EXPECT_TRUE(p.w >= 224 && p.h > 200) << "nuke " << i;
    }
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(pic("mouse", i).w <= 32 && pic("mouse", i).h <= 32);
    }
}

// Tiles are 32 wide or a strip of 32-pixel frames, 32 tall; buildings are
// exactly 32x32 (any other size makes them jump when captured, and 64 wide
// would turn them into untinted animations); forest is 32 tall because the
// backdrop under buildings is placed by its height.
TEST(PictureSets, TileShapes) {
    for (const char* set : {"land", "river", "sea", "shoal", "special", "buildings"}) {
        std::string dir = std::string("tiles/") + set;
        int n = int(list_files(G + "/" + dir).size());
        for (int i = 0; i < n; i++) {
            PngInfo p = pic(dir, i);
            EXPECT_EQ(p.h, 32u) << dir << " " << i;
            EXPECT_EQ(p.w % 32, 0u) << dir << " " << i;
            if (std::string(set) == "buildings") {
                EXPECT_EQ(p.w, 32u) << "building " << i;
            }
        }
    }
    EXPECT_EQ(pic("tiles/land", 2).h, 32u);
    EXPECT_EQ(pic("tiles/land", 2).w, 32u);
}
