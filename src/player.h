// The four player slots with their rosters, and the army characters.
#pragma once

#include "platform/bitmap.h"

#include "structs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _uselessstats {
    int32_t raised = 0;   // funds earned
    int32_t spent = 0;    // funds spent
    int32_t produced = 0; // units built
    int32_t killed = 0;   // enemy units destroyed
    int32_t lost = 0;     // own units lost
    void reset() { *this = _uselessstats(); }
    // What every count is added to by: it stays at the largest int32 instead
    // of wrapping, since a long game on a map of derricks earns past it.
    static void add(int32_t& count, int64_t amount) {
        const int64_t sum = static_cast<int64_t>(count) + amount;
        count = sum > INT32_MAX ? INT32_MAX : sum < 0 ? 0 : static_cast<int32_t>(sum);
    }
};

struct _player {
    bool playing = false;
    bool everplaying = false;
    int32_t number = -1; // army: 0 Crimson, 1 Cobalt, 2 Pine
    int32_t cash = 0;
    int32_t controller = HUMAN;
    int32_t team = 0; // equal teams are allies
    int32_t tintcolor;
    _unit unit[MAX_ROSTER]; // slot i holds the unit numbered i
    std::string name;
    _uselessstats stats;

    _player();
    // Empties the roster and the statistics and leaves the game; army,
    // controller, team, tint and name stay.
    void reset();
    // Frees every slot, clearing the tiles the units stood on; every slot
    // then holds an empty record.
    void clear_units();
    // The first free slot, -1 when all 50 hold units.
    int first_free_slot() const;
    // Creates the unit in the first free slot and returns the slot; -1 when
    // the roster is full or the unit cannot be made.
    int create_unit(int type, int x, int y, int p);
    void ready_units(); // every slot, empty ones too
    int units_in_play() const;
    // Player pnum has no unit and no production building he could build in.
    bool defeated(int pnum) const;
    // Creates every unit anew with its army's modifiers (health and cargo
    // reset too).
    void reapply_unitstats();
    // Orders the roster ranged attackers first, then direct attackers that
    // cannot capture, then capturing units, then the rest; stable, and the
    // tiles follow the new slots.
    void sort_units();

private:
    void mergesort_units(int min, int max);
};

extern _player player[NUM_PLAYERS];

// The sort key of a roster slot: 0 ranged, 1 direct, 2 direct and capturing,
// 3 no attack; 4 for a slot whose type is outside the table (never used).
int move_priority(const _unit& u);

// The unit standing on a tile of `worldmap`; nullptr for none, off the map,
// and for a dead unit that its tile still names until its explosion plays.
_unit* living_unit_here(int x, int y);

// An army's character: its name, description and portrait.
struct _character {
    void setname(const std::string& n) { name = n; }
    void setdescription(const std::string& d) { description = d; }
    const std::string& getname() const { return name; }
    const std::string& getdescription() const { return description; }
    // An invalid picture when the portrait couldn't be read.
    const gfx::Bitmap& getpicture() const { return picture; }
    bool loadpicture(const std::string& path) { return picture.load_png(path); }
    void destroy() {
        name.clear();
        description.clear();
        picture.destroy();
    }

private:
    std::string name;
    std::string description;
    gfx::Bitmap picture;
};

// The character each player slot shows; none until a game is set up.
extern _character* currentcharacter[NUM_PLAYERS];

// The three army characters, index = army. The records live from the first
// load_characters to free_characters, so pointers to them stay valid across
// reloads.
extern std::vector<std::unique_ptr<_character>> character;
// (Re)loads names, descriptions and portraits ("data/graphics/army%d.png");
// always 0.
int32_t load_characters();
// Frees every character at exit.
void free_characters();
