// Reads Voran's input scripts from files through the shared reader, and
// spells button states the way they are written.
#include "InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace Handheld::Host {

namespace {

std::string inQuotes(std::string_view text) {
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "'" + s + "'".
    std::string out;
    out.reserve(text.size() + 2);
    out.append(1, '\'').append(text).append(1, '\'');
    return out;
}

}  // namespace

uint8_t InputScript::buttonsAt(uint64_t frame) const {
    auto it = std::upper_bound(changes.begin(), changes.end(), frame,
                               [](uint64_t f, const ButtonChange& c) { return f < c.frame; });
    return it == changes.begin() ? 0 : std::prev(it)->buttons;
}

std::string formatButtons(uint8_t buttons) {
    char letters[8];
    Script::formatButtons(buttons, letters);
    return letters;
}

bool parseInputScript(std::string_view text, const std::string& name, InputScript& out, std::string& error) {
    Script::Reader reader(name.c_str());
    reader.feed(text.data(), text.size());
    reader.finish();
    InputScript script;
    ButtonChange change{};
    Script::Result r;
    while ((r = reader.next(change)) == Script::Result::Change) script.changes.push_back(change);
    if (r != Script::Result::End) {
        error.assign(reader.formatError(nullptr, 0), '\0');
        reader.formatError(error.data(), error.size() + 1);
        return false;
    }
    if (reader.hasSeed()) script.seed = reader.seed();
    out = std::move(script);
    return true;
}

bool loadInputScript(const std::string& path, InputScript& out, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "voran: --input: " + inQuotes(path) + " is a directory, not a script";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "voran: --input: cannot read " + inQuotes(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char chunk[8192];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    const int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        error = "voran: --input: cannot read " + inQuotes(path) + ": " + std::strerror(savedErrno);
        return false;
    }
    return parseInputScript(text, path, out, error);
}

}  // namespace Handheld::Host
