// Bitmap sets: every image file of one directory, numbered by the order of
// their file names. The game names a picture by its set and that number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"

struct bitmapdat {
    // The pictures in file-name order; an unreadable file keeps its place as
    // an invalid picture, so the files after it keep their numbers.
    std::vector<std::unique_ptr<gfx::Bitmap>> b;
    std::vector<std::string> filenames; // filenames[i] is the file of picture i
    std::string name;                   // for messages, e.g. "land tiles"
    int32_t size = 0;

    bitmapdat() = default;
    bitmapdat(const bitmapdat&) = delete;
    bitmapdat& operator=(const bitmapdat&) = delete;

    // Loads every file of the directory; hidden (dot) files and
    // subdirectories are left out. The set is expected to be empty.
    void load(const char* path);

    // Picture i, or nullptr ("no picture", logged) when i lies outside the
    // set. A picture that failed to load is returned as an invalid bitmap.
    gfx::Bitmap* bmp(int i) const;
    // Queue picture i at (x, y) with opacity a; a bad index is logged and
    // queues nothing, and a picture that failed to load queues nothing.
    void draw(int i, int x, int y, float a) const;
    // Queue picture i over the whole screen: as it is when its size is the
    // screen's, stretched otherwise.
    void draw_fullscreen(int i, float a) const;

    // The size of picture i, or `fallback` (logged) when it is missing.
    int width(int i, int fallback) const;
    int height(int i, int fallback) const;

    // Frees every picture and empties the set; the name stays. The draw
    // queue is emptied first, since its commands may point at the pictures.
    void destroy();
    void sort_by_name();
};

// How many pictures load() would find in the directory, without loading one.
int count_pictures(const std::string& path);
