// Runs the real voran program for end-to-end tests and reads back what it
// wrote: exit status, standard error, trace lines and frame dumps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "TempDir.h"

struct RunResult {
    int status = -1;
    std::string err;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `voran ARGS...` (VORAN_PATH is the built program, unless `program`
// names another copy) and returns its exit status and standard error. `env`
// is put before the command as it stands, e.g. "SDL_VIDEODRIVER=dummy".
inline RunResult runVoran(const std::vector<std::string>& args, const std::string& program = VORAN_PATH,
                          const std::string& env = "") {
    const auto errFile = std::filesystem::temp_directory_path() / ("voran-err-" + std::to_string(::getpid()));
    std::string cmd = env.empty() ? "" : env + " ";
    cmd += shellQuote(program);
    for (const auto& a : args) {
        cmd += ' ';
        cmd += shellQuote(a);
    }
    cmd += " >/dev/null 2>";
    cmd += shellQuote(errFile.string());
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile);
    std::ostringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    std::filesystem::remove(errFile);
    return r;
}

inline std::vector<std::string> readLines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The whole file, byte for byte ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}
