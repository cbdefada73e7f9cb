// The firmware's entry point after start-up: reads the command line QEMU
// passes through semihosting, checks the input script, opens the outputs,
// runs the game on the virtual-clock backend and ends with the game's status.
//
//   voran --frames N [--seed N] [--input FILE] [--raw-frames FILE] [--screens FILE]
//   voran --check-bitmaps
//   voran --worst-tiles
//   voran --check-display-hash
//
// --raw-frames writes each frame as the 19,360 frame-buffer bytes and the 16
// palette words (little-endian), the same format as the host runner's option
// of that name; --screens writes the name of each frame's screen as the game
// labels it (Handheld::Trace::screen()), one a line, for the frame
// measurements. Arguments are split at spaces (QEMU joins them so), so paths
// may not contain any. --check-bitmaps runs the console's own check of its
// bitmap rows (Handheld::CoreInternal::checkBitmapRows) instead of the game,
// --check-display-hash its check of the display driver's span hash
// (Firmware::checkSpanChecks); --worst-tiles draws the synthetic frames of
// tiles (WorstTiles.h), each between the frame markers, instead of the game.
#include "Handheld.h"
#include "HandheldPort.h"

#include "../core/FrameBuffer.h"
#include "Backend.h"
#include "Decimal.h"
#include "DisplayTransfer.h"
#include "HostIo.h"
#include "Semihosting.h"
#include "Startup.h"
#include "Text.h"
#include "WorstTiles.h"

#include <cstring>

