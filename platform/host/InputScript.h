// Input scripts on a computer: the text files that --input replays and
// --record writes, read whole through the shared reader (ScriptReader.h,
// which also describes the format) into a list of button changes.
#pragma once

#include "ScriptReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Handheld::Host {

using Script::ButtonChange;

struct InputScript {
    std::optional<uint32_t> seed;
    std::vector<ButtonChange> changes;  // strictly increasing frames
    std::optional<uint64_t> length;     // a "frames N" line: the session was N frames long

    uint8_t buttonsAt(uint64_t frame) const;
};

// Parses script text; `name` is what error messages call the file
// ("voran: moves.txt:7: frame 12 is not after frame 12"). On failure `out`
// is left alone.
bool parseInputScript(std::string_view text, const std::string& name, InputScript& out, std::string& error);
// Reads and parses the file at `path`.
bool loadInputScript(const std::string& path, InputScript& out, std::string& error);

// The letters of a button state in LURDABC order, or "-" for none.
std::string formatButtons(uint8_t buttons);

}  // namespace Handheld::Host
