// Keys that close screens. Allegro keeps a press twice: the key's state in
// key[], which a screen reads at its tick, and a character in the key
// buffer, which the text lines read. A press belongs to the screen it
// closes, so a screen that closes on a key keeps a _closing_key for it:
// - a press that began before the screen was entered doesn't close it: the
//   key counts once a tick has seen it up;
// - the press that closes it is consumed: the key buffer is emptied, and kept
//   empty while the key stays down, so neither the press nor its repeats are
//   typed into the next screen's text line.
#pragma once

class _closing_key {
public:
    explicit _closing_key(int scancode) : code(scancode) {}
    // On entering the screen.
    void reset() { was_up = false; }
    // Once a tick: whether the key closes the screen now.
    bool pressed();

private:
    int code;
    bool was_up = false;
};

// Whether `scancode` closed a screen and has not been seen up since: a screen
// that opens on the key waits for a fresh press.
bool closing_key_down(int scancode);

// Called once per tick by the main loop before the screen: while the key
// that last closed a screen is down, and on the tick that sees it up, the
// key buffer is emptied (keys typed meanwhile go with it).
void check_closing_keys();
