// Sound on the null backend, from effect files and a music bank written into
// the test's own data folder, so a test can tell which effects and songs the
// game started: effect n is n + 1 frames long, and song s holds frames
// s * 4096 + position.
#pragma once

#include "allegro_env.h"
#include "platform/snd.h"
#include "settings.h"
#include "sound.h"
#include "testutil.h"

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qf_test {

inline void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>(v >> 8 & 0xff);
}
inline void put32(std::string& b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// A mono 16-bit WAVE file of the given frames.
inline std::string wav(const std::vector<int>& frames, unsigned rate = 4096) {
    std::string data;
    for (int f : frames) put16(data, static_cast<unsigned>(f) & 0xffff);
    std::string body = "WAVEfmt ";
    put32(body, 16);
    put16(body, 1);
    put16(body, 1);
    put32(body, rate);
    put32(body, rate * 2);
    put16(body, 2);
    put16(body, 16);
    body += "data";
    put32(body, static_cast<unsigned>(data.size()));
    body += data;
    std::string out = "RIFF";
    put32(out, static_cast<unsigned>(body.size()));
    return out + body;
}

const int SONG_FRAMES = 2048;
inline std::string song(int s) {
    std::vector<int> f;
    for (int i = 0; i < SONG_FRAMES; ++i) f.push_back(s * 4096 + i);
    return wav(f);
}

inline std::string bank(int songs) {
    std::vector<std::string> body;
    for (int s = 0; s < songs; ++s) body.push_back(song(s));
    std::string head = "QFMB";
    put32(head, static_cast<unsigned>(songs));
    unsigned off = 8 + 8 * static_cast<unsigned>(songs);
    std::string rest;
    for (const std::string& b : body) {
        put32(head, off);
        put32(head, static_cast<unsigned>(b.size()));
        off += static_cast<unsigned>(b.size());
        rest += b;
    }
    return head + rest;
}

// Writes "data/sfx/" and "data/music.fsb" into the working directory (a
// TempDir), all effects but `missing_effect`.
inline void write_sound_data(int missing_effect = -1) {
    mkdir("data", 0755);
    mkdir("data/sfx", 0755);
    for (int n = 0; n < NUM_SOUND_EFFECTS; ++n)
        if (n != missing_effect)
            write_file(std::string("data/sfx/") + EFFECT_FILES[n],
                       wav(std::vector<int>(n + 1, 100)));
    write_file("data/music.fsb", bank(6));
}

// Sound up on a null device with the data above, as start-up brings it up.
class SoundRig {
public:
    bool start() {
        start_allegro_headless();
        write_sound_data();
        global.sound = init_sound(&backend);
        if (global.sound) load_sounds();
        return global.sound;
    }
    ~SoundRig() {
        shutdown_sound();
        snd::shutdown();
        global.sound = false;
    }
    // The effects started since the last call, by number.
    std::vector<int> effects() {
        std::vector<int> n;
        for (const auto& s : backend.started) n.push_back(static_cast<int>(s.sound->frames()) - 1);
        backend.started.clear();
        backend.finish_effects();
        return n;
    }
    // The song whose buffer was filled last; -1 when none plays.
    int song() const {
        if (!backend.stream_open || backend.filled.empty()) return -1;
        return backend.filled.back()[0] / 4096;
    }
    snd::NullBackend backend;
};

} // namespace qf_test
