// The six songs: a chord progression, a melody and a groove each, played by
// a small band of synthesised instruments. Every song is rendered with a
// tail that is folded back onto its start, so that it loops without a seam.
#include <algorithm>
#include <sstream>

#include "tools/sound/sfx.h"

namespace synth {

namespace {

// Turns songs written as text into looping sample buffers, and packs encoded songs into one bank.
// songs() lists the tables and hands each to render, which walks the bars for pad, bass, arpeggio
// and drums, then reads the melody into a separate buffer for its echo. The instrument functions
// add to a buffer from a given sample index and stop at its end, so notes may overlap freely.
// Folding the tail, shaping and levelling have to come after the last note is in. music_bank
// stands apart and works on already encoded strings.
enum Lead { SQUARE, BRASS, FLUTE, BELL };

// A bar is four beats, so the number of chords alone sets the loop length, and the melody has to
// be matched to it by hand: 16 chords leave room for 64 beats from bar 0. Entries in songs() are
// filled by position, so the field order matters.
struct Song {
    double bpm;
    std::vector<std::string> chords; // one per bar
    int melody_bar;                  // bar where the melody starts
    std::string melody;              // "E5:1 G5:0.5 r:1 ..." (beats)
    Lead lead;
    std::string drums; // 16 steps per bar: k kick, s snare, h hat, o open hat, t tom
    std::string fill;  // drum pattern of every fourth bar
    bool arp;
    bool bass_eighths;
    // Gain of a single voice. pad_chord plays three voices per chord note, so a triad sums nine of
    // them.
    float pad_gain;
};

// Splits a chord name into root and quality and returns the semitones above the root. "Bbm" takes
// two characters for the root and leaves "m", giving 0, 3, 7. A quality not listed here falls back
// to the major triad. Index 2 is the fifth in every list, which the bass line in render relies on.
std::vector<int> chord_tones(const std::string& c, int& root) {
    root =
        parse_note(c.substr(0, (c.size() > 1 && (c[1] == '#' || c[1] == 'b')) ? 2 : 1) + "0") % 12;
    std::string q = c.substr((c.size() > 1 && (c[1] == '#' || c[1] == 'b')) ? 2 : 1);
    std::vector<int> iv = {0, 4, 7};
    if (q == "m") iv = {0, 3, 7};
    if (q == "7") iv = {0, 4, 7, 10};
    if (q == "m7") iv = {0, 3, 7, 10};
    if (q == "sus") iv = {0, 5, 7};
    return iv;
}

// Rises to 1 over a, falls to s over d, then holds.
float adsr(double t, double dur, double a, double d, float s, double r) {
    float v;
    if (t < a)
        v = float(t / a);
    else if (t < a + d)
        v = 1 - (1 - s) * float((t - a) / d);
    else
        v = s;
    // The release scales whatever level the note has reached, so a note shorter than its attack
    // and decay still fades without a jump. With s = 0.8, halfway through the release the result
    // is 0.4.
    if (t > dur) v *= float(std::max(0.0, 1 - (t - dur) / r));
    return v;
}

void lead_note(Buffer& out, size_t at, double hz, double dur, Lead type, float gain) {
    const double rel = type == BELL ? 0.6 : 0.15;
    size_t n = size_t((dur + rel) * RATE);
    Svf f;
    double ph = 0, mph = 0;
    for (size_t i = 0; i < n && at + i < out.size(); i++) {
        double t = double(i) / RATE;
        double vib = t > 0.18 ? 1 + 0.005 * std::sin(TAU * 5.2 * t) : 1;
        // Phase is accumulated rather than computed from t, so the vibrato bends the pitch without
        // a jump in the waveform.
        ph += hz * vib / RATE;
        double p = ph - std::floor(ph);
        float s = 0, e = 0;
        switch (type) {
        case SQUARE:
            e = adsr(t, dur, 0.01, 0.15, 0.65f, rel);
            // A pulse that is high for 32% of the cycle. The filter setting follows the envelope,
            // from 900 at silence to 3100 at the peak and 2330 at the 0.65 sustain.
            s = f.run(p < 0.32 ? 1.0f : -1.0f, float(900 + 2200 * e), 0.9f);
            break;
        case BRASS:
            e = adsr(t, dur, 0.04, 0.2, 0.8f, rel);
            // The extra ramp makes the tone open later than the loudness does: at 0.04 s the
            // envelope is already 1, but the ramp is 2/3 and the setting only about 2167.
            s = f.run(float(2 * p - 1), float(500 + 2500 * e * std::min(1.0, t / 0.06)), 0.8f);
            break;
        case FLUTE:
            e = adsr(t, dur, 0.05, 0.1, 0.85f, rel);
            s = float(std::sin(TAU * p) * 0.85 + std::sin(2 * TAU * p) * 0.15);
            break;
        case BELL:
            // The bell ignores adsr and decays from the strike, more slowly for long notes; the 3
            // ms ramp keeps the start from clicking.
            e = float(std::exp(-t / std::max(0.35, dur * 0.8))) * std::min(1.0f, float(t / 0.003));
            mph += TAU * hz * 3.5 / RATE;
            // Phase modulation at 3.5 times the pitch. Its depth starts at 1.2 and dies away, so a
            // bright strike settles into a nearly plain sine.
            s = float(std::sin(TAU * p + 1.2 * std::exp(-t * 4) * std::sin(mph)));
            break;
        }
        out[at + i] += s * e * gain;
    }
}

// Notes ring 0.5 s past dur while the next chord takes 0.25 s to rise, so successive bars blend
// into each other.
void pad_chord(Buffer& out, size_t at, const std::vector<int>& notes, double dur, float gain) {
    size_t n = size_t((dur + 0.5) * RATE);
    for (int note : notes) {
        double hz = note_hz(note);
        for (int d = -1; d <= 1; d++) {
            // Three copies at -0.35%, 0 and +0.35% beat slowly against each other. Their different
            // starting phases keep them from lining up at the attack, and each needs its own
            // filter state.
            double h = hz * (1 + d * 0.0035);
            OnePole lp;
            lp.set(1100);
            double ph = d * 0.33;
            for (size_t i = 0; i < n && at + i < out.size(); i++) {
                double t = double(i) / RATE;
                ph += h / RATE;
                float saw = float(2 * (ph - std::floor(ph)) - 1);
                out[at + i] += lp.lp(saw) * adsr(t, dur, 0.25, 0.3, 0.8f, 0.5) * gain;
            }
        }
    }
}

void bass_note(Buffer& out, size_t at, double hz, double dur, float gain) {
    size_t n = size_t((dur + 0.05) * RATE);
    Svf f;
    double ph = 0;
    for (size_t i = 0; i < n && at + i < out.size(); i++) {
        double t = double(i) / RATE;
        ph += hz / RATE;
        double p = ph - std::floor(ph);
        float e = adsr(t, dur, 0.005, 0.12, 0.6f, 0.05);
        // The filter setting drops from 950 towards 250, which gives the note a bright start; the
        // unfiltered sine keeps the fundamental strong after that.
        float s = f.run(float(2 * p - 1), float(250 + 700 * std::exp(-t * 12)), 0.9f) +
                  0.6f * float(std::sin(TAU * p));
        out[at + i] += s * e * gain;
    }
}

void pluck(Buffer& out, size_t at, double hz, float gain) {
    // The length is fixed, whatever the tempo; by 0.3 s the decay is down to about 2%.
    size_t n = size_t(0.3 * RATE);
    double ph = 0;
    OnePole lp;
    lp.set(2500);
    for (size_t i = 0; i < n && at + i < out.size(); i++) {
        double t = double(i) / RATE;
        ph += hz / RATE;
        float sq = (ph - std::floor(ph)) < 0.5 ? 1.0f : -1.0f;
        out[at + i] += lp.lp(sq) * float(std::exp(-t / 0.08)) * gain;
    }
}

// Adds one hit of the given kind; an unknown letter adds nothing. The seed fixes the noise, so the
// same song renders the same way each time.
void drum(Buffer& out, size_t at, char kind, uint32_t seed) {
    Rng r(seed);
    if (kind == 'k') {
        double ph = 0;
        for (size_t i = 0; i < size_t(0.3 * RATE) && at + i < out.size(); i++) {
            double t = double(i) / RATE;
            // The pitch drops from 155 Hz towards 45 Hz, so the phase is summed step by step to
            // keep the sweep smooth.
            ph += TAU * (45 + 110 * std::exp(-t * 30)) / RATE;
            out[at + i] += float(std::sin(ph) * std::exp(-t / 0.12)) * 0.9f;
        }
    } else if (kind == 's') {
        Svf f;
        for (size_t i = 0; i < size_t(0.22 * RATE) && at + i < out.size(); i++) {
            double t = double(i) / RATE;
            float n = f.bp(r.next(), 2200, 0.5f) * float(std::exp(-t / 0.07));
            float tone = float(std::sin(TAU * 185 * t) * std::exp(-t / 0.04));
            out[at + i] += (n * 0.9f + tone * 0.5f) * 0.55f;
        }
    } else if (kind == 'h' || kind == 'o') {
        OnePole hp;
        hp.set(6000);
        double dec = kind == 'h' ? 0.025 : 0.14;
        // Five decay times bring the level below 1%, so the cut at the end is not heard.
        for (size_t i = 0; i < size_t((dec * 5) * RATE) && at + i < out.size(); i++) {
            double t = double(i) / RATE;
            out[at + i] += hp.hp(r.next()) * float(std::exp(-t / dec)) * 0.22f;
        }
    } else if (kind == 't') {
        double ph = 0;
        for (size_t i = 0; i < size_t(0.35 * RATE) && at + i < out.size(); i++) {
            double t = double(i) / RATE;
            ph += TAU * (90 + 60 * std::exp(-t * 10)) / RATE;
            out[at + i] += float(std::sin(ph) * std::exp(-t / 0.15)) * 0.55f;
        }
    }
}

Buffer render(const Song& s) {
    const double beat = 60.0 / s.bpm;
    const size_t bars = s.chords.size();
    const size_t loop = size_t(bars * 4 * beat * RATE);
    const size_t tail = size_t(3.0 * RATE);
    Buffer mix(loop + tail, 0.0f), lead(loop + tail, 0.0f);
    auto pos = [&](double beats) { return size_t(beats * beat * RATE); };
    for (size_t b = 0; b < bars; b++) {
        int root;
        std::vector<int> iv = chord_tones(s.chords[b], root);
        std::vector<int> pad;
        // Folds each chord note into the range 65 to 76, so that the pad moves little between
        // chords. For G the pitch classes 7, 11 and 2 become 67, 71 and 74.
        for (int v : iv)
            pad.push_back(60 + ((root + v) % 12 < 5 ? 12 : 0) + (root + v) % 12 - 12 + 12);
        pad_chord(mix, pos(b * 4.0), pad, 4 * beat, s.pad_gain);
        double bass_hz = note_hz(36 + root);
        if (s.bass_eighths) {
            for (int k = 0; k < 8; k++)
                bass_note(mix, pos(b * 4.0 + k * 0.5), k % 2 ? bass_hz * 2 : bass_hz, beat * 0.45,
                          0.28f);
        } else {
            for (int k = 0; k < 4; k++) {
                // The third beat plays the fifth of the chord, the others its root.
                double hz = k == 2 ? note_hz(36 + root + iv[2]) : bass_hz;
                bass_note(mix, pos(b * 4.0 + k), hz, beat * 0.9, 0.3f);
            }
        }
        if (s.arp)
            for (int k = 0; k < 8; k++) {
                int note = 72 + root + iv[size_t(k) % iv.size()] + (k >= 4 ? 12 : 0);
                // One octave down is enough, as the highest possible sum is 105. In Am, k = 5
                // gives 100 and is played as 88.
                if (note > 96) note -= 12;
                pluck(mix, pos(b * 4.0 + k * 0.5), note_hz(note), 0.07f);
            }
        const std::string& pat = (b % 4 == 3 && !s.fill.empty()) ? s.fill : s.drums;
        // Each step gets its own nonzero seed, so repeated hats and snares do not share the same
        // noise.
        for (size_t k = 0; k < pat.size() && k < 16; k++)
            if (pat[k] != '.') drum(mix, pos(b * 4.0 + k * 0.25), pat[k], uint32_t(b * 16 + k + 1));
    }
    std::istringstream in(s.melody);
    std::string tok;
    double t = s.melody_bar * 4.0;
    // Tokens are split at white space and each needs its colon. A negative note is a rest: nothing
    // is played, but t still advances. Notes sound for 92% of their length, which leaves a small
    // gap before the next.
    while (in >> tok) {
        size_t c = tok.find(':');
        int note = parse_note(tok.substr(0, c));
        double d = std::atof(tok.c_str() + c + 1);
        if (note >= 0) lead_note(lead, pos(t), note_hz(note), d * beat * 0.92, s.lead, 0.32f);
        t += d;
    }
    // Echo on the melody, three eighths late.
    size_t delay = pos(0.75);
    // Runs forward in place and so reads samples that already hold an echo: the repeats come back
    // at 0.3, 0.09, 0.027 and so on, and those past the loop end land in the tail.
    for (size_t i = delay; i < lead.size(); i++) lead[i] += lead[i - delay] * 0.3f;
    for (size_t i = 0; i < mix.size(); i++) mix[i] += lead[i];
    // Whatever rings past the loop end is added to the beginning, where it would sound on a
    // repeat. The loop has to be at least as long as the 3 s tail for all of it to be kept; the
    // shortest song here lasts 32 s.
    for (size_t i = 0; i < tail; i++) mix[i] += mix[loop + i];
    mix.resize(loop);
    // Shaping comes after the fold, so that the summed start is limited together with the rest,
    // and before levelling, which sets the final volume.
    for (float& v : mix) v = std::tanh(v * 0.9f);
    normalise(mix, 0.8f);
    return mix;
}

std::vector<std::string> repeat(const std::vector<std::string>& v, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.insert(out.end(), v.begin(), v.end());
    return out;
}

} // namespace

std::vector<Buffer> songs() {
    // The position in this list becomes the song's index in the bank, so reordering it changes
    // which song an index selects.
    std::vector<Song> list;
    // 0 MENU_THEME: calm, C major.
    list.push_back({96, repeat({"C", "Am", "F", "G"}, 4), 0,
                    "E5:1 G5:1 E5:1 D5:1 C5:1.5 E5:0.5 A4:2 F4:1 A4:1 C5:1 F5:1 E5:1.5 D5:0.5 D5:2 "
                    "E5:1 G5:1 C6:1 B5:1 A5:1.5 G5:0.5 E5:2 F5:1 E5:1 D5:1 C5:1 D5:2 G4:2 "
                    "G5:2 E5:1 G5:1 A5:2 C6:1 A5:1 F5:1.5 E5:0.5 D5:1 C5:1 B4:1 D5:1 G5:2 "
                    "E5:1 G5:1 E5:1 D5:1 C5:1.5 E5:0.5 A4:2 F4:1 A4:1 C5:1 D5:1 B4:1 D5:1 C5:2",
                    FLUTE, "k...h...k.k.h...", "k...h...k.k.h.t.", true, false, 0.05f});
    // 1 COBALT_THEME: driving, D minor.
    list.push_back(
        {120,
         {"Dm", "Bb", "C", "Am", "Dm", "Bb", "C", "Am", "Dm", "Bb", "C", "Am", "Dm", "Bb", "C",
          "A"},
         0,
         "D5:0.5 F5:0.5 A5:1 G5:0.5 F5:0.5 E5:1 D5:0.5 F5:0.5 Bb5:1 A5:1 F5:1 "
         "E5:0.5 G5:0.5 C6:1 Bb5:0.5 A5:0.5 G5:1 A5:2 E5:2 "
         "D5:0.5 F5:0.5 A5:1 G5:0.5 F5:0.5 E5:1 F5:1 D5:1 Bb4:1 D5:1 E5:1 G5:1 E5:1 C5:1 E5:3 r:1 "
         "A5:1 A5:0.5 G5:0.5 F5:1 A5:1 Bb5:1.5 A5:0.5 F5:2 G5:1 G5:0.5 F5:0.5 E5:1 G5:1 "
         "A5:1.5 G5:0.5 E5:2 F5:1 A5:1 D6:1 C6:1 Bb5:1 A5:1 F5:1 D5:1 E5:1 G5:1 C5:1 E5:1 A4:2 "
         "C#5:2",
         SQUARE,
         "k.h.s.h.k.khs.h.",
         "k.h.s.h.k.kts.tt",
         true,
         true,
         0.04f});
    // 2 CRIMSON_THEME: martial, E minor.
    list.push_back(
        {108,
         {"Em", "C", "D", "B", "Em", "C", "Am", "B", "Em", "C", "D", "B", "Em", "C", "D", "B"},
         0,
         "E5:1 E5:0.5 E5:0.5 G5:1 B5:1 C6:1.5 B5:0.5 A5:1 G5:1 F#5:1 A5:1 D5:1 F#5:1 D#5:2 B4:2 "
         "E5:1 E5:0.5 E5:0.5 G5:1 B5:1 C6:1 E6:1 D6:1 C6:1 C6:1 B5:0.5 A5:0.5 E5:2 F#5:1 D#5:1 "
         "B4:2 "
         "G5:1.5 F#5:0.5 E5:1 B4:1 C5:1 E5:1 G5:2 A5:1.5 G5:0.5 F#5:1 D5:1 B4:1 D#5:1 F#5:2 "
         "E5:1 E5:0.5 E5:0.5 G5:1 B5:1 C6:1.5 B5:0.5 A5:1 G5:1 F#5:1 A5:1 D5:1 F#5:1 D#5:2 B4:2",
         BRASS,
         "k..sk.s.k.ssk.s.",
         "k..sk.s.k.sstttt",
         false,
         false,
         0.06f});
    // 3 PINE_THEME: folk, G major.
    list.push_back(
        {100, repeat({"G", "Em", "C", "D"}, 4), 0,
         "D5:1 G5:1 B5:1 A5:0.5 G5:0.5 E5:1 G5:1 B4:2 C5:1 E5:1 G5:1 E5:1 F#5:1.5 E5:0.5 D5:2 "
         "D5:1 G5:1 B5:1 D6:1 E6:1 D6:0.5 B5:0.5 G5:2 E5:1 G5:1 C6:1 B5:0.5 A5:0.5 A5:2 F#5:1 D5:1 "
         "B5:1.5 A5:0.5 G5:1 D5:1 E5:1 G5:0.5 F#5:0.5 E5:2 C5:1 E5:0.5 G5:0.5 C6:1 B5:1 A5:3 r:1 "
         "D5:1 G5:1 B5:1 A5:0.5 G5:0.5 E5:1 G5:1 B4:2 C5:1 E5:1 A5:1 G5:1 A5:1 F#5:1 G5:2",
         BELL, "k..hk.h.k..hk.h.", "k..hk.h.k.tht.t.", false, false, 0.05f});
    // 4 TITLE_THEME: heroic, C minor.
    list.push_back(
        {112,
         {"Cm", "Ab", "Eb", "Bb", "Cm", "Ab", "Eb", "Bb", "Cm", "Ab", "Bb", "Bb", "Ab", "Bb",
          "Cm", "Cm", "Ab", "Bb", "G",  "G",  "Cm", "Ab", "Eb", "Bb", "Fm", "Ab", "G",  "G"},
         4,
         "G4:1 C5:1 Eb5:1.5 D5:0.5 C5:1 Ab4:1 C5:1 Eb5:1 G5:2 F5:1 Eb5:1 D5:2 Bb4:2 "
         "G4:1 C5:1 Eb5:1 G5:1 Ab5:1.5 G5:0.5 F5:1 Eb5:1 F5:1 D5:1 Bb4:1 D5:1 F5:4 "
         "Eb5:1 Ab5:1 C6:2 Bb5:1 F5:1 D5:2 Eb5:1 G5:1 C6:1.5 Bb5:0.5 G5:4 "
         "Ab5:1 G5:1 F5:1 Eb5:1 D5:1 Eb5:1 F5:2 G5:2 D5:1 B4:1 G4:4 "
         "G4:1 C5:1 Eb5:1.5 D5:0.5 C5:1 Ab4:1 C5:1 Eb5:1 G5:2 F5:1 Eb5:1 D5:2 Bb4:2 "
         "F5:1 Ab5:1 C6:2 Eb6:1.5 C6:0.5 Ab5:2 G5:2 F5:1 D5:1 B4:2 D5:2",
         BRASS,
         "k...s..hk.k.s..h",
         "k...s..hk.k.sttt",
         true,
         false,
         0.06f});
    // 5 VICTORY_THEME: fanfare, F major.
    list.push_back(
        {120,
         {"F", "Bb", "C", "F", "F", "Bb", "Gm", "C", "Dm", "Bb", "F", "C", "Bb", "C", "F", "F"},
         0,
         "C5:0.5 C5:0.5 C5:0.5 F5:0.5 A5:2 Bb5:1 A5:1 G5:1 F5:1 E5:1 G5:1 C6:2 A5:3 r:1 "
         "C5:0.5 C5:0.5 C5:0.5 F5:0.5 A5:2 D6:1 C6:1 Bb5:1 A5:1 G5:1 Bb5:1 D6:2 C6:3 r:1 "
         "A5:1 F5:1 D5:1 F5:1 Bb5:2 F5:2 A5:1 C6:1 F6:2 E6:2 C6:2 "
         "D6:1 C6:1 Bb5:1 D6:1 C6:1 Bb5:1 G5:1 E5:1 F5:2 A5:1 C6:1 F6:3 r:1",
         BRASS,
         "k.h.s.h.k.h.s.hh",
         "k.h.s.h.k.ttsttt",
         true,
         true,
         0.05f});
    std::vector<Buffer> out;
    for (const Song& s : list) out.push_back(render(s));
    return out;
}

// Layout: the four-letter tag, the count, an offset and size pair per song, then the data in the
// same order. Numbers are 32 bits, so the whole bank has to stay below 4 GiB.
std::string music_bank(const std::vector<std::string>& wavs) {
    std::string s = "QFMB";
    auto put32 = [&](uint32_t v) {
        // Writes the low byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xff);
    };
    put32(uint32_t(wavs.size()));
    // Offsets count from the start of the bank. With six songs the header takes 8 + 48 bytes, so
    // the first song begins at 56.
    uint32_t off = uint32_t(8 + 8 * wavs.size());
    for (const std::string& w : wavs) {
        put32(off);
        put32(uint32_t(w.size()));
        off += uint32_t(w.size());
    }
    for (const std::string& w : wavs) s += w;
    return s;
}

} // namespace synth
