// Effects, songs, the music's restart and the volumes, on the null sound backend with a
// bank and effect files of our own in a temporary data folder.
#include "sound.h"

#include "allegro_env.h"
#include "platform/snd.h"
#include "settings.h"
#include "sound_fixture.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using qf_test::bank;
using qf_test::read_file;
using qf_test::SONG_FRAMES;
using qf_test::write_file;

// Effect n is n + 1 frames long; this one has no file.
const int MISSING_EFFECT = 7;

// Tests share the `global` settings, the null backend and the files of the temporary folder. SetUp
// prepares all three but leaves sound down, so a test can still alter a setting or the bank before
// it calls start().
class Sound : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        // Fresh settings drop what an earlier test changed. The two volumes differ, so a mix-up of
        // effects and music would show.
        global = _globalsettings();
        global.volume = 80;
        global.music_volume = 40;
        qf_test::write_sound_data(MISSING_EFFECT);
    }
    // The order matters: shutdown_sound() does nothing with sound off, so `global.sound` must keep
    // its value until that call has run.
    void TearDown() override {
        shutdown_sound();
        snd::shutdown(); // whatever a test left open on the backend
        global.sound = false;
    }

    // As start-up does it.
    bool start() {
        global.sound = init_sound(&backend);
        if (global.sound) load_sounds();
        return global.sound;
    }

    // A tick of the main loop after n more music buffers were played.
    void tick(int played = 1) {
        // The buffers count as played before update_sound() runs, so the refill falls in the same
        // tick and now() moves on by one buffer per tick().
        backend.buffers_played(played);
        update_sound();
        ensure_music_is_playing();
    }

    // The song and position of the last music buffer filled; (-1, -1) when none plays.
    std::pair<int, int> now() const {
        if (!backend.stream_open || backend.filled.empty()) return {-1, -1};
        // The first sample names both song and place: 12800 is song 3 at frame 512, as 3 * 4096 +
        // 512 = 12800. SONG_FRAMES is below 4096, so songs can't run into each other, and the
        // highest sample of six songs, 5 * 4096 + 2047 = 22527, fits 16 signed bits.
        const int v = backend.filled.back()[0];
        return {v / 4096, v % 4096};
    }

    std::string log() const { return read_file("qfdebug.txt"); }
    // The search goes on one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    static int occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    qf_test::TempDir dir;
    // init_sound() gets a pointer to this object, so sound has to be down before the fixture is
    // destroyed; TearDown sees to that.
    snd::NullBackend backend;
};

using Playing = std::pair<int, int>;

} // namespace

TEST_F(Sound, StartsWithTheBankOpenAndTheSettingsApplied) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(backend.is_open);
    EXPECT_EQ(backend.voices, 33); // 32 for effects and the music's own
    EXPECT_FLOAT_EQ(snd::effects_volume(), 0.8f);
    EXPECT_FLOAT_EQ(snd::music_volume(), 0.4f);
    // The bank is ready at once: the first song starts in the same tick it is chosen.
    play_song(TITLE_THEME);
    // No tick() came before this: play_song() itself fills the first buffer.
    EXPECT_EQ(now(), Playing(TITLE_THEME, 0));
    EXPECT_FLOAT_EQ(backend.stream_volume, 0.4f);
    const std::string text = log();
    EXPECT_NE(text.find("  Loading sound effects...\n"), std::string::npos);
    EXPECT_NE(text.find("    ...done\n"), std::string::npos);
}

// 101 and -1 lie just outside 0 to 100. The default is written back into the settings as well as
// applied.
TEST_F(Sound, VolumeSettingsOutOfRangeInTheFileFallBackToTheDefault) {
    global.volume = 101;
    global.music_volume = -1;
    ASSERT_TRUE(start());
    EXPECT_EQ(global.volume, 50);
    EXPECT_EQ(global.music_volume, 50);
    EXPECT_FLOAT_EQ(snd::effects_volume(), 0.5f);
}

