// Parses Voran's command line into Options and holds the --help text. Every
// rejection is one line that starts with "voran: " and names the flag, so a
// script that calls the game can show it as it is.
#include "Options.h"

#include "GifCapture.h"
#include "Quoted.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace Handheld::Host {

namespace {

// Both the check of --scale and its error message take the limit from here, but the --help text
// spells out "1 to 32" as plain words, so a new limit has to be written there as well.
constexpr uint64_t maxScale = 32;  // 220 * 32 is wider than any screen made

}  // namespace

// A binary search that is right only because parse() leaves the ranges sorted and without overlap:
// at most one range can hold a frame, the last that starts at or before it. With 0-20, 57-57 and
// 300-310, frame 57 finds 300-310 as the first later start, steps back to 57-57 and matches; frame
// 100 steps back to the same range and fails, as 100 > 57.
bool FrameSet::contains(uint64_t frame) const {
    // Without this test an empty set would fall through to the search, find nothing and refuse
    // every frame.
    if (ranges.empty()) return true;
    // First range that starts after `frame`; the one before it may hold it.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), frame,
                               [](uint64_t f, const std::pair<uint64_t, uint64_t>& r) { return f < r.first; });
    // The test against begin() has to come first: a frame before the first range has no earlier
    // range, and std::prev would step off the front.
    return it != ranges.begin() && frame <= std::prev(it)->second;
}

// Works in three steps: cut the text at its commas, turn each item into an inclusive pair, then
// sort and merge the pairs. Everything is collected in local vectors, so a bad item late in the
// list cannot leave a half-filled set in `out`.
bool FrameSet::parse(std::string_view text, FrameSet& out, std::string& why) {
    constexpr uint64_t maxFrame = std::numeric_limits<uint64_t>::max();
    if (text.empty()) {
        why = "the list is empty (write frames like 0-20,57,300-310)";
        return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    size_t start = 0;
    // One turn per item, ending after the item that no comma follows. A trailing comma is caught
    // by one more turn: "5," sets `start` to 2, the length of the text, where substr still works
    // and gives the empty item that is refused below.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item.empty()) {
            why = "empty item in " + inQuotes(text) + " (write frames like 0-20,57,300-310)";
            return false;
        }
        // Splits at the first dash only; a second dash, as in "1-2-3", stays in the right-hand
        // part that parseDecimal gets to judge.
        const size_t dash = item.find('-');
        uint64_t first = 0, last = 0;
        if (dash == std::string_view::npos) {
            if (!parseDecimal(item, maxFrame, first)) {
                why = inQuotes(item) + " is not a frame number or a range like 300-310";
                return false;
            }
            // A single frame becomes a range of one, so "57" is kept as 57-57 and the sorting,
            // merging and searching deal with one form only.
            last = first;
        } else {
            if (!parseDecimal(item.substr(0, dash), maxFrame, first) ||
                !parseDecimal(item.substr(dash + 1), maxFrame, last)) {
                why = inQuotes(item) + " is not a frame number or a range like 300-310";
                return false;
            }
            // A backwards range would break the order that merging and contains() count on. Equal
            // ends, as in "5-5", pass.
            if (last < first) {
                why = "range " + inQuotes(item) + " ends before it starts";
                return false;
            }
        }
        ranges.emplace_back(first, last);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Sorted and merged, so that contains() can search instead of scanning.
    std::sort(ranges.begin(), ranges.end());
    // Joins ranges that overlap or touch, in one pass that needs the sort above: each range can
    // then only extend the last merged one or start a new one. 0-5, 3-8, 9-12 and 20-20 become
    // 0-8, then 0-12 because 9 - 1 == 8, and 20-20 stays apart.
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& r : ranges) {
        // The touch test subtracts from the start instead of adding to the end, since an end may
        // be the largest uint64_t and adding 1 would wrap to 0. The subtraction cannot wrap: it is
        // reached only when r.first is greater than the last end, so it is at least 1. std::max is
        // for a range inside the last one: 5-7 after 0-20 must not shorten it.
        if (!merged.empty() && (r.first <= merged.back().second || r.first - 1 == merged.back().second))
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    // After the merge the last range also has the highest end, and parseOptions reads
    // ranges.back().second as the highest frame asked for.
    out.ranges = std::move(merged);
    return true;
}

