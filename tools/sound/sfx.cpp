// The 22 sound effects, each synthesised from oscillators and noise.
#include <algorithm>
#include <functional>

#include "tools/sound/sfx.h"

namespace synth {

namespace {

float env_exp(double t, double decay) {
    return float(std::exp(-t / decay));
}

// A burst of filtered noise with an exponential decay.
Buffer noise_hit(double len, double decay, float cutoff, uint32_t seed, float cutoff_end = -1) {
    // A negative cutoff_end holds the filter at cutoff; otherwise the cutoff slides in a straight
    // line and reaches cutoff_end at len. The seed fixes the noise, so equal arguments give equal
    // samples.
    Buffer b = make(len);
    Rng r(seed);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        float c = cutoff_end < 0 ? cutoff : cutoff + (cutoff_end - cutoff) * float(t / len);
        b[i] = f.run(r.next(), c, 0.7f) * env_exp(t, decay);
    }
    return b;
}

// A sine whose pitch glides exponentially from f0 to f1.
Buffer thump(double len, double f0, double f1, double decay) {
    // The phase is summed sample by sample because the pitch moves; sin(TAU * f * t) with a
    // changing f would give the wrong frequency. The gap to f1 shrinks by exp(-18t): from 220 to
    // 80 Hz, the pitch is about 103 Hz after 0.1 s.
    Buffer b = make(len);
    double ph = 0;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        double f = f1 + (f0 - f1) * std::exp(-t * 18);
        ph += TAU * f / RATE;
        b[i] = float(std::sin(ph)) * env_exp(t, decay);
    }
    return b;
}

Buffer gunshot(uint32_t seed, float bright) {
    Buffer b = noise_hit(0.12, 0.025, 3000 * bright, seed, 900);
    add(b, thump(0.12, 220, 80, 0.03), 0, 0.7f);
    return b;
}

// The scale stretches the body and the thump, in both length and decay, while the opening crack
// stays at 0.08 s. Its 6000 Hz cutoff is held to RATE / 4 by Svf::run. The body takes seed + 1 so
// that its noise differs from the crack's.
Buffer cannon(double scale, uint32_t seed) {
    Buffer b = make(0.9 * scale);
    add(b, noise_hit(0.08, 0.012, 6000, seed), 0, 0.9f);
    add(b, noise_hit(0.9 * scale, 0.22 * scale, 900, seed + 1, 200), 0, 1.0f);
    add(b, thump(0.6 * scale, 160, 38, 0.18 * scale), 0, 1.1f);
    return b;
}

Buffer explosion(double scale, uint32_t seed) {
    Buffer b = make(1.4 * scale);
    add(b, noise_hit(1.4 * scale, 0.35 * scale, 1400, seed, 150), 0, 1.0f);
    add(b, thump(1.0 * scale, 110, 30, 0.3 * scale), 0, 1.2f);
    Rng r(seed + 7);
    for (int k = 0; k < 6; k++) {
        // Maps the -1..1 noise value to 0..1, so each debris burst starts between 0.05 and 0.55 s
        // times scale. At scale 0.8 that is 0.04 to 0.44 s.
        size_t at = size_t((0.05 + 0.5 * (r.next() * 0.5 + 0.5)) * scale * RATE);
        add(b, noise_hit(0.2, 0.05, 2500, seed + 10 + k), at, 0.25f);
    }
    return b;
}

Buffer engine(double len, double hz, float grit, uint32_t seed) {
    Buffer b = make(len);
    Rng r(seed);
    Svf f;
    OnePole lp;
    // Must come before the loop: a OnePole starts with a = 0 and would output only silence.
    lp.set(700);
    double ph = 0;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        double wob = 1 + 0.04 * std::sin(TAU * 7 * t);
        // Here the phase counts cycles, not radians, so its fractional part gives the saw
        // directly. The pulse peaks once per cycle, at the half-way point, and the eighth power
        // keeps it narrow.
        ph += hz * wob / RATE;
        float saw = float(2 * (ph - std::floor(ph)) - 1);
        float pulse = float(std::pow(std::fabs(std::sin(M_PI * ph)), 8.0));
        float n = f.run(r.next(), 400, 0.8f);
        // Fades in over 0.05 s and out over the last 0.15 s, so the sound starts and ends near
        // zero without a click.
        float a = std::min(1.0f, float(t / 0.05)) * std::min(1.0f, float((len - t) / 0.15));
        b[i] = lp.lp(saw * 0.5f + pulse * 0.8f + n * grit) * a;
    }
    return b;
}

