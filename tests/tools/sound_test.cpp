// The 22 effects and the music bank the build makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "tools/data_util.h"

using namespace qf_data;

namespace {

struct Wave {
    std::string error;
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

uint32_t le32(const std::string& s, size_t o) {
    return uint32_t(uint8_t(s[o])) | uint32_t(uint8_t(s[o + 1])) << 8 |
           uint32_t(uint8_t(s[o + 2])) << 16 | uint32_t(uint8_t(s[o + 3])) << 24;
}
uint16_t le16(const std::string& s, size_t o) {
    return uint16_t(uint8_t(s[o]) | uint8_t(s[o + 1]) << 8);
}

// Walks the RIFF chunks; any layout fault is reported, not trusted.
Wave parse_wave(const std::string& b) {
    Wave w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        w.error = "not RIFF/WAVE";
        return w;
    }
    if (le32(b, 4) + 8 != b.size()) {
        w.error = "RIFF size does not match";
        return w;
    }
    bool fmt = false;
    for (size_t o = 12; o + 8 <= b.size();) {
        std::string id = b.substr(o, 4);
        uint32_t len = le32(b, o + 4);
        if (o + 8 + len > b.size()) {
            w.error = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt ") {
            if (len < 16 || le16(b, o + 8) != 1) {
                w.error = "not PCM";
                return w;
            }
            w.channels = le16(b, o + 10);
            w.rate = int(le32(b, o + 12));
            w.bits = le16(b, o + 22);
            fmt = true;
        } else if (id == "data") {
            if (!fmt || w.bits != 16) {
                w.error = "data before fmt or not 16-bit";
                return w;
            }
            for (uint32_t i = 0; i + 1 < len; i += 2)
                w.samples.push_back(int16_t(le16(b, o + 8 + i)));
        }
        o += 8 + len + (len & 1);
    }
    if (!fmt) w.error = "no fmt chunk";
    return w;
}

const char* const EFFECTS[22] = {
    "01_antiair.wav",  "02_autogun.wav",    "03_bombs.wav",     "04_chopper.wav",
    "05_click.wav",    "06_engine.wav",     "07_explosion.wav", "08_jet.wav",
    "09_march.wav",    "10_mdtankfire.wav", "11_missile.wav",   "12_seaboat.wav",
    "13_tank.wav",     "14_tankfire.wav",   "15_tiledown.wav",  "16_torpedo.wav",
    "17_unitdown.wav", "18_explode2.wav",   "19_win.wav",       "20_defeat.wav",
    "21_teleport.wav", "22_shothit1.wav"};

} // namespace

// Exactly the 22 files, each mono 16-bit PCM, short, loud enough, not
// clipped, and starting at once (the game plays them on the event).
TEST(SoundEffects, TwentyTwoShortWaves) {
    std::vector<std::string> files = list_files(root() + "/data/sfx");
    ASSERT_EQ(files.size(), 22u);
    for (int i = 0; i < 22; i++) {
        SCOPED_TRACE(EFFECTS[i]);
        EXPECT_EQ(files[size_t(i)], EFFECTS[i]);
        Wave w = parse_wave(read_text(root() + "/data/sfx/" + EFFECTS[i]));
        ASSERT_EQ(w.error, "");
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 22050);
        ASSERT_FALSE(w.samples.empty());
        EXPECT_LT(w.samples.size(), size_t(3 * 22050));
        int peak = 0, first = 0;
        for (size_t k = 0; k < w.samples.size(); k++)
            peak = std::max(peak, std::abs(int(w.samples[k])));
        for (size_t k = 0; k < 441 && k < w.samples.size(); k++)
            first = std::max(first, std::abs(int(w.samples[k])));
        EXPECT_GT(peak, 16000);
        EXPECT_LT(peak, 32767);
        EXPECT_GT(first, 500) << "silence at the start";
    }
}

// "QFMB", a count of 6, a table of offsets and sizes, then six WAVE files
// that fill the rest of the file in order; each song lasts 30 to 90 s.
TEST(MusicBank, LayoutAndSongs) {
    std::string b = read_text(root() + "/data/music.fsb");
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(b.substr(0, 4), "QFMB");
    ASSERT_EQ(le32(b, 4), 6u);
    size_t expect = 8 + 6 * 8;
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE("song " + std::to_string(i));
        uint32_t off = le32(b, 8 + 8 * size_t(i)), size = le32(b, 12 + 8 * size_t(i));
        EXPECT_EQ(off, expect);
        ASSERT_LE(size_t(off) + size, b.size());
        expect = size_t(off) + size;
        Wave w = parse_wave(b.substr(off, size));
        ASSERT_EQ(w.error, "");
        ASSERT_GT(w.rate, 0);
        double seconds = double(w.samples.size()) / w.channels / w.rate;
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 90.0);
        // The loop joins without a click: the step from the last sample to
        // the first is no larger than 99 in 100 of the steps inside it.
        std::vector<int> steps;
        for (size_t k = 1; k < w.samples.size(); k++)
            steps.push_back(std::abs(w.samples[k] - w.samples[k - 1]));
        std::sort(steps.begin(), steps.end());
        EXPECT_LE(std::abs(w.samples.front() - w.samples.back()), steps[steps.size() * 99 / 100]);
    }
    EXPECT_EQ(expect, b.size());
}