namespace {

using namespace Firmware;
using Handheld::parseDecimal;

// The three paths point into commandLine, and null means the option was not given. Frames stays 0
// only for the runs that do not play the game, since --frames 0 is refused.
struct Settings {
    uint64_t frames = 0;
    bool hasSeed = false;
    uint32_t seed = 1;
    const char* input = nullptr;
    const char* rawFrames = nullptr;
    const char* screens = nullptr;
    bool checkBitmaps = false;
    bool worstTiles = false;
    bool checkDisplayHash = false;
};

// Must outlive parsing, because Settings keeps pointers into it until the outputs are opened and
// the run ends. One byte is for the terminator, so 511 characters fit.
char commandLine[512];

// Splits commandLine in place; the words stay in it.
int splitWords(char* line, const char** words, int capacity) {
    // Spaces become terminators, so each word is a string of its own without copying. A run of
    // spaces makes no empty word: "voran  --seed 7" gives three words.
    int n = 0;
    char* p = line;
    while (*p) {
        while (*p == ' ') *p++ = 0;
        // Trailing spaces end here; without this test they would add an empty word.
        if (!*p) break;
        // Tested only once another word is known to start, so exactly `capacity` words still
        // succeed and one more gives -1 without writing past the array.
        if (n == capacity) return -1;
        words[n++] = p;
        while (*p && *p != ' ') ++p;
    }
    return n;
}

// Fills `s` from the command line, or returns false with one message, without a newline, in
// `error`. On false `s` may be partly filled, and the caller does not use it.
bool parseSettings(Settings& s, Text& error) {
    error.clear();
    if (!Semihost::commandLine(commandLine, sizeof commandLine)) {
        error.add("voran: the command line is longer than ").add(uint64_t{sizeof commandLine - 1}).add(" characters");
        return false;
    }
    const char* words[16];
    const int n = splitWords(commandLine, words, 16);
    if (n < 0) {
        error.add("voran: too many arguments (at most 15)");
        return false;
    }
    // QEMU's first argument is the program's name when one was given.
    int i = (n > 0 && std::strncmp(words[0], "--", 2) != 0) ? 1 : 0;
    // The two numbers need flags of their own to detect a repeat: a seed of 1 equals the default,
    // so the value alone cannot show that it was given.
    bool seenFrames = false, seenSeed = false;
    for (; i < n; ++i) {
        const char* flag = words[i];
        // An option with a value sets exactly one of these: `target` for a path, stored as it
        // stands, or `seen` for a number, parsed below. The options without a value skip all of
        // that with `continue`, so repeating one does no harm.
        const char** target = nullptr;
        bool* seen = nullptr;
        if (std::strcmp(flag, "--check-bitmaps") == 0) {
            s.checkBitmaps = true;
            continue;
        }
        if (std::strcmp(flag, "--worst-tiles") == 0) {
            s.worstTiles = true;
            continue;
        }
        if (std::strcmp(flag, "--check-display-hash") == 0) {
            s.checkDisplayHash = true;
            continue;
        }
        if (std::strcmp(flag, "--frames") == 0) {
            seen = &seenFrames;
        } else if (std::strcmp(flag, "--seed") == 0) {
            seen = &seenSeed;
        } else if (std::strcmp(flag, "--input") == 0) {
            target = &s.input;
        } else if (std::strcmp(flag, "--raw-frames") == 0) {
            target = &s.rawFrames;
        } else if (std::strcmp(flag, "--screens") == 0) {
            target = &s.screens;
        } else {
            error.add("voran: unknown option '").add(flag).add("' (the firmware takes --frames, --seed, --input, "
                                                               "--raw-frames, --screens, --check-bitmaps, "
                                                               "--worst-tiles)");
            return false;
        }
        if ((seen && *seen) || (target && *target)) {
            error.add("voran: ").add(flag).add(" is given twice");
            return false;
        }
        // A word starting with "--" is never taken as a value: "--input --seed 3" reports that
        // --input needs one, instead of opening a file called "--seed".
        if (i + 1 >= n || std::strncmp(words[i + 1], "--", 2) == 0) {
            error.add("voran: ").add(flag).add(" needs a value");
            return false;
        }
        // Steps past the value as well, so that the loop does not read it as the next option.
        const char* value = words[++i];
        uint64_t number = 0;
        if (target) {
            *target = value;
        } else if (seen == &seenFrames) {
            if (!parseDecimal(value, UINT64_MAX, number) || number == 0) {
                error.add("voran: --frames: '").add(value).add("' is not a number from 1 to 18446744073709551615");
                return false;
            }
            s.frames = number;
            seenFrames = true;
        } else {
            if (!parseDecimal(value, 0xFFFFFFFFu, number)) {
                error.add("voran: --seed: '").add(value).add("' is not a number from 0 to 4294967295");
                return false;
            }
            s.seed = static_cast<uint32_t>(number);
            // hasSeed lets firmwareMain tell a seed given here, which wins over the script's, from
            // the default.
            s.hasSeed = seenSeed = true;
        }
    }
    if (int{s.checkBitmaps} + int{s.worstTiles} + int{s.checkDisplayHash} > 1) {
        error.add("voran: --check-bitmaps, --check-display-hash and --worst-tiles are runs of their own: "
                  "give one of them");
        return false;
    }
    // Only the game needs a frame count. A check or the tile drawing accepts the game's options
    // beside it, but firmwareMain returns before using them.
    if (!seenFrames && !s.checkBitmaps && !s.worstTiles && !s.checkDisplayHash) {
        error.add("voran: the firmware needs --frames N");
        return false;
    }
    if (s.rawFrames && s.screens && std::strcmp(s.rawFrames, s.screens) == 0) {
        error.add("voran: --raw-frames and --screens name the same file '").add(s.screens).add("'");
        return false;
    }
    return true;
}

void report(const Text& line) {
    Semihost::writeErr(line.c_str());
    Semihost::writeErr("\n");
}

}  // namespace

