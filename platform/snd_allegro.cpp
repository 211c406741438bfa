// The sound layer's device on Allegro's digital sound.
#include <map>
#include <memory>

#include <allegro.h>

#include "platform/snd.h"

namespace snd::detail {

namespace {

int to_allegro_volume(float v) {
    // Adding 0.5 before the cast rounds to the nearest step: 1.0 gives 255 and 0.5 gives 128.
    // Nothing is clamped, so v has to lie within 0 to 1.
    return static_cast<int>(v * 255.0f + 0.5f);
}

// Allegro's 16-bit samples are unsigned: silence is 0x8000.
std::uint16_t to_allegro_sample(std::int16_t s) {
    // Flipping the top bit shifts the whole range up by 0x8000 and keeps its order: -32768 becomes
    // 0, 0 becomes 0x8000 and 32767 becomes 0xFFFF.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) ^ 0x8000u);
}

class AllegroBackend : public Backend {
public:
    ~AllegroBackend() override { close(); }

    bool open(int voices) override {
        // Allegro takes the reservation into account when the driver is installed, so this has to
        // come before install_sound.
        reserve_voices(voices, 0);
        if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) return false;
        // Allegro reports success with its null driver when there is no device.
        if (!digi_driver || digi_driver->id == DIGI_NONE) {
            remove_sound();
            return false;
        }
        open_ = true;
        return true;
    }

    void close() override {
        if (!open_) return;
        // The stream and the voices are released while Allegro's sound is still installed;
        // remove_sound comes last.
        close_stream();
        for (auto& v : voices_) {
            deallocate_voice(v.first);
            destroy_sample(v.second);
        }
        voices_.clear();
        remove_sound();
        open_ = false;
    }

    int start_sample(const Sound& s, float volume) override {
        if (!open_ || !s) return -1;
        SAMPLE* spl = create_sample(16, s->channels == 2, s->rate, static_cast<int>(s->frames()));
        if (!spl) return -1;
        auto* out = static_cast<std::uint16_t*>(spl->data);
        for (std::size_t i = 0; i < s->samples.size(); ++i)
            out[i] = to_allegro_sample(s->samples[i]);
        const int voice = allocate_voice(spl);
        // No voice was free. The sample isn't in voices_ yet, so nothing else would free it.
        if (voice < 0) {
            destroy_sample(spl);
            return -1;
        }
        voice_set_volume(voice, to_allegro_volume(volume));
        voice_start(voice);
        // From here the map owns the sample. A voice that has played to its end keeps its entry,
        // its voice and its memory until stop_sample or close.
        voices_[voice] = spl;
        return voice;
    }

    bool sample_playing(int voice) override {
        // The position is negative once the voice has finished. The map is asked first, so a
        // number not handed out here never reaches Allegro.
        return voices_.count(voice) && voice_get_position(voice) >= 0;
    }

    void set_sample_volume(int voice, float volume) override {
        if (voices_.count(voice)) voice_set_volume(voice, to_allegro_volume(volume));
    }

    void stop_sample(int voice) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        // The voice goes first, so the mixer is done with the sample's data before it is freed.
        deallocate_voice(voice);
        destroy_sample(it->second);
        voices_.erase(it);
    }

    bool open_stream(int rate, int channels, int frames, float volume) override {
        // The old stream ends even when the new one can't be opened.
        close_stream();
        if (!open_) return false;
        stream_ =
            play_audio_stream(frames, 16, channels == 2, rate, to_allegro_volume(volume), 128);
        if (!stream_) return false;
        // Above every effect, so no effect can take the music's voice.
        voice_set_priority(stream_->voice, 255);
        // One buffer of interleaved samples: 1024 stereo frames need 2048 values.
        scratch_.assign(static_cast<std::size_t>(frames) * channels, 0);
        return true;
    }

    void close_stream() override {
        if (stream_) stop_audio_stream(stream_);
        stream_ = nullptr;
        pending_ = nullptr;
    }

    std::int16_t* stream_buffer() override {
        if (!stream_) return nullptr;
        // Null while Allegro needs no new data, so the caller has to keep asking. It fills
        // scratch_ with signed samples, and stream_buffer_filled converts them into the pending
        // buffer.
        pending_ = get_audio_stream_buffer(stream_);
        return pending_ ? scratch_.data() : nullptr;
    }

    void stream_buffer_filled() override {
        if (!stream_ || !pending_) return;
        auto* out = static_cast<std::uint16_t*>(pending_);
        for (std::size_t i = 0; i < scratch_.size(); ++i) out[i] = to_allegro_sample(scratch_[i]);
        // This hands the buffer back to Allegro for playing, so it must follow the copy.
        free_audio_stream_buffer(stream_);
        pending_ = nullptr;
    }

    void set_stream_volume(float volume) override {
        if (stream_) voice_set_volume(stream_->voice, to_allegro_volume(volume));
    }

private:
    bool open_ = false;
    std::map<int, SAMPLE*> voices_;
    AUDIOSTREAM* stream_ = nullptr;
    void* pending_ = nullptr;
    std::vector<std::int16_t> scratch_;
};

} // namespace

std::unique_ptr<Backend> make_allegro_backend() {
    return std::make_unique<AllegroBackend>();
}

} // namespace snd::detail
