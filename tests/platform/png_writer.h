// Writes small PNG files for the tests, in every colour type the loader must read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace qf_test {

// What else a file may carry: 16 bits a component (each byte written twice), Adam7
// interlacing, a gamma chunk (when gamma > 0) and a transparent colour (RGB only).
struct png_extras {
    bool sixteen_bits = false;
    bool interlaced = false;
    double gamma = 0.0;
    bool transparent_colour = false;
};

// rgba: w * h * 4 bytes. The pixels are stored as `color_type` (RGBA, RGB, GRAY or PALETTE;
// a palette is built from the distinct colours, which must be at most 256).
inline bool write_png(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba,
                      int color_type, const png_extras& extras = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, extras.sixteen_bits ? 16 : 8, color_type,
                 extras.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    std::vector<unsigned char> rows;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = &rgba[i * 4];
        switch (color_type) {
        case PNG_COLOR_TYPE_RGBA:
            rows.insert(rows.end(), p, p + 4);
            break;
        case PNG_COLOR_TYPE_RGB:
            rows.insert(rows.end(), p, p + 3);
            break;
        case PNG_COLOR_TYPE_GRAY:
            rows.push_back(p[0]);
            break;
        case PNG_COLOR_TYPE_PALETTE: {
            size_t k = 0;
            while (k < pal.size() &&
                   !(pal[k].red == p[0] && pal[k].green == p[1] && pal[k].blue == p[2]))
                ++k;
            if (k == pal.size()) pal.push_back({p[0], p[1], p[2]});
            rows.push_back(static_cast<unsigned char>(k));
            break;
        }
        }
    }
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    if (extras.gamma > 0) png_set_gAMA(png, info, extras.gamma);
    png_color_16 key{0, rgba[0], rgba[1], rgba[2], 0};
    if (extras.transparent_colour) png_set_tRNS(png, info, nullptr, 0, &key);
    if (extras.sixteen_bits) {
        std::vector<unsigned char> wide;
        for (unsigned char v : rows) wide.insert(wide.end(), {v, v});
        rows.swap(wide);
    }
    png_write_info(png, info);
    const size_t stride = rows.size() / h;
    std::vector<png_bytep> row_starts;
    for (int y = 0; y < h; ++y) row_starts.push_back(&rows[y * stride]);
    png_write_image(png, row_starts.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace qf_test
