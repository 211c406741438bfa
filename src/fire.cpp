/*
 * Runs the fire phase of a turn and plays the queued explosions. The host burns the map one step,
 * sending unit health as damage falls, then the whole tile map, then an end marker; a client
 * applies these messages one per call until the marker arrives. Explosions wait in `boom` and are
 * played one at a time over many ticks, the position being kept between calls. A generation
 * counter ties that position to the current contents of the queue.
 */
#include "fire.h"

#include "camera.h"
#include "debuglog.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "netprotocol.h"
#include "networking.h"
#include "particles.h"
#include "player.h"
#include "settings.h"
#include "sound.h"
#include "tables.h"

#include <algorithm>
#include <cstdlib>

// Played in the order added. Finished entries stay, with exists at 0, until the whole queue is
// emptied, so indexes into it hold.
std::vector<_unitexplosion> boom;
int (*fire_random)() = std::rand;

// Damage is in tenths of a health point, before resistance.
static const int BURNING_DAMAGE = 75;
static const int NEAR_FIRE_DAMAGE = 15;
static const float DEAD = 0.01f;
static const int FOREST = 2;
static const int BURNT_FOREST = 20;
static const int EXPLODE_SOUND = 17;

// Bumped whenever `boom` is emptied, so an explosion half played knows its
// index went stale.
static unsigned boom_generation = 0;

static void kill_and_count(_unit* u) {
    u->kill();
    if (u->owner >= 0 && u->owner < NUM_PLAYERS) _uselessstats::add(player[u->owner].stats.lost, 1);
}

// Resistance is subtracted from the damage: 75 against 25 leaves 50, which costs 5.0 health. Where
// nothing would be left, a share is taken instead: 75 against 100 gives 750 / 100, cut to 7, or
// 0.7 health. That branch needs resist >= damage, so with the positive damages used here it can't
// divide by zero.
void do_firedamage(_unit* u, int damage) {
    if (u->type < 0 || u->type >= NUM_UNITS || unitstats[u->type].basetype == 1) return;
    const int resist = u->resist[ATTACK_FIRE];
    int d = damage - resist;
    if (d <= 0) d = static_cast<int>(float(damage) * 10.0f / float(resist));
    u->health -= float(d) / 10.0f;
    // Sent for a killing blow too: the client kills its own copy of the unit when the health it
    // receives is below DEAD.
    if (is_host()) broadcast_unithealth(u);
    if (u->health < DEAD) kill_and_count(u);
}

void update_burning() {
    const int length = worldmap.get_length(), height = worldmap.get_height();
    static const int NX[4] = {-1, 1, 0, 0}, NY[4] = {0, 0, -1, 1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < length; ++x) {
            _tile* t = worldmap.get_tile(x, y);
            if (!t->burning) continue;
            if (_unit* u = living_unit_here(x, y)) do_firedamage(u, BURNING_DAMAGE);
            // Damage adds up: a unit beside two burning tiles is struck twice in one pass.
            for (int k = 0; k < 4; ++k) {
                _tile* n = worldmap.get_tile(x + NX[k], y + NY[k]);
                if (!n) continue;
                if (_unit* u = living_unit_here(x + NX[k], y + NY[k]))
                    do_firedamage(u, NEAR_FIRE_DAMAGE);
                // The map is changed while it is scanned, so a tile lit to the right or below is
                // still visited in this pass. Its burnedfor of 0 keeps it from spreading the fire
                // further until the next pass.
                if (t->burnedfor > 0 && !n->burning && n->same_type(SET_LAND, FOREST) &&
                    fire_random() % 4 == 0) {
                    n->burning = true;
                    n->burnedfor = 0;
                }
            }
            ++t->burnedfor;
            // The limit is rolled anew each pass, from 4 to 7. A fire counted from 0 can go out at
            // 5, with one chance in four, and is certain to be out at 8.
            if (t->burnedfor > 4 + fire_random() % 4) {
                t->burning = false;
                t->burnedfor = -1;
                t->change_type(SET_LAND, BURNT_FOREST);
            }
        }
}

