// TrueType fonts of the drawing layer, rasterised by FreeType (hinted, antialiased).
//
// A line of text sits in a line box as tall as the font's load height, which holds every
// printable ASCII glyph (a font whose ink reaches beyond its em is set a pixel or two smaller).
// Glyphs are kept on the CPU and uploaded to a texture on first use with a screen up, so measuring
// (and printing into a bitmap) needs no window. Text is UTF-8; a byte that is not valid UTF-8 is
// taken as a Latin-1 character.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/colour.h"

namespace gfx {

class Font {
public:
    Font();
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads a TrueType file with glyphs glyph_w x glyph_h pixels and the given colour. False
    // (and an unloaded font, which measures 0 and prints nothing) when the file can't be read.
    bool load(const std::string& path, int glyph_w, int glyph_h, Rgba colour);
    void unload();
    bool loaded() const;

    // The colour stays on the font until set again.
    void set_colour(Rgba c);
    Rgba colour() const;

    // Width: the sum of the glyph advances of the widest line. Height: the load height times
    // the number of lines ("\n" separates lines; an empty text is one line).
    int width(const std::string& text) const;
    int height(const std::string& text) const;
    int line_height() const;

    // Prints with the left edge at x and y the bottom row of the first line box (so the text's
    // top is at y - line_height() + 1); each "\n" starts a new line one line box lower.
    void print(const std::string& text, float x, float y) const;
    // The same, wrapped at max_width: lines break at blanks, a word wider than max_width sits
    // alone on its line, and "\n" always breaks.
    void print_wrapped(const std::string& text, float x, float y, int max_width) const;
    // The lines print_wrapped draws.
    std::vector<std::string> wrap(const std::string& text, int max_width) const;
    // Bytes of the longest start of one line of text, ending on a whole character, that is at
    // most max_width wide; the first character counts whatever its width, so text broken
    // into lines by it always moves on. All of it for an unloaded font.
    size_t fit(const std::string& line, int max_width) const;

    // The pixels that print (ink) or print_wrapped (ink_wrapped) at (x, y) can touch:
    // x0 <= px < x1, y0 <= py < y1, empty (x1 <= x0) when it draws nothing.
    struct Ink {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    Ink ink(const std::string& text, float x, float y) const;
    Ink ink_wrapped(const std::string& text, float x, float y, int max_width) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    Rgba colour_;
};

} // namespace gfx
