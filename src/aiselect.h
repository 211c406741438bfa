// The production-profile editor of the map editor: a weight and a limit per
// unit type for `theai`, the presets of "ai/" to load into it, and saving it
// as a preset.
#pragma once

#include <string>

// One tick: 2 while open, 0 when Done was clicked.
int do_aiselect();

// Asks for a preset's name: the modal text box, or a test's stand-in. The
// name comes in as the suggestion and goes out typed, or as
// TEXT_BOX_CANCEL.
extern void (*ask_preset_name)(std::string& name);
