// qf_sound: writes the 22 effects into data/sfx and the six songs into the
// music bank data/music.fsb.
// Usage: qf_sound <data dir>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "tools/sound/sfx.h"

// Rebuilds the sound data under the given directory: sfx is emptied and refilled with a levelled,
// faded WAV per effect, then the songs are rendered, encoded and packed into one bank. It exits
// with 2 on wrong arguments and with 1 at the first output that cannot be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qf_sound <data dir>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::string data = argv[1];
    std::error_code ec;
    fs::remove_all(data + "/sfx", ec);
    fs::create_directories(data + "/sfx", ec);
    for (const synth::Effect& e : synth::effects()) {
        synth::Buffer b = e.make();
        synth::normalise(b, 0.9f);
        synth::fade_out(b, 0.01);
        if (!synth::write_wav(data + "/sfx/" + e.file, b)) {
            std::fprintf(stderr, "qf_sound: cannot write %s\n", e.file.c_str());
            return 1;
        }
    }
    std::vector<std::string> wavs;
    // Songs arrive already levelled by render, and a fade here would break their loop.
    for (const synth::Buffer& b : synth::songs()) wavs.push_back(synth::wav_bytes(b));
    std::string bank = synth::music_bank(wavs);
    const std::string path = data + "/music.fsb";
    if (!files::write_atomically(path, bank)) {
        std::fprintf(stderr, "qf_sound: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
