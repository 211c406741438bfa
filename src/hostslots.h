// The operations of the hosting screen that change the client slots
// (clientslots.h) and the game settings and tell the joiners.
#pragma once

#include "button.h"
#include "clientslots.h"

#include <string>
#include <vector>

// The rooms are laid out for 800 by 600: design units times these, the
// smaller for square pictures.
float room_xr();
float room_yr();
float room_mr();

// The player table to every joiner, each with its own placement.
void send_playertables();

void broadcast_unreadyall();
void toggle_showdamage(_button& button);
void cycle_cashturns(int amount, _button& button);
void cycle_techlevel(int amount, _button& button);
void cycle_funding(int amount, _button& button);
void cycle_startcash(int amount, _button& button);

// Closes a joiner's game connection and its paired chat connection, each only
// where it is connected (or -1).
void disconnect(int thread, int chatthread);
void disconnect(const hostclient& c);
// One more strike; the third closes the joiner's connections.
void got_bad_data(hostclient& c);

// Slot p's tint: the first shade of its army at or after colors[p] that no
// other slot up to the number of client slots wears.
void net_assign_tintcolor(int p, int colors[4]);
// Steps slot pnum's character, team and colour (each when not 0) and tells
// every joiner.
void update_player(int pnum, int playerinc, int teaminc, int colorinc, int colors[4],
                   _button& plyrbutton, _button& teambutton, _button& colorbutton);
// Removes client slot client_index: its connections close, later slots move
// down, every joiner gets its new table and the map is loaded again.
void remove_player(int client_index, int colors[4], _button ccyc[4], _button tcyc[4],
                   const std::string& mapname);
// A computer player's mark in a room's slot at (x, y): the monitor picture
// and its caption "CPU" under it.
void draw_computer_mark(int x, int y);
// The "Toggle AI" buttons of client slots 0..2, once a tick.
void do_netai_options(_button b[3], int colors[4], _button ccyc[4], _button tcyc[4],
                      const std::string& mapname);

// The file of a map list label "(nP) name", made from the list's bare file
// name; empty for a label not in the list.
std::string map_path_of_label(const std::string& label);
// The bare file name of a label, which names its production profile; empty
// for a label not in the list.
std::string map_name_of_label(const std::string& label);
// load_map of a label, players kept, then the minimap in the players' tints.
bool load_label_map(const std::string& label);
// The minimap anew in the players' tints, shown at full opacity.
void rebuild_minimap();
// The picture of a team's button.
gfx::Bitmap* team_picture(int team);

// "Not enough players for this map." or "Too many players for this map."
// when the host and the client slots don't make the loaded map's players;
// nullptr when they do.
const char* player_count_notice();
// Every client slot is a computer player or a joiner that has a name, has
// loaded the map in force and is ready.
bool all_ready();
// "Start!" is offered and works: the count fits and all are ready.
bool can_start();
extern const char* const NOT_ENOUGH_PLAYERS; // "Not enough players for this map."
extern const char* const TOO_MANY_PLAYERS;   // "Too many players for this map."
