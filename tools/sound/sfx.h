#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/sound/synth.h"

namespace synth {

struct Effect {
    std::string file;
    std::function<Buffer()> make;
};

// The 22 effects in the game's order of effect numbers.
std::vector<Effect> effects();

// The six songs in the bank's order, each a seamless loop.
std::vector<Buffer> songs();

// The music bank: "QFMB", count, count x {offset, size}, then the WAVE files.
std::string music_bank(const std::vector<std::string>& wavs);

} // namespace synth
