// qf_art: draws every picture set of the game into data/graphics.
// Usage: qf_art <graphics dir> <font file> <unit table ini>
//        qf_art --icon <xpm file>   (the window icon, for the program's source)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "tools/art/art.h"
#include "tools/common/ini.h"

namespace fs = std::filesystem;

namespace art {

// Any failure ends the program with status 1, so callers need no result to check. The error from
// creating the parent directories is not looked at here, because a missing directory makes the
// write itself fail.
void save_named(const Canvas& c, const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!c.save_png(path)) {
        std::fprintf(stderr, "qf_art: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Index 7 becomes 07.png. The sixteen bytes hold the longest int, sign included, with the suffix
// and the terminating zero.
void save(const Canvas& c, const std::string& dir, int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", index);
    save_named(c, dir + "/" + name);
}

} // namespace art

// The window icon: the title emblem at 32x32 as an XPM the program compiles
// in (two characters per pixel).
static int write_icon(const std::string& path) {
    using namespace paint;
    Canvas c(32, 32);
    Mask hex(32, 32), in(32, 32), q(32, 32);
    // The second hexagon is filled over the first with the same centre and angle, so what stays
    // visible of the first is a rim.
    hex.poly(regular_poly(16, 16, 15.5f, 6, PI / 6));
    in.poly(regular_poly(16, 16, 12, 6, PI / 6));
    c.fill(hex, linear({16, 0}, rgb(250, 220, 130), {16, 32}, rgb(170, 120, 50)));
    c.fill(in, rgb(24, 30, 46));
    q.poly({{9, 25}, {20, 7}, {24, 5}, {23, 9}, {11, 26}});
    q.line({9, 25}, {7, 28}, 1.4f);
    c.fill(q, rgb(245, 240, 225));
    std::vector<std::string> colours;
    std::vector<int> index(32 * 32);
    for (int i = 0; i < 32 * 32; i++) {
        Rgba p = c.get(i % 32, i / 32);
        char hexs[8] = "None";
        // Clearing the low three bits merges near-equal shades, for example 250 and 253 both
        // become 248, which keeps the colour table short. A pixel under half opacity keeps "None",
        // the transparent colour of XPM.
        if (p.a >= 0.5f)
            std::snprintf(hexs, sizeof hexs, "#%02X%02X%02X", int(p.r * 255 + 0.5f) & 0xf8,
                          int(p.g * 255 + 0.5f) & 0xf8, int(p.b * 255 + 0.5f) & 0xf8);
        // For a new colour the search ends at the table's size, which is the slot push_back then
        // fills. The position is taken before push_back, which may invalidate the iterator.
        auto it = std::find(colours.begin(), colours.end(), hexs);
        index[i] = int(it - colours.begin());
        if (it == colours.end()) colours.push_back(hexs);
    }
    // There are 64 digits, so two of them number 4096 colours, more than the 1024 pixels can need.
    // Colour 70 is written "bg" (70 / 64 = 1, 70 % 64 = 6). No digit is a quote or backslash,
    // which would need escaping in the C strings.
    const char* digits = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+";
    auto code = [&](int k) { return std::string{digits[k / 64], digits[k % 64]}; };
    std::string out = "/* Quillfront window icon, made by qf_art --icon. */\n";
    out += "static const char* allegico_xpm[] = {\n\"32 32 " + std::to_string(colours.size()) +
           " 2\",\n";
    for (size_t k = 0; k < colours.size(); k++)
        out += "\"" + code(int(k)) + " c " + colours[k] + "\",\n";
    for (int y = 0; y < 32; y++) {
        out += "\"";
        for (int x = 0; x < 32; x++) out += code(index[y * 32 + x]);
        out += y < 31 ? "\",\n" : "\"};\n";
    }
    return files::write_atomically(path, out) ? 0 : 1;
}

int main(int argc, char** argv) {
    // The icon draws no text and reads no table, so it is handled before the font and the ini file
    // are asked for.
    if (argc == 3 && std::string(argv[1]) == "--icon") return write_icon(argv[2]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qf_art <graphics dir> <font file> <unit table ini>\n");
        return 2;
    }
    art::Env env;
    env.out = argv[1];
    if (!paint::font_open(argv[2])) {
        std::fprintf(stderr, "qf_art: cannot open font %s\n", argv[2]);
        return 1;
    }
    qfini::File ini;
    std::string err;
    if (!qfini::load(argv[3], ini, err)) {
        std::fprintf(stderr, "qf_art: %s\n", err.c_str());
        return 1;
    }
    // The list ends at the first absent number, so the units must be numbered from 0 without a
    // gap.
    for (int k = 0; k < 30; k++) {
        std::string name = ini.get("unitnames", "unit" + std::to_string(k), "-");
        if (name == "-") break;
        art::UnitInfo u;
        u.section = name;
        u.movetype = int(ini.get_int(name, "movetype", 0));
        u.basetype = int(ini.get_int(name, "basetype", 0));
        u.cancapture = ini.get_int(name, "cancapture", 0) != 0;
        u.healthdep = ini.get_int(name, "healthdepdraw", 0) != 0;
        u.attackdelay = int(ini.get_int(name, "attackdelay", 0));
        env.units.push_back(u);
    }
    // Every set directory is made afresh: a stale file would shift the
    // numbering of the set.
    std::error_code ec;
    // The whole directory given on the command line is deleted, so it must hold nothing but
    // generated pictures. The font and the table are loaded first, so a wrong path to either
    // leaves the old pictures in place.
    fs::remove_all(env.out, ec);
    fs::create_directories(env.out, ec);
    if (ec) {
        std::fprintf(stderr, "qf_art: cannot create %s\n", env.out.c_str());
        return 1;
    }
    art::make_units(env);
    art::make_tiles(env);
    art::make_small(env);
    art::make_screens(env);
    art::make_stats(env);
    art::make_portraits(env);
    return 0;
}