namespace {

// Identifies an option apart from its spelling: the duplicate check, the switch and given() in
// parseOptions all compare these values.
enum class Flag { Headless, Fullscreen, Help, Version, Scale, Frames, Seed, Input, Trace, Dump, DumpFrames, Record, RawFrames, Gif, GifScale, LoadState, SaveState };

// `takesValue` decides whether parseOptions may use up the next argument; an option without it is
// refused when written with "=".
struct FlagInfo {
    std::string_view name;
    Flag flag;
    bool takesValue;
};

// Two names may share one Flag, as --help and -h do. An option added here also needs its case in
// the switch of parseOptions, which does the storing, and its lines in usage().
constexpr FlagInfo flags[] = {
    {"--headless", Flag::Headless, false}, {"--fullscreen", Flag::Fullscreen, false},
    {"--help", Flag::Help, false},         {"-h", Flag::Help, false},
    {"--version", Flag::Version, false},
    {"--scale", Flag::Scale, true},        {"--frames", Flag::Frames, true},
    {"--seed", Flag::Seed, true},          {"--input", Flag::Input, true},
    {"--trace", Flag::Trace, true},        {"--dump", Flag::Dump, true},
    {"--dump-frames", Flag::DumpFrames, true}, {"--record", Flag::Record, true},
    {"--raw-frames", Flag::RawFrames, true},
    {"--gif", Flag::Gif, true},            {"--gif-scale", Flag::GifScale, true},
    {"--load-state", Flag::LoadState, true},   {"--save-state", Flag::SaveState, true},
};

// Matches whole names, so a shortened "--frame" is unknown. The pointer leads into the constant
// table and stays valid; null means no such option.
const FlagInfo* findFlag(std::string_view name) {
    for (const FlagInfo& f : flags)
        if (f.name == name) return &f;
    return nullptr;
}

// Returns false in every case, so that a caller can set the message and leave in one statement.
// Messages are passed without the "voran: " prefix, which is added here.
bool fail(std::string& error, std::string message) {
    error = "voran: " + std::move(message);
    return false;
}

// An empty value gets here from "--trace=" or from a quoted empty argument. It has to be refused,
// because an empty path in Options means that the option was not given.
bool setPath(std::string_view flag, std::string_view value, std::string& path, std::string& error) {
    if (value.empty()) return fail(error, std::string(flag) + " needs a file name");
    path = value;
    return true;
}

}  // namespace

