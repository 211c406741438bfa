// What every fuzz target of the game's own readers starts with. Targets run
// from the repository root: each moves into a scratch folder of its own, in
// which the repository's data/, scripts/, maps/ and ai/ are links, so the
// game finds its data and whatever it writes (its log above all) stays out of
// the tree. The folder goes at exit.
#pragma once

#include "debuglog.h"

#include <allegro.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace game_fuzz {

// A new empty folder, in memory where there is a place for it (the game syncs
// what it writes), else in the system's temporary folder; it goes at exit.
// Aborts when none can be made.
inline std::string make_scratch_folder() {
    static std::vector<std::string> made;
    std::error_code ec;
    const std::filesystem::path base = access("/dev/shm", W_OK) == 0
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path(ec);
    std::string name = (base / "qf-game-fuzz-XXXXXX").string();
    if (ec || !mkdtemp(name.data())) std::abort();
    if (made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& f : made) std::filesystem::remove_all(f, ignored);
        });
    made.push_back(name);
    return name;
}

// Into a scratch folder in which the repository's data/, scripts/, maps/ and
// ai/ are links; the folder it was in is the repository root.
inline void enter_scratch_folder() {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) std::abort();
    const std::string folder = make_scratch_folder();
    for (const char* d : {"data", "scripts", "maps", "ai"})
        if (symlink((std::string(here) + "/" + d).c_str(), (folder + "/" + d).c_str()))
            std::abort();
    if (chdir(folder.c_str()) != 0) std::abort();
}

// Allegro without a system, in a scratch folder; aborts when either can't be
// had (a target that can't start finds nothing).
inline void start() {
    enter_scratch_folder();
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) std::abort();
}

inline void write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
}

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Most refused inputs add a line to the log: it is emptied now and then.
inline void keep_log_small() {
    static unsigned n = 0;
    if (++n % 1024 == 0) qfdebug("-CLEAR-");
}

} // namespace game_fuzz
