// TrueType fonts through FreeType: glyphs rasterised once on the CPU, packed into textures on
// first use with a screen up.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <alleggl.h>
#include <allegro.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/files.h"
#include "platform/font.h"
#include "platform/gfx_internal.h"

namespace gfx {

using namespace detail;

namespace {

// Never freed: fonts that are globals of the game may still be destroyed
// after a function-local static would be, at exit, and their faces need the
// library. The process's end releases it.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Glyph pages: textures of PAGE x PAGE alpha texels filled shelf by shelf.
constexpr int PAGE = 512;

struct Glyph {
    int w = 0, h = 0, left = 0, top = 0, advance = 0;
    std::vector<std::uint8_t> coverage; // w x h, rows top to bottom
    int page = -1;                      // -1: not on a page of the current screen
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct Page {
    GLuint tex = 0;
    int size = PAGE;
    int x = 0, y = 0, row = 0;
};

// Next code point of UTF-8 text; a byte that doesn't start a valid sequence stands for itself.
std::uint32_t next_char(const std::string& s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len > 1 && i + len <= s.size()) {
        std::uint32_t cp = c & (0x7f >> len);
        bool ok = true;
        for (int k = 1; k < len && ok; ++k) {
            ok = (b(i + k) & 0xc0) == 0x80;
            cp = (cp << 6) | (b(i + k) & 0x3f);
        }
        static const std::uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && cp >= min_cp[len] && cp <= 0x10ffff) {
            i += len;
            return cp;
        }
    }
    ++i;
    return c;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n')
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    return lines;
}

} // namespace

// A TrueType font of a few hundred KiB at most; far larger is no font of ours.
const std::size_t FONT_MAX_BYTES = 64 << 20;

struct Font::Impl {
    std::string file; // the face reads from these bytes for as long as it lives
    FT_Face face = nullptr;
    int gw = 0, gh = 0;
    int ascent = 0; // rows from the top of the line box down to the baseline
    std::unordered_map<std::uint32_t, Glyph> glyphs;
    std::vector<Page> pages;
    unsigned pages_gen = 0;

    ~Impl() {
        drop_pages();
        if (face) FT_Done_Face(face);
    }

    void drop_pages() {
        for (Page& p : pages) gl_delete_texture(p.tex, pages_gen);
        pages.clear();
        for (auto& g : glyphs) g.second.page = -1;
    }

