// Reads Voran's input scripts from files through the shared reader, and
// spells button states the way they are written.
#include "InputScript.h"

#include "Quoted.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

namespace Handheld::Host {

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

namespace {

// Scripts are read as they come, so memory stays small whatever the file;
// past this size, far beyond any real session, the input is taken for an
// endless one (/dev/zero, a runaway generator) and refused.
constexpr uint64_t maxScriptBytes = uint64_t{64} << 20;

// Pulls every change out of `reader`; `more` feeds it the next bytes, or
// finishes it at the end, and returns false (with `error` set) if reading fails.
bool readAll(Script::Reader& reader, InputScript& out, std::string& error,
             const std::function<bool(Script::Reader&, std::string&)>& more) {
    InputScript script;
    ButtonChange change{};
    for (;;) {
        const Script::Result r = reader.next(change);
        if (r == Script::Result::Change) {
            script.changes.push_back(change);
        } else if (r == Script::Result::NeedMore) {
            if (!more(reader, error)) return false;
        } else if (r == Script::Result::End) {
            break;
        } else {
            error.assign(reader.formatError(nullptr, 0), '\0');
            reader.formatError(error.data(), error.size() + 1);
            return false;
        }
    }
    if (reader.hasSeed()) script.seed = reader.seed();
    if (reader.hasLength()) script.length = reader.length();
    out = std::move(script);
    return true;
}

}  // namespace

bool parseInputScript(std::string_view text, const std::string& name, InputScript& out, std::string& error) {
    Script::Reader reader(name.c_str());
    reader.feed(text.data(), text.size());
    reader.finish();
    return readAll(reader, out, error, [](Script::Reader&, std::string&) { return true; });
}

bool loadInputScript(const std::string& path, InputScript& out, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "voran: --input: " + inQuotes(path) + " is a directory, not a script";
        return false;
    }
    // "-" is standard input, as for every Unix tool.
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "voran: --input: cannot read " + inQuotes(path) + ": " + std::strerror(errno);
        return false;
    }
    Script::Reader reader(standardInput ? "standard input" : path.c_str());
    std::vector<char> chunk(1 << 16);
    uint64_t total = 0;
    const bool ok = readAll(reader, out, error, [&](Script::Reader& r, std::string& why) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        if (n == 0) {
            if (std::ferror(file)) {
                why = "voran: --input: cannot read " + inQuotes(path) + ": " + std::strerror(errno);
                return false;
            }
            r.finish();
            return true;
        }
        total += n;
        if (total > maxScriptBytes) {
            why = "voran: --input: " + inQuotes(path) + " is longer than 64 MB, more than any session's script";
            return false;
        }
        r.feed(chunk.data(), n);
        return true;
    });
    if (!standardInput) std::fclose(file);
    return ok;
}

}  // namespace Handheld::Host
