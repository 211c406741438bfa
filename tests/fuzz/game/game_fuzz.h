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

inline std::string& scratch_folder() {
    static std::string folder;
    return folder;
}

// Allegro without a system, in the scratch folder; aborts when either can't
// be had (a target that can't start finds nothing).
inline void start() {
    char here[PATH_MAX];
    // In memory where there is a place for it: the game syncs what it writes.
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    name += "/qf-game-fuzz-XXXXXX";
    std::vector<char> folder(name.begin(), name.end());
    folder.push_back('\0');
    if (!getcwd(here, sizeof here) || !mkdtemp(folder.data())) std::abort();
    for (const char* d : {"data", "scripts", "maps", "ai"})
        if (symlink((std::string(here) + "/" + d).c_str(),
                    (std::string(folder.data()) + "/" + d).c_str()))
            std::abort();
    if (chdir(folder.data()) != 0) std::abort();
    scratch_folder() = folder.data();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    });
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
