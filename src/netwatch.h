// The game screen's watch of the other machines in a network game: the
// signs of life and the left-behind rule, the per-tick network checks and
// the reconnection of a joiner that lost its host, the host's taking out of
// a joiner gone, a joiner's wait for the host's answer and the two pulsing
// status icons.
#pragma once

#include <cstdint>

// The watch starts afresh: a game starts.
void start_network_watch();
// The network step of a game screen tick in a network game, after the map
// is drawn (when the screen shows it): every machine shows it is alive and
// watches the others, one stopped too long leaves the game saying so, a
// joiner that lost its host reconnects, the host takes out joiners gone.
// True when the tick goes on; false when it ends here, `status` then being
// the game's next status (STATUS_GAME, or STATUS_NETWORK once the game is
// left for the network screens).
bool network_tick(int32_t& status);

// The network checks of a tick in a network game, in every state of the
// game screen: on the host, joiners that dropped out (the host takes their
// players out of the game, those gone silent once it knows its own link
// works); on a joiner, its host's link. Once that has
// ended (host_lost() says so from then on; a link that ended by silence
// only once this machine knows its own link works, else it is cut_off),
// the machine that hosts next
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
// Over a menu of the next host while the host is lost: the others wait for
// him to close it.
void next_host_notice();
// This machine stopped for stalled_ms (a stopped or hung process): the
// others will have gone on without it, so it closes its connections and
// leaves the game, saying so.
void left_behind(uint64_t stalled_ms);
// This machine's own link failed (a link went silent and neither the
// others nor the lobby server answer): the others go on without it, so it
// closes its connections and leaves the game, saying so. A host cut off
// takes none of its joiners out and is shown no winner.
void cut_off();
// Whether left_behind or cut_off has happened in this game.
bool is_left_behind();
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