// Each note is a MIDI number and a length in steps. A note rings 0.4 s past its own steps and
// overlaps the next one; the 0.6 s of extra buffer leaves room for the last note's tail.
Buffer tone_seq(const std::vector<std::pair<int, double>>& notes, double step, float brightness) {
    double len = 0;
    for (auto& n : notes) len += n.second * step;
    Buffer b = make(len + 0.6);
    double at = 0;
    for (auto& n : notes) {
        double hz = note_hz(n.first), dur = n.second * step + 0.4;
        Buffer v = make(dur);
        for (size_t i = 0; i < v.size(); i++) {
            double t = double(i) / RATE;
            float s = 0;
            // Harmonic h has weight brightness^(h-1) / h. At brightness 0.5 the first three are 1,
            // 0.25 and about 0.083, so a lower value gives a purer tone.
            for (int h = 1; h <= 5; h++)
                s += float(std::sin(TAU * hz * h * t) * std::pow(brightness, h - 1) / h);
            v[i] = s * std::min(1.0f, float(t / 0.01)) * env_exp(t, n.second * step * 0.9);
        }
        add(b, v, size_t(at * RATE), 0.5f);
        at += n.second * step;
    }
    return b;
}

Buffer fx_antiair() {
    Buffer b = make(0.55);
    for (int k = 0; k < 4; k++) {
        add(b, gunshot(100 + k, 1.4f), size_t(k * 0.09 * RATE), 0.8f);
        // Each shot gets a softer thump 0.12 s later. The last starts at 0.39 s and add drops the
        // part beyond the 0.55 s buffer.
        add(b, thump(0.25, 300, 90, 0.06), size_t((k * 0.09 + 0.12) * RATE), 0.4f);
    }
    return b;
}

Buffer fx_autogun() {
    Buffer b = make(0.42);
    // Shots last 0.12 s but start 0.065 s apart, so they overlap. A separate seed for each keeps
    // them from sounding identical.
    for (int k = 0; k < 5; k++) add(b, gunshot(200 + k, 1.0f), size_t(k * 0.065 * RATE), 0.9f);
    return b;
}

Buffer fx_bombs() {
    Buffer b = make(1.3);
    double ph = 0;
    // The whistle fills only the first 0.5 s, falling from 1400 to 500 Hz while getting louder.
    // The first blast starts at 0.48 s, just before it stops, and both blasts end at about 1.25 s,
    // inside the buffer.
    for (size_t i = 0; i < size_t(0.5 * RATE); i++) {
        double t = double(i) / RATE;
        ph += TAU * (1400 - 1800 * t) / RATE;
        b[i] = float(std::sin(ph)) * (0.3f + 0.2f * float(t / 0.5));
    }
    add(b, explosion(0.55, 301), size_t(0.48 * RATE), 1.0f);
    add(b, explosion(0.45, 302), size_t(0.62 * RATE), 0.7f);
    return b;
}

Buffer fx_chopper() {
    Buffer b = make(0.9);
    Rng r(400);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        // The sixth power turns the 13 Hz sine into short beats with quiet gaps, where the 0.2
        // below keeps some noise audible.
        float chop = float(std::pow(0.5 + 0.5 * std::sin(TAU * 13 * t), 6.0));
        float n = f.run(r.next(), 500, 0.6f);
        float a = std::min(1.0f, float(t / 0.08)) * std::min(1.0f, float((0.9 - t) / 0.2));
        b[i] = (n * (0.2f + chop) + 0.3f * float(std::sin(TAU * 26 * t)) * chop) * a;
    }
    return b;
}

Buffer fx_click() {
    Buffer b = make(0.05);
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        b[i] = float(std::sin(TAU * 1800 * t) * 0.6 + std::sin(TAU * 2700 * t) * 0.3) *
               env_exp(t, 0.008);
    }
    return b;
}

Buffer fx_engine() {
    return engine(0.8, 55, 0.6f, 500);
}

Buffer fx_jet() {
    Buffer b = make(1.1);
    Rng r(700);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        float c = float(600 + 2600 * t / 1.1);
        float a = float(std::sin(M_PI * t / 1.1));
        // The last argument is damping, so a smaller value makes a sharper resonance. This 0.35
        // rings more than the 0.7 in noise_hit.
        b[i] = f.bp(r.next(), c, 0.35f) * a;
    }
    return b;
}

Buffer fx_march() {
    Buffer b = make(0.9);
    for (int k = 0; k < 4; k++) {
        add(b, noise_hit(0.12, 0.03, 700, 800 + k), size_t(k * 0.2 * RATE), k % 2 ? 0.7f : 1.0f);
        add(b, thump(0.1, 120, 60, 0.03), size_t(k * 0.2 * RATE), 0.6f);
    }
    return b;
}

Buffer fx_missile() {
    Buffer b = make(1.0);
    Rng r(1000);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        float a = std::min(1.0f, float(t / 0.03)) * env_exp(t, 0.45);
        b[i] = f.bp(r.next(), float(1800 - 900 * t), 0.5f) * a;
    }
    add(b, noise_hit(0.1, 0.02, 4000, 1001), 0, 0.6f);
    return b;
}

Buffer fx_seaboat() {
    Buffer b = engine(1.0, 38, 0.3f, 1100);
    Rng r(1101);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        float wave = 0.5f + 0.5f * float(std::sin(TAU * 1.7 * t));
        // The engine part has already been faded by engine(), so the wash added on top needs its
        // own fade at the end.
        b[i] += f.bp(r.next(), 900, 0.6f) * 0.5f * wave * std::min(1.0f, float((1.0 - t) / 0.2));
    }
    return b;
}

