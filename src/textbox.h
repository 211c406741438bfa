// A modal box for typing one line of text (a save's or a map's name). It
// takes over the main thread until Enter or Esc, draws itself over the last
// frame, and resets the tick counter when it returns.
#pragma once

#include <string>

// The result after Esc.
extern const char* const TEXT_BOX_CANCEL; // "_CANCEL_"
// The log line written once the box has emptied the key buffer and reads
// keys: keys pressed before it are lost.
extern const char* const TEXT_BOX_WAITING; // "Text box waiting for keys"

// ret holds the initial text (cut to leng characters) and receives the
// result: the typed text, never empty, or TEXT_BOX_CANCEL. Space types a
// blank only when `spaces` is set; an empty title shows no title line.
void text_box(int x, int y, int w, int h, std::string& ret, int leng, bool spaces,
              const std::string& title = "");

// The box's key handling, one key at a time as Allegro's readkey gives it
// (scan code in the high byte, character in the low byte).
struct text_box_input {
    std::string text;
    int leng;
    bool spaces;
    bool done = false;

    text_box_input(const std::string& initial, int leng, bool spaces);
    void key(int k);
};
