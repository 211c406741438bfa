// Bitmaps: the CPU copy, PNG loading, lazy upload and the blits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <alleggl.h>
#include <allegro.h>
#include <loadpng.h>
#include <png.h>

#include "platform/files.h"
#include "platform/gfx_internal.h"

namespace gfx {

using namespace detail;

static std::uint8_t byte_of(float v) {
    return static_cast<std::uint8_t>(std::lround(Rgba::unit(v) * 255.0f));
}

Bitmap::Bitmap(int w, int h, Rgba c) {
    if (w < 1 || h < 1) return;
    w_ = w;
    h_ = h;
    px_.resize(static_cast<size_t>(w) * h * 4);
    const std::uint8_t v[4] = {byte_of(c.r), byte_of(c.g), byte_of(c.b), byte_of(c.a)};
    for (size_t i = 0; i < px_.size(); i += 4) std::copy_n(v, 4, &px_[i]);
}

Bitmap::~Bitmap() {
    destroy();
}

Bitmap::Bitmap(Bitmap&& o) noexcept {
    *this = std::move(o);
}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
    if (this == &o) return *this;
    destroy();
    w_ = o.w_;
    h_ = o.h_;
    px_ = std::move(o.px_);
    tex_ = o.tex_;
    tex_gen_ = o.tex_gen_;
    dirty_ = o.dirty_;
    filter_ = o.filter_;
    o.w_ = o.h_ = 0;
    o.px_.clear();
    o.tex_ = 0;
    o.filter_ = -1;
    if (st().target == &o) st().target = this;
    return *this;
}

void Bitmap::destroy() {
    changed();
    gl_delete_texture(tex_, tex_gen_);
    tex_ = 0;
    filter_ = -1;
    dirty_ = true;
    w_ = h_ = 0;
    px_.clear();
    px_.shrink_to_fit();
    if (st().target == this) st().target = nullptr;
}

namespace {

// The largest picture file read: far beyond the 16384 pixels a side a picture may have, as
// the game's own pictures are compressed.
const std::size_t PNG_MAX_BYTES = 256u << 20;

struct PngFile {
    FILE* f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngFile() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (f) std::fclose(f);
    }
};

// loadpng corrects gamma only for a screen gamma other than its default 2.2 (taken from
// SCREEN_GAMMA when set) or for a file with a gamma of its own.
bool loadpng_corrects_plain_files() {
    if (_png_screen_gamma == 0.0) return false;
    if (_png_screen_gamma == -1.0) return std::getenv("SCREEN_GAMMA") != nullptr;
    return true;
}

} // namespace

// Straight from libpng into the pixels, for the kind of file the game's data is made of: 8-bit
// RGB or RGBA, not interlaced, with no chunk that changes colours on loading (gamma, colour
// profile, transparency, significant bits). Allegro's loader gives exactly these pixels too,
// through a bitmap of its own and a call per pixel, at about twice the time. False, with
// nothing changed, for any other file or when it can't be read this way.
static bool read_plain_png(std::string& file, int& w, int& h, std::vector<std::uint8_t>& px) {
    if (loadpng_corrects_plain_files() || file.empty()) return false;
    PngFile p;
    p.f = ::fmemopen(file.data(), file.size(), "rb");
    if (!p.f) return false;
    png_byte sig[8];
    if (std::fread(sig, 1, 8, p.f) != 8 || png_sig_cmp(sig, 0, 8) != 0) return false;
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p.png) return false;
    p.info = png_create_info_struct(p.png);
    if (!p.info) return false;
    std::vector<std::uint8_t> out;
    if (setjmp(png_jmpbuf(p.png))) return false;
    png_init_io(p.png, p.f);
    png_set_sig_bytes(p.png, 8);
    png_read_info(p.png, p.info);
    png_uint_32 pw = 0, ph = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(p.png, p.info, &pw, &ph, &depth, &type, &interlace, nullptr, nullptr);
    const png_uint_32 changes_colours = PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP |
                                        PNG_INFO_cHRM | PNG_INFO_tRNS | PNG_INFO_sBIT |
                                        PNG_INFO_PLTE;
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) ||
        interlace != PNG_INTERLACE_NONE || png_get_valid(p.png, p.info, changes_colours) ||
        pw < 1 || ph < 1 || pw > 16384 || ph > 16384)
        return false;
    if (type == PNG_COLOR_TYPE_RGB) png_set_filler(p.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(p.png, p.info);
    if (png_get_rowbytes(p.png, p.info) != size_t(pw) * 4) return false;
    out.resize(size_t(pw) * ph * 4);
    for (png_uint_32 y = 0; y < ph; ++y) png_read_row(p.png, &out[size_t(y) * pw * 4], nullptr);
    png_read_end(p.png, nullptr);
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    px = std::move(out);
    return true;
}

