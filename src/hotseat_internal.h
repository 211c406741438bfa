// The hot-seat set-up screen's parts, shared with its tests; not for the
// game, which runs the screen through do_load() (hotseat.h).
#pragma once

#include <string>

// Gives slot p a colour of its army that no other player of the map holds,
// stepping its variant colors[p] up (searchdir >= 1) or down until one is
// free. colors[p] above 3 starts again at 0; -1 gives the army's fourth
// colour.
void assign_tintcolor(int p, int colors[], int searchdir);

// Tooltips: army c (-1 for "Random army"; any other c draws nothing), or
// one army character, at (x, y).
struct _character;
void description(int c, int x, int y);
void description(const _character* c, int x, int y);

// The game options of the screen's option column, in its order.
enum game_option {
    OPT_STARTING_CASH,
    OPT_FUNDS_PER_BUILDING,
    OPT_SHOW_DAMAGE,
    OPT_TIME_LIMIT,
    OPT_TECH_LEVEL,
    OPT_DERRICKS,
    NUM_GAME_OPTIONS
};
// The option's defaults at a rebuild: no cash, 4000 funds, damage shown, no
// time limit, tech level 3, derricks 10 turns.
void reset_game_options();
// One click's step, forward (dir 1) or back (dir -1), wrapping at both ends.
// Starting cash is player 0's, copied to the other three.
void step_game_option(int option, int dir);
// The option button's label for the value in effect.
std::string game_option_text(int option);

// Turns the set-up into a game on the map of maplist entry `entry`, which
// must be loaded into `worldmap`: controllers from `human` (slots below the
// map's player count), random armies resolved with their colours, playing
// flags, the map's production profile, sidebars, beaches and teleporters.
// Buildings of slots that don't play become neutral.
void start_hotseat_game(int entry, const bool human[4], int colors[4]);
