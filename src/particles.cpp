/*
 * Keeps the short-lived visual effects in one list and runs them a tick at a time. create_particle
 * sets up an effect by its kind and puts it at the front; do_particles then moves, draws and
 * finally erases it. Life counts the ticks left and also drives size, opacity and picture, so
 * changing a starting life means changing the divisors in draw. Positions are map pixels, turned
 * into screen pixels on drawing, except for the kinds placed on the screen itself.
 */
#include "particles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bitmapdat.h"
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "settings.h"
#include "structs.h"

// A list because drawing can add particles while do_particles walks it: insertion leaves its
// iterators valid, which a vector wouldn't promise.
std::list<_particle> p_effects;
// Optional hook; while it is null the view counts as still.
bool (*view_is_scrolling)() = nullptr;

namespace {

const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int GREY = qf_rgb(128, 128, 128);
const int LIGHT_GREY = qf_rgb(192, 192, 192);
const int RED = qf_rgb(255, 0, 0);
const int ORANGE = qf_rgb(255, 128, 0);
const int YELLOW = qf_rgb(255, 255, 0);
const int PALE_BLUE = qf_rgb(170, 170, 255);

const int TILE = MAP_TILE_SIZE;
const double HALF_PI = 1.57079632679489661923;

// A draw from 0 to n - 1; n must not be 0.
int r(int n) {
    return std::rand() % n;
}

// +1 for an odd draw, -1 for an even one.
float sign() {
    return (std::rand() % 2) ? 1.0f : -1.0f;
}

} // namespace

void _particle::create(int ax, int ay, particletype atype, int acolor, const std::string& atext) {
    x = static_cast<float>(ax);
    y = static_cast<float>(ay);
    type = static_cast<int16_t>(atype);
    color = acolor;
    text = atext;
    xv = yv = xa = ya = 0.0f;
    life = 0;

    // Every kind makes both draws, so the sequence of random numbers after a
    // creation doesn't depend on the kind.
    const float s1 = sign();
    const float s2 = sign();

    switch (atype) {
    case P_FLAME:
        life = 8;
        // Tenths of a pixel per tick: r(30) gives 0 to 29, so the speed runs from -2.9 to 2.9.
        xv = r(30) / 10.0f * s1;
        yv = r(30) / 10.0f * s2;
        break;
    case P_DUST:
        life = 10;
        xv = r(5) / 10.0f * s1;
        // The drift outweighs the largest draw of 0.4, so dust always rises, at 0.1 to 0.9 a tick;
        // y grows downwards.
        yv = r(5) / 10.0f * s2 - 0.5f;
        break;
    case P_SMOKE:
        life = 25;
        xv = r(5) / 10.0f * s1;
        yv = r(2) / 10.0f * s1;
        // Over 25 ticks this adds -0.5 to a starting yv of at most 0.1, so smoke ends up rising.
        ya = -0.02f;
        break;
    case P_AIRTRAIL:
        life = 10;
        xv = r(6) / 10.0f * s1;
        yv = r(6) / 10.0f * s2;
        break;
    case P_SEATRAIL:
        life = 30;
        xv = r(5) / 10.0f * s1;
        yv = r(5) / 10.0f * s2;
        break;
    case P_HORIZONTAL:
        life = 20;
        // At least 3 pixels a tick, so none stands still.
        xv = static_cast<float>(r(12) + 3) * s1;
        break;
    case P_FADETEXT:
        life = 75;
        break;
    case P_SHOCKWAVE:
        life = 25;
        break;
    case P_TELEPORT:
        life = 16;
        break;
    case P_SHOTHIT:
        life = 6;
        break;
    case P_CASH:
        life = 50;
        yv = -1.5f;
        break;
    case P_FIRE: {
        // Fire has colours of its own, whatever the caller asked for.
        const int c = r(3);
        color = c == 0 ? RED : (c == 1 ? ORANGE : YELLOW);
        life = 5;
        xv = r(20) / 10.0f - 1.0f;
        yv = r(10) / 10.0f + 0.25f;
        // A pull upwards of 0.3 to 1.2 a tick. The fastest faller, 1.15 with a pull of 0.3, sinks
        // for three ticks and then turns up; most turn sooner.
        ya = -(r(10) / 10.0f) - 0.3f;
        break;
    }
    case P_NUKEBOOM:
        life = 52;
        break;
    case P_REPAIR:
        life = 50;
        yv = -1.0f;
        break;
    case P_QUADSPIRAL:
        life = 50;
        break;
    case P_LOGO:
        life = 100;
        xv = (r(20) + 10) / 10.0f * s1;
        yv = (r(20) + 10) / 10.0f * s2;
        break;
    case P_SHIELDWAVE:
        // One tick for each pixel the ring grows, out to three tiles.
        life = TILE * 3;
        break;
    case P_SHIELDSPARK: {
        // Each magnitude comes before its own sign, and these signs run the
        // other way round: odd is -1.
        const int mx = r(20);
        const float tx = (std::rand() % 2) ? -1.0f : 1.0f;
        const int my = r(20);
        const float ty = (std::rand() % 2) ? -1.0f : 1.0f;
        life = 10;
        xv = mx / 10.0f * tx;
        yv = my / 10.0f * ty - 3.5f;
        // Gravity: it adds 5 over the ten ticks to a start of -5.4 to -1.6, so weaker throws fall
        // back while the strongest are still rising at the end.
        ya = 0.5f;
        break;
    }
    case P_SHIELDGLOW:
        life = 20;
        yv = -0.2f;
        break;
    default:
        // No motion and no life: gone after its first tick, never drawn.
        break;
    }
    exists = 1;
}

