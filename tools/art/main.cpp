// qf_art: draws every picture set of the game into data/graphics.
// Usage: qf_art <graphics dir> <font file> <unit table ini>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/art/art.h"
#include "tools/common/ini.h"

namespace fs = std::filesystem;

namespace art {

void save_named(const Canvas& c, const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!c.save_png(path)) {
        std::fprintf(stderr, "qf_art: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void save(const Canvas& c, const std::string& dir, int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", index);
    save_named(c, dir + "/" + name);
}

}  // namespace art

int main(int argc, char** argv) {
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
