// The front end's list of saved games (menu number 14).
#pragma once

#include <cstdint>
#include <string>

// One tick: the nine slots with their titles, a Delete button beside each
// that holds a save, and Back. Delete asks DELETE_QUESTION first, with Delete
// and Cancel beside it; only its Delete removes the file. A click on a slot
// with a title loads it; holding Z loads the debug save. Returns 14 to stay,
// 10 after Back, 1 (a game status) after a load, when the game resumes in the
// saved player's turn. A save the loader refuses leaves the player here, with
// SAVE_REFUSED under the slots until he leaves. A file Delete can't remove
// keeps its slot, and DELETE_FAILED with the reason (files::failure_reason)
// stands below until he leaves or a Delete succeeds.
int32_t do_gameload();
extern const char* const SAVE_REFUSED;    // "Can't load this saved game"
extern const char* const DELETE_QUESTION; // "Delete this saved game?"
extern const char* const DELETE_FAILED;   // "The saved game was not deleted: "

// The name of the production profile beside a saved game's map: the map's
// name without its "(nP) " label, or empty when what is left can't be a
// file name (empty, or holding "/", "\", ".." or a control character).
std::string profile_for_map(const std::string& mapname);
