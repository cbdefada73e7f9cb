// Input scripts: the text files that --input replays and --record writes.
//
//   # comment                 blank lines and '#' lines are ignored
//   seed 42                   optional, at most once, before any frame line
//   0 -                       FRAME BUTTONS, frames strictly increasing
//   12 RA                     BUTTONS is '-' or letters from LURDABC
//
// A line's buttons are down from its frame until the next line's frame; before
// the first line none is. Frame k is the k-th frame the game was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Handheld::Host {

struct ButtonChange {
    uint64_t frame;
    uint8_t buttons;  // bit n = button n: 0 LEFT, 1 UP, 2 RIGHT, 3 DOWN, 4 A, 5 B, 6 C
};

struct InputScript {
    std::optional<uint32_t> seed;
    std::vector<ButtonChange> changes;  // strictly increasing frames

    uint8_t buttonsAt(uint64_t frame) const;
};

// Parses script text; `name` is what error messages call the file
// ("voran: moves.txt:7: frame 12 is not after frame 12").
bool parseInputScript(std::string_view text, const std::string& name, InputScript& out, std::string& error);
// Reads and parses the file at `path`.
bool loadInputScript(const std::string& path, InputScript& out, std::string& error);

// The letters of a button state in LURDABC order, or "-" for none.
std::string formatButtons(uint8_t buttons);

}  // namespace Handheld::Host
