#include "sound.h"

#include <string>
#include <vector>

#include "debuglog.h"
#include "platform/snd.h"
#include "settings.h"
#include "tables.h"

const char* const EFFECT_FILES[NUM_SOUND_EFFECTS] = {
    "01_antiair.wav",  "02_autogun.wav",    "03_bombs.wav",     "04_chopper.wav",
    "05_click.wav",    "06_engine.wav",     "07_explosion.wav", "08_jet.wav",
    "09_march.wav",    "10_mdtankfire.wav", "11_missile.wav",   "12_seaboat.wav",
    "13_tank.wav",     "14_tankfire.wav",   "15_tiledown.wav",  "16_torpedo.wav",
    "17_unitdown.wav", "18_explode2.wav",   "19_win.wav",       "20_defeat.wav",
    "21_teleport.wav", "22_shothit1.wav",
};

namespace {

const char* const MUSIC_BANK = "data/music.fsb";
const char* const SFX_DIR = "data/sfx/";
const int EFFECT_VOICES = 32;
// The only way fetching a song can fail: the bank holds no song of that number.
const int NO_SUCH_SONG = 1;

snd::MusicBank musicfile_main;
snd::Sound musicfile; // the current song
std::vector<snd::Sound> soundeffects;
bool music_deliberately_stopped = false;
// None at first, so that the first request plays whichever song it names.
int currentsong = -1;

void forget_everything() {
    musicfile_main.close();
    musicfile = nullptr;
    soundeffects.clear();
    music_deliberately_stopped = false;
    currentsong = -1;
}

// The bank's songs loop by themselves; the volume is the setting's.
void start_song() {
    snd::set_music_volume(global.music_volume / 100.0f);
    snd::play_music(musicfile, true);
}

int valid_percent(int percent) {
    return (percent >= 0 && percent <= 100) ? percent : 0;
}

} // namespace

bool init_sound(snd::Backend* backend) {
    forget_everything();
    // Driver capabilities, speaker mode and mixing buffers are the layer's own
    // business (see platform/snd.h); the effects share one volume there.
    if (!snd::init(EFFECT_VOICES, backend)) return false;

    // A volume outside 0..100 in the settings file falls back to the default.
    set_sfx_volume(effective_volume());
    set_music_volume(effective_music_volume());

    // Opened whole, so the first song can be chosen as soon as this returns.
    if (!musicfile_main.open(MUSIC_BANK)) {
        qfdebug("Error opening music.fsb");
        snd::shutdown();
        return false;
    }
    return true;
}

void load_sounds() {
    qfdebug("  Loading sound effects...");
    soundeffects.clear();
    for (const char* name : EFFECT_FILES) {
        const std::string path = std::string(SFX_DIR) + name;
        soundeffects.push_back(snd::load_wav(path));
        if (!soundeffects.back()) qfdebug("Error loading sound effect " + path);
    }
    qfdebug("    ...done");
}

void play_sound(int soundtype) {
    if (!global.sound || !valid_sound_number(soundtype)) return;
    if (static_cast<size_t>(soundtype) >= soundeffects.size() || !soundeffects[soundtype]) return;
    snd::play_effect(soundeffects[soundtype]);
}

void play_song(music_choice choice) {
    music_deliberately_stopped = false;
    if (!musicfile_main.is_open() || !global.sound) return;
    if (choice == currentsong) return;
    currentsong = choice;
    snd::stop_music();
    musicfile = musicfile_main.song(choice);
    if (!musicfile) {
        qfdebug("Error opening subsound of music.fsb: " + std::to_string(NO_SUCH_SONG));
        return;
    }
    start_song();
}

void stop_music() {
    if (!global.sound) return;
    snd::stop_music();
    music_deliberately_stopped = true;
}

void update_sound() {
    snd::update();
}

void ensure_music_is_playing() {
    if (!global.sound || !musicfile_main.is_open() || currentsong < 0) return;
    if (music_deliberately_stopped || snd::music_playing()) return;
    if (!musicfile) musicfile = musicfile_main.song(currentsong);
    if (musicfile) start_song();
}

void set_music_volume(int percent) {
    global.music_volume = valid_percent(percent);
    if (snd::is_up()) snd::set_music_volume(global.music_volume / 100.0f);
}

void set_sfx_volume(int percent) {
    global.volume = valid_percent(percent);
    if (snd::is_up()) snd::set_effects_volume(global.volume / 100.0f);
}

void shutdown_sound() {
    if (!global.sound) return;
    qfdebug("Unloading sound...");
    set_sfx_volume(0);
    set_music_volume(0);
    forget_everything();
    snd::shutdown();
    qfdebug("Done");
}