// Returns the program's status: exitBadInput for a bad command line, script or output path,
// exitRunFailed for a failed check or run, otherwise the game's or the tile drawing's own. The
// game's outputs are committed only after the stack and failure tests.
int firmwareMain() {
    Settings settings;
    Text error;
    if (!parseSettings(settings, error)) {
        report(error);
        return exitBadInput;
    }
    if (settings.checkDisplayHash) {
        SpanCheckFault f{};
        if (checkSpanChecks(f)) {
            Semihost::writeOut("voran: every change of two pixels in two words of a span changes its check\n");
            return 0;
        }
        // All numbers count from 0, and pixel 0 is a word's lowest four bits. A fault {2, 0, 3, 9,
        // 4, 0, 1} reads: span 2, pixel 3 of word 0 set to 9, pixel 0 of word 4 set to 1.
        Text line;
        line.add("voran: span ").add(uint64_t{f.span}).add(" keeps its check with pixel ").add(uint64_t{f.pixelA});
        line.add(" of word ").add(uint64_t{f.wordA}).add(" set to ").add(uint64_t{f.valueA}).add(" and pixel ");
        line.add(uint64_t{f.pixelB}).add(" of word ").add(uint64_t{f.wordB}).add(" set to ").add(uint64_t{f.valueB});
        report(line);
        return exitRunFailed;
    }
    if (settings.checkBitmaps) {
        // Indexed by the fault's `background`, so the order and number of these texts must follow
        // the numbering that checkBitmapRows uses.
        constexpr const char* backgrounds[] = {
            ", over the invisible colour", ", over mixed pixels",
            ", over the invisible colour with mixed pixels left of it",
            ", over the invisible colour with mixed pixels right of it",
            ", over the invisible colour with mixed pixels under its left half",
            ", over the invisible colour with mixed pixels under its top half"};
        Handheld::CoreInternal::BitmapRowsFault f{};
        if (Handheld::CoreInternal::checkBitmapRows(f)) {
            Semihost::writeOut("voran: every bitmap row drawn by the rule\n");
            return 0;
        }
        Text line;
        line.add("voran: a bitmap ").add(uint64_t(f.width)).add(" wide at ").add(f.x < 0 ? "-" : "");
        // The sign is written apart because the number is added as unsigned: -3 converted directly
        // would print as 18446744073709551613.
        line.add(uint64_t(f.x < 0 ? -f.x : f.x)).add(",").add(uint64_t(f.y)).add(", source ").add(uint64_t(f.offset));
        line.add(" bytes past a word, invisible colour ");
        // Colour indices are 0 to 15; a larger value stands for a bitmap without an invisible
        // colour.
        if (f.invisible <= 15)
            line.add(uint64_t(f.invisible));
        else
            line.add("none");
        line.add(backgrounds[f.background]).add(", is not drawn by the rule (seed ").add(uint64_t{f.seed}).add(")");
        report(line);
        return exitRunFailed;
    }

    if (settings.worstTiles) return drawWorstTiles();

    // Static storage keeps these objects out of this function's stack frame, which stays in place
    // under the whole game run.
    static ScriptButtons script;
    static NoButtons noButtons;
    ButtonSource* buttons = &noButtons;
    if (settings.input) {
        if (!script.open(settings.input, error)) {
            report(error);
            return exitBadInput;
        }
        buttons = &script;
        // The seed is settled here, before the backend is built with it: --seed 7 beats a script's
        // seed 3, the script's 3 beats the default, and with neither it is 1.
        if (!settings.hasSeed && script.hasSeed()) settings.seed = script.seed();
    }

    static HostOutputFile raw, screens;
    if (settings.rawFrames && !raw.open("--raw-frames", settings.rawFrames, error)) {
        report(error);
        return exitBadInput;
    }
    if (settings.screens && !screens.open("--screens", settings.screens, error)) {
        // The raw output may already be open by now, so it is given up before leaving.
        raw.discard();
        report(error);
        return exitBadInput;
    }

    HostFrameSink sink(raw, screens);
    VirtualClockBackend backend(settings.seed, settings.frames, *buttons, sink);
    // The game reaches the backend through this pointer, so it is set before the game starts. The
    // backend is a local object, so the pointer is cleared again before any return below.
    Handheld::Port::setBackend(&backend);
    const int result = handheld_game_main();
    backend.finish();
    Handheld::Port::setBackend(nullptr);

    const StackUse stack = stackUse();
    // Comes before any commit, since a stack that reached .bss may have overwritten static data,
    // the output objects included. Equality already counts: with 8192 bytes available a peak of
    // 8192 fails and 8191 passes.
    if (stack.peak >= stack.available) {
        raw.discard();
        screens.discard();
        fatal("voran: the stack ran past its region into .bss", exitStackOverflow);
    }
    // The order matters, as the first failure skips the rest: a failed run commits nothing, and
    // the sink is flushed before either file is committed, so that a failed flush commits neither.
    if (backend.failed() || script.failed() || !sink.flush() || !raw.commit(error) || !screens.commit(error)) {
        // The sink's message goes before the one a commit left in `error`. When both are empty
        // nothing is printed here, but the status is still exitRunFailed.
        const Text& why = sink.error().size() ? sink.error() : error;
        if (why.size()) report(why);
        raw.discard();
        screens.discard();
        return exitRunFailed;
    }

    // Printed only once both commits have succeeded, even when the game's own status, returned
    // next, is not 0. It carries its newline because it does not go through report().
    Text line;
    line.add("voran: ").add(backend.framesShown()).add(" frames; stack peak ").add(uint64_t{stack.peak})
        .add(" bytes of ").add(uint64_t{stack.available}).add(" (reserve ").add(uint64_t{stack.reserve}).add(")\n");
    Semihost::writeOut(line.c_str());
    return result;
}