// Runs in two stages: the loop checks each argument by itself, then the tests after it check
// options against each other, which has to wait because they may come in any order. All of it
// fills a local Options, so `out` is unchanged when the result is false.
bool parseOptions(int argc, char** argv, Options& out, std::string& error) {
    Options options;
    // Kept beyond the duplicate check because some values cannot show that their option was given:
    // "--gif-scale 1" stores the same 1 as the default.
    std::vector<Flag> seen;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only "--" options are split, and at the first '=': "--input=a=b" gives the file name
        // "a=b", while "-h=1" is looked up whole and is unknown.
        if (arg.substr(0, 2) == "--") {
            const size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
        }
        const FlagInfo* info = findFlag(name);
        if (!info) {
            // A lone "-" is not treated as an option here; it is reported as an unexpected
            // argument.
            if (arg.size() > 1 && arg[0] == '-')
                return fail(error, "unknown option " + inQuotes(name) + " (voran --help lists them)");
            return fail(error, "unexpected argument " + inQuotes(arg) + " (voran --help lists the options)");
        }
        const std::string flag(info->name);
        // Tested before the option takes effect, so "--help=x" is an error and does not print the
        // help.
        if ((info->flag == Flag::Help || info->flag == Flag::Version) && value)
            return fail(error, flag + " takes no value");
        if (info->flag == Flag::Help || info->flag == Flag::Version) {
            (info->flag == Flag::Help ? options.help : options.version) = true;
            // Leaves before the checks between options, so "--headless --help" succeeds without
            // --frames. Arguments before it have already been checked: "--bogus --help" still
            // fails.
            out = std::move(options);
            return true;
        }
        // Compares the Flag and not the text, so "--scale 2 --scale=3" counts as a repeat.
        if (std::find(seen.begin(), seen.end(), info->flag) != seen.end())
            return fail(error, flag + " is given twice");
        seen.push_back(info->flag);
        if (!info->takesValue) {
            if (value) return fail(error, flag + " takes no value");
        } else if (!value) {
            // A following option is almost surely a forgotten value, not a file
            // called "--trace"; --input=--odd-name still reaches such a file.
            if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--")
                return fail(error, flag + " needs a value");
            // Advancing `i` keeps the loop from reading the value again as an option. A value with
            // a single dash is accepted, so "--trace -" stores "-", which standardStream() takes
            // as standard output.
            value = std::string_view(argv[++i]);
        }

        // From here on `value` is set exactly when the option takes one, which is what lets the
        // cases below dereference it without a test.
        uint64_t number = 0;
        switch (info->flag) {
        case Flag::Headless: options.headless = true; break;
        case Flag::Fullscreen: options.fullscreen = true; break;
        // Both have returned above; they are listed so that the switch names every Flag.
        case Flag::Help:
        case Flag::Version: break;
        case Flag::Scale:
            // Zero is refused separately because Options uses a scale of 0 for "choose".
            if (!parseDecimal(*value, maxScale, number) || number == 0)
                return fail(error, flag + ": " + inQuotes(*value) + " is not a number from 1 to " + std::to_string(maxScale));
            options.scale = static_cast<int>(number);
            break;
        case Flag::Frames:
            // Zero must not get through: the --dump-frames message below computes *options.frames
            // - 1, which would wrap to the largest uint64_t.
            if (!parseDecimal(*value, std::numeric_limits<uint64_t>::max(), number) || number == 0)
                return fail(error, flag + ": " + inQuotes(*value) + " is not a number from 1 to " +
                                       std::to_string(std::numeric_limits<uint64_t>::max()));
            options.frames = number;
            break;
        case Flag::Seed:
            // Unlike the counts, 0 is a valid seed; an absent seed is told apart by the empty
            // optional. The upper bound keeps the cast to 32 bits from losing anything.
            if (!parseDecimal(*value, std::numeric_limits<uint32_t>::max(), number))
                return fail(error, flag + ": " + inQuotes(*value) + " is not a number from 0 to 4294967295");
            options.seed = static_cast<uint32_t>(number);
            break;
        case Flag::Input:
            if (!setPath(flag, *value, options.inputPath, error)) return false;
            break;
        case Flag::Trace:
            if (!setPath(flag, *value, options.tracePath, error)) return false;
            break;
        case Flag::Dump:
            // The same refusal as in setPath, but worded for a directory.
            if (value->empty()) return fail(error, flag + " needs a directory name");
            options.dumpDir = *value;
            break;
        case Flag::Record:
            if (!setPath(flag, *value, options.recordPath, error)) return false;
            break;
        case Flag::RawFrames:
            if (!setPath(flag, *value, options.rawFramesPath, error)) return false;
            break;
        case Flag::Gif:
            if (!setPath(flag, *value, options.gifPath, error)) return false;
            break;
        case Flag::GifScale:
            if (!parseDecimal(*value, GifCapture::maxScale, number) || number == 0)
                return fail(error, flag + ": " + inQuotes(*value) + " is not a number from 1 to " +
                                       std::to_string(GifCapture::maxScale));
            options.gifScale = static_cast<int>(number);
            break;
        case Flag::LoadState:
            if (!setPath(flag, *value, options.loadStatePath, error)) return false;
            break;
        case Flag::SaveState:
            if (!setPath(flag, *value, options.saveStatePath, error)) return false;
            break;
        case Flag::DumpFrames: {
            std::string why;
            // A successful parse leaves at least one range, so an empty dumpFrames further down
            // can only mean that the option was not given.
            if (!FrameSet::parse(*value, options.dumpFrames, why)) return fail(error, flag + ": " + why);
            break;
        }
        }
    }

    const auto given = [&](Flag f) { return std::find(seen.begin(), seen.end(), f) != seen.end(); };
    if (given(Flag::DumpFrames) && options.dumpDir.empty())
        return fail(error, "--dump-frames needs --dump DIR to say where the frames go");
    // After --load-state the frames go on from the snapshot's frame, which
    // only the snapshot knows; without it they count from 0.
    if (options.frames && options.loadStatePath.empty() && !options.dumpFrames.empty() &&
        options.dumpFrames.ranges.back().second >= *options.frames)
        return fail(error, "--dump-frames: frame " + std::to_string(options.dumpFrames.ranges.back().second) +
                               " is past the last frame the run shows (--frames " + std::to_string(*options.frames) +
                               " shows frames 0 to " + std::to_string(*options.frames - 1) + ")");
    // In the window --gif-scale alone sets the size of the F10 captures.
    if (given(Flag::GifScale) && options.gifPath.empty() && options.headless)
        return fail(error, "--gif-scale needs --gif FILE to say where the capture goes");
    // The missing length is reported first: "--headless --fullscreen" alone complains about
    // --frames, and about --fullscreen only once a length or a script is given.
    if (options.headless) {
        // A recorded script says how long its session was (its "frames N"
        // line); Session checks that the script has one.
        if (!options.frames && options.inputPath.empty())
            return fail(error, "--headless needs --frames N (or an --input script with a 'frames N' line)");
        // Window settings with --headless are a mix-up, not something to ignore quietly.
        if (options.fullscreen) return fail(error, "--fullscreen is for the window and cannot be used with --headless");
        if (given(Flag::Scale)) return fail(error, "--scale is for the window and cannot be used with --headless");
    }
    out = std::move(options);
    return true;
}

