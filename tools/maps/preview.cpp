// qf_mappreview: draws a shipped map with the generated tiles and unit
// sprites, tinted as the game tints them, to look at a map outside the game.
// Usage: qf_mappreview <graphics dir> <map file> <out.png>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "tools/paint/canvas.h"

using namespace paint;

namespace {

const Rgba TINT[4] = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 200, 0), rgb(255, 200, 30)};

std::map<std::string, Canvas> cache;

const Canvas* picture(const std::string& path) {
    auto it = cache.find(path);
    if (it != cache.end()) return &it->second;
    Canvas c(1, 1);
    if (!c.load_png(path)) return nullptr;
    return &cache.emplace(path, c).first->second;
}

// Draws the first 32x32 frame of a picture, tinted toward `tint` by `amount`.
void put(Canvas& dst, const Canvas* src, int x, int y, Rgba tint, float amount) {
    if (!src) return;
    Canvas t(32, 32);
    int h = std::min(32, src->h());
    for (int yy = 0; yy < h; yy++)
        for (int xx = 0; xx < 32 && xx < src->w(); xx++) {
            Rgba c = src->get(xx, yy);
            if (c.a <= 0) continue;
            Rgba m = mix(c, with_alpha(tint, c.a), amount);
            Mask one(32, 32);
            one.at(xx, yy) = 1;
            t.fill(one, m);
        }
    dst.draw(t, x, y + 32 - h);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qf_mappreview <graphics dir> <map file> <out.png>\n");
        return 2;
    }
    std::string g = argv[1];
    std::ifstream in(argv[2]);
    int w, h, n;
    if (!(in >> w >> h >> n) || w <= 0 || h <= 0 || w > 50 || h > 50) {
        std::fprintf(stderr, "qf_mappreview: cannot read %s\n", argv[2]);
        return 1;
    }
    const char* sets[] = {"land", "river", "sea", "shoal", "buildings", "", "special"};
    Canvas out(w * 32, h * 32);
    out.clear(rgb(0, 0, 0));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int code, owner;
            in >> code >> owner;
            int set = code / 100, num = code % 100;
            char name[16];
            std::snprintf(name, sizeof name, "%02d.png", num);
            if (set == 4) {
                put(out, picture(g + "/tiles/land/03.png"), x * 32, y * 32, Rgba(), 0);
                put(out, picture(g + "/tiles/buildings/" + name), x * 32, y * 32,
                    owner >= 0 ? TINT[owner % 4] : Rgba(), owner >= 0 ? 150 / 255.0f : 0);
            } else if (set >= 0 && set <= 6 && sets[set][0]) {
                put(out, picture(g + "/tiles/" + sets[set] + "/" + name), x * 32, y * 32, Rgba(),
                    0);
            }
        }
    int ux, uy, type, owner;
    while (in >> ux && ux != -1 && in >> uy >> type >> owner) {
        // Health-banded sets show full health from picture 40 on.
        std::string dir = g + "/units/unit" + std::to_string(type);
        const Canvas* s = picture(dir + "/40.png");
        put(out, s ? s : picture(dir + "/00.png"), ux * 32, uy * 32, TINT[owner % 4], 100 / 255.0f);
    }
    return out.save_png(argv[3]) ? 0 : 1;
}
