// The sound layer: WAVE decoding, the music bank, and effects and music on the null backend
// (plus a start and stop on Allegro's own device, whatever this machine has).
#include <cerrno>
#include <cstring>

#include <allegro.h>
#include <gtest/gtest.h>

#include "platform/snd.h"
#include "testutil.h"

namespace {

using Bytes = std::string;

// Low byte first, as WAVE files want it: 0x1234 is written as 34 12. Bits above the sixteenth are
// dropped.
void put16(Bytes& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>(v >> 8 & 0xff);
}
// The low half goes first, so the whole value is little-endian as well.
void put32(Bytes& b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// The defaults describe plain mono PCM that the decoder accepts, so a test changes just the field
// it is about. An align of 0 means the block size is worked out from channels and bits; any other
// value is written as given, even when it is wrong.
struct Fmt {
    unsigned format = 1, channels = 1, rate = 8000, bits = 16, align = 0;
};

// A WAVE file: fmt, an odd-sized chunk to skip (padded), then the data as given.
Bytes wav(const Bytes& data, Fmt f = {}, bool with_fmt = true, bool with_data = true) {
    // The body is built first because the RIFF header in front of it states its size.
    Bytes body = "WAVE";
    if (with_fmt) {
        body += "fmt ";
        put32(body, 16);
        put16(body, f.format);
        put16(body, f.channels);
        put32(body, f.rate);
        // Bytes a second: 8000 * 1 * 16 / 8 = 16000 for the defaults. The block size after it is
        // the same sum without the rate.
        put32(body, f.rate * f.channels * f.bits / 8);
        put16(body, f.align ? f.align : f.channels * f.bits / 8);
        put16(body, f.bits);
    }
    body += "LIST";
    // The size says 3, but chunks start at even offsets, so a pad byte follows that isn't counted.
    // A decoder that steps over just three bytes would read the next chunk's name one byte off.
    put32(body, 3);
    body += "abc";
    body += '\0';
    if (with_data) {
        body += "data";
        put32(body, static_cast<unsigned>(data.size()));
        body += data;
    }
    Bytes out = "RIFF";
    put32(out, static_cast<unsigned>(body.size()));
    return out + body;
}

Bytes samples16(std::initializer_list<int> v) {
    Bytes b;
    // Negative samples are written in two's complement: -2 becomes 0xfffe, stored as fe ff.
    for (int s : v) put16(b, static_cast<unsigned>(s) & 0xffff);
    return b;
}

snd::Sound decode(const Bytes& b) {
    return snd::decode_wav(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

// A song of n mono frames counting 1, 2, 3, ...
Bytes counting_song(int n, unsigned rate = 4096) {
    Bytes d;
    // A sample's value tells its place in the song, so tests can see where playing starts, ends or
    // wraps. n has to stay below 32768 for the values to remain positive.
    for (int i = 1; i <= n; ++i) put16(d, static_cast<unsigned>(i));
    Fmt f;
    f.rate = rate;
    return wav(d, f);
}

// Puts songs behind a header of a four-byte mark and their count, followed by an offset and a size
// for each song. Offsets count from the start of the file: with three songs the first one begins
// at 8 + 3 * 8 = 32.
Bytes bank(const std::vector<Bytes>& songs) {
    Bytes head = "QFMB";
    put32(head, static_cast<unsigned>(songs.size()));
    unsigned off = 8 + 8 * static_cast<unsigned>(songs.size());
    Bytes body;
    for (const Bytes& s : songs) {
        // What has been added to the body so far is where this song starts, so the offset must be
        // written before the song is appended.
        put32(head, off + static_cast<unsigned>(body.size()));
        put32(head, static_cast<unsigned>(s.size()));
        body += s;
    }
    return head + body;
}

TEST(Wav, DecodesPcmOf8And16Bits) {
    Fmt stereo;
    stereo.channels = 2;
    stereo.rate = 22050;
    auto s = decode(wav(samples16({1, -2, 32767, -32768}), stereo));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate, 22050);
    EXPECT_EQ(s->channels, 2);
    // A frame is one sample for each channel, so four stereo samples are two frames.
    EXPECT_EQ(s->frames(), 2u);
    EXPECT_EQ(s->samples, (std::vector<std::int16_t>{1, -2, 32767, -32768}));

    Fmt eight;
    eight.bits = 8;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    auto e = decode(wav(Bytes("\x00\x80\xff", 3), eight));
    ASSERT_TRUE(e);
    // 8-bit samples are unsigned with 128 as silence, and become (v - 128) * 256: 0 gives -32768,
    // 128 gives 0 and 255 gives 32512.
    EXPECT_EQ(e->samples, (std::vector<std::int16_t>{-32768, 0, 32512}));

    // A trailing half frame is dropped.
    auto h = decode(wav(samples16({5, 6}) + "x", stereo));
    ASSERT_TRUE(h);
    // Five bytes are given and a 16-bit stereo frame takes four, so one frame is kept.
    EXPECT_EQ(h->frames(), 1u);
}

TEST(Wav, RefusesWhatIsNotPlainPcm) {
    const Bytes good = wav(samples16({1, 2, 3}));
    // The unchanged file must decode, or the refusals below would prove nothing.
    ASSERT_TRUE(decode(good));
    Fmt floats, three, deep, misaligned, norate;
    floats.format = 3;
    three.channels = 3;
    deep.bits = 24;
    // One channel of 16 bits needs blocks of 2 bytes, so 3 contradicts the other fields.
    misaligned.align = 3;
    norate.rate = 0;
    Bytes cut = good.substr(0, good.size() - 2); // the data chunk claims more than is there
    Bytes notriff = good;
    notriff[0] = 'X';
    Bytes notwave = good;
    notwave[8] = 'X';
    // Each file breaks one thing and is otherwise well formed. The three bytes of the 24-bit case,
    // for example, are one whole frame, so its depth is the reason to refuse it. A file without
    // any frames is refused as well, though its chunks are in order.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"float samples", wav(samples16({1}), floats)},
        {"three channels", wav(samples16({1, 2, 3}), three)},
        {"24 bits", wav("abc", deep)},
        {"wrong block size", wav(samples16({1, 2}), misaligned)},
        {"rate 0", wav(samples16({1}), norate)},
        {"cut short", cut},
        {"not RIFF", notriff},
        {"not WAVE", notwave},
        {"no fmt", wav(samples16({1}), Fmt{}, false)},
        {"no data", wav(samples16({1}), Fmt{}, true, false)},
        {"no frames", wav("")},
        {"too short", "RIFF"},
        {"empty", ""},
    };
    for (const Case& c : cases) EXPECT_FALSE(decode(c.bytes)) << c.what;
    EXPECT_FALSE(snd::decode_wav(nullptr, 10));
}

TEST(Wav, LoadsFromAFile) {
    qf_test::TempDir dir;
    qf_test::write_file("click.wav", wav(samples16({7, 8, 9})));
    auto s = snd::load_wav("click.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames(), 3u);
    EXPECT_FALSE(snd::load_wav("missing.wav"));
}

TEST(MusicBank, OpensItsSongsInOrder) {
    qf_test::TempDir dir;
    qf_test::write_file("music.fsb", bank({counting_song(3), counting_song(5), counting_song(1)}));
    snd::MusicBank b;
    ASSERT_TRUE(b.open("music.fsb"));
    EXPECT_TRUE(b.is_open());
    ASSERT_EQ(b.count(), 3);
    // Checked before the songs are looked into, since a missing one comes back empty and must not
    // be dereferenced.
    for (int i : {0, 1, 2}) ASSERT_TRUE(b.song(i));
    EXPECT_EQ(b.song(1)->frames(), 5u);
    EXPECT_EQ(b.song(1)->samples.back(), 5);
    // Indexes run from 0 to count() - 1; outside them there is simply no song.
    EXPECT_FALSE(b.song(-1));
    EXPECT_FALSE(b.song(3));
    b.close();
    EXPECT_FALSE(b.is_open());
    EXPECT_EQ(b.count(), 0);
}

TEST(MusicBank, RefusesAMalformedBank) {
    const Bytes good = bank({counting_song(3), counting_song(4)});
    // Gives a copy of the good bank with one number replaced. The count is at 4, the first song's
    // offset and size are at 8 and 12, and the second song's offset is at 16.
    auto with32 = [&](size_t at, unsigned v) {
        Bytes b = good;
        Bytes n;
        put32(n, v);
        b.replace(at, 4, n);
        return b;
    };
    Bytes badmagic = good;
    badmagic[3] = 'X';
    // The huge numbers catch sums done in 32 bits: a table of 0xffffffff entries plus the header
    // would wrap to 0 bytes, and 24 + 0xfffffff0 would wrap to 8, so both would seem to fit. One
    // song that isn't a WAVE file is enough to refuse the whole bank.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", badmagic},
        {"count past the table", with32(4, 40)},
        {"huge count", with32(4, 0xffffffffu)},
        {"offset inside the table", with32(8, 8)},
        {"offset past the end", with32(16, static_cast<unsigned>(good.size()))},
        {"size past the end", with32(12, 0xfffffff0u)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"song not a WAVE", bank({counting_song(3), "RIFFxxxxWAVX"})},
        {"only a header", "QFMB"},
        {"empty", ""},
    };
    qf_test::TempDir dir;
    for (const Case& c : cases) {
        qf_test::write_file("music.fsb", c.bytes);
        snd::MusicBank b;
        // A good bank is open beforehand, so the checks below also show that a failed open closes
        // the earlier one.
        ASSERT_TRUE(b.open_bytes(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
        EXPECT_FALSE(b.open("music.fsb")) << c.what;
        EXPECT_FALSE(b.is_open()) << c.what;
        EXPECT_EQ(b.count(), 0) << c.what;
    }
    snd::MusicBank b;
    EXPECT_FALSE(b.open("no-such-bank.fsb"));
    // An empty bank is well formed; it just has no songs.
    qf_test::write_file("music.fsb", bank({}));
    EXPECT_TRUE(b.open("music.fsb"));
    EXPECT_EQ(b.count(), 0);
}

// Starts the layer with three effect voices on a backend that records what it is asked to do, so
// tests can look at dev instead of listening.
class Layer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(snd::init(3, &dev)); }
    // The layer was given a pointer to dev, so it has to be shut down before the fixture is
    // destroyed. The volumes outlive a shutdown and would leak into the next test if they weren't
    // put back.
    void TearDown() override {
        snd::shutdown();
        snd::set_effects_volume(1.0f);
        snd::set_music_volume(1.0f);
    }
    snd::NullBackend dev;
    snd::Sound click = decode(wav(samples16({1, 2})));
};

TEST(SoundLayer, NoDeviceMeansSilence) {
    snd::NullBackend none;
    // Must be set before init, which is where the device gets opened.
    none.fail_open = true;
    EXPECT_FALSE(snd::init(32, &none));
    EXPECT_FALSE(snd::is_up());
    auto s = decode(wav(samples16({1})));
    // Without a device the calls stay usable and report failure by their return values, so the
    // game needn't ask is_up() before each sound.
    EXPECT_EQ(snd::play_effect(s), -1);
    EXPECT_FALSE(snd::play_music(s, true));
    EXPECT_FALSE(snd::music_playing());
    snd::update();
    snd::set_music_volume(0.5f); // kept for when sound is up
    EXPECT_FLOAT_EQ(snd::music_volume(), 0.5f);
    snd::set_music_volume(1.0f);
    EXPECT_TRUE(none.started.empty());
    EXPECT_FALSE(none.stream_open);
}

TEST(SoundLayer, AllegroDeviceStartsOrIsOff) {
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
    // Whether this machine has a device or not, the layer must either run or be silent.
    auto quiet = decode(wav(samples16({0, 0, 0, 0})));
    // With no backend given, the layer uses Allegro's device. Either way it is down after this
    // block, so the last two checks hold on a machine with sound and on one without.
    if (snd::init()) {
        EXPECT_TRUE(snd::is_up());
        EXPECT_GE(snd::play_effect(quiet), 0);
        EXPECT_TRUE(snd::play_music(quiet, true));
        snd::update();
        snd::shutdown();
    }
    EXPECT_FALSE(snd::is_up());
    EXPECT_EQ(snd::play_effect(quiet), -1);
}

TEST_F(Layer, OpensOneVoiceMoreThanTheEffectsForTheMusic) {
    EXPECT_TRUE(snd::is_up());
    EXPECT_EQ(dev.voices, 4);
    snd::shutdown();
    EXPECT_FALSE(dev.is_open);
    EXPECT_FALSE(snd::is_up());
}

TEST_F(Layer, EffectsPlayAtTheEffectsVolume) {
    snd::set_effects_volume(0.5f);
    int a = snd::play_effect(click);
    ASSERT_GE(a, 0);
    ASSERT_EQ(dev.started.size(), 1u);
    EXPECT_EQ(dev.started[0].sound, click);
    EXPECT_FLOAT_EQ(dev.started[0].volume, 0.5f);
    EXPECT_TRUE(snd::effect_playing(a));
    snd::set_effects_volume(2.0f); // clamped, and applied to what plays
    EXPECT_FLOAT_EQ(snd::effects_volume(), 1.0f);
    // The first effect took voice 0, and its volume changes while it is playing, from 0.5 to the
    // clamped 1.
    EXPECT_FLOAT_EQ(dev.voice_volume[0], 1.0f);
    snd::set_effects_volume(-1.0f);
    EXPECT_FLOAT_EQ(snd::effects_volume(), 0.0f);
    snd::stop_effect(a);
    EXPECT_FALSE(snd::effect_playing(a));
    EXPECT_EQ(snd::play_effect(nullptr), -1);
}

TEST_F(Layer, TheOldestEffectGivesUpItsVoiceButNeverTheMusic) {
    auto song = decode(counting_song(3000));
    ASSERT_TRUE(snd::play_music(song, true));
    int ids[4];
    for (int& id : ids) id = snd::play_effect(click);
    // There are three effect voices, so the fourth effect takes the first one's. The old id must
    // then report that it isn't playing, although its voice is busy again: an id stands for one
    // playing of a sound, not for a voice.
    EXPECT_FALSE(snd::effect_playing(ids[0]));
    for (int k : {1, 2, 3}) EXPECT_TRUE(snd::effect_playing(ids[k])) << k;
    EXPECT_TRUE(dev.stream_open);
    EXPECT_TRUE(snd::music_playing());
    // Finished effects free their voices at the next update: nothing is taken then.
    dev.finish_effects();
    snd::update();
    int more[3];
    for (int& id : more) id = snd::play_effect(click);
    for (int id : more) EXPECT_TRUE(snd::effect_playing(id));
}

TEST_F(Layer, MusicWithoutLoopEndsOnceItsLastBufferHasPlayed) {
    auto song = decode(counting_song(100)); // shorter than one buffer
    snd::set_music_volume(0.25f);
    ASSERT_TRUE(snd::play_music(song, false));
    EXPECT_TRUE(dev.stream_open);
    EXPECT_EQ(dev.stream_rate, 4096);
    EXPECT_EQ(dev.stream_channels, 1);
    EXPECT_FLOAT_EQ(dev.stream_volume, 0.25f);
    ASSERT_EQ(dev.filled.size(), 1u);
    const auto& first = dev.filled[0];
    // The buffer is filled to its full length although the song has just 100 frames. The stream is
    // mono, so frames and samples are the same number.
    ASSERT_EQ(first.size(), static_cast<size_t>(dev.stream_frames));
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[99], 100);
    EXPECT_EQ(first[100], 0); // silence after the song
    snd::update();            // nothing was played yet: nothing to fill
    EXPECT_EQ(dev.filled.size(), 1u);
    // The end comes two steps after the song's last sample was handed over: first its buffer
    // starts, then it finishes. Stopping at the first step would cut the song off.
    dev.buffers_played(1); // the song's buffer starts playing
    snd::update();
    EXPECT_TRUE(snd::music_playing());
    dev.buffers_played(1); // and has played
    snd::update();
    EXPECT_FALSE(snd::music_playing());
    EXPECT_FALSE(dev.stream_open);
    // The caller may start it again.
    ASSERT_TRUE(snd::play_music(song, false));
    EXPECT_TRUE(snd::music_playing());
}

TEST_F(Layer, LoopingMusicRunsOnSeamlessly) {
    const int n = 700;
    auto song = decode(counting_song(n));
    ASSERT_TRUE(snd::play_music(song, true));
    // One buffer is filled when the music starts and one more in each round, which makes the six
    // expected below.
    for (int i = 0; i < 5; ++i) {
        dev.buffers_played(1);
        snd::update();
    }
    ASSERT_EQ(dev.filled.size(), 6u);
    // k counts samples across all the buffers, so the expected value goes from 700 at k = 699 back
    // to 1 at k = 700. A gap or repeat where buffers or loops meet would break the count from
    // there on.
    size_t k = 0;
    for (const auto& buf : dev.filled)
        for (std::int16_t v : buf) ASSERT_EQ(v, static_cast<int>(k++ % n) + 1) << k;
    EXPECT_TRUE(snd::music_playing());
}

TEST_F(Layer, StoppingOrReplacingTheMusic) {
    auto one = decode(counting_song(3000));
    Fmt f;
    // Both the rate and the channels differ from the first song's, so the stream can't just be
    // carried on with new samples.
    f.rate = 11025;
    f.channels = 2;
    auto two = decode(wav(samples16({1, 2, 3, 4}), f));
    ASSERT_TRUE(snd::play_music(one, true));
    ASSERT_TRUE(snd::play_music(two, true)); // from its beginning, in its own format
    EXPECT_EQ(dev.stream_rate, 11025);
    EXPECT_EQ(dev.stream_channels, 2);
    EXPECT_EQ(dev.filled.back()[0], 1);
    snd::set_music_volume(0.75f);
    EXPECT_FLOAT_EQ(dev.stream_volume, 0.75f);
    snd::stop_music();
    EXPECT_FALSE(snd::music_playing());
    EXPECT_FALSE(dev.stream_open);
    const size_t before = dev.filled.size();
    // Buffers that run out after the stop must not be filled again by update().
    dev.buffers_played(3);
    snd::update();
    EXPECT_EQ(dev.filled.size(), before);
    EXPECT_FALSE(snd::play_music(nullptr, true));
    snd::set_music_volume(7.0f);
    EXPECT_FLOAT_EQ(snd::music_volume(), 1.0f);
}

TEST_F(Layer, ShutdownStopsEverything) {
    snd::play_effect(click);
    ASSERT_TRUE(snd::play_music(decode(counting_song(3000)), true));
    snd::shutdown();
    EXPECT_FALSE(dev.is_open);
    EXPECT_FALSE(dev.stream_open);
    EXPECT_FALSE(snd::music_playing());
    // Voice 0 had the effect, and the null backend shows -1 there once it has been stopped.
    EXPECT_EQ(dev.voice_volume[0], -1.0f);
}

} // namespace
