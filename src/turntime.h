// The turn time limit of the game screen: the time left shown, its "TIME UP",
// and the passing of the turn it ends.
#pragma once

// The time left shown, and a turn that ran out of time ended. The clock
// never cuts into an order under way: only the states that count the time
// end a turn, and in a network game only the host, which tells the joiners
// with NET_NEWTURN.
void turn_time_limit();
// Handler of TIME_UP_INDICATOR: 51 ticks of "TIME UP", then the turn passes.
void time_up();
// The turn passes to the next player; the host tells the joiners who is in
// turn now.
void pass_turn();