// Both builds share one text, filtered line by line, so an option that works in both is described
// once. The marker must be the first character of a line, and an unmarked line appears in both.
std::string usage(bool window) {
    // Lines that start with '@' are for a build with the window, lines that
    // start with '!' for one without it.
    static const char* const text = R"(Usage: voran [options]

@Voran, the sliding fifteen puzzle. Without --headless it opens a window.
!Voran, the sliding fifteen puzzle, in a build without its window: every
!run needs --headless --frames N.

Options:
  --help, -h          show this text and exit
  --version           show the version of voran and exit
  --headless          run without a window (needs --frames N, or an --input
                      script that ends with 'frames N')
@  --frames N          run exactly N frames (N >= 1), then stop; the window closes
!  --frames N          run exactly N frames (N >= 1), then stop
  --seed N            seed of the random source, 0 to 4294967295
@                      (default: the --input script's seed line, else 1 with
@                      --headless, else the time)
!                      (default: the --input script's seed line, else 1)
@  --input FILE        press the buttons as the script FILE says (the keyboard
@                      is then ignored)
!  --input FILE        press the buttons as the script FILE says
  --record FILE       write the buttons of this session as a script that
                      --input FILE replays exactly
  --trace FILE        write one JSON object per frame to FILE, one a line:
                      {"frame":0,...} with the game's debug watches after it
  --dump DIR          save each frame as DIR/frame-NNNNNN.png (an indexed PNG
                      with the frame's palette); DIR is made if missing
  --dump-frames LIST  only save these frames, e.g. 0-20,57,300-310
  --raw-frames FILE   write every frame to FILE as its 19360 frame-buffer bytes
                      and its 16 palette words (little-endian), one after the
                      other: the firmware writes the same, for cmp
  --gif FILE          write every frame to FILE as an animated GIF, looping,
                      with the game's own timing and colours
  --gif-scale N       enlarge the GIF's pixels N times, 1 to 8 (default 1)
@                      (in the window also for the F10 captures)
  --load-state FILE   go on from the snapshot FILE (made by --save-state or
                      F5): the game, its frame number and the script's frame
                      count continue from where it was saved
  --save-state FILE   when the run ends, save a snapshot of the whole game
                      to FILE (--load-state FILE goes on from there)
@  --scale N           window size as a whole multiple of 220 x 176, 1 to 32
@                      (default: the largest that fits the screen)
@  --fullscreen        start in fullscreen
Options that take a value also accept --option=VALUE.

@Keys (window):
@  arrow keys          LEFT, UP, RIGHT, DOWN
@  Z / X / C           buttons A / B / C
@  F11 or Alt+Enter    toggle fullscreen
@  Escape or Ctrl+Q    quit (the outputs are kept)
@  F12                 save a screenshot voran-YYYYMMDD-HHMMSS.png here
@  F10                 start, and stop, a GIF capture voran-YYYYMMDD-HHMMSS.gif here
@  F5 / F9             save the game to the quick slot / load it again
@                      ($XDG_STATE_HOME/voran/quick.state, by default
@                      ~/.local/state/voran/quick.state)
@  game controllers    D-pad or left stick, A and B, Start for C

Input scripts (--input, --record), a line each:
  # TEXT              a comment, also after a line's content; blank lines
                      are ignored
  seed 42             optional, at most once, before the first frame line
  0 -                 FRAME BUTTONS: from frame 0 no button is down
  30 RA               from frame 30 RIGHT and A are down
  31 -                ... and released in frame 31
  frames 140          last, optional: the session was 140 frames long
                      (--record writes it; --headless --input then needs
                      no --frames)
  FRAME               counts from 0 and must increase
  BUTTONS             '-' or letters from LURDABC (LEFT UP RIGHT DOWN A B C),
                      down until the next line

Exit status: 0 after a normal end, 1 if the run failed (e.g. the disk is full,
no display), 2 for a bad command line, script or output path, 128 + N when
signal N (a closed terminal, Ctrl+C) ended the run.
)";
    std::string out;
    for (std::string_view rest = text; !rest.empty();) {
        // The line keeps its newline, so appending it preserves the layout; a last line without
        // one runs to the end of the text.
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        // Has to come before the `continue` below, or a skipped line would be read again forever.
        rest.remove_prefix(line.size());
        if (!line.empty() && (line[0] == '@' || line[0] == '!')) {
            // With `window` true an '@' line compares true with true and stays, while a '!' line
            // compares false with true and is dropped; with `window` false it is the other way
            // round.
            if ((line[0] == '@') != window) continue;
            line.remove_prefix(1);
        }
        out.append(line);
    }
    return out;
}

}  // namespace Handheld::Host
