// Stand-ins for what later modules provide: network play in a game. Each
// keeps the real name and fails the way the game allows, so the module that
// brings the real one deletes its part here.
#pragma once

#include <cstdint>
#include <string>

// Network play in a game: no messages are handled, no chat is shown, and a
// lost host is never replaced (-1).
void netplayer();
void logic_netchat(const std::string& text);
int32_t reconnect();
