// The winner screen (game status 4): over the last picture of the game,
// "Game Over" fades in, the players' portraits rise, the losers are revealed
// one by one, and each player's statistics and the winners stay until Enter.
// A network game's host sends its statistics to the joiners first, so that
// every machine shows the same figures.
#pragma once

#include <cstdint>

// One tick; 4 while the screen stays, 0 (7 after a network game) after
// Enter.
int32_t show_winner();