    const Glyph& glyph(std::uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        // Control characters take no room and draw nothing.
        if (cp >= 32 && FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot s = face->glyph;
            g.advance = static_cast<int>((s->advance.x + 32) >> 6);
            g.left = s->bitmap_left;
            g.top = s->bitmap_top;
            const FT_Bitmap& bm = s->bitmap;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
                g.w = static_cast<int>(bm.width);
                g.h = static_cast<int>(bm.rows);
                g.coverage.resize(static_cast<size_t>(g.w) * g.h);
                for (int y = 0; y < g.h; ++y)
                    std::copy_n(bm.buffer + y * bm.pitch, g.w, &g.coverage[y * g.w]);
            }
        }
        return glyphs.emplace(cp, std::move(g)).first->second;
    }

    // Puts the glyph on a page of the current screen; false when it has no pixels.
    bool place(Glyph& g) {
        if (g.w == 0 || g.h == 0) return false;
        if (pages_gen != st().gen) {
            // The old pages died with their screen.
            pages.clear();
            for (auto& e : glyphs) e.second.page = -1;
            pages_gen = st().gen;
        }
        if (g.page >= 0) return true;
        Page* p = pages.empty() ? nullptr : &pages.back();
        if (p && p->x + g.w + 1 > p->size) {
            p->x = 0;
            p->y += p->row + 1;
            p->row = 0;
        }
        if (!p || p->y + g.h + 1 > p->size || g.w + 1 > p->size) {
            Page np;
            np.size = std::max(PAGE, std::max(g.w, g.h) + 1);
            glGenTextures(1, &np.tex);
            glBindTexture(GL_TEXTURE_2D, np.tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            std::vector<std::uint8_t> zero(static_cast<size_t>(np.size) * np.size, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, np.size, np.size, 0, GL_ALPHA,
                         GL_UNSIGNED_BYTE, zero.data());
            pages.push_back(np);
            p = &pages.back();
        }
        glBindTexture(GL_TEXTURE_2D, p->tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, p->x, p->y, g.w, g.h, GL_ALPHA, GL_UNSIGNED_BYTE,
                        g.coverage.data());
        const float k = 1.0f / p->size;
        g.page = static_cast<int>(pages.size()) - 1;
        g.u0 = p->x * k;
        g.v0 = p->y * k;
        g.u1 = (p->x + g.w) * k;
        g.v1 = (p->y + g.h) * k;
        p->x += g.w + 1;
        p->row = std::max(p->row, g.h);
        return true;
    }

    // Widens `ink` by the glyph boxes of one line printed with its line box's top at `top`.
    void line_ink(const std::string& line, int x, int top, Ink& ink) {
        const int baseline = top + ascent;
        int pen = x;
        for (size_t i = 0; i < line.size();) {
            const Glyph& g = glyph(next_char(line, i));
            if (g.w > 0 && g.h > 0) {
                const int gx = pen + g.left, gy = baseline - g.top;
                if (ink.x1 <= ink.x0) {
                    ink = {gx, gy, gx + g.w, gy + g.h};
                } else {
                    ink.x0 = std::min(ink.x0, gx);
                    ink.y0 = std::min(ink.y0, gy);
                    ink.x1 = std::max(ink.x1, gx + g.w);
                    ink.y1 = std::max(ink.y1, gy + g.h);
                }
            }
            pen += g.advance;
        }
    }

    // The ink of lines placed as print and print_wrapped place them.
    Ink lines_ink(const std::vector<std::string>& lines, float x, float y) {
        Ink ink;
        const int ix = static_cast<int>(std::lround(x));
        int top = static_cast<int>(std::lround(y)) - gh + 1;
        for (const std::string& line : lines) {
            line_ink(line, ix, top, ink);
            top += gh;
        }
        return ink;
    }

    int line_width(const std::string& line) {
        int w = 0;
        for (size_t i = 0; i < line.size();) w += glyph(next_char(line, i)).advance;
        return w;
    }

    // One line with its line box's top at `top`.
    void print_line(const std::string& line, int x, int top, Rgba c) {
        const int baseline = top + ascent;
        if (gl_target()) {
            // Glyphs go onto their pages first: no texture may change between glBegin and glEnd.
            std::vector<Glyph*> line_glyphs;
            for (size_t i = 0; i < line.size();) {
                Glyph& g = const_cast<Glyph&>(glyph(next_char(line, i)));
                place(g);
                line_glyphs.push_back(&g);
            }
            gl_textured(TexEnv::Modulate, Rgba());
            gl_colour(c);
            int bound = -1;
            bool open = false;
            int pen = x;
            for (const Glyph* g : line_glyphs) {
                if (g->page >= 0) {
                    if (g->page != bound) {
                        if (open) glEnd();
                        glBindTexture(GL_TEXTURE_2D, pages[g->page].tex);
                        bound = g->page;
                        glBegin(GL_QUADS);
                        open = true;
                    }
                    const float gx = static_cast<float>(pen + g->left);
                    const float gy = static_cast<float>(baseline - g->top);
                    glTexCoord2f(g->u0, g->v0);
                    glVertex2f(gx, gy);
                    glTexCoord2f(g->u1, g->v0);
                    glVertex2f(gx + g->w, gy);
                    glTexCoord2f(g->u1, g->v1);
                    glVertex2f(gx + g->w, gy + g->h);
                    glTexCoord2f(g->u0, g->v1);
                    glVertex2f(gx, gy + g->h);
                }
                pen += g->advance;
            }
            if (open) glEnd();
            glDisable(GL_TEXTURE_2D);
            return;
        }
        Canvas cv;
        if (!cpu_canvas(cv)) return;
        int pen = x;
        for (size_t i = 0; i < line.size();) {
            const Glyph& g = glyph(next_char(line, i));
            const int gx = pen + g.left, gy = baseline - g.top;
            for (int y = 0; y < g.h; ++y)
                for (int xx = 0; xx < g.w; ++xx) {
                    std::uint8_t k = g.coverage[y * g.w + xx];
                    if (k) cpu_blend(cv, gx + xx, gy + y, c.r, c.g, c.b, c.a * (k / 255.0f));
                }
            pen += g.advance;
        }
    }
};

Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&& o) noexcept {
    *this = std::move(o);
}
Font& Font::operator=(Font&& o) noexcept {
    changed();
    impl_ = std::move(o.impl_);
    colour_ = o.colour_;
    return *this;
}

