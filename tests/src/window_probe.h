// Pixel probes of the window tests: the frame the queue makes, read back
// before it is shown, and the player's tint that explains a tinted picture.
#pragma once

#include "draw.h"
#include "platform/gfx.h"
#include "player.h"

#include <GL/gl.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace qf_test {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Replays the queue without showing it and reads the back buffer of the
// screen as it is now.
class Frame {
public:
    Frame() : w_(gfx::screen_width()), h_(gfx::screen_height()) {
        draw_all(false);
        glFinish();
        px_.resize(static_cast<size_t>(w_) * h_ * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, px_.data());
    }
    Rgb at(int x, int y) const {
        const unsigned char* p = pixel(x, y);
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    // The mean colour of the w x h box at (x, y).
    Rgb mean(int x, int y, int w, int h) const {
        Rgb m;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const unsigned char* p = pixel(i, j);
                m.r += p[0];
                m.g += p[1];
                m.b += p[2];
            }
        const double n = static_cast<double>(w) * h;
        return {m.r / n, m.g / n, m.b / n};
    }
    bool same(const Frame& o, int x, int y) const {
        const unsigned char *a = pixel(x, y), *b = o.pixel(x, y);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    int differing(const Frame& o, int x, int y, int w, int h) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += !same(o, i, j);
        return n;
    }
    // The first and last columns in which the two frames differ within the
    // box; {-1, -1} when they don't.
    std::pair<int, int> differing_columns(const Frame& o, int x, int y, int w, int h) const {
        std::pair<int, int> c{-1, -1};
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (!same(o, i, j)) {
                    if (c.first < 0 || i < c.first) c.first = i;
                    c.second = std::max(c.second, i);
                }
        return c;
    }

private:
    const unsigned char* pixel(int x, int y) const {
        return &px_[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 4];
    }
    int w_, h_;
    std::vector<unsigned char> px_;
};

// The player whose tint, laid over `plain` at strength k (the tinted blit:
// rgb = texel * (1 - k) + tint * k), best explains `tinted` in the w x h box
// at (x, y).
inline int best_tint(const Frame& tinted, const Frame& plain, int x, int y, int w, int h,
                     double k) {
    int best = -1;
    double best_err = 1e300;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        const int t = player[p].tintcolor;
        double err = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const Rgb a = tinted.at(i, j), s = plain.at(i, j);
                const double dr = a.r - (s.r + (qf_getr(t) - s.r) * k);
                const double dg = a.g - (s.g + (qf_getg(t) - s.g) * k);
                const double db = a.b - (s.b + (qf_getb(t) - s.b) * k);
                err += dr * dr + dg * dg + db * db;
            }
        if (err < best_err) {
            best_err = err;
            best = p;
        }
    }
    return best;
}

} // namespace qf_test
