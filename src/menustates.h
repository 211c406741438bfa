// The states in which a menu covers the game screen: the in-game, save,
// options, help and build menus.
#pragma once

#include <string>

// Handlers of IN_GENERAL_MENU, SAVING_GAME, IN_OPTIONS_MENU and
// IN_UNIT_BUILD_MENU.
void general_menu();
// What the in-game menu's command word does ("-" and unknown words nothing).
void act_on_menu_command(const std::string& cmd);
void saving_game();
void options_menu();
void build_menu();
// Queues the help page; true when the mouse was clicked or Esc pressed this
// tick (a press held from before the page opened doesn't count).
bool help_screen();