// Speed changes before position, so the pull already acts on the first tick. Life drops before the
// draw that follows, so draw sees the starting life less one down to 0.
void _particle::move() {
    xv += xa;
    x += xv;
    yv += ya;
    y += yv;
    --life;
    if (life <= 0) exists = 0;
}

void _particle::draw() const {
    const _camera& cam = worldmap.camera;
    const int sx = static_cast<int>(x) - cam.get_scroll_x() * TILE + cam.get_offset_x();
    const int sy = static_cast<int>(y) - cam.get_scroll_y() * TILE + cam.get_offset_y();
    // These two are placed on the screen itself, not on the map.
    const bool on_screen_kind = type == P_FADETEXT || type == P_LOGO;
    // The margins keep shapes that start just off the left or top edge. A particle skipped here
    // also spawns nothing and makes no random draws.
    if (!on_screen_kind &&
        !(sx > -20 && sx < global.screen_width && sy > -10 && sy < global.screen_height))
        return;

    switch (type) {
    case P_FLAME:
        // Whole-number division gives the radius in steps: 0 at life 7 and 6, 1 from 5 to 1, and 2
        // at 0.
        buffer_circlefill(sx, sy, static_cast<float>((10 - life) / 5), color, 1.0f);
        break;
    case P_DUST:
        buffer_circlefill(sx, sy, static_cast<float>((10 - life) / 5 + 1), LIGHT_GREY, life * 0.3f);
        break;
    case P_SMOKE:
        // Grows from radius 0 to 5. The opacity value falls below 1 only once life is under 15, so
        // the fading comes late.
        buffer_circlefill(sx, sy, static_cast<float>((25 - life) / 5), color, life / 15.0f);
        break;
    case P_AIRTRAIL:
        buffer_putpixel(sx, sy, WHITE, 0.6f);
        break;
    case P_SEATRAIL:
        buffer_putpixel(sx, sy, PALE_BLUE, 1.0f);
        break;
    case P_HORIZONTAL:
        buffer_putpixel(sx, sy, color, 1.0f);
        // Every fifth tick the four outer pixels form a plus instead of a cross, which makes it
        // twinkle.
        if (life % 5 == 0) {
            buffer_putpixel(sx + 1, sy, color, 1.0f);
            buffer_putpixel(sx - 1, sy, color, 1.0f);
            buffer_putpixel(sx, sy + 1, color, 1.0f);
            buffer_putpixel(sx, sy - 1, color, 1.0f);
        } else {
            buffer_putpixel(sx + 1, sy + 1, color, 1.0f);
            buffer_putpixel(sx - 1, sy - 1, color, 1.0f);
            buffer_putpixel(sx + 1, sy - 1, color, 1.0f);
            buffer_putpixel(sx - 1, sy + 1, color, 1.0f);
        }
        break;
    case P_FADETEXT: {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        const int w = big.width(text);
        const int h = big.height(text);
        // The box fades from the start, while the text below holds full opacity until life drops
        // under 50, so it stays readable longer.
        buffer_rectrounded(px - 10, py - 8, px + w + 10, py + h + 10, BLACK, life / 75.0f, 2.0f);
        // Outlined, so that a dark tint reads on the dark box as a light one does.
        buffer_textout_outlined(big, text, px, py, color, std::min(life / 50.0f, 1.0f));
        break;
    }
    case P_SHOCKWAVE:
        buffer_circlefill(sx, sy, static_cast<float>((25 - life) * 3), WHITE, life / 25.0f);
        break;
    case P_TELEPORT: {
        const int cx = sx + TILE / 2;
        const int cy = sy + TILE / 2;
        // Widens for eight ticks, then narrows to nothing.
        const int w = life >= 9 ? (16 - life) * 2 : life * 2;
        // A beam from the top of the screen to the tile's centre, ending in a disc. The half width
        // w is 2 at life 15, peaks at 16 at life 8 and is 0 at the end.
        buffer_rectfill(cx - w, 0, cx + w, cy, WHITE, 1.0f);
        buffer_circlefill(cx, cy, static_cast<float>(w), WHITE, 1.0f);
        break;
    }
    case P_SHOTHIT:
        buffer_circlefill(sx, sy, static_cast<float>(life), qf_rgb(220 - life * 20, 0, 0), 0.5f);
        // One puff for each tick drawn, six in all if it stays in view. It takes the map position,
        // not sx and sy, since create_particle expects map pixels.
        create_particle(static_cast<int>(x), static_cast<int>(y), P_SMOKE);
        break;
    case P_CASH:
        buffer_textout_ex(big, "$", sx, sy, BLACK, life * 2 / 100.0f);
        break;
    case P_FIRE: {
        buffer_additive_circlefill(sx, sy, 3.0f, color, life / 5.0f);
        const int dy = r(16) - 8;
        const int dx = r(16) - 8;
        buffer_putpixel(sx + dx, sy + dy, color, life / 4.0f);
        break;
    }
    case P_NUKEBOOM:
        buffer_rectfill(0, 0, global.screen_width, global.screen_height, WHITE,
                        1.0f - (52 - life) / 52.0f);
        // Two ticks a picture: life 51 and 50 show picture 1, life 1 and 0 picture 26.
        nukeboom.draw(26 - life / 2, sx - 112, sy - 200, 1.0f);
        break;
    case P_REPAIR:
        glb.draw(38, sx, sy, life * 2 / 100.0f);
        break;
    case P_QUADSPIRAL: {
        // Whole radians: the marks turn in steps as they close in.
        const double a = life / 18;
        // The marks close in from 24.5 pixels at life 49 to the centre at 0. The angle is 2 down
        // to life 36, 1 down to 18, then 0.
        const double reach = life * 0.5;
        for (int k = 0; k < 4; ++k) {
            const double ak = a + k * HALF_PI;
            buffer_circlefill(sx + static_cast<int>(std::cos(ak) * reach),
                              sy + static_cast<int>(std::sin(ak) * reach), 5.0f, color, 0.7f);
        }
        // Scatters a speck of dust over a tile-sized square around the centre on each tick drawn.
        const int dy = r(TILE) - TILE / 2;
        const int dx = r(TILE) - TILE / 2;
        create_particle(static_cast<int>(x + dx), static_cast<int>(y + dy), P_DUST);
        break;
    }
    case P_LOGO: {
        // Fades in until life 60, holds full down to 41, then fades out: life 80 and life 20 both
        // give 0.5.
        float a = 1.0f;
        if (life > 60)
            a = (100 - life) / 40.0f;
        else if (life <= 40)
            a = life / 40.0f;
        glb.draw(40, static_cast<int>(x), static_cast<int>(y), a);
        break;
    }
    case P_SHIELDWAVE: {
        // Radius 1 on the first draw and three tiles on the last, where the opacity reaches 0.
        const int rad = TILE * 3 - life;
        buffer_discfill(sx, sy, rad, rad + 4, WHITE, life / static_cast<float>(TILE * 3));
        break;
    }
    case P_SHIELDSPARK: {
        const int c = r(3);
        buffer_putpixel(sx, sy, c == 0 ? WHITE : (c == 1 ? YELLOW : ORANGE), 0.9f);
        break;
    }
    case P_SHIELDGLOW:
        // Brightens as it ages, from 0.05 at life 19 to 1 at life 0, then vanishes.
        buffer_rectfill(sx, sy, sx + 3, sy + 3, WHITE, 1.0f - life / 20.0f);
        break;
    default:
        break;
    }
}

