/*
 * Lets the player walk the directories and choose a file with a wanted extension. Set-up splits
 * the extension list before it fills both list boxes through changedir, because the filter is
 * applied while listing. Each tick then queues the panel, runs the boxes and buttons, and turns a
 * chosen directory into another changedir or a chosen file plus OK into a result. The current path
 * is kept with a trailing slash, so a file name can be appended directly.
 */
#include "fileselect.h"

#include "draw.h"
#include "textline.h"

#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

const char* const FILESELECT_CANCEL = "/CANCEL/";

static const int WHITE = qf_rgb(255, 255, 255);
static const int LIGHT_GREY = qf_rgb(192, 192, 192);

static std::string program_directory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

void _fileselect::init(const std::string& atitle, const std::string& exts) {
    path = program_directory();
    dir.init(40, 100, 275, 295);
    file.init(325, 100, 275, 295);
    ok.init(500, 410, 100, 20, "OK", 0, WHITE);
    cancel.init(40, 410, 100, 20, "Cancel", 0, WHITE);
    title = atitle;
    // Centred on x = 320: a title 100 pixels wide starts at 270.
    titlepos = title.empty() ? 0 : 320 - normal.width(title) / 2;
    extensions.clear();
    // With "map;ai", the first pass takes characters 0 to 2 and the second starts at 4; start then
    // becomes 7, past the length of 6, and the loop ends.
    for (size_t start = 0; start < exts.size();) {
        size_t end = exts.find(';', start);
        if (end == std::string::npos) end = exts.size();
        // An empty piece names no extension.
        if (end > start) extensions.push_back(exts.substr(start, end - start));
        start = end + 1;
    }
    changedir("");
}

// The extension is what follows the name's last dot; a name without a dot
// has none and passes only when no filter is set.
bool _fileselect::accepted(const std::string& name) const {
    if (extensions.empty()) return true;
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (const std::string& e : extensions)
        if (strcasecmp(e.c_str(), ext.c_str()) == 0) return true;
    return false;
}

void _fileselect::changedir(const std::string& addition) {
    // The path is normalised as text, so "/a/b/" with "../" becomes "/a/".
    std::string p = (fs::path(path) / addition).lexically_normal().string();
    if (p.empty() || p.back() != '/') p += '/';
    path = p;
    dir.clear();
    file.clear();
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A separate error code keeps one unreadable entry from ending the listing; that entry is
        // treated as a file.
        std::error_code type_ec;
        if (it->is_directory(type_ec))
            dir.additem(name, false);
        else if (accepted(name))
            file.additem(name, false);
    }
    dir.sort();
    file.sort();
}

std::string _fileselect::check() {
    buffer_rectfill(30, 55, 610, 440, qf_rgb(64, 64, 64), 1.0f);
    buffer_rect(30, 55, 610, 440, LIGHT_GREY, 1.0f);
    if (!title.empty()) buffer_textout_ex(normal, title, titlepos, 60, WHITE, 1.0f);
    clipped_textout_ex(normal, path, 50, 77, 550, LIGHT_GREY, 1.0f);
    dir.check(true);
    file.check(true);
    ok.check();
    cancel.check();
    // A single click enters a directory; the lists are filled anew.
    if (const std::string* d = dir.selected()) {
        // Copied first, because changedir clears the list this name came from.
        const std::string name = *d;
        changedir(name + "/");
    }
    // OK is only followed once a file is chosen.
    if (const std::string* f = file.selected())
        if (ok.clicked()) return path + *f;
    if (cancel.clicked()) return FILESELECT_CANCEL;
    return NOTHING_YET;
}

void _fileselect::clear() {
    title.clear();
    titlepos = 0;
    extensions.clear();
}