// The records carry no coordinates; get_tiledata relies on this same row-by-row order.
void broadcast_tiledata() {
    std::vector<net_tilerecord> tiles;
    tiles.reserve(size_t(worldmap.get_length()) * size_t(worldmap.get_height()));
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            net_tilerecord r;
            r.burning = t->burning;
            r.burnedfor = t->burnedfor;
            r.set = t->set;
            r.number = t->number;
            r.owner = t->owner;
            tiles.push_back(r);
        }
    VxBytes m = msg_updatingtiles(tiles);
    send_to_all(m);
}

// A refused message leaves the model alone and the game screen idle.
static bool refuse() {
    if (game) game->state = NOTHING_HAPPENING;
    return false;
}

bool get_tiledata(const VxBytes& body) {
    const int length = worldmap.get_length(), height = worldmap.get_height();
    std::vector<net_tilerecord> tiles;
    // The whole body is read before a tile is touched, so a refused message can't leave the map
    // half updated.
    if (!read_updatingtiles(body, size_t(length) * size_t(height), tiles)) {
        log_bad_message(NET_UPDATINGTILES);
        return refuse();
    }
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < length; ++x) {
            const net_tilerecord& r = tiles[i++];
            _tile* t = worldmap.get_tile(x, y);
            t->burning = r.burning;
            t->burnedfor = r.burnedfor;
            if (t->set != r.set || t->number != r.number) t->change_type(r.set, r.number);
            t->change_owner(r.owner);
        }
    return true;
}

void broadcast_unithealth(const _unit* u) {
    net_unithealth h;
    h.x = u->tilex;
    h.y = u->tiley;
    // A killing blow may take health below 0; dead is 0 on every machine.
    h.health = std::max(u->health, 0.0f);
    VxBytes m = msg_unithealth(h);
    send_to_all(m);
}

bool get_unithealth(const VxBytes& body) {
    net_unithealth h;
    if (!read_unithealth(body, world_bounds(), h)) {
        log_bad_message(NET_UNITHEALTH);
        return refuse();
    }
    _unit* u = living_unit_here(h.x, h.y);
    if (!u) {
        qfdebug("NET ERROR: Received unit health, but no unit on that tile!");
        qfdebug(h.x);
        qfdebug(h.y);
        return refuse();
    }
    u->health = h.health;
    if (u->health < DEAD) kill_and_count(u);
    return true;
}

// Returns true once the phase is over. The host does a full burning step per call, so calling
// again after true would burn the map twice. A client returns false after each health or tile
// message, even a refused one, and waits for the end marker.
bool sync_burning() {
    if (net.server) {
        update_burning();
        broadcast_tiledata();
        VxBytes done = msg_finishedsync();
        send_to_all(done);
        return true;
    }
    VxBytes m;
    if (!get_new_host_message(m)) {
        // A host gone before its NET_FINISHEDSYNC won't send it: with all it
        // sent read, the turn goes on and the host migration follows.
        return net.engine && (net.thread < 0 || net.thread >= NET_GAME_SLOTS ||
                              !net.engine->isConnected(net.thread));
    }
    switch (m.getByte(0)) {
    case NET_UNITHEALTH:
        m.removeFront(1);
        get_unithealth(m);
        return false;
    case NET_UPDATINGTILES:
        m.removeFront(1);
        get_tiledata(m);
        return false;
    case NET_FINISHEDSYNC:
        return true;
    default:
        // A message of another kind is set aside, not applied in the middle of the sync.
        hold_host_message(m);
        return false;
    }
}

void init_explode(int tx, int ty) {
    _unitexplosion e;
    e.tx = tx;
    e.ty = ty;
    boom.push_back(e);
}

