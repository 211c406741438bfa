// The map file reader. A map file is whitespace-separated decimal integers:
// length, height, player count, then for each row and column the tile code
// (set * 100 + number) and owner, then the pre-deployed units as tile x,
// tile y, type and owner, ended by -1.
//
// `_map::load` (filename, reset_players) reads one into `worldmap`. It
// refuses, with a log line and false, a file that cannot be opened (nothing
// changes), and then, leaving the map closed and every roster empty: a size
// outside 0..50, a player count outside 2..4, a file that ends early or holds
// something that is no number, a tile code outside the picture sets
// (`valid_tile_code`), a unit whose owner, type or tile is not in the game, a
// unit on a tile that already holds one, and a 51st unit for one player.
// The unit list is read to its terminator, whatever the header's count.
// With reset_players the four players are reset first and get their armies
// and tints. The player count becomes the number of HQs (a count outside
// 2..4 is logged, not refused, so the editor can mend such maps) and the
// name comes from the file name.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class _map;

// The three values that open a map file.
struct map_header {
    int length = 0;
    int height = 0;
    int players = 0;
};
// Reads the header as the map reader does and checks it by the reader's
// bounds: length and height in 0..50, players in 2..4. Empty when it holds;
// otherwise the refusal that follows "Error loading map <file>", and h keeps
// only the values before the first that is missing, no number or out of
// range (the rest stay 0).
std::string read_map_header(std::istream& in, map_header& h);

// What a map file holds, read without touching the game.
struct map_contents {
    struct unit {
        int x = 0, y = 0, type = 0, owner = 0;
    };
    map_header head;
    std::vector<int> codes, owners; // length * height, row by row
    std::vector<unit> units;        // in file order
};
// Reads and checks a whole map file, named filename in the lines, as the map
// reader does, against empty rosters and the unit table in use. Empty when
// the reader takes it; otherwise the line the reader logs when it refuses it.
std::string read_map_file(std::istream& in, const std::string& filename, map_contents& m);

// The map reader's refusal of a unit for tile (x, y) of map while the tile
// names another ("two units on tile 3, 4"); empty when it is free. A second
// unit would take the tile from the first, which would stay in its roster as
// a ghost.
std::string second_unit_refusal(const _map& map, int x, int y);

// Loads a map for a game: empties the rosters (resetting the players or
// keeping their cash, armies and names), loads path into `worldmap`, names it
// mapname, lets exactly the first player-count slots play and centres the
// camera. False when the file was refused or its HQ count lies outside 2..4:
// no game may start on it.
bool load_map(const std::string& mapname, const std::string& path, bool reset_players);

// Writes `worldmap` and every unit in the four rosters as a map file at path,
// in the layout above with the writer's own separators, through one atomic
// write. The player count follows the highest player owning an HQ or a
// unit, never below 2. False, with a log line, when the file can't be
// written; the old file then stays. A written map reads back into the same
// file.
bool write_map(const std::string& path);
// The bytes write_map writes.
std::string map_text();

// The file name without its directory and its ".map" ending.
std::string mapname_from_filename(const std::string& path);