bool Bitmap::load_png(const std::string& path) {
    destroy();
    // Read once, here, and only from a regular file: Allegro's loader would wait on a named
    // pipe for a writer.
    std::string file;
    if (files::read_regular(path, PNG_MAX_BYTES, file) != files::ReadResult::OK) return false;
    int w = 0, h = 0;
    if (read_plain_png(file, w, h, px_)) {
        w_ = w;
        h_ = h;
        return true;
    }
    // Keep the file's own depth: a conversion to the screen's would drop the alpha channel
    // at 24 bits and depend on whether a screen is up.
    const int old_conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    PALETTE pal;
    BITMAP* b = ::load_memory_png(file.data(), static_cast<int>(file.size()), pal);
    set_color_conversion(old_conversion);
    if (!b) return false;
    const int depth = bitmap_color_depth(b);
    if (b->w < 1 || b->h < 1) {
        destroy_bitmap(b);
        return false;
    }
    w_ = b->w;
    h_ = b->h;
    px_.resize(static_cast<size_t>(w_) * h_ * 4);
    std::uint8_t* p = px_.data();
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x, p += 4) {
            int c = getpixel(b, x, y);
            if (depth == 8) {
                // Palette entries hold 6-bit components.
                p[0] = static_cast<std::uint8_t>(pal[c & 255].r * 255 / 63);
                p[1] = static_cast<std::uint8_t>(pal[c & 255].g * 255 / 63);
                p[2] = static_cast<std::uint8_t>(pal[c & 255].b * 255 / 63);
                p[3] = 255;
            } else {
                p[0] = static_cast<std::uint8_t>(getr_depth(depth, c));
                p[1] = static_cast<std::uint8_t>(getg_depth(depth, c));
                p[2] = static_cast<std::uint8_t>(getb_depth(depth, c));
                p[3] = depth == 32 ? static_cast<std::uint8_t>(geta32(c)) : 255;
            }
        }
    }
    destroy_bitmap(b);
    dirty_ = true;
    return true;
}

Bitmap::Pixel Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    const std::uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool BitmapAccess::bind(const Bitmap& b, bool linear) {
    State& s = st();
    if (!s.screen || !b.valid()) return false;
    if (b.tex_ && b.tex_gen_ != s.gen) {
        b.tex_ = 0; // died with the screen it was made for
        b.filter_ = -1;
    }
    if (!b.tex_) {
        GLuint t = 0;
        glGenTextures(1, &t);
        b.tex_ = t;
        b.tex_gen_ = s.gen;
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.w_, b.h_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     b.px_.data());
        b.dirty_ = false;
    } else {
        glBindTexture(GL_TEXTURE_2D, b.tex_);
        if (b.dirty_) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.w_, b.h_, GL_RGBA, GL_UNSIGNED_BYTE,
                            b.px_.data());
            b.dirty_ = false;
        }
    }
    const int want = linear ? GL_LINEAR : GL_NEAREST;
    if (b.filter_ != want) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, want);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, want);
        b.filter_ = want;
    }
    return true;
}

