// Host migration: when a joiner loses its host in a running game, every
// remaining machine picks the same new host from the shared controller
// table, without a word between them; that machine listens, the others
// connect to it after a second and name themselves, and the new host resumes
// the game when all are back or its player stops waiting (who is missing
// becomes a computer player). Addresses are as the old host saw them.
#pragma once

#include <cstdint>
#include <string>

// The new host after oldhost: the first later player who still plays and is
// not a computer player of the old host (NETAI). `own` is this machine's
// player, whose "/AIify" computer player counts as NETAI here as the others
// see it. 4 when there is none.
int migration_candidate(int oldhost, int own);

// The player a reconnecting joiner named `name`, connecting from `address`
// and showing `token`, takes on the new host: the first after newhost with
// that name who is NET, still playing, not yet connected and seen by the old
// host at that address; -1 for none, and for a token other than the game's
// (net.gametoken).
int reconnecting_player(const std::string& name, const std::string& address,
                        const std::string& token, int newhost);

// A joiner's host link has ended. The machine that hosts next listens at
// once, whatever its player is doing, so the others can connect while it
// still plays out what the old host sent; the others begin in reconnect.
// `by_silence`: the link went quiet rather than being closed.
void host_link_lost(bool by_silence);
// One tick of the next host before its screen: connections accepted, asked
// for their player's name and matched to their players.
void listen_for_joiners();
// One tick of a new host's game after "Stop Waiting": a joiner who still
// comes is told his player went to the computer.
void greet_late_joiners();
// The host took player p out after his links ended: for a while it
// listens, so that his machine, should its link come back, learns the game
// went on without it rather than hosting a game of its own.
void listen_for_straggler(int p);
// The migration just left (-1) because the old host plays on and had taken
// this machine's player out.
bool left_out_of_game();
// This machine listens as the next host and hasn't taken the game over yet.
bool hosting_next();
// The game is left before its migration screen, or a game starts: listening
// stops and the connections taken are closed.
void stop_migration();

// One tick of the migration screen over the game: 0 while it goes on, 1 to
// resume the game, -1 to leave for the network screens. The new host takes
// the game over on the first call: its player then runs the old host's
// player and the computer players.
int32_t reconnect();
