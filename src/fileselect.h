// A file chooser made of two list boxes and two buttons: the current
// directory's subdirectories on the left, its files that pass the extension
// filter on the right, OK and Cancel. Set up once with init, then check
// every tick until it gives a result. Laid out for 640 x 480 pixels.
#pragma once

#include "button.h"
#include "listbox.h"

#include <string>
#include <vector>

// What check returns after Cancel.
extern const char* const FILESELECT_CANCEL; // "/CANCEL/"

class _fileselect {
public:
    _listbox dir;  // subdirectories, sorted
    _listbox file; // files that pass the filter, sorted
    _button ok, cancel;

    // Starts in the running program's directory. extensions is a list
    // separated by ";" without dots ("map;ai"), compared ignoring case; an
    // empty list accepts every file.
    void init(const std::string& title, const std::string& extensions);
    // Enters addition taken relative to the current directory (an absolute
    // addition replaces it) and lists it anew; hidden entries (names
    // starting with a dot) are left out, and an unreadable directory gives
    // empty lists.
    void changedir(const std::string& addition);
    // One tick: the chosen file's full path, FILESELECT_CANCEL, or
    // NOTHING_YET (textline.h). A click on a directory enters it.
    std::string check();
    // Forgets the title and the extensions.
    void clear();

    // The current directory, absolute, ending with "/".
    const std::string& get_path() const { return path; }

private:
    bool accepted(const std::string& name) const;

    std::string path;
    std::vector<std::string> extensions;
    std::string title;
    int titlepos = 0;
};
