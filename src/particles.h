// Particle effects: flames, dust, smoke and trails behind units, shot hits,
// the large blast, teleport beams, shock waves, money signs and repair
// crosses, fire on burning tiles, fading texts, a mechanic's capture marks,
// the title logo and the shields of units. Anything may create a particle;
// the screen that shows effects calls do_particles once a tick, which moves
// every particle, queues its drawing and removes the dead ones.
#pragma once

#include <cstdint>
#include <list>
#include <string>

// The numbering is fixed: 0 to 18 in this order. The unit table names
// particles by number; check such a number with valid_particle_number
// (tables.h) before casting it.
enum particletype {
    P_FLAME,
    P_DUST,
    P_SMOKE,
    P_AIRTRAIL,
    P_SEATRAIL,
    P_HORIZONTAL,
    P_FADETEXT,
    P_SHOCKWAVE,
    P_TELEPORT,
    P_SHOTHIT,
    P_CASH,
    P_FIRE,
    P_NUKEBOOM,
    P_REPAIR,
    P_QUADSPIRAL,
    P_LOGO,
    P_SHIELDWAVE,
    P_SHIELDSPARK,
    P_SHIELDGLOW,
    NUM_PARTICLETYPES
};

struct _particle {
    int16_t life = 0;   // ticks left
    int16_t type = -1;  // a particletype
    int16_t exists = 0; // 0 marks the particle for removal
    int32_t color = 0;  // qf_rgb
    float x = -1.0f;    // map pixels; screen pixels for P_FADETEXT and P_LOGO
    float y = -1.0f;
    float xv = 0.0f; // pixels per tick
    float yv = 0.0f;
    float xa = 0.0f; // pixels per tick per tick
    float ya = 0.0f;
    std::string text; // of P_FADETEXT
    int16_t wait = 0; // ticks before it shows: a P_FADETEXT waits for the one in its place

    // Position, kind, colour, text, the kind's motion and life; alive.
    void create(int ax, int ay, particletype atype, int acolor, const std::string& atext);
    // One tick: velocity, then position, then one tick less to live.
    void move();
    // Queues the particle's picture for this tick. P_SHOTHIT and
    // P_QUADSPIRAL leave a new particle behind each time they are drawn.
    void draw() const;
};

// Newest first. New particles go to the front, so a pass over the list
// never meets the particles created during it.
extern std::list<_particle> p_effects;

// Whether the game screen is scrolling the view (its SCROLLING state): money
// signs stand still and are not drawn meanwhile. Installed at start-up by
// install_game_hooks (startup.h); none means the view never scrolls.
extern bool (*view_is_scrolling)();

// A P_FADETEXT on the line of one still showing or waiting (a defeat, the
// next turn's banner) waits until that one has gone: one after the other.
void create_particle(int x, int y, particletype type, int color, const std::string& text);
// Grey for P_SMOKE, white for every other kind; no text.
void create_particle(int x, int y, particletype type);

// Once a tick: moves and draws every particle, then removes those whose life
// ran out (a particle is still drawn in the tick it dies).
void do_particles();
// Every particle goes (the menus, the map editor, the network screens).
void clear_particles();
// Keeps the effects of units only, smoke and the three shield kinds, and the
// fading texts, which a turn's start follows rather than cuts.
void clear_nonunit_particles();
