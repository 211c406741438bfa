// The in-game menu over the map and its save-slot panel. Both are called
// once per tick by the game screen while its state names them, queue their
// drawing and report the player's choice by their result; the game screen
// sets its next state from it.
#pragma once

#include <cstdint>
#include <string>

// One tick of the in-game menu: "-" while it stays open, else "Quit",
// "Options", "Help", "Save" (never in a network game), "Surrender" (after
// setting global.surrenderval to the player surrendered to, -1 for nobody)
// or "Cancel" (also after "Give Control to AI", which makes the player in
// turn a computer player). Its second page lists whom the player in turn can
// surrender to. The buttons are placed again when the menu opens after a
// change of screen size.
// "Quit to Menu" asks first, in a box over the panel: its Quit leaves with
// "Quit", its Cancel, a right click or Esc go back to the menu. Esc closes
// the main page as Return to Game does and goes back from the surrender
// page as Don't Surrender does.
std::string do_generalmenu();

// The question and what leaving costs: a game of this machine, a network
// game joined, a network game hosted.
extern const char* const QUIT_QUESTION;
extern const char* const QUIT_LOST;
extern const char* const QUIT_JOINED;
extern const char* const QUIT_HOSTED;

// One tick of the save menu: 1 while it stays open, 0 after a save or a
// cancel. A click on one of the nine slots asks for a title and writes the
// game into the slot's file; a save that fails leaves the menu open with a
// fading "Error saving game!", and the old file as it was.
int32_t do_savemenu();

// How the save menu asks for a title: the modal text box at (x, y), at most
// 20 characters, no spaces, starting with `initial`. Returns the title, or
// TEXT_BOX_CANCEL (textbox.h) after Esc. Tests put their own.
extern std::string (*ask_save_title)(int x, int y, const std::string& initial);
