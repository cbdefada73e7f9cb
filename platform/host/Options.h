// Voran's command line: the options both front ends (the window and the
// headless runner) understand, their parser and the --help text. Parsing only
// reads the arguments; opening files and making directories is left to
// Session, so a bad command line never leaves anything behind.
#pragma once

#include "Decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Handheld::Host {

// A set of frame indices written as "0-20,57,300-310" (ranges inclusive).
// An empty set stands for every frame.
struct FrameSet {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // sorted, merged

    bool contains(uint64_t frame) const;
    bool empty() const { return ranges.empty(); }
    // Fills `out` from `text`; on failure leaves `out` alone and says why in
    // `why` (without any flag or program name: the caller adds those).
    static bool parse(std::string_view text, FrameSet& out, std::string& why);
};

struct Options {
    bool headless = false, fullscreen = false, help = false, version = false;
    int scale = 0;                       // window --scale N, 0 = choose
    std::optional<uint64_t> frames;      // --frames N
    std::optional<uint32_t> seed;        // --seed N (0..4294967295)
    std::string inputPath, tracePath, dumpDir, recordPath;  // --input --trace --dump --record
    std::string rawFramesPath;           // --raw-frames FILE
    std::string loadStatePath, saveStatePath;  // --load-state FILE, --save-state FILE
    FrameSet dumpFrames;                 // --dump-frames LIST
    std::string gifPath;                 // --gif FILE
    int gifScale = 1;                    // --gif-scale N
};

// Returns false and a one-line message naming the flag
// ("voran: --seed: '12x' is not a number from 0 to 4294967295") on bad input.
// --help (or -h) and --version stop the parse: the rest of the line is not
// looked at.
bool parseOptions(int argc, char** argv, Options& out, std::string& error);

// The --help text: every option, the keys, the formats in brief; `window`
// says whether this build has the window (without it, the text describes
// only what the build can do).
std::string usage(bool window);

}  // namespace Handheld::Host
