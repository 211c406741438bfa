// The sound layer's voices and music stream, over whichever backend is in use.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/snd.h"

namespace snd {

namespace detail {
std::unique_ptr<Backend> make_allegro_backend(); // snd_allegro.cpp
}

namespace {

// A NaN fails both comparisons and becomes 0.
float unit(float v) {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

struct EffectSlot {
    int voice = -1; // the backend's voice, -1 when free
    int id = 0;
};

struct Music {
    Sound song;
    bool loop = false;
    bool playing = false;
    std::size_t pos = 0; // next frame to queue
    int tail = 0;        // buffers queued since the song's last frame was queued
    int frames = 0;      // frames per stream buffer
};

struct Layer {
    // Null means sound is off; the public functions test it before they touch the device.
    Backend* backend = nullptr;
    std::unique_ptr<Backend> owned; // the Allegro backend, when that is the one in use
    std::vector<EffectSlot> slots;
    // Ids start at 1, so the 0 of an unused slot matches no effect, and they run on across init
    // calls, so an old id can't name a newer effect.
    int next_id = 1;
    float effects_volume = 1.0f;
    float music_volume = 1.0f;
    Music music;
};

Layer& layer() {
    static Layer l;
    return l;
}

// Frees the voices of effects that have finished.
void reap() {
    Layer& l = layer();
    for (EffectSlot& s : l.slots)
        if (s.voice >= 0 && !l.backend->sample_playing(s.voice)) {
            // A finished sound still occupies its backend voice until it is stopped.
            l.backend->stop_sample(s.voice);
            s.voice = -1;
        }
}

void close_music() {
    Layer& l = layer();
    if (l.music.song && l.backend) l.backend->close_stream();
    // Resets position, tail and flags together. The volume lives in Layer and so carries over to
    // the next song.
    l.music = Music{};
}

// Fills every buffer the stream wants. A song without loop ends once the buffer holding its
// last frame has been played too: the stream is double-buffered, so that is the second
// buffer asked for after it.
void feed() {
    Layer& l = layer();
    Music& m = l.music;
    if (!m.song || !m.playing) return;
    const Pcm& p = *m.song;
    const std::size_t total = p.frames();
    while (std::int16_t* buf = l.backend->stream_buffer()) {
        // With 512-frame buffers, a song of 1200 frames ends in the third, which sets tail to 1.
        // The fourth is all silence and sets it to 2, and the request for a fifth closes the
        // stream.
        if (m.tail >= 2) {
            l.backend->close_stream();
            m.song = nullptr;
            m.playing = false;
            return;
        }
        std::size_t done = 0;
        const std::size_t want = static_cast<std::size_t>(m.frames);
        // A looping song shorter than the buffer wraps several times: 200 frames fill 512 as 200 +
        // 200 + 112, leaving pos at 112. This ends only because play_music refuses songs without
        // frames.
        while (done < want) {
            if (m.pos >= total) {
                if (!m.loop) break;
                m.pos = 0;
            }
            const std::size_t n = std::min(want - done, total - m.pos);
            std::copy_n(&p.samples[m.pos * p.channels], n * p.channels, buf + done * p.channels);
            done += n;
            m.pos += n;
        }
        // Silences whatever the song didn't fill; otherwise old samples in the buffer would be
        // heard.
        std::fill(buf + done * p.channels, buf + want * p.channels, std::int16_t{0});
        if (!m.loop && m.pos >= total) ++m.tail;
        l.backend->stream_buffer_filled();
    }
}

} // namespace

bool init(int effect_voices, Backend* backend) {
    // A second init starts afresh, so slots never hold voices of an earlier device.
    shutdown();
    Layer& l = layer();
    effect_voices = std::max(effect_voices, 1);
    std::unique_ptr<Backend> owned;
    if (!backend) {
        owned = detail::make_allegro_backend();
        backend = owned.get();
    }
    // The layer takes the backend over only after it has opened. On failure the local owner
    // destroys the Allegro backend and the layer stays off.
    if (!backend->open(effect_voices + 1)) return false;
    l.backend = backend;
    l.owned = std::move(owned);
    l.slots.assign(effect_voices, EffectSlot{});
    return true;
}

void shutdown() {
    Layer& l = layer();
    if (!l.backend) return;
    // Stream and voices are stopped while the device is still open, and the owner is released last
    // because backend may point into it.
    close_music();
    for (EffectSlot& s : l.slots)
        if (s.voice >= 0) l.backend->stop_sample(s.voice);
    l.slots.clear();
    l.backend->close();
    l.backend = nullptr;
    l.owned.reset();
}

bool is_up() {
    return layer().backend != nullptr;
}

int play_effect(const Sound& s) {
    Layer& l = layer();
    if (!l.backend || !s || s->frames() == 0) return -1;
    // Frees finished voices first, so that no playing effect is cut off while a slot could be had.
    reap();
    EffectSlot* slot = nullptr;
    for (EffectSlot& e : l.slots)
        if (e.voice < 0) {
            slot = &e;
            break;
        }
    if (!slot) {
        // Every voice is busy: the oldest effect (the smallest id) gives its voice up.
        slot = &*std::min_element(
            l.slots.begin(), l.slots.end(),
            [](const EffectSlot& a, const EffectSlot& b) { return a.id < b.id; });
        l.backend->stop_sample(slot->voice);
        slot->voice = -1;
    }
    const int voice = l.backend->start_sample(s, l.effects_volume);
    // A voice given up above stays free in this case, and no id is used.
    if (voice < 0) return -1;
    slot->voice = voice;
    slot->id = l.next_id++;
    return slot->id;
}

bool effect_playing(int id) {
    Layer& l = layer();
    if (!l.backend) return false;
    // The voice is tested as well, because a freed slot keeps its last id.
    for (const EffectSlot& s : l.slots)
        if (s.voice >= 0 && s.id == id) return l.backend->sample_playing(s.voice);
    return false;
}

void stop_effect(int id) {
    Layer& l = layer();
    if (!l.backend) return;
    for (EffectSlot& s : l.slots)
        if (s.voice >= 0 && s.id == id) {
            l.backend->stop_sample(s.voice);
            s.voice = -1;
        }
}

void set_effects_volume(float v) {
    Layer& l = layer();
    // Stored even while sound is off, so it applies to effects started after a later init.
    l.effects_volume = unit(v);
    if (!l.backend) return;
    for (const EffectSlot& s : l.slots)
        if (s.voice >= 0) l.backend->set_sample_volume(s.voice, l.effects_volume);
}

float effects_volume() {
    return layer().effects_volume;
}

bool play_music(const Sound& song, bool loop) {
    Layer& l = layer();
    if (!l.backend) return false;
    // Comes before the check of the song, so asking for an empty one still stops the current
    // music.
    close_music();
    if (!song || song->frames() == 0) return false;
    // Buffers of about an eighth of a second: a tick is 20 ms, so the stream never runs dry
    // while ticks keep coming.
    const int frames = std::max(512, song->rate / 8);
    if (!l.backend->open_stream(song->rate, song->channels, frames, l.music_volume)) return false;
    Music& m = l.music;
    m.song = song;
    m.loop = loop;
    m.playing = true;
    m.frames = frames;
    // Fills the buffers already waiting, so the music needn't wait for the next update().
    feed();
    return true;
}

void stop_music() {
    close_music();
}

bool music_playing() {
    // Turns false by itself only inside feed(), so a song that has run out still counts as playing
    // until update() runs.
    return layer().music.playing;
}

void set_music_volume(float v) {
    Layer& l = layer();
    l.music_volume = unit(v);
    if (l.backend && l.music.song) l.backend->set_stream_volume(l.music_volume);
}

float music_volume() {
    return layer().music_volume;
}

void update() {
    if (!layer().backend) return;
    reap();
    feed();
}

// ---- NullBackend --------------------------------------------------------------------------

bool NullBackend::open(int n) {
    if (fail_open) return false;
    is_open = true;
    voices = n;
    voice_volume.assign(n, -1.0f);
    voice_playing.assign(n, false);
    return true;
}

void NullBackend::close() {
    is_open = false;
    stream_open = false;
}

int NullBackend::start_sample(const Sound& s, float volume) {
    // One voice is the music's.
    for (int v = 0; v + 1 < voices; ++v)
        if (voice_volume[v] < 0.0f) {
            voice_volume[v] = volume;
            voice_playing[v] = true;
            started.push_back({s, volume});
            return v;
        }
    return -1;
}

bool NullBackend::sample_playing(int v) {
    return v >= 0 && v < voices && voice_playing[v];
}

void NullBackend::set_sample_volume(int v, float volume) {
    if (v >= 0 && v < voices && voice_volume[v] >= 0.0f) voice_volume[v] = volume;
}

void NullBackend::stop_sample(int v) {
    if (v < 0 || v >= voices) return;
    voice_volume[v] = -1.0f;
    voice_playing[v] = false;
}

bool NullBackend::open_stream(int rate, int channels, int frames, float volume) {
    stream_open = true;
    stream_rate = rate;
    stream_channels = channels;
    stream_frames = frames;
    stream_volume = volume;
    // One buffer is wanted at once, which play_music fills before it returns.
    pending_ = 1;
    buf_.assign(static_cast<std::size_t>(frames) * channels, 0);
    return true;
}

void NullBackend::close_stream() {
    stream_open = false;
    pending_ = 0;
}

std::int16_t* NullBackend::stream_buffer() {
    return stream_open && pending_ > 0 ? buf_.data() : nullptr;
}

void NullBackend::stream_buffer_filled() {
    // Stores a copy, since the same buffer is handed out again for the next fill.
    filled.push_back(buf_);
    --pending_;
}

void NullBackend::set_stream_volume(float volume) {
    stream_volume = volume;
}

void NullBackend::finish_effects() {
    std::fill(voice_playing.begin(), voice_playing.end(), false);
}

void NullBackend::buffers_played(int n) {
    // Only raises the count; the buffers are filled at the next update().
    if (stream_open) pending_ += n;
}

} // namespace snd
