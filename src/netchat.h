// Chat of a network game. Every joiner sends its lines to the host on the
// chat engine; the host sends every line, its own and each joiner's, to every
// chat connection, the sender's included. A line is one chat-engine message
// holding its text alone.
#pragma once

#include "listbox.h"

#include <string>

// What a chat entry line takes, and what the host relays of a joiner's line
// after its name.
const int CHAT_LINE_MAX = 300;

// mesg to every connected chat connection.
void broadcast_chat_message(const std::string& mesg);

// A joiner's line as the host relays it, or "" to drop it: it must begin with
// the sender's name and ": " (else that goes in front), and what follows is
// cut to CHAT_LINE_MAX bytes. An empty name is never relayed.
std::string relayed_chat_line(const std::string& sender, const std::string& line);

// The host's chat once a tick: str (the entry line's result, NOTHING_YET
// while nothing was entered) goes out as our line, and one line of each
// joiner is relayed. In game (inhostmenu false) a typed command is carried
// out instead of sent. True when a joiner's line arrived.
bool do_hostchat(_listbox* chatbox, const std::string& str, bool inhostmenu);

// The host's chat commands in a running game: "/list" and "/AIify n". True
// when str was one.
bool hostcommand(_listbox* chatbox, const std::string& str);

// A joiner's chat connection is paired with his game connection by proof:
// the host sends him a token on the game connection, and the first chat
// message that shows it makes its connection his. Lines from a chat
// connection nobody holds are dropped.
void send_chat_proof(const std::string& proof);

// A joiner's chat once a tick: str goes to the host as our line, and one line
// the host relayed is shown. True when a line arrived.
bool do_clientchat(_listbox* chatbox, const std::string& str);

// The chat box over a running game, one call a tick with an empty text:
// Enter opens the entry line on the next tick, a line entered goes out once,
// and the box fades out when nothing happens. A non-empty text is a notice
// shown here alone.
void logic_netchat(const std::string& message);
// A joiner's chat link to a host that has gone: the lines it still holds go
// to the chat box over the game, then the link is let go.
void keep_host_chat_leftovers();
