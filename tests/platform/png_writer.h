// Writes small PNG files for the tests, in every colour type the loader must read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace qf_test {

// rgba: w * h * 4 bytes. The pixels are stored as `color_type` (RGBA, RGB, GRAY or PALETTE;
// a palette is built from the distinct colours, which must be at most 256).
inline bool write_png(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba,
                      int color_type) {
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
    png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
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
    png_write_info(png, info);
    const size_t stride = rows.size() / h;
    for (int y = 0; y < h; ++y) png_write_row(png, &rows[y * stride]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace qf_test
