// The in-game sidebar on the right (minimap, the shown unit's panel and
// commands, End Turn and Options) and the bottom bar (player, funds, income,
// the statistics and chat buttons), with what their buttons, Space, Esc and
// the minimap do. The game screen calls do_sidebar once a tick after drawing
// the map; the winner screen calls it draw-only.
#pragma once

struct _unit;

// One tick for player p in turn (0..3), showing unit u (none: no unit
// panel). drawonly greys End Turn and Options and leaves End Turn, Space,
// Options, Esc and the minimap without effect; the statistics and chat
// buttons, the tabs and the unit commands still work. reset only marks the
// sidebar to be built anew at the next call and draws nothing.
//
// Its commands change `game` (state, unitselected, unload_slot, typingchat
// and, at the end of a turn, pturn), the shown unit, the camera, and send
// the commands' messages in a network game.
void do_sidebar(int p, _unit* u, bool drawonly, bool reset);

// Whether the game screen calls the sidebar draw-only in a state: every
// state but the idle one, a selected unit and its target choices
// (mechanic capture, unloading, teleporting), and a computer player's turn
// between two of its units. So no command ever cuts into a move, battle,
// animation, explosion, menu or network wait, which would leave a walking
// unit half-way for good. computer_unit_busy: a computer unit walks, fights
// or teleports.
bool sidebar_draw_only(int state, bool computer_unit_busy);
