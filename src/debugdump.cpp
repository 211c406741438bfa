#include "debugdump.h"

#include "map.h"
#include "platform/files.h"
#include "player.h"
#include "structs.h"
#include "tables.h"

#include <algorithm>
#include <sstream>

// Each dump is written whole, aside and renamed into place: one who reads it
// while the keys are still held (a test comparing machines) never gets half
// of it. A file that cannot be written is skipped.

// One line per map row.
template <typename Cell> static void write_grid(const char* path, Cell cell) {
    std::ostringstream out;
    for (int y = 0; y < worldmap.get_height(); ++y) {
        for (int x = 0; x < worldmap.get_length(); ++x) cell(out, *worldmap.get_tile(x, y));
        out << '\n';
    }
    files::write_atomically(path, out.str());
}

// Values from -1 to 999 fill three characters, right-aligned.
static void three_wide(std::ostream& out, int v) {
    if (v <= 99 && v != -1) out << ' ';
    if (v <= 9) out << ' ';
    out << v << ' ';
}

void save_pathmap_info() {
    write_grid("pathmap.txt", [](std::ostream& out, const _tile& t) {
        if (t.step == UNREACHABLE) {
            out << "X ";
            return;
        }
        if (t.step <= 9) out << ' ';
        out << t.step << ' ';
    });
}

void save_unitmap_info() {
    // The raw field: a dump should show a corrupt reference as it is.
    write_grid("unitmap.txt", [](std::ostream& out, const _tile& t) { three_wide(out, t.unit); });
}

void save_ownermap_info() {
    write_grid("ownermap.txt", [](std::ostream& out, const _tile& t) { three_wide(out, t.owner); });
}

void save_debug_info() {
    std::ostringstream out;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].playing) continue;
        out << "PLAYER " << p << '\n';
        for (int i = 0; i < MAX_ROSTER; ++i) {
            const _unit& u = player[p].unit[i];
            out << "  UNIT " << i << '\n';
            out << "    exists:         " << u.exists << '\n';
            out << "    type:           " << unit_name(u.type) << '\n';
            out << "    tilex:          " << u.tilex << '\n';
            out << "    tiley:          " << u.tiley << '\n';
            out << "    ready:          " << u.ready << '\n';
            out << "    owner:          " << u.owner << '\n';
            out << "    number:         " << u.number << '\n';
            out << "    health:         " << u.health << '\n';
            int capacity = 0;
            if (u.type >= 0 && u.type < NUM_UNITS)
                capacity = std::min(effective_loadcapacity(unitstats[u.type]), 2);
            for (int k = 0; k < capacity; ++k) {
                const _loadedunit& l = u.load[k];
                out << "      UNIT LOAD " << k << '\n';
                out << "        loaded:  " << l.loaded << '\n';
                out << "        type:    " << unit_name(l.type) << '\n';
                out << "        health:  " << l.health << '\n';
                for (const _subload& s : l.subload) {
                    if (s.loaded != 1) continue;
                    out << "          UNIT LOAD " << k << " SUBLOAD" << '\n';
                    out << "            loaded:  " << s.loaded << '\n';
                    out << "            type:    " << unit_name(s.type) << '\n';
                    out << "            health:  " << s.health << '\n';
                }
            }
            out << '\n';
        }
        out << '\n';
    }
    files::write_atomically("quillfrontdump.txt", out.str());
}
