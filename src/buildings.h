// Who owns the buildings: a capturing unit takes a production building or an
// HQ at once, an oil derrick belongs to whoever's capturing unit stands on
// it, and a player who is put out hands his buildings over (his HQs turning
// into oil derricks). With the fading texts that announce these.
#pragma once

#include <string>

struct _tile;
struct _unit;

// u has just arrived on a production building or HQ of another owner and
// takes it; callers decide that u may. Taking a player's HQ puts him out:
// his buildings go to u's owner and his units explode. An ownerless HQ just
// changes hands. Any other tile is logged and left alone.
void capture_building(_unit& u);
// Every oil derrick goes to the owner of the capturing unit on it, or to
// nobody when no unit stands on it; a unit that can't capture leaves the
// owner as it was.
void update_cities();
// Every production building and HQ of plyr goes to plyr2 (-1 nobody), each
// HQ becoming an oil derrick first; derricks follow their occupants instead.
void transform_buildings(int plyr, int plyr2);
// Kills every unit of plyr (no statistic changes) and announces his defeat.
void destroy_player_units(int plyr);
// The fading "Player %d Defeated" of plyr (counted from 1) in the middle of
// the map view.
void announce_defeat(int plyr);
// plyr owns a production building he could build in: free, or holding a
// unit of his team.
bool secure_base(int plyr);
// Where a fading text about tile t goes on the screen: just below the tile,
// or above it in the view's bottom two rows, kept 10 pixels inside the view.
void get_good_textpos(const _tile& t, const std::string& text, int& x, int& y);
