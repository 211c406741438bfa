// Keys that close screens. Allegro keeps a press twice: the key's state in
// key[], which a screen reads at its tick, and a character in the key
// buffer, which the text lines read. A press belongs to the screen it
// closes, so a screen that closes on a key keeps a _closing_key for it:
// - a press that began before the screen was entered doesn't close it: the
//   key counts once a tick has seen it up. A screen that isn't polled on a
//   tick of the main loop was left, so its next poll counts as an entry
//   (for screens that others close, as the game screen's state does);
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
    unsigned long polled = 0; // the tick of the last poll
};

// Whether `scancode` closed a screen and has not been seen up since: a screen
// that opens on the key waits for a fresh press.
bool closing_key_down(int scancode);

// Called once per tick by the main loop before the screen: while the key
// that last closed a screen is down, and on the tick that sees it up, the
// key buffer is emptied (keys typed meanwhile go with it).
void check_closing_keys();

// The main loop's ticks counted by check_closing_keys: a screen polled once
// a tick that is not told when it opens tells so by a gap.
unsigned long closing_keys_tick();
