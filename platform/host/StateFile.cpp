// Reading, checking and locating snapshot files (see StateFile.h).
#include "StateFile.h"

#include "HandheldPort.h"
#include "Quoted.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Handheld::Host {

bool readStateFile(const std::string& flag, const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    const std::string where = "voran: " + flag + ": " + inQuotes(path);
    // In the words the outputs use for a directory.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = where + " is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = where + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than a snapshot holds is enough to tell that a file is too long.
    std::vector<uint8_t> bytes(Port::snapshotSize() + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        error = where + ": cannot be read";
        return false;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    const Port::SnapshotCheck check = Port::checkSnapshot(bytes.data(), bytes.size());
    if (!check.ok()) {
        char why[200];
        Port::describe(check, why, sizeof why);
        error = where + " " + why;
        return false;
    }
    out = std::move(bytes);
    return true;
}

std::vector<uint8_t> takeSnapshot() {
    std::vector<uint8_t> bytes(Port::snapshotSize());
    Port::saveSnapshot(bytes.data());
    return bytes;
}

std::string quickSlotPath(std::string& error) {
    const char* state = std::getenv("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored.
    if (state && state[0] == '/') return std::string(state) + "/voran/quick.state";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/voran/quick.state";
    error = "voran: no place for the quick slot: neither XDG_STATE_HOME nor HOME is set";
    return {};
}

}  // namespace Handheld::Host