void create_particle(int x, int y, particletype type, int color, const std::string& text) {
    _particle p;
    p.create(x, y, type, color, text);
    // Texts at the same height take turns. With one fresh text of life 75 in the list, a second
    // waits 75 ticks and a third 75 + 75 = 150. Comparing floats for equality works because these
    // texts never move from their whole-number y.
    if (type == P_FADETEXT)
        for (const _particle& o : p_effects)
            if (o.type == P_FADETEXT && o.exists && o.y == p.y)
                p.wait = std::max<int16_t>(p.wait, int16_t(o.wait + o.life));
    // At the front, a particle made during do_particles lies behind the loop's position and has
    // its first tick in the next pass. It also means older effects are drawn over newer ones.
    p_effects.push_front(std::move(p));
}

void create_particle(int x, int y, particletype type) {
    create_particle(x, y, type, type == P_SMOKE ? GREY : WHITE, std::string());
}

// Needs one call per tick, since life and wait count calls. A waiting particle is neither moved
// nor drawn and loses no life.
void do_particles() {
    const bool scrolling = view_is_scrolling && view_is_scrolling();
    for (auto it = p_effects.begin(); it != p_effects.end();) {
        // Money signs wait out a scroll with their life kept.
        if (it->wait > 0) {
            --it->wait;
        } else if (!(scrolling && it->type == P_CASH)) {
            it->move();
            it->draw();
        }
        // Checked after the draw, so the last tick still shows. erase returns the next element,
        // which is why the loop header doesn't advance.
        if (it->exists == 0)
            it = p_effects.erase(it);
        else
            ++it;
    }
}

void clear_particles() {
    p_effects.clear();
}

// Smoke, the shield kinds and texts stay, including texts still waiting their turn; a new kind is
// removed unless it is added here.
void clear_nonunit_particles() {
    p_effects.remove_if([](const _particle& p) {
        return p.type != P_SMOKE && p.type != P_SHIELDWAVE && p.type != P_SHIELDSPARK &&
               p.type != P_SHIELDGLOW && p.type != P_FADETEXT;
    });
}