void init_deadoilderrick(int tx, int ty) {
    _unitexplosion e;
    e.tx = tx;
    e.ty = ty;
    e.notaunit_oilderrick = true;
    boom.push_back(e);
}

// Emptying `boom` must raise the generation: if it is cleared and refilled, index 0 is valid
// again, and the counter alone tells do_explodes that it now names another explosion.
static void empty_boom() {
    boom.clear();
    ++boom_generation;
}

// Playing an explosion is what takes the dead unit off its tile. With the queue dropped, tiles
// still pointing at a unit that isn't living are cleared here instead.
void discard_explosions() {
    empty_boom();
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile* t = worldmap.get_tile(x, y);
            if (t->unit_here() >= 0 && !living_unit_here(x, y)) t->unit = -1;
        }
}

static bool any_pending() {
    return std::any_of(boom.begin(), boom.end(),
                       [](const _unitexplosion& e) { return e.exists == 1; });
}

bool check_explodes() {
    // In these states the queue is left alone, even when all of it has been played.
    if (game && (game->state == EXPLODING || game->state == IN_BATTLE)) return false;
    if (any_pending()) return true;
    empty_boom();
    return false;
}

static void derrick_dust(int x, int y, int count) {
    for (int i = 0; i < count; ++i) {
        const int a = std::rand() % 32;
        const int b = std::rand() % 32;
        create_particle(x + a - 16, y + b - 16, P_DUST);
    }
}

// Advances one explosion by a tick. True means that this one has ended or none was pending, not
// that the queue is done; the next call picks the next pending entry.
bool do_explodes() {
    static bool first = true;
    static size_t n = 0;
    static bool scrolling = false;
    static int x = 0, y = 0;
    static unsigned generation = 0;

    if (!first && (generation != boom_generation || n >= boom.size() || boom[n].exists != 1))
        first = true;
    if (first) {
        auto it = std::find_if(boom.begin(), boom.end(),
                               [](const _unitexplosion& e) { return e.exists == 1; });
        if (it == boom.end()) return true;
        n = size_t(it - boom.begin());
        generation = boom_generation;
        scrolling = true;
        first = false;
    }

    _unitexplosion& e = boom[n];
    if (scrolling) {
        if (!scroll_to_location(e.tx, e.ty)) return false;
        scrolling = false;
        if (e.notaunit_oilderrick) {
            // Dust is placed in map pixels, at the tile's centre, while the explosion picture
            // below needs screen pixels, taken relative to the camera once scrolling has finished.
            x = MAP_TILE_SIZE * e.tx + MAP_TILE_SIZE / 2;
            y = MAP_TILE_SIZE * e.ty + MAP_TILE_SIZE / 2;
            derrick_dust(x, y, 15);
        } else {
            const _camera& c = worldmap.camera;
            x = (e.tx - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
            y = (e.ty - c.scrolly) * MAP_TILE_SIZE + c.offsety;
            play_sound(EXPLODE_SOUND);
            if (_tile* t = worldmap.get_tile(e.tx, e.ty)) t->set_unit(-1, -1);
        }
    }

    // Counted from 0, the pictures run 1, 3, 4, 6 and so on; a unit's explosion ends on the 20th
    // step, at 30, and a derrick's on the 21st, at 31.5.
    e.frame += 1.5f;
    const int f = static_cast<int>(e.frame);
    bool ended;
    if (e.notaunit_oilderrick) {
        derrick_dust(x, y, 2);
        ended = f >= 31;
    } else {
        ended = f >= 30;
        if (!ended) {
            create_particle(MAP_TILE_SIZE * e.tx + MAP_TILE_SIZE / 2,
                            MAP_TILE_SIZE * e.ty + MAP_TILE_SIZE / 2, P_FLAME);
            explode1.draw(f, x, y, 1.0f);
        }
    }
    if (!ended) return false;
    e.exists = 0;
    first = true;
    return true;
}
