// Reader for the Allegro-style configuration files the data tools and the
// data tests share: "[section]" headers, "key = value" lines, "#" comments.
// Section and key names compare without regard to letter case, as Allegro's.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qfini {

inline std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

inline std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

struct Section {
    std::string name;                                      // as written
    std::vector<std::pair<std::string, std::string>> keys; // in file order
    const std::string* find(const std::string& key) const {
        for (const auto& kv : keys)
            if (lower(kv.first) == lower(key)) return &kv.second;
        return nullptr;
    }
};

struct File {
    std::vector<std::string> preamble; // lines before the first section
    std::vector<Section> sections;

    const Section* section(const std::string& name) const {
        for (const Section& s : sections)
            if (lower(s.name) == lower(name)) return &s;
        return nullptr;
    }
    std::string get(const std::string& sec, const std::string& key,
                    const std::string& missing) const {
        const Section* s = section(sec);
        const std::string* v = s ? s->find(key) : nullptr;
        return v ? *v : missing;
    }
    // Numbers as Allegro reads them (base 0: 0x.. hex, leading 0 octal).
    long get_int(const std::string& sec, const std::string& key, long missing) const {
        const Section* s = section(sec);
        const std::string* v = s ? s->find(key) : nullptr;
        if (!v) return missing;
        return std::strtol(v->c_str(), nullptr, 0);
    }
};

// Parses text; comment lines ("#") are dropped. Returns false and an error
// text for a line that is neither a header, a setting nor blank.
inline bool parse(const std::string& text, File& out, std::string& error) {
    out = File();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n++;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            size_t e = t.find(']');
            if (e == std::string::npos) {
                error = "line " + std::to_string(n) + ": unclosed section header";
                return false;
            }
            out.sections.push_back({t.substr(1, e - 1), {}});
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(n) + ": no '=' in \"" + t + "\"";
            return false;
        }
        if (out.sections.empty()) {
            out.preamble.push_back(t);
            continue;
        }
        out.sections.back().keys.push_back({trim(t.substr(0, eq)), trim(t.substr(eq + 1))});
    }
    return true;
}

inline bool load(const std::string& path, File& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    return parse(s.str(), out, error);
}

} // namespace qfini
