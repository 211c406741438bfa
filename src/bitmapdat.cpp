/*
 * Loads the pictures of a directory and hands them out by number. load fixes the numbering by
 * sorting the file names first; drawing and size queries then go through bmp, which turns a bad
 * number into a logged nullptr. The pictures belong to the set, so pointers from bmp last until
 * destroy.
 */
#include "bitmapdat.h"

#include "debuglog.h"
#include "draw.h"
#include "platform/files.h"
#include "settings.h"

#include <algorithm>
#include <cstdio>

// Appends to out without clearing it, which is why load needs a set that is still empty.
static void list_pictures(const std::string& path, std::vector<std::string>& out) {
    const std::vector<std::string> found = files::list_files(path);
    out.insert(out.end(), found.begin(), found.end());
}

int count_pictures(const std::string& path) {
    std::vector<std::string> names;
    list_pictures(path, names);
    return static_cast<int>(names.size());
}

void bitmapdat::load(const char* path) {
    list_pictures(path, filenames);
    size = static_cast<int32_t>(filenames.size());
    // Sorting has to come before the loop, which gives picture i the place of filenames[i].
    // Sorting again later would move the names but not the pictures.
    sort_by_name();
    for (const std::string& f : filenames) {
        auto pic = std::make_unique<gfx::Bitmap>();
        bool ok = pic->load_png(f);
        b.push_back(std::move(pic));
        qfdebug(f);
        if (!ok) qfdebug("Error loading bitmap " + f + ", it won't be drawn");
    }
}

static void log_bad_index(int i, const std::string& name, int size) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "ERROR! Tried to access bitmap %d of %s, but size is %d", i,
                  name.c_str(), size);
    qfdebug("DRAWING ERROR:");
    qfdebug(buf);
}

gfx::Bitmap* bitmapdat::bmp(int i) const {
    // size is set before load has filled b, so both are checked: an index may lie below size with
    // no picture there yet.
    if (i < 0 || i >= size || i >= static_cast<int>(b.size())) {
        log_bad_index(i, name, size);
        return nullptr;
    }
    return b[i].get();
}

void bitmapdat::draw(int i, int x, int y, float a) const {
    gfx::Bitmap* p = bmp(i);
    if (p && p->valid()) buffer_draw_sprite(p, x, y, a);
}

void bitmapdat::draw_fullscreen(int i, float a) const {
    gfx::Bitmap* p = bmp(i);
    if (!p || !p->valid()) return;
    if (p->width() == global.screen_width && p->height() == global.screen_height)
        buffer_draw_sprite(p, 0, 0, a);
    else
        buffer_stretch_sprite(p, 0, 0, global.screen_width, global.screen_height, a);
}

static int size_or_fallback(const bitmapdat& s, int i, int fallback, bool want_width) {
    gfx::Bitmap* p = s.bmp(i);
    if (p && p->valid()) return want_width ? p->width() : p->height();
    // For an index outside the set bmp has already logged its own lines, so the log then holds
    // both.
    qfdebug("Picture " + std::to_string(i) + " of " + s.name + " is missing, using a " +
            (want_width ? "width" : "height") + " of " + std::to_string(fallback));
    return fallback;
}

int bitmapdat::width(int i, int fallback) const {
    return size_or_fallback(*this, i, fallback, true);
}

int bitmapdat::height(int i, int fallback) const {
    return size_or_fallback(*this, i, fallback, false);
}

void bitmapdat::destroy() {
    forget_queued_pictures();
    for (auto& p : b) p->destroy();
    b.clear();
    filenames.clear();
    size = 0;
}

void bitmapdat::sort_by_name() {
    // Byte order: "10.png" before "9.png", upper case before lower case.
    std::sort(filenames.begin(), filenames.end());
}
