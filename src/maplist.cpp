#include "maplist.h"

#include "mapfile.h"
#include "platform/files.h"
#include "settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// The length of the UTF-8 sequence at s[i], or 0 when none starts there:
// overlong forms, surrogates and code points past U+10FFFF are none.
size_t utf8_length(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned b = at(i);
    const auto cont = [&](size_t k, unsigned lo, unsigned hi) {
        return at(k) >= lo && at(k) <= hi;
    };
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void append_hex(std::string& out, unsigned char b) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
}

} // namespace

std::string shown_map_name(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        const size_t n = utf8_length(name, i);
        // U+0080..U+009F are control codes too (C2 80..C2 9F).
        const bool control =
            b < 0x20 || b == 0x7f ||
            (n == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F);
        // The settings file drops the blanks that end a value.
        const bool last_blank = b == ' ' && i + 1 == name.size();
        if (n == 0 || control || b == '\\' || last_blank) {
            for (size_t k = 0; k < std::max<size_t>(n, 1); ++k)
                append_hex(out, static_cast<unsigned char>(name[i + k]));
        } else {
            out.append(name, i, n);
        }
        i += std::max<size_t>(n, 1);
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