TEST_F(Sound, NoDeviceOrNoUsableBankMeansNoSoundWithNothingLeftOpen) {
    // `logged` is false without a device, as the bank isn't complained about then. The cut bank
    // has a head of 8 + 6 * 8 = 56 bytes and songs of 44 + 4096 = 4140 bytes, so 5000 bytes hold
    // the first song whole and end inside the second.
    const struct {
        const char* what;
        bool device;
        std::string bank;
        bool logged;
    } cases[] = {
        {"no device", false, bank(6), false},
        {"no bank", true, "", true},
        {"not a bank", true, "QFMX" + bank(6).substr(4), true},
        {"cut short", true, bank(6).substr(0, 5000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Log and bank are cleared for each case, or a line or file of the case before could
        // decide this one.
        write_file("qfdebug.txt", "");
        std::remove("data/music.fsb");
        if (!c.bank.empty()) write_file("data/music.fsb", c.bank);
        backend.fail_open = !c.device;
        EXPECT_FALSE(init_sound(&backend));
        EXPECT_FALSE(backend.is_open);
        EXPECT_FALSE(snd::is_up());
        EXPECT_EQ(log().find("Error opening music.fsb") != std::string::npos, c.logged);
        // Silent from now on.
        global.sound = false;
        play_song(MENU_THEME);
        play_sound(4);
        EXPECT_TRUE(backend.started.empty());
        EXPECT_FALSE(backend.stream_open);
    }
}

TEST_F(Sound, EffectsPlayByNumberAndBadNumbersOrSilentSlotsPlayNothing) {
    ASSERT_TRUE(start());
    for (int n = 0; n < NUM_SOUND_EFFECTS; ++n) {
        // With the record emptied each round, a size of 1 can only come from this number, and the
        // frame count tells which effect it was.
        backend.started.clear();
        backend.finish_effects();
        play_sound(n);
        if (n == MISSING_EFFECT) {
            EXPECT_TRUE(backend.started.empty());
            continue;
        }
        ASSERT_EQ(backend.started.size(), 1u) << n;
        EXPECT_EQ(backend.started[0].sound->frames(), static_cast<size_t>(n + 1)) << n;
        EXPECT_FLOAT_EQ(backend.started[0].volume, 0.8f);
    }
    EXPECT_NE(log().find("Error loading sound effect data/sfx/08_jet.wav"), std::string::npos);
    backend.started.clear();
    // Effects run from 0 to 21, so 22 is the first number past the end.
    for (int n : {-1, 22, 1000, -32768}) play_sound(n);
    EXPECT_TRUE(backend.started.empty());
    // Effects overlap.
    play_sound(3);
    play_sound(3);
    EXPECT_EQ(backend.started.size(), 2u);
}

TEST_F(Sound, EffectsVolumeAppliesToEffectsAlreadyPlaying) {
    ASSERT_TRUE(start());
    play_sound(0);
    set_sfx_volume(25);
    EXPECT_EQ(global.volume, 25);
    // The effect started before the change sits on voice 0 and follows the new volume; the next
    // one starts with it.
    EXPECT_FLOAT_EQ(backend.voice_volume[0], 0.25f);
    play_sound(1);
    EXPECT_FLOAT_EQ(backend.started.back().volume, 0.25f);
}

TEST_F(Sound, VolumeSettersTakeWholePercentagesAndZeroForAnythingElse) {
    ASSERT_TRUE(start());
    play_song(MENU_THEME);
    // Out of range means 0 here, unlike at start-up, where the same 101 and -1 become 50.
    const struct {
        int percent, setting;
        float applied;
    } cases[] = {{100, 100, 1.0f}, {37, 37, 0.37f}, {0, 0, 0.0f}, {101, 0, 0.0f}, {-1, 0, 0.0f}};
    for (const auto& c : cases) {
        set_music_volume(c.percent);
        set_sfx_volume(c.percent);
        EXPECT_EQ(global.music_volume, c.setting) << c.percent;
        EXPECT_EQ(global.volume, c.setting) << c.percent;
        EXPECT_FLOAT_EQ(backend.stream_volume, c.applied) << c.percent;
        EXPECT_FLOAT_EQ(snd::effects_volume(), c.applied) << c.percent;
    }
    // With sound off only the settings change.
    shutdown_sound();
    global.sound = false;
    set_music_volume(60);
    EXPECT_EQ(global.music_volume, 60);
}

TEST_F(Sound, SongChangesAndTheSameSongGoesOn) {
    ASSERT_TRUE(start());
    EXPECT_EQ(now(), Playing(-1, -1));
    play_song(COBALT_THEME);
    EXPECT_EQ(now(), Playing(COBALT_THEME, 0));
    // The buffer size is asked of the backend, so the positions below hold for whatever size the
    // stream was opened with.
    const int frames = backend.stream_frames;
    tick();
    EXPECT_EQ(now(), Playing(COBALT_THEME, frames));
    // Asked again while it plays: no restart.
    play_song(COBALT_THEME);
    tick();
    EXPECT_EQ(now(), Playing(COBALT_THEME, 2 * frames));
    play_song(PINE_THEME);
    EXPECT_EQ(now(), Playing(PINE_THEME, 0));
    // The bank's songs loop.
    tick(SONG_FRAMES / frames);
    // With buffers of 512 frames, say, 4 more lead from 0 to 2048, which wraps to 0. This needs a
    // buffer size that divides SONG_FRAMES.
    EXPECT_EQ(now(), Playing(PINE_THEME, 0));
}

TEST_F(Sound, TheFirstRequestPlaysWhicheverSongItNames) {
    ASSERT_TRUE(start());
    play_song(VICTORY_THEME);
    EXPECT_EQ(now(), Playing(VICTORY_THEME, 0));
}

TEST_F(Sound, NothingStartsBeforeAnySongWasChosen) {
    ASSERT_TRUE(start());
    // Each tick calls ensure_music_is_playing(), which must not pick a song by itself.
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_FALSE(backend.stream_open);
}

TEST_F(Sound, MusicThatStoppedByItselfStartsAgainFromItsBeginning) {
    ASSERT_TRUE(start());
    play_song(CRIMSON_THEME);
    tick();
    tick();
    set_music_volume(70);
    // This goes past the game's own stop_music(), so no stop is on record and the next tick
    // restarts the song. After two ticks the position was no longer 0, so 0 below proves a
    // restart, and the volume shows that the new stream takes the current setting.
    snd::stop_music(); // the music voice went quiet without the game asking
    tick();
    EXPECT_EQ(now(), Playing(CRIMSON_THEME, 0));
    EXPECT_FLOAT_EQ(backend.stream_volume, 0.7f);
}

TEST_F(Sound, StoppedMusicStaysSilentUntilTheNextRequest) {
    ASSERT_TRUE(start());
    play_song(MENU_THEME);
    tick();
    stop_music();
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_FALSE(backend.stream_open);
    // The current song again: not at once, but on the next tick and from its beginning.
    play_song(MENU_THEME);
    // For the song that is already current, play_song() only lifts the stop;
    // ensure_music_is_playing() then starts it in the tick.
    EXPECT_FALSE(backend.stream_open);
    tick();
    EXPECT_EQ(now(), Playing(MENU_THEME, 0));
}

TEST_F(Sound, WithSoundOffARequestStillLiftsTheStop) {
    ASSERT_TRUE(start());
    play_song(MENU_THEME);
    stop_music();
    global.sound = false;
    play_song(MENU_THEME);
    stop_music(); // does nothing with sound off, the stop stays lifted
    EXPECT_FALSE(backend.stream_open);
    global.sound = true;
    tick();
    EXPECT_EQ(now(), Playing(MENU_THEME, 0));
}

TEST_F(Sound, ASongMissingFromTheBankIsLoggedOnceAndLeavesSilence) {
    // Must come before start(), which opens the bank. Songs 0 to 4 remain.
    write_file("data/music.fsb", bank(5)); // no victory song
    ASSERT_TRUE(start());
    play_song(MENU_THEME);
    play_song(VICTORY_THEME);
    // The failed request still silenced the menu song and took its place as the current one.
    EXPECT_FALSE(backend.stream_open);
    // Looked for again each tick, quietly; the menu song doesn't come back in its place.
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_FALSE(backend.stream_open);
    EXPECT_EQ(occurrences(log(), "Error opening subsound of music.fsb: 1\n"), 1);
    play_song(TITLE_THEME);
    EXPECT_EQ(now(), Playing(TITLE_THEME, 0));
}

TEST_F(Sound, ShutDownZeroesTheVolumesAndReleasesEverything) {
    ASSERT_TRUE(start());
    play_song(MENU_THEME);
    play_sound(2);
    shutdown_sound();
    EXPECT_EQ(global.volume, 0);
    EXPECT_EQ(global.music_volume, 0);
    EXPECT_FALSE(backend.is_open);
    EXPECT_FALSE(backend.stream_open);
    EXPECT_FALSE(snd::is_up());
    const std::string text = log();
    const size_t at = text.find("Unloading sound...\n");
    ASSERT_NE(at, std::string::npos);
    // Searched from `at`, so "Done" has to follow the unloading line.
    EXPECT_NE(text.find("Done\n", at), std::string::npos);
    // Nothing is left to play.
    backend.started.clear();
    // `global.sound` isn't cleared by the test here, so the calls must stay harmless after a
    // shutdown without that.
    play_sound(2);
    play_song(PINE_THEME);
    tick();
    EXPECT_TRUE(backend.started.empty());
    EXPECT_FALSE(backend.stream_open);
}

TEST_F(Sound, ShutDownWithSoundOffDoesNothing) {
    global.sound = false;
    global.volume = 30;
    shutdown_sound();
    EXPECT_EQ(global.volume, 30);
    EXPECT_EQ(log().find("Unloading sound..."), std::string::npos);
}

TEST_F(Sound, TheShippedDataHasEveryEffectAndSong) {
    // SetUp made a "data" folder, and symlink() fails on a path that exists.
    ASSERT_EQ(system("rm -rf data"), 0);
    ASSERT_EQ(symlink((std::string(QF_SOURCE_DIR) + "/data").c_str(), "data"), 0);
    ASSERT_TRUE(start());
    EXPECT_EQ(log().find("Error"), std::string::npos);
    for (int n = 0; n < NUM_SOUND_EFFECTS; ++n) {
        // Ends the effect before but keeps the record, so `started` adds up to one entry per
        // effect.
        backend.finish_effects();
        play_sound(n);
    }
    EXPECT_EQ(backend.started.size(), static_cast<size_t>(NUM_SOUND_EFFECTS));
    for (music_choice s :
         {MENU_THEME, COBALT_THEME, CRIMSON_THEME, PINE_THEME, TITLE_THEME, VICTORY_THEME}) {
        play_song(s);
        EXPECT_TRUE(backend.stream_open) << s;
        EXPECT_TRUE(snd::music_playing()) << s;
    }
}