namespace {

// One bitmap draw: the source rectangle (sx, sy, sw, sh) mapped onto the quad q[0..3]
// (destination of the source's top-left, top-right, bottom-right, bottom-left corners), with
// `inv` the inverse mapping for the CPU path.
struct Draw {
    const Bitmap* bmp;
    int sx, sy, sw, sh;
    float qx[4], qy[4];
    Affine inv;
    bool tinted;
    Rgba tint;
    float opacity;
};

void run(const Draw& d) {
    const Bitmap& b = *d.bmp;
    if (!b.valid() || d.sw <= 0 || d.sh <= 0) return;
    const float op = Rgba::unit(d.opacity);
    if (gl_target()) {
        if (!BitmapAccess::bind(b, st().aa)) return;
        gl_textured(d.tinted ? TexEnv::Tint : TexEnv::Modulate, d.tint);
        glColor4f(1.0f, 1.0f, 1.0f, op);
        const float u0 = static_cast<float>(d.sx) / b.width();
        const float v0 = static_cast<float>(d.sy) / b.height();
        const float u1 = static_cast<float>(d.sx + d.sw) / b.width();
        const float v1 = static_cast<float>(d.sy + d.sh) / b.height();
        const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(u[i], v[i]);
            glVertex2f(d.qx[i], d.qy[i]);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
        return;
    }
    Canvas cv;
    if (!cpu_canvas(cv)) return;
    float x0 = *std::min_element(d.qx, d.qx + 4), x1 = *std::max_element(d.qx, d.qx + 4);
    float y0 = *std::min_element(d.qy, d.qy + 4), y1 = *std::max_element(d.qy, d.qy + 4);
    cpu_draw_bitmap(cv, b, d.inv, d.sx, d.sy, d.sw, d.sh, x0, y0, x1, y1, d.tinted, d.tint, op);
}

// The source rectangle drawn unscaled with its top-left at (x, y).
Draw upright(const Bitmap& b, float x, float y, int sx, int sy, int sw, int sh, float op) {
    Draw d{};
    d.bmp = &b;
    d.sx = sx;
    d.sy = sy;
    d.sw = sw;
    d.sh = sh;
    d.qx[0] = d.qx[3] = x;
    d.qx[1] = d.qx[2] = x + sw;
    d.qy[0] = d.qy[1] = y;
    d.qy[2] = d.qy[3] = y + sh;
    d.inv = {1, 0, sx - x, 0, 1, sy - y};
    d.opacity = op;
    return d;
}

Draw rotated(const Bitmap& b, float cx, float cy, float angle, float op) {
    Draw d{};
    d.bmp = &b;
    d.sw = b.width();
    d.sh = b.height();
    const double c = std::cos(angle), s = std::sin(angle);
    const double hw = b.width() / 2.0, hh = b.height() / 2.0;
    const double ox[4] = {-hw, hw, hw, -hw}, oy[4] = {-hh, -hh, hh, hh};
    // y runs down, so this rotation matrix turns clockwise on screen for positive angles.
    for (int i = 0; i < 4; ++i) {
        d.qx[i] = static_cast<float>(cx + ox[i] * c - oy[i] * s);
        d.qy[i] = static_cast<float>(cy + ox[i] * s + oy[i] * c);
    }
    d.inv = {c, s, hw - c * cx - s * cy, -s, c, hh + s * cx - c * cy};
    d.opacity = op;
    return d;
}

} // namespace

void Bitmap::blit(float x, float y, float opacity) const {
    run(upright(*this, x, y, 0, 0, w_, h_, opacity));
}

void Bitmap::blit_tinted(float x, float y, Rgba tint, float opacity) const {
    Draw d = upright(*this, x, y, 0, 0, w_, h_, opacity);
    d.tinted = true;
    d.tint = tint;
    run(d);
}

void Bitmap::blit_rotated(float cx, float cy, float angle, float opacity) const {
    run(rotated(*this, cx, cy, angle, opacity));
}

void Bitmap::blit_rotated_tinted(float cx, float cy, float angle, Rgba tint, float opacity) const {
    Draw d = rotated(*this, cx, cy, angle, opacity);
    d.tinted = true;
    d.tint = tint;
    run(d);
}

void Bitmap::blit_stretched(float x, float y, float w, float h, float opacity) const {
    if (!valid() || !(w > 0.0f) || !(h > 0.0f)) return;
    Draw d = upright(*this, x, y, 0, 0, w_, h_, opacity);
    d.qx[1] = d.qx[2] = x + w;
    d.qy[2] = d.qy[3] = y + h;
    const double kx = w_ / static_cast<double>(w), ky = h_ / static_cast<double>(h);
    d.inv = {kx, 0, -x * kx, 0, ky, -y * ky};
    run(d);
}

void Bitmap::blit_region(float x, float y, int sx, int sy, int sw, int sh, float opacity) const {
    if (sx < 0) {
        x -= sx;
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        sh += sy;
        sy = 0;
    }
    sw = std::min(sw, w_ - sx);
    sh = std::min(sh, h_ - sy);
    if (sw <= 0 || sh <= 0) return;
    run(upright(*this, x, y, sx, sy, sw, sh, opacity));
}

} // namespace gfx
