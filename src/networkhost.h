// The hosting screen (network state NET_HOST): the host gathers up to three
// joiners and computer players, picks the map and the settings, chats, and
// starts the game. Entered from the lobby with the game engine and the chat
// engine listening and the map list filled.
#pragma once

#include <cstdint>

// Once a tick: NET_HOST to stay, NET_FIRST once hosting has stopped,
// NET_PLAY when the game starts.
int32_t net_hostgame();
