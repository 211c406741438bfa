// qf_ini_install: installs the committed settings file as the game's
// data/quillfront.ini. A new file is a copy of the source. An existing file
// keeps the player's [quillfrontsettings] (the game writes that section back
// at exit); every other section is replaced by the source's. The file is
// written through a temporary file and renamed, and only when it changes.
// Usage: qf_ini_install <source ini> <installed ini>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/common/ini.h"

namespace {

const char* const SETTINGS = "quillfrontsettings";

bool read(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

bool is_header(const std::string& t, std::string& name) {
    if (t.size() < 2 || t[0] != '[') return false;
    size_t e = t.find(']');
    if (e == std::string::npos) return false;
    name = t.substr(1, e - 1);
    return true;
}

// The "key = value" lines of the settings section of an installed file.
// Anything else in the file is ignored: it is replaced by the source.
std::vector<std::pair<std::string, std::string>> player_settings(const std::string& text,
                                                                 bool& found) {
    std::vector<std::pair<std::string, std::string>> kv;
    std::istringstream in(text);
    std::string line, name;
    bool inside = false;
    found = false;
    while (std::getline(in, line)) {
        std::string t = qfini::trim(line);
        if (is_header(t, name)) {
            inside = qfini::lower(name) == SETTINGS;
            found = found || inside;
            continue;
        }
        if (!inside || t.empty() || t[0] == '#' || t[0] == ';') continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = qfini::trim(t.substr(0, eq));
        if (key.empty()) continue;
        kv.push_back({key, qfini::trim(t.substr(eq + 1))});
    }
    return kv;
}

std::string merge(const std::string& source, const std::string& installed) {
    bool found = false;
    auto mine = player_settings(installed, found);
    if (!found) return source;
    std::ostringstream out;
    std::istringstream in(source);
    std::string line, name;
    bool inside = false;
    auto flush_new_keys = [&](const std::vector<std::pair<std::string, std::string>>& defaults) {
        for (const auto& d : defaults) {
            bool have = false;
            for (const auto& m : mine)
                have = have || qfini::lower(m.first) == qfini::lower(d.first);
            if (!have) out << d.first << " = " << d.second << "\n";
        }
    };
    std::vector<std::pair<std::string, std::string>> defaults;
    while (std::getline(in, line)) {
        std::string t = qfini::trim(line);
        if (is_header(t, name)) {
            if (inside) {
                flush_new_keys(defaults);
                out << "\n";
            }
            inside = qfini::lower(name) == SETTINGS;
            out << line << "\n";
            if (inside)
                for (const auto& m : mine) out << m.first << " = " << m.second << "\n";
            continue;
        }
        if (inside) {
            size_t eq = t.find('=');
            if (!t.empty() && t[0] != '#' && eq != std::string::npos)
                defaults.push_back({qfini::trim(t.substr(0, eq)), qfini::trim(t.substr(eq + 1))});
            continue;
        }
        out << line << "\n";
    }
    if (inside) flush_new_keys(defaults);
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qf_ini_install <source ini> <installed ini>\n");
        return 2;
    }
    std::string source, installed, result;
    if (!read(argv[1], source)) {
        std::fprintf(stderr, "qf_ini_install: cannot read %s\n", argv[1]);
        return 1;
    }
    result = read(argv[2], installed) ? merge(source, installed) : source;
    if (result == installed) return 0;
    if (!files::write_atomically(argv[2], result)) {
        std::fprintf(stderr, "qf_ini_install: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