bool Font::load(const std::string& path, int glyph_w, int glyph_h, Rgba colour) {
    unload();
    colour_ = colour;
    FT_Library lib = library();
    if (!lib || glyph_w < 1 || glyph_h < 1) return false;
    auto impl = std::make_unique<Impl>();
    // Read here rather than by FreeType, so that only a regular file is read.
    if (files::read_regular(path, FONT_MAX_BYTES, impl->file) != files::ReadResult::OK)
        return false;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(impl->file.data()),
                           static_cast<FT_Long>(impl->file.size()), 0, &impl->face) != 0) {
        impl->face = nullptr;
        return false;
    }
    // The line box is glyph_h tall and holds every printable ASCII glyph: a font whose ink
    // reaches further than its em (most do, a little) is set a pixel or two smaller.
    FT_Face face = impl->face;
    int top = 0, bottom = 0;
    for (int h = glyph_h; h >= std::max(1, glyph_h * 3 / 4); --h) {
        const int w = std::max(1, static_cast<int>(std::lround(double(glyph_w) * h / glyph_h)));
        if (FT_Set_Pixel_Sizes(face, w, h) != 0) return false;
        top = 0;
        bottom = 0;
        for (FT_ULong ch = 33; ch < 127; ++ch) {
            if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
            top = std::max(top, face->glyph->bitmap_top);
            bottom = std::max(bottom,
                              static_cast<int>(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
        }
        if (top + bottom <= glyph_h) break;
    }
    impl->gw = glyph_w;
    impl->gh = glyph_h;
    impl->ascent = top + std::max(0, glyph_h - top - bottom) / 2;
    impl_ = std::move(impl);
    return true;
}

void Font::unload() {
    changed();
    impl_.reset();
}
bool Font::loaded() const {
    return impl_ != nullptr;
}
void Font::set_colour(Rgba c) {
    // A font's colour after a frame is part of what the frame leaves behind.
    if (!(c == colour_)) changed();
    colour_ = c;
}
Rgba Font::colour() const {
    return colour_;
}
int Font::line_height() const {
    return impl_ ? impl_->gh : 0;
}

int Font::width(const std::string& text) const {
    if (!impl_) return 0;
    int w = 0;
    for (const std::string& line : split_lines(text)) w = std::max(w, impl_->line_width(line));
    return w;
}

int Font::height(const std::string& text) const {
    if (!impl_) return 0;
    return impl_->gh * static_cast<int>(std::count(text.begin(), text.end(), '\n') + 1);
}

void Font::print(const std::string& text, float x, float y) const {
    if (!impl_) return;
    const int ix = static_cast<int>(std::lround(x));
    int top = static_cast<int>(std::lround(y)) - impl_->gh + 1;
    for (const std::string& line : split_lines(text)) {
        impl_->print_line(line, ix, top, colour_);
        top += impl_->gh;
    }
}

std::vector<std::string> Font::wrap(const std::string& text, int max_width) const {
    std::vector<std::string> out;
    if (!impl_) return out;
    const int space = impl_->glyph(' ').advance;
    for (const std::string& para : split_lines(text)) {
        std::string cur;
        int cur_w = 0;
        bool any = false;
        size_t i = 0;
        while (i < para.size()) {
            if (para[i] == ' ') {
                ++i;
                continue;
            }
            size_t j = para.find(' ', i);
            if (j == std::string::npos) j = para.size();
            std::string word = para.substr(i, j - i);
            i = j;
            const int ww = impl_->line_width(word);
            if (any && cur_w + space + ww <= max_width) {
                cur += ' ';
                cur += word;
                cur_w += space + ww;
            } else {
                if (any) out.push_back(cur);
                cur = word;
                cur_w = ww;
                any = true;
            }
        }
        out.push_back(cur);
    }
    return out;
}

size_t Font::fit(const std::string& line, int max_width) const {
    if (!impl_) return line.size();
    int w = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t at = i;
        w += impl_->glyph(next_char(line, i)).advance;
        if (w > max_width && at > 0) return at;
    }
    return line.size();
}

Font::Ink Font::ink(const std::string& text, float x, float y) const {
    return impl_ ? impl_->lines_ink(split_lines(text), x, y) : Ink();
}

Font::Ink Font::ink_wrapped(const std::string& text, float x, float y, int max_width) const {
    return impl_ ? impl_->lines_ink(wrap(text, max_width), x, y) : Ink();
}

void Font::print_wrapped(const std::string& text, float x, float y, int max_width) const {
    if (!impl_) return;
    const int ix = static_cast<int>(std::lround(x));
    int top = static_cast<int>(std::lround(y)) - impl_->gh + 1;
    for (const std::string& line : wrap(text, max_width)) {
        impl_->print_line(line, ix, top, colour_);
        top += impl_->gh;
    }
}

} // namespace gfx
