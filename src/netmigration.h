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

// One tick of the migration screen over the game: 0 while it goes on, 1 to
// resume the game, -1 to leave for the network screens.
int32_t reconnect();
