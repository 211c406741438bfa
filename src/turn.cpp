/*
 * Prepares the game for the player whose turn begins, and settles who is still in play. init_logic
 * first resets the selection, camera and leftover effects, then works through money and units in a
 * fixed order: income, wear of derricks, cooldowns and Mechanics, the cash limit, repairs. Each
 * step uses what the one before left in the player's cash and units. The flag loaded_from_file
 * leaves that second part out for one turn start. The debug save runs beside the game, so its
 * failure is collected by a separate call later on.
 */
#include "turn.h"

#include "buildings.h"
#include "camera.h"
#include "debuglog.h"
#include "draw.h"
#include "fire.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "platform/colour.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"

#include <algorithm>
#include <cstdio>

// Health counts up to 10, and both ways of healing here stop at it.
static const float FULL_HEALTH = 10.0f;
static const float REPAIR_STEP = 2.0f; // a repair's or a Mechanic's per turn

int32_t money_producing_buildings_owned(int plyr) {
    // Neutral buildings carry owner -1; they earn nobody anything.
    if (plyr < 0 || plyr >= NUM_PLAYERS) return 0;
    int32_t n = 0;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            // No null check is needed, as the loops stay within the map's own size.
            const _tile* t = worldmap.get_tile(x, y);
            if (t->owned_by(plyr) && (t->number == B_HQ || t->number == B_DERRICK)) ++n;
        }
    return n;
}

// The building of player plyr that repairs a unit of base type basetype.
static bool repairs(const _tile* t, int plyr, int basetype) {
    if (!t->owned_by(plyr)) return false;
    // Base type 0 has three kinds of building to go to, 1 and 2 have one each, and other base
    // types are repaired nowhere.
    switch (basetype) {
    case 0:
        return t->number == B_HQ || t->number == B_DERRICK || t->number == B_FACTORY;
    case 1:
        return t->number == B_AIRFIELD;
    case 2:
        return t->number == B_SHIPYARD;
    default:
        return false;
    }
}

void repair_units(int plyr) {
    _player& p = player[plyr];
    for (int i = 0; i < MAX_ROSTER; ++i) {
        _unit& u = p.unit[i];
        if (!u.exists) continue;
        const _tile* t = worldmap.get_tile(u.tilex, u.tiley);
        if (!t) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "ERROR: In repair_units, get_tile() returned NULL for player %d unit %d "
                          "(tile %d,%d)",
                          plyr, i, u.tilex, u.tiley);
            qfdebug(line);
            continue;
        }
        if (u.type < 0 || u.type >= NUM_UNITS) continue;
        // Leaving at full health also means that nothing is charged.
        if (!repairs(t, plyr, unitstats[u.type].basetype) || u.health >= FULL_HEALTH) continue;
        const float old = u.health;
        u.health = std::min(u.health + REPAIR_STEP, FULL_HEALTH);
        // Health is priced at a twentieth of the unit's price per point. For a price of 500, going
        // from 5 to 7 costs 2 / 20 * 500 = 50, while going from 9 to 10 gains one point and costs
        // 25. The cast drops any fraction.
        const int32_t cost = static_cast<int32_t>((u.health - old) / 20.0f * float(u.price));
        p.cash -= cost;
        _uselessstats::add(p.stats.spent, cost);
        if (p.cash < 0) p.cash = 0;
    }
}

bool one_team_left() {
    int team = -1;
    bool any = false;
    for (const _player& p : player) {
        if (!p.playing) continue;
        // The flag keeps the first playing player from being compared with the placeholder -1.
        // Comparing with the previous one is enough, since the first difference already returns.
        if (any && p.team != team) return false;
        team = p.team;
        any = true;
    }
    return true;
}

// Written beside the play: the disk's flushes would hold up the turn's first
// tick.
void debug_savegame() {
    save_game_in_background("Debuggery", DEBUG_SAVE_PATH, "Error creating debug save file",
                            "This turn");
}

void tell_failed_debug_save() {
    const std::string line = take_background_save_failure();
    if (line.empty()) return;
    const int x = (global.screen_width - SIDEBAR_WIDTH) / 2 - big.width(line) / 2;
    // A long line would make x negative, so the text starts no further left than 10.
    create_particle(std::max(x, 10), global.screen_height / 2 - 60, P_FADETEXT,
                    qf_rgb(255, 255, 255), line);
}

// The theme of an army; the songs are numbered as the music bank holds them.
static void play_army_song(int army) {
    switch (army) {
    case 0:
        play_song(CRIMSON_THEME);
        break;
    case 1:
        play_song(COBALT_THEME);
        break;
    case 2:
        play_song(PINE_THEME);
        break;
    default:
        qfdebug("Error: Bad song index (" + std::to_string(army) + ")");
        break;
    }
}

