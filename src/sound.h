// Sound effects and music: the 22 effects of "data/sfx/" and one song at a
// time from the music bank "data/music.fsb", played on the sound layer
// (platform/snd.h). When sound can't be set up the game runs silent: every
// playing call does nothing and the volume setters only keep their settings.
// Main thread only.
#pragma once

namespace snd {
class Backend;
}

// The songs, numbered as they stand in the music bank.
enum music_choice {
    MENU_THEME,
    COBALT_THEME,
    CRIMSON_THEME,
    PINE_THEME,
    TITLE_THEME,
    VICTORY_THEME
};

// Effects are numbered 0 to 21 by their place in the list of files; -1 is
// no sound.
const int NUM_SOUND_EFFECTS = 22;
// The effect files under "data/sfx/", index = effect number.
extern const char* const EFFECT_FILES[NUM_SOUND_EFFECTS];

// Opens the sound layer on `backend` (none: Allegro's digital sound) and the
// music bank, and applies the volume settings. False, with nothing left
// open, when there is no device or no readable bank. Start-up keeps the
// result in global.sound.
bool init_sound(snd::Backend* backend = nullptr);
// Loads the 22 effects; a file that can't be read leaves its slot silent.
void load_sounds();
// Plays effect soundtype once. Numbers outside 0..21 (the unit table may
// hold any) and silent slots play nothing.
void play_sound(int soundtype);

// Switches to the song, unless it is the current one already (a stopped
// current song then comes back on the next tick). Always lifts stop_music.
void play_song(music_choice choice);
// Silence until the next play_song.
void stop_music();
// Once a tick while sound is up: refills the music and frees finished
// effects. Then ensure_music_is_playing.
void update_sound();
// Starts the current song again from its beginning when it stopped by
// itself; nothing before the first song was chosen or after stop_music.
void ensure_music_is_playing();

// percent outside 0..100 becomes 0; the setting in global changes even when
// sound is off.
void set_music_volume(int percent);
void set_sfx_volume(int percent);

// At exit: both volume settings become 0 (the settings file was written
// before) and everything the sound module opened is released.
void shutdown_sound();
