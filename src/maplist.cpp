#include "maplist.h"

#include "mapfile.h"
#include "names.h"
#include "platform/files.h"
#include "settings.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

std::vector<std::string> maplist;
std::vector<std::string> mapfiles;

namespace {

struct _maparrange {
    std::string name;
    int players = 0;
    int l = 0;
    int h = 0;
    bool bad = true; // the file couldn't be opened
};

} // namespace

std::string shown_map_name(const std::string& name) {
    std::string out = escaped_text(name, "\\");
    // The settings file drops the blanks that end a value.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
        out += "\\x20";
    }
    return out;
}

namespace {

bool name_first(const _maparrange& a, const _maparrange& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
}

// Whether a comes before b. Under the counting orders a file that couldn't
// be opened is never compared, so it stays where the sort finds it.
bool comes_first(const _maparrange& a, const _maparrange& b, int order) {
    if (order == 0) return name_first(a, b);
    if (a.bad || b.bad) return false;
    const int ka = order == 1 ? a.players : a.l * a.h;
    const int kb = order == 1 ? b.players : b.l * b.h;
    if (ka != kb) return ka < kb;
    return name_first(a, b);
}

} // namespace

void arrange_mapnames() {
    std::vector<_maparrange> maps(maplist.size());
    for (size_t i = 0; i < maplist.size(); ++i) {
        _maparrange& m = maps[i];
        m.name = maplist[i];
        std::istringstream in = files::read_regular_stream("maps/" + m.name + ".map");
        if (!in) continue;
        m.bad = false;
        // Read as the map reader reads it, so sizes can't overflow an area: a
        // header value it can't read or refuses stays 0, and so do the ones
        // after it. A file it refuses further on has no count either: it
        // opens nowhere.
        map_contents file;
        const bool readable = read_map_file(in, m.name, file).empty();
        m.l = file.head.length;
        m.h = file.head.height;
        m.players = readable ? file.head.players : 0;
    }

    // Selection sort, as the list has always been ordered: it isn't stable,
    // so a library sort would order ties differently.
    const int order = effective_maporder();
    for (size_t i = 0; i + 1 < maps.size(); ++i) {
        size_t min = i;
        for (size_t j = i; j < maps.size(); ++j)
            if (comes_first(maps[j], maps[min], order)) min = j;
        if (min != i) std::swap(maps[i], maps[min]);
    }

    mapfiles.clear();
    for (size_t i = 0; i < maps.size(); ++i) {
        maplist[i] = "(" + std::to_string(maps[i].players) + "P) " + shown_map_name(maps[i].name);
        mapfiles.push_back(maps[i].name);
    }
}

void refresh_maplist() {
    namespace fs = std::filesystem;
    maplist.clear();
    mapfiles.clear();
    std::error_code ec;
    for (fs::directory_iterator it("maps", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".map" || !it->is_regular_file(ec)) continue;
        maplist.push_back(p.stem().string());
    }
    arrange_mapnames();
}

std::string maplist_path(int i) {
    if (i < 0 || i >= static_cast<int>(mapfiles.size())) return std::string();
    return "maps/" + mapfiles[i] + ".map";
}

int maplist_find(const std::string& label) {
    for (size_t i = 0; i < maplist.size(); ++i)
        if (maplist[i] == label) return static_cast<int>(i);
    return -1;
}
