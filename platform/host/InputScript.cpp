// Reads Voran's input scripts and spells button states the way they are
// written. The reader is strict about the lines it keeps (a typo in a replay
// should stop the run, not press the wrong buttons) and lenient about
// whitespace and line ends, which editors change without asking.
#include "InputScript.h"

#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>

namespace Handheld::Host {

namespace {

constexpr std::string_view buttonLetters = "LURDABC";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string inQuotes(std::string_view text) {
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "'" + s + "'".
    std::string out;
    out.reserve(text.size() + 2);
    out.append(1, '\'').append(text).append(1, '\'');
    return out;
}

// Why `text` is not a button list, or empty if it is one.
std::string parseButtons(std::string_view text, uint8_t& buttons) {
    buttons = 0;
    if (text == "-") return {};
    for (char c : text) {
        const size_t bit = buttonLetters.find(c);
        if (bit == std::string_view::npos) {
            if (c == '-') return "'-' stands alone: it cannot be mixed with buttons in " + inQuotes(text);
            return "unknown button " + inQuotes(std::string_view(&c, 1)) + " in " + inQuotes(text) +
                   " (write '-' or capital letters from LURDABC)";
        }
        if (buttons & (1u << bit))
            return "button " + inQuotes(std::string_view(&c, 1)) + " is given twice in " + inQuotes(text);
        buttons = static_cast<uint8_t>(buttons | (1u << bit));
    }
    return {};
}

}  // namespace

uint8_t InputScript::buttonsAt(uint64_t frame) const {
    auto it = std::upper_bound(changes.begin(), changes.end(), frame,
                               [](uint64_t f, const ButtonChange& c) { return f < c.frame; });
    return it == changes.begin() ? 0 : std::prev(it)->buttons;
}

std::string formatButtons(uint8_t buttons) {
    std::string text;
    for (size_t bit = 0; bit < buttonLetters.size(); ++bit)
        if (buttons & (1u << bit)) text += buttonLetters[bit];
    return text.empty() ? "-" : text;
}

bool parseInputScript(std::string_view text, const std::string& name, InputScript& out, std::string& error) {
    InputScript script;
    size_t seedLine = 0, firstFrameLine = 0;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++lineNumber;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);

        const auto fail = [&](const std::string& why) {
            error = "voran: " + name + ":" + std::to_string(lineNumber) + ": " + why;
            return false;
        };

        const std::vector<std::string_view> fields = splitFields(line);
        if (fields.empty() || fields[0][0] == '#') continue;

        if (fields[0] == "seed") {
            if (seedLine) return fail("a second seed line (the first is line " + std::to_string(seedLine) + ")");
            if (firstFrameLine)
                return fail("the seed line must come before the first frame line (line " +
                            std::to_string(firstFrameLine) + ")");
            uint64_t seed = 0;
            if (fields.size() != 2 || !parseDecimal(fields[1], std::numeric_limits<uint32_t>::max(), seed))
                return fail("write the seed as 'seed N' with N from 0 to 4294967295");
            script.seed = static_cast<uint32_t>(seed);
            seedLine = lineNumber;
            continue;
        }

        uint64_t frame = 0;
        if (!parseDecimal(fields[0], std::numeric_limits<uint64_t>::max(), frame)) {
            const bool digits = fields[0].find_first_not_of("0123456789") == std::string_view::npos;
            return fail(digits ? "frame " + std::string(fields[0]) + " is too large"
                               : inQuotes(fields[0]) + " is not a frame number (lines are 'FRAME BUTTONS' or 'seed N')");
        }
        if (fields.size() == 1)
            return fail("frame " + std::to_string(frame) + " has no buttons (write '-' for none)");
        if (fields.size() > 2)
            return fail("unexpected " + inQuotes(fields[2]) + " after the buttons of frame " + std::to_string(frame));
        if (!script.changes.empty() && frame <= script.changes.back().frame)
            return fail("frame " + std::to_string(frame) + " is not after frame " +
                        std::to_string(script.changes.back().frame));
        uint8_t buttons = 0;
        if (std::string why = parseButtons(fields[1], buttons); !why.empty()) return fail(why);
        script.changes.push_back({frame, buttons});
        if (!firstFrameLine) firstFrameLine = lineNumber;
    }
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
