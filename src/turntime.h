// The parts of the game screen that deal with time and with other machines,
// and the states in which a menu covers the game: the turn time limit and
// its "TIME UP", the per-tick network checks and the reconnection of a
// joiner that lost its host, a joiner's wait for the host's answer, the two
// pulsing status icons, and the in-game, save, options, help and build
// menus.
#pragma once

#include <string>

// The time left shown, and a turn that ran out of time ended. The clock
// never cuts into an order under way: only the states that count the time
// end a turn, and in a network game only the host, which tells the joiners
// with NET_NEWTURN.
void turn_time_limit();
// Handler of TIME_UP_INDICATOR: 51 ticks of "TIME UP", then the turn passes.
void time_up();

// The network checks of a tick in a network game, in every state of the
// game screen: on the host, joiners that dropped out (the host takes their
// players out of the game); on a joiner, its host's link. Once that has
// ended (host_lost() says so from then on), the machine that hosts next
// listens at once and what the old host sent is kept to be played out; true
// once the game is still and nothing of the old host is left: the joiner
// then starts reconnecting.
bool network_checks();
// A joiner's host has gone and the migration screen hasn't ended yet.
bool host_lost();
// The watch of the host starts afresh (a game starts or is left); a joiner
// listening as the next host stops.
void forget_lost_host();
// The host takes joiner slot j (0..2), whose connection has gone, out of the
// game: his player stops playing, his buildings go neutral, his units
// explode, and the others are told.
void drop_joiner(int j);
enum reconnect_result { RECONNECT_LOST = -1, RECONNECT_WORKING = 0, RECONNECT_RESUMED = 1 };
// One tick of a lost joiner's reconnection, drawn over the map.
reconnect_result reconnect_step();
// Over a menu of the next host while the host is lost: the others wait for
// him to close it.
void next_host_notice();
// This machine stopped for stalled_ms (a stopped or hung process): the
// others will have gone on without it, so it closes its connections and
// leaves the game, saying so.
void left_behind(uint64_t stalled_ms);
// Whether left_behind has happened in this game.
bool is_left_behind();
// One tick of the notice over the map; true once its player leaves.
bool left_behind_step();
// Forgets left_behind (a game starts).
void forget_left_behind();
// Handler of NET_WAITING_FOR_RESPONSE: the host's answer sets the next
// state; the 501st tick without one gives the order up.
void net_waiting();
// Closes the game's connections: the host's to its joiners, a joiner's to
// its host.
void disconnect_everyone();

// Queue one frame of the pulsing icons with their top left corner at (x, y):
// the wait icon while another machine's player is in turn, the network icon
// while waiting for the host.
void draw_wait_icon(int x, int y);
void draw_net_icon(int x, int y);

// Handlers of IN_GENERAL_MENU, SAVING_GAME, IN_OPTIONS_MENU and
// IN_UNIT_BUILD_MENU.
void general_menu();
// What the in-game menu's command word does ("-" and unknown words nothing).
void act_on_menu_command(const std::string& cmd);
void saving_game();
void options_menu();
void build_menu();
// Queues the help page; true when the mouse was clicked or Esc pressed this
// tick (a press held from before the page opened doesn't count).
bool help_screen();
