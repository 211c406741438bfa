// Unit drawing: the sprite by facing, animation, capture pose, health and
// cooldown, tinted by owner and state; the particles a unit gives off; its
// health digit. Each drawing first brings the unit's facing and shield up to
// date (`_unit::update_facing_and_shield`, units.h), where `_unit::draw` is
// declared too.
#pragma once

// While set (the right button held over an empty tile), units are drawn at
// opacity 0.3 instead of 0.8.
extern bool translucent_units;

// What the world's drawing needs of the game screen and the computer player,
// installed at start-up by install_game_hooks (startup.h); the particle hook
// is for tests. While a hook is unset, no player is in turn and nothing hides
// removed units.
struct _drawhooks {
    // The player whose turn it is; his units that can still move get a marker.
    int (*player_in_turn)() = nullptr;
    // True while a teleport animation or a computer unit's animation runs:
    // the records of units just removed are not drawn then.
    bool (*hide_removed_units)() = nullptr;
    // Takes the particles start_particle starts, in place of the particle
    // module.
    void (*particle)(int x, int y, int kind) = nullptr;
};
extern _drawhooks drawhooks;

// Starts a particle of a kind at a map pixel: through the hook when one is
// set (tests record particles so), else in the particle module.
void start_particle(int x, int y, int kind);
