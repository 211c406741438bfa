// The host's client slots of a network game: who sits in each, a joiner on
// its connections or a computer player run by the host. Client slot j is
// player slot j + 1; player slot 0 is the host. A record of its own, below
// the game's logic, so that the chat, which the game screen uses, can name a
// line's sender.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// At most three joiners and computer players together.
const int MAX_CLIENTS = 3;

struct hostclient {
    bool maploaded = false; // the joiner loaded the map in force
    bool isai = false;      // a computer player run by the host
    bool ready = false;
    int16_t baddata = 0; // bad messages received; the third disconnects
    int thread = -1;     // game-engine connection; -1 for a computer player
    // The chat-engine connection paired with `thread`, -1 until one is
    // paired. Slots are lowest-free and a freed one pauses, so the two
    // engines' indices of one joiner need not be equal.
    int chatthread = -1;
    // The proof the joiner's chat connection must show to be paired, sent
    // to him on `thread`; empty: none is taken.
    std::string chattoken;
    uint64_t accepted_ms = 0; // when the room accepted it, on the library clock
};

extern std::vector<hostclient> clients;

// The client slots in order as send_playerdata wants them: true for a
// computer player.
std::vector<bool> clients_ai();