Buffer fx_tank() {
    Buffer b = engine(0.9, 42, 0.8f, 1200);
    for (int k = 0; k < 9; k++) {
        Buffer c = make(0.03);
        // TAU leads the product in the sine, which keeps it in double; i / RATE alone would be an
        // integer division giving zero.
        for (size_t i = 0; i < c.size(); i++)
            c[i] = float(std::sin(TAU * 2200 * i / RATE)) * env_exp(double(i) / RATE, 0.006);
        add(b, c, size_t((0.05 + k * 0.09) * RATE), 0.25f);
    }
    return b;
}

Buffer fx_tiledown() {
    Buffer b = thump(0.09, 400, 180, 0.02);
    add(b, noise_hit(0.05, 0.01, 3000, 1400), 0, 0.3f);
    return b;
}

Buffer fx_torpedo() {
    Buffer b = make(1.0);
    Rng r(1500);
    Svf f;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        // The bubbling rate is the derivative of (18 + 10t)t, that is 18 + 20t, so it climbs from
        // 18 to 38 Hz over the second.
        float bub = 0.5f + 0.5f * float(std::sin(TAU * (18 + 10 * t) * t));
        float a = std::min(1.0f, float(t / 0.05)) * std::min(1.0f, float((1.0 - t) / 0.3));
        b[i] = f.run(r.next(), 500, 0.5f) * (0.4f + bub) * a;
    }
    add(b, thump(0.3, 200, 60, 0.1), 0, 0.5f);
    return b;
}

Buffer fx_unitdown() {
    Buffer b = thump(0.4, 140, 45, 0.12);
    Buffer hiss = noise_hit(0.35, 0.12, 5000, 1600);
    add(b, hiss, size_t(0.08 * RATE), 0.3f);
    return b;
}

Buffer fx_win() {
    // Fanfare: C E G C' with a held major chord.
    Buffer b = tone_seq({{60, 1}, {64, 1}, {67, 1}, {72, 3}}, 0.14, 0.55f);
    // tone_seq plays notes one after another, so each chord note is rendered separately and then
    // mixed. The chord enters at 0.42 s, three steps of 0.14 s, together with the fanfare's fourth
    // note.
    Buffer chord = tone_seq({{72, 5}}, 0.14, 0.5f);
    add(chord, tone_seq({{76, 5}}, 0.14, 0.5f), 0);
    add(chord, tone_seq({{79, 5}}, 0.14, 0.5f), 0);
    add(b, chord, size_t(0.42 * RATE), 0.6f);
    return b;
}

Buffer fx_defeat() {
    return tone_seq({{67, 1}, {66, 1}, {65, 1}, {62, 4}}, 0.2, 0.45f);
}

Buffer fx_teleport() {
    Buffer b = make(1.0);
    double ph = 0, mph = 0;
    for (size_t i = 0; i < b.size(); i++) {
        double t = double(i) / RATE;
        // Rises from 300 Hz to 1800 Hz, passing about 735 Hz half-way. A second oscillator at 1.5
        // times this pitch swings the momentary frequency between -1.5 and 3.5 times f, which
        // gives the metallic colour.
        double f = 300 * std::pow(6.0, t);
        mph += TAU * f * 1.5 / RATE;
        ph += TAU * f / RATE + 2.5 * std::sin(mph) * (TAU * f / RATE);
        float a = float(std::sin(M_PI * t));
        b[i] = float(std::sin(ph)) * a * 0.6f;
    }
    return b;
}

Buffer fx_shothit() {
    Buffer b = noise_hit(0.25, 0.05, 1800, 2100, 300);
    add(b, thump(0.2, 180, 60, 0.05), 0, 0.8f);
    return b;
}

} // namespace

// Builds only the table; samples are computed when a caller invokes make. The lambdas bind a scale
// and seed, letting cannon and explosion serve two entries each.
std::vector<Effect> effects() {
    return {
        {"01_antiair.wav", fx_antiair},
        {"02_autogun.wav", fx_autogun},
        {"03_bombs.wav", fx_bombs},
        {"04_chopper.wav", fx_chopper},
        {"05_click.wav", fx_click},
        {"06_engine.wav", fx_engine},
        {"07_explosion.wav", [] { return explosion(0.8, 600); }},
        {"08_jet.wav", fx_jet},
        {"09_march.wav", fx_march},
        {"10_mdtankfire.wav", [] { return cannon(1.3, 900); }},
        {"11_missile.wav", fx_missile},
        {"12_seaboat.wav", fx_seaboat},
        {"13_tank.wav", fx_tank},
        {"14_tankfire.wav", [] { return cannon(1.0, 1300); }},
        {"15_tiledown.wav", fx_tiledown},
        {"16_torpedo.wav", fx_torpedo},
        {"17_unitdown.wav", fx_unitdown},
        {"18_explode2.wav", [] { return explosion(1.2, 1700); }},
        {"19_win.wav", fx_win},
        {"20_defeat.wav", fx_defeat},
        {"21_teleport.wav", fx_teleport},
        {"22_shothit1.wav", fx_shothit},
    };
}

} // namespace synth
