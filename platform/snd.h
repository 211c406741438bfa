// The sound layer: effects and one music voice on Allegro's digital sound.
//
// Sounds are decoded whole into memory (16-bit PCM). Effects play on a fixed number of effect
// voices with one volume for all of them; when every effect voice is busy the oldest effect
// gives its voice up. The music has a voice of its own that effects never take: a stream that
// update() refills every tick from the current song, looping it when asked.
//
// The device under the layer is a Backend: Allegro's digital sound unless a test injects
// another (NullBackend plays nothing and lets the test say when buffers have been played).
// Allegro picks the driver, the speaker layout and the mixing buffer itself; the layer has
// nothing of them to tune. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace snd {

// A sound in memory: interleaved signed 16-bit frames.
struct Pcm {
    int rate = 0;     // frames per second
    int channels = 0; // 1 or 2
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};
using Sound = std::shared_ptr<const Pcm>;

// RIFF/WAVE files of PCM, 8 or 16 bits, mono or stereo. nullptr when the data is not such a
// file, is cut short or holds no frames.
Sound decode_wav(const std::uint8_t* data, std::size_t size);
Sound load_wav(const std::string& path);

// The music bank: "QFMB", a 32-bit little-endian count, count x {32-bit offset, 32-bit size}
// of the songs within the file, then the songs as WAVE files. Opened whole: a bank with any
// entry outside the file or any song that doesn't decode is refused.
class MusicBank {
public:
    bool open(const std::string& path); // false (and nothing open) when missing or malformed
    void close();
    bool is_open() const { return open_; }
    int count() const { return static_cast<int>(songs_.size()); }
    Sound song(int i) const; // nullptr outside 0..count() - 1
    // The same checks on a bank already in memory.
    bool open_bytes(const std::uint8_t* data, std::size_t size);

private:
    std::vector<Sound> songs_;
    bool open_ = false;
};

// The device. Volumes are 0..1; voices are the backend's own numbers.
class Backend {
public:
    virtual ~Backend() = default;
    // voices: the effect voices plus one for the music. False when there is no device.
    virtual bool open(int voices) = 0;
    virtual void close() = 0;
    // Starts a sound once; its voice, or -1 when none is free.
    virtual int start_sample(const Sound& s, float volume) = 0;
    virtual bool sample_playing(int voice) = 0;
    virtual void set_sample_volume(int voice, float volume) = 0;
    virtual void stop_sample(int voice) = 0; // stops it and frees the voice
    // The music stream: buffers of frames_per_buffer frames in the song's format.
    virtual bool open_stream(int rate, int channels, int frames_per_buffer, float volume) = 0;
    virtual void close_stream() = 0;
    // A buffer that has been played and wants refilling now, or nullptr.
    virtual std::int16_t* stream_buffer() = 0;
    virtual void stream_buffer_filled() = 0;
    virtual void set_stream_volume(float volume) = 0;
};

// A device that plays nothing. Effects count as playing until finish_effects; the stream has
// one buffer to fill when it opens and one more for each buffer the test says was played.
class NullBackend : public Backend {
public:
    struct Started {
        Sound sound;
        float volume;
    };
    bool open(int voices) override;
    void close() override;
    int start_sample(const Sound& s, float volume) override;
    bool sample_playing(int voice) override;
    void set_sample_volume(int voice, float volume) override;
    void stop_sample(int voice) override;
    bool open_stream(int rate, int channels, int frames_per_buffer, float volume) override;
    void close_stream() override;
    std::int16_t* stream_buffer() override;
    void stream_buffer_filled() override;
    void set_stream_volume(float volume) override;

    // What the test drives and reads.
    void finish_effects();      // every effect voice stops playing
    void buffers_played(int n); // n more stream buffers want refilling
    bool fail_open = false;     // open() reports no device
    bool is_open = false;
    int voices = 0;
    std::vector<Started> started;    // every effect started, in order
    std::vector<float> voice_volume; // by voice; -1 when the voice is free
    std::vector<bool> voice_playing;
    bool stream_open = false;
    int stream_rate = 0, stream_channels = 0, stream_frames = 0;
    float stream_volume = 0.0f;
    std::vector<std::vector<std::int16_t>> filled; // every stream buffer filled, in order

private:
    int pending_ = 0;
    std::vector<std::int16_t> buf_;
};

// Opens the device with effect_voices effect voices and one music voice; backend nullptr is
// Allegro's digital sound (Allegro must be installed). False, with the layer silent, when
// there is no device (Allegro's fallback to its null driver counts as none).
bool init(int effect_voices = 32, Backend* backend = nullptr);
// Stops everything and closes the device.
void shutdown();
bool is_up();

// Plays a sound once on an effect voice; an id for effect_playing and stop_effect, or -1
// (sound is off, or no sound).
int play_effect(const Sound& s);
bool effect_playing(int id);
void stop_effect(int id);
void set_effects_volume(float v); // clamped to 0..1; applies to playing effects too
float effects_volume();

// Starts the song from its beginning on the music voice, replacing the current one; with
// loop it starts over at its end by itself. False when sound is off or there is no song.
bool play_music(const Sound& song, bool loop);
void stop_music();
// True from play_music until stop_music, or until a song without loop has been played out.
bool music_playing();
void set_music_volume(float v); // clamped to 0..1
float music_volume();

// Once a tick: refills the music stream and frees the voices of finished effects.
void update();

} // namespace snd
