// The table of refused input scripts (tests/data/refused-scripts.txt) that
// every front end's reader is held to: each case's script text, and the line
// and reason its message must give.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

struct RefusedScript {
    int line;
    std::string reason, text;
};

// \n, \r, \t, \xHH and \\ as the table writes them.
inline std::string unescapeTableText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
            continue;
        }
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

inline std::vector<RefusedScript> refusedScripts() {
    const std::string path = std::string(VORAN_SOURCE_DIR) + "/tests/data/refused-scripts.txt";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<RefusedScript> cases;
    for (std::string row; std::getline(in, row);) {
        if (row.empty() || row[0] == '#') continue;
        const size_t a = row.find('\t'), b = row.find('\t', a + 1);
        if (b == std::string::npos) throw std::runtime_error(path + ": a row without three fields: " + row);
        cases.push_back({std::stoi(row.substr(0, a)), row.substr(a + 1, b - a - 1),
                         unescapeTableText(row.substr(b + 1))});
    }
    if (cases.empty()) throw std::runtime_error(path + " holds no case");
    return cases;
}
