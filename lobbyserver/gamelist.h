// The game list (LOBD) built from pieces deflated on their own: a listed
// game's entry and a run of player names are deflated once, when they
// change, and an answer is the pieces its request takes laid end to end in
// one zlib stream. Answering costs a copy instead of deflating the list.
#pragma once

#include "lobbyproto.h"

#include <cstdint>
#include <string>
#include <vector>

// Raw deflate blocks that end on a byte boundary, none of them final, with
// the Adler-32 and the length of the bytes they inflate to. Pieces laid one
// after another are one deflate stream: none refers back into another.
struct lobby_piece {
    std::string deflated;
    uint32_t adler = 1;
    unsigned long size = 0;
};

// The piece of bytes, deflated at level 9.
lobby_piece lobby_deflate_piece(const std::string& bytes);

// A listed game as one request sees it. record: the piece of its entry as
// a record (the byte 1, then listing->record).
struct lobby_lobd_game {
    const lobby_listing* listing;
    const lobby_piece* record;
    bool unchanged; // the request holds it as it is: its short form
};

// Player names in list order, and the piece of their entries (each a
// length byte and the name, cut to 255 bytes).
struct lobby_lobd_players {
    std::vector<std::string> names;
    lobby_piece piece;
};
// The piece of names, as a lobby_lobd_players holds it.
lobby_piece lobby_players_piece(const std::vector<std::string>& names);

// The games' part of a LOBD payload as one request takes it: the count and
// the entries that fit, chosen as lobby_lobd_payload chooses them, as one
// piece; used: the payload's bytes with it and the players' count.
struct lobby_games_part {
    lobby_piece piece;
    unsigned long used = 0;
};
// From the games' own pieces, laid end to end: a copy.
lobby_games_part lobby_games_from_pieces(const std::vector<lobby_lobd_game>& games,
                                         unsigned long qlob_max);
// Deflated whole: smaller where games share a map, but deflating costs.
lobby_games_part lobby_games_deflated(const std::vector<lobby_lobd_game>& games,
                                      unsigned long qlob_max);

// The LOBD message (its tag, then a zlib stream) whose payload is exactly
// what lobby_lobd_payload makes of the same games, flags and names, in the
// same order, within the same limits: the games' part, then the players'
// count and the names that fit. False, out untouched, when the stream would
// not fit one frame: the caller then deflates the payload whole.
bool lobby_lobd_from_parts(const lobby_games_part& games,
                           const std::vector<const lobby_lobd_players*>& players, VxBytes& out);
