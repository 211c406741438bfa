// A small synthesiser: oscillators, noise, filters, envelopes, a note
// sequencer for the songs, and RIFF/WAVE output (mono 16-bit PCM).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int RATE = 22050;
constexpr double TAU = 6.283185307179586;

using Buffer = std::vector<float>;

double note_hz(int midi);
// "C4", "F#5", "Bb3" -> MIDI number; -1 for a rest ("r").
int parse_note(const std::string& s);

struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    float next() { // -1..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s & 0xffffff) / float(0x800000) - 1.0f;
    }
};

struct OnePole { // low-pass; high-pass is input minus this
    float a = 0, z = 0;
    void set(float hz) { a = float(1 - std::exp(-TAU * hz / RATE)); }
    float lp(float x) { return z += a * (x - z); }
    float hp(float x) { return x - lp(x); }
};

struct Svf { // state-variable filter
    float low = 0, band = 0;
    float run(float x, float hz, float q) {
        float f = float(2 * std::sin(M_PI * std::min(hz, RATE / 4.0f) / RATE));
        low += f * band;
        float high = x - low - q * band;
        band += f * high;
        return low;
    }
    float bp(float x, float hz, float q) {
        run(x, hz, q);
        return band;
    }
};

Buffer make(double seconds);
void add(Buffer& dst, const Buffer& src, size_t at, float gain = 1.0f);
void normalise(Buffer& b, float peak);
void fade_out(Buffer& b, double seconds);
bool write_wav(const std::string& path, const Buffer& b);
std::string wav_bytes(const Buffer& b);

} // namespace synth