// Income buildings pay out a money sign each; derricks wear, and one past its
// lifetime explodes into plain land under whatever unit stands on it.
static void use_income_buildings(int plyr) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile* t = worldmap.get_tile(x, y);
            if (!t->owned_by(plyr) || (t->number != B_HQ && t->number != B_DERRICK)) continue;
            create_particle(MAP_TILE_SIZE * x + 10, MAP_TILE_SIZE * y, P_CASH);
            if (t->number != B_DERRICK) continue;
            ++t->turnsused;
            // With cashturns at 5, a derrick counted from 0 stands through its fifth turn and
            // explodes on the sixth; cashturns 0 lets derricks last forever.
            if (game->cashturns == 0 || t->turnsused <= game->cashturns) continue;
            init_deadoilderrick(x, y);
            // The link to the unit is taken before the reset and put back after it, together with
            // the coordinates, so the plain tile still knows its place and who stands on it.
            const int16_t unit = t->unit;
            t->reset();
            t->x = static_cast<int16_t>(x);
            t->y = static_cast<int16_t>(y);
            t->unit = unit;
        }
}

// A Mechanic heals the team's units east, west, south and north of it.
static void mechanic_heals(const _unit& m, int team) {
    static const int NX[4] = {1, -1, 0, 0}, NY[4] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
        const int x = m.tilex + NX[k], y = m.tiley + NY[k];
        _unit* u = living_unit_here(x, y);
        // The owner's range is tested before it serves as an index. Teams are compared, not
        // owners, so allies are healed too, and unlike repair_units this costs nothing.
        if (!u || u->owner < 0 || u->owner >= NUM_PLAYERS || player[u->owner].team != team ||
            u->health >= FULL_HEALTH)
            continue;
        u->health = std::min(u->health + REPAIR_STEP, FULL_HEALTH);
        create_particle(MAP_TILE_SIZE * x, MAP_TILE_SIZE * y, P_REPAIR);
    }
}

static void units_upkeep(int plyr) {
    for (_unit& u : player[plyr].unit) {
        if (!u.exists) continue;
        if (u.attackdelay > 0) --u.attackdelay;
        // The Mechanic is recognised by its name, not its type number, so renaming the unit would
        // end its healing.
        if (unit_name(u.type) == "Mechanic") mechanic_heals(u, player[plyr].team);
    }
}

void init_logic() {
    gamestate& g = *game;
    _player& p = player[g.pturn];
    g.unload_slot = 0;
    g.unitselected = nullptr;
    reset_camera_travel();
    // A computer player with units in play keeps the state it came with; one without units goes to
    // SCROLLING like the others.
    if (!(p.controller == AI && p.units_in_play() > 0)) {
        g.state = SCROLLING;
        worldmap.draw(true);
    }
    check_scrolling(worldmap.camera.scrollx, worldmap.camera.scrolly);
    g.new_turn = false;
    // The units of all playing players become ready, not just those of the player in turn.
    if (!g.loaded_from_file)
        for (_player& q : player)
            if (q.playing) q.ready_units();
    if (gameoptions.time != NO_TIME_LIMIT) g.time = gameoptions.time;
    discard_explosions();
    // Has to come before the announcement and the money signs created below, which could otherwise
    // be cleared with the leftovers.
    clear_nonunit_particles();
    update_cities();
    stop_music();
    play_army_song(p.number);

    // Centred by the width of the small font though drawn in the big one,
    // as the announcements of defeat are.
    const std::string text = "Player " + std::to_string(g.pturn + 1);
    create_particle((global.screen_width - SIDEBAR_WIDTH) / 2 - normal.width(text) / 2,
                    global.screen_height / 2, P_FADETEXT, p.tintcolor, text);

    if (!g.loaded_from_file) {
        // Counted before use_income_buildings runs, so a derrick that explodes this turn still
        // pays. Three such buildings at a funding of 100 bring 300.
        const int32_t income = money_producing_buildings_owned(g.pturn) * gameoptions.funding;
        p.cash += income;
        _uselessstats::add(p.stats.raised, income);
        use_income_buildings(g.pturn);
        units_upkeep(g.pturn);
        // The limit applies before the repairs, which are therefore paid out of the capped cash.
        if (p.cash > MAX_CASH) p.cash = MAX_CASH;
        repair_units(g.pturn);
        if (global.netgame)
            g.state = START_TURN_SYNC;
        else
            update_burning();
    } else {
        // Replaces the full turn time set above; clearing the flag makes the next turn start a
        // normal one.
        g.time = g.loaded_time;
        g.loaded_from_file = false;
    }
    if (p.controller != HUMAN)
        input::place_mouse(global.screen_width / 2, global.screen_height / 2);
}

void defeated_player_check() {
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        if (!player[i].playing || !player[i].defeated(i)) continue;
        player[i].playing = false;
        transform_buildings(i, -1);
        // pturn is read afresh for each player: if the turn passes from a beaten player to a later
        // one who is beaten too, it passes again.
        if (i == game->pturn) game->next_turn();
        // Set after next_turn, so PLAYER_DEFEATED stands whatever state the change of turn chose.
        game->state = PLAYER_DEFEATED;
        destroy_player_units(i);
    }
}
