/*
 * Converts note names to pitches, mixes sample buffers and packs them as WAVE bytes. A buffer gets
 * its length from make, and add mixes into it without growing it, dropping what runs past the end.
 * Sums may exceed 1 while mixing; wav_bytes clips them, so any normalise call belongs before
 * writing.
 */
#include "tools/sound/synth.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdio>

namespace synth {

double note_hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

int parse_note(const std::string& s) {
    if (s.empty() || s == "r") return -1;
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    char l = s[0];
    if (l < 'A' || l > 'G') return -1;
    int n = base[l - 'A'];
    size_t i = 1;
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) n += s[i++] == '#' ? 1 : -1;
    int oct = std::atoi(s.c_str() + i);
    // "Bb3" gives 11 - 1 = 10, then (3 + 1) * 12 + 10 = 58.
    return (oct + 1) * 12 + n;
}

Buffer make(double seconds) {
    return Buffer(size_t(seconds * RATE), 0.0f);
}

void add(Buffer& dst, const Buffer& src, size_t at, float gain) {
    for (size_t i = 0; i < src.size() && at + i < dst.size(); i++) dst[at + i] += src[i] * gain;
}

void normalise(Buffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    // A silent or empty buffer has no peak to divide by.
    if (m <= 0) return;
    for (float& v : b) v *= peak / m;
}

void fade_out(Buffer& b, double seconds) {
    size_t n = std::min(b.size(), size_t(seconds * RATE));
    for (size_t i = 0; i < n; i++) b[b.size() - n + i] *= 1.0f - float(i) / n;
}

static void put16(std::string& s, uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}
static void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xff);
}

std::string wav_bytes(const Buffer& b) {
    std::string s;
    uint32_t data = uint32_t(b.size() * 2);
    s += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 36 bytes of remaining headers plus the
    // samples.
    put32(s, 36 + data);
    s += "WAVE";
    s += "fmt ";
    put32(s, 16);
    put16(s, 1); // PCM
    put16(s, 1); // mono
    put32(s, RATE);
    put32(s, RATE * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, data);
    for (float v : b) {
        float c = std::max(-1.0f, std::min(1.0f, v));
        put16(s, uint16_t(int16_t(std::lround(c * 32767))));
    }
    return s;
}

bool write_wav(const std::string& path, const Buffer& b) {
    return files::write_atomically(path, wav_bytes(b)).ok();
}

} // namespace synth
