// The rules for the names the game takes from outside: a player's network
// name and a map's file name. The settings, the production profiles and the
// protocol all check names by them, the map list and the lobby server's log
// show outside text by `escaped_text`, and the list boxes and the lobby
// server blank its control bytes by `blanked_controls`.
#pragma once

#include <cstddef>
#include <string>

// Player names are 1..49 bytes: longer ones are refused both ways.
const size_t NET_NAME_MAX = 49;

// The network name as the game uses it: cut to 49 bytes; empty becomes
// "Player".
std::string usable_netname(const std::string& name);
// The one check before a map name from a peer or a list is used in a path:
// not empty, and no '/', '\\', "..", NUL or other control byte.
bool valid_map_name(const std::string& name);

// Outside text made one line of printable UTF-8: control bytes (C0, DEL and
// C1), bytes that are not UTF-8 and the ASCII bytes of `also` are written as
// \xNN. Text without them stays as it is.
std::string escaped_text(const std::string& text, const char* also);
// Outside text with each C0 control byte and DEL made `blank`, byte for byte,
// so it can be drawn or relayed as one line of the same length.
std::string blanked_controls(const std::string& text, char blank);
