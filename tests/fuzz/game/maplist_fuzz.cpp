// The map list over a scratch maps folder of fuzzed files. An input is the
// map order (its first byte, as a signed number, so unknown orders come too)
// and then up to eight map files, separated by zero bytes, each given one
// of the names below. The list must label every file "(%dP) name" with the
// count of a file the map reader takes (or 0), keep the bare names beside the labels
// and sort by its order; a name whose file is missing is listed as (0P).
#include "game_fuzz.h"
#include "mapfile.h"
#include "maplist.h"
#include "settings.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Cases differ so that the name order is tried as the list compares: "a"
// and "A" tie.
const char* const NAMES[] = {"alpha", "Beta", "a", "A", "(2P) trick", "zed", "Mid", "gamma"};
const size_t NUM_NAMES = sizeof NAMES / sizeof NAMES[0];

std::string scratch;
int home = -1;

void check(bool ok) {
    if (!ok) abort();
}

// The values the list sorts by, read again through the map reader: no count
// for a file it refuses.
map_header header_of(const std::string& name) {
    map_contents m;
    std::ifstream in("maps/" + name + ".map");
    if (in && !read_map_file(in, name, m).empty()) m.head.players = 0;
    return m.head;
}

// Labels and bare names agree, counts are ones the reader takes, and the
// order holds between neighbours whose files could be read.
void check_list(int order, const std::vector<std::string>& missing) {
    check(maplist.size() == mapfiles.size());
    for (size_t i = 0; i < maplist.size(); ++i) {
        const map_header h = header_of(mapfiles[i]);
        check(h.players == 0 || (h.players >= 2 && h.players <= 4));
        check(h.length >= 0 && h.length <= 50 && h.height >= 0 && h.height <= 50);
        check(maplist[i] == "(" + std::to_string(h.players) + "P) " + shown_map_name(mapfiles[i]));
        check(maplist_path(int(i)) == "maps/" + mapfiles[i] + ".map");
    }
    const int by = order < 0 || order > 2 ? 0 : order;
    for (size_t i = 0; i + 1 < maplist.size(); ++i) {
        const std::string &a = mapfiles[i], &b = mapfiles[i + 1];
        const int names = strcasecmp(a.c_str(), b.c_str());
        if (by == 0) {
            check(names <= 0);
            continue;
        }
        bool gone = false;
        for (const std::string& m : missing) gone = gone || m == a || m == b;
        if (gone) continue;
        const map_header ha = header_of(a), hb = header_of(b);
        const int ka = by == 1 ? ha.players : ha.length * ha.height;
        const int kb = by == 1 ? hb.players : hb.length * hb.height;
        check(ka < kb || (ka == kb && names <= 0));
    }
}

void run(const uint8_t* data, size_t size) {
    const int order = static_cast<int8_t>(data[0]);
    std::vector<std::string> files;
    size_t at = 1;
    while (at <= size && files.size() < NUM_NAMES) {
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        files.emplace_back(reinterpret_cast<const char*>(data) + at, end - at);
        at = end + 1;
    }
    for (size_t i = 0; i < NUM_NAMES; ++i)
        unlink(("maps/" + std::string(NAMES[i]) + ".map").c_str());
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream out("maps/" + std::string(NAMES[i]) + ".map", std::ios::binary);
        out << files[i];
    }
    global.maporder = order;

    refresh_maplist();
    check(maplist.size() == files.size());
    check_list(order, {});

    // As a screen may hold it: a name listed before its file went away.
    std::vector<std::string> names;
    for (size_t i = 0; i < files.size(); ++i) names.push_back(NAMES[i]);
    names.push_back("gone");
    maplist = names;
    arrange_mapnames();
    check(maplist.size() == names.size());
    check_list(order, {"gone"});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = game_fuzz::make_scratch_folder();
    if (mkdir((scratch + "/maps").c_str(), 0755) != 0) abort();
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0) abort();
    return 0;
}

// The list reads "maps/" where the game runs; the fuzzer's own files are
// written between runs, back in its folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (chdir(scratch.c_str()) != 0) abort();
    run(data, size);
    if (fchdir(home) != 0) abort();
    return 0;
}
