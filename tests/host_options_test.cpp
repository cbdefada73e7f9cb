// Tests of voran's command line: which lines are taken and what they set,
// which are refused and with what message, the frame lists of --dump-frames,
// and that --help documents every option the parser knows.
#include "Options.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using Handheld::Host::FrameSet;
using Handheld::Host::Options;
using Handheld::Host::parseOptions;

namespace {

// Keeps the argument strings alive and hands them over as argc/argv.
struct CommandLine {
    // The pointers are collected only once all strings are in place: inserting into the vector may
    // move the strings, and a short string's characters move with it. For --seed 5, argc is 3,
    // with voran as argv[0], and the array holds four pointers, the last one null.
    explicit CommandLine(const std::vector<std::string>& args) : strings{"voran"} {
        strings.insert(strings.end(), args.begin(), args.end());
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

struct Parsed {
    bool ok;
    Options options;
    std::string error;
};

// The argument strings die with line when this returns, so Options has to own its text and may not
// point into them.
Parsed parse(const std::vector<std::string>& args) {
    CommandLine line(args);
    Parsed p;
    p.ok = parseOptions(line.argc(), line.argv(), p.options, p.error);
    return p;
}

}  // namespace

TEST(Options, NothingGivenMeansTheWindowWithDefaults) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_FALSE(p.options.headless);
    EXPECT_FALSE(p.options.fullscreen);
    // The parser takes a scale from 1 to 32 only, so 0 is free to mean that none was given.
    EXPECT_EQ(p.options.scale, 0);
    EXPECT_FALSE(p.options.frames);
    EXPECT_FALSE(p.options.seed);
    EXPECT_TRUE(p.options.dumpFrames.empty());
}

TEST(Options, EveryOptionSetsItsField) {
    // A value comes as the next argument or, as in --trace=run.jsonl, joined to its flag by an
    // equals sign. The window's options wait for the second line, because they are refused beside
    // --headless.
    const Parsed p = parse({"--headless", "--frames", "120", "--seed", "4294967295", "--input", "moves.txt",
                            "--trace=run.jsonl", "--dump", "out/frames", "--dump-frames", "0-20,57", "--record",
                            "rec.txt", "--gif", "clip.gif", "--gif-scale", "8"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 120u);
    EXPECT_EQ(p.options.seed, 4294967295u);
    EXPECT_EQ(p.options.inputPath, "moves.txt");
    EXPECT_EQ(p.options.tracePath, "run.jsonl");
    EXPECT_EQ(p.options.dumpDir, "out/frames");
    EXPECT_EQ(p.options.recordPath, "rec.txt");
    EXPECT_TRUE(p.options.dumpFrames.contains(57));
    EXPECT_FALSE(p.options.dumpFrames.contains(21));
    EXPECT_EQ(p.options.gifPath, "clip.gif");
    EXPECT_EQ(p.options.gifScale, 8);

    const Parsed w = parse({"--fullscreen", "--scale=3", "--seed", "0", "--frames", "18446744073709551615"});
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_TRUE(w.options.fullscreen);
    EXPECT_EQ(w.options.scale, 3);
    EXPECT_EQ(w.options.seed, 0u);  // 0 is a seed, not "no seed"
    EXPECT_EQ(w.options.frames, std::numeric_limits<uint64_t>::max());
}

// Nothing after the flag may count: --no-such-flag would be refused as unknown and --headless for
// want of --frames, yet the line is accepted. For -h, help is true and version false; for
// --version it is the other way round.
TEST(Options, HelpAndVersionWinOverWhateverFollows) {
    for (const char* flag : {"--help", "-h", "--version"}) {
        const Parsed p = parse({"--seed", "5", flag, "--no-such-flag", "--headless"});
        ASSERT_TRUE(p.ok) << flag << ": " << p.error;
        const bool version = std::string(flag) == "--version";
        EXPECT_EQ(p.options.help, !version) << flag;
        EXPECT_EQ(p.options.version, version) << flag;
    }
}

TEST(Options, BadCommandLinesAreRefusedWithAMessageNamingTheFlag) {
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    // Several numbers sit just outside a limit: 4294967296 for the 32-bit seed,
    // 18446744073709551616 for the 64-bit frame count, 0 and 33 for the scale. A sign or a leading
    // space is refused too, though the C library's strtoul would take both. After --seed, -1 is
    // taken as the value and refused as a number, while --headless counts as the next flag and
    // leaves --seed without a value.
    const std::vector<Case> cases = {
        {{"--seed", "12x"}, "voran: --seed: '12x' is not a number from 0 to 4294967295"},
        {{"--help=1"}, "voran: --help takes no value"},
        {{"--version=2"}, "voran: --version takes no value"},
        {{"--headless", "--frames", "10", "--dump", "d", "--dump-frames", "2,9-10"},
         "voran: --dump-frames: frame 10 is past the last frame the run shows (--frames 10 shows frames 0 to 9)"},
        {{"--headless=1"}, "voran: --headless takes no value"},
        {{"--seed", "4294967296"}, "--seed: '4294967296' is not a number"},
        {{"--seed", "-1"}, "--seed: '-1' is not a number"},
        {{"--seed", "+5"}, "--seed: '+5' is not a number"},
        {{"--seed", " 5"}, "--seed: ' 5' is not a number"},
        {{"--seed="}, "--seed: '' is not a number"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "--headless"}, "--seed needs a value"},
        {{"--frames", "0"}, "--frames: '0' is not a number from 1 to"},
        {{"--frames", "18446744073709551616"}, "--frames: '18446744073709551616' is not a number"},
        {{"--scale", "0"}, "--scale: '0' is not a number from 1 to 32"},
        {{"--scale", "33"}, "--scale: '33' is not a number from 1 to 32"},
        {{"--gif", "a.gif", "--gif-scale", "9"}, "--gif-scale: '9' is not a number from 1 to 8"},
        {{"--gif", "a.gif", "--gif-scale", "0"}, "--gif-scale: '0' is not a number from 1 to 8"},
        {{"--gif", "a.gif", "--gif-scale", "12"}, "--gif-scale: '12' is not a number from 1 to 8"},
        {{"--headless", "--frames", "5", "--gif-scale", "2"}, "--gif-scale needs --gif FILE"},
        {{"--gif="}, "--gif needs a file name"},
        {{"--headless"}, "voran: --headless needs --frames N"},
        {{"--headless", "--frames", "5", "--fullscreen"}, "--fullscreen is for the window"},
        {{"--headless", "--frames", "5", "--scale", "2"}, "--scale is for the window"},
        {{"--dump-frames", "1-3"}, "--dump-frames needs --dump DIR"},
        {{"--dump", "d", "--dump-frames", "5-2"}, "--dump-frames: range '5-2' ends before it starts"},
        {{"--dump", "d", "--dump-frames", "x"}, "--dump-frames: 'x' is not a frame number"},
        {{"--dump", "d", "--dump-frames", "1,,2"}, "--dump-frames: empty item"},
        {{"--dump", "d", "--dump-frames", ""}, "--dump-frames: the list is empty"},
        {{"--input", ""}, "--input needs a file name"},
        {{"--trace="}, "--trace needs a file name"},
        {{"--dump="}, "--dump needs a directory name"},
        {{"--record", "a", "--record", "b"}, "--record is given twice"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"moves.txt"}, "unexpected argument 'moves.txt'"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        EXPECT_FALSE(p.ok) << shown;
        EXPECT_NE(p.error.find(c.fragment), std::string::npos) << shown << "\n  got: " << p.error;
        // rfind from position 0 can match only at the very start, so this asks for the prefix and
        // not just for the name somewhere in the message.
        EXPECT_EQ(p.error.rfind("voran: ", 0), 0u) << shown << ": " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << shown << ": message is not one line";
    }
}

TEST(Options, ARefusedLineLeavesTheCallersOptionsAlone) {
    // The good --seed 7 comes before the --frames that fails. A parser that wrote straight into
    // the caller's options would leave 7 behind, and one that cleared them first would lose the
    // scale of 4.
    CommandLine line({"--seed", "7", "--frames", "nope"});
    Options options;
    options.scale = 4;
    std::string error;
    EXPECT_FALSE(parseOptions(line.argc(), line.argv(), options, error));
    EXPECT_EQ(options.scale, 4);
    EXPECT_FALSE(options.seed);
}

TEST(FrameSetTest, ListsRangesAndSingleFrames) {
    FrameSet set;
    std::string why;
    ASSERT_TRUE(FrameSet::parse("300-310,57,0-20", set, why)) << why;
    for (uint64_t f : {0, 1, 20, 57, 300, 305, 310}) EXPECT_TRUE(set.contains(f)) << f;
    for (uint64_t f : {21, 56, 58, 299, 311, 1000000}) EXPECT_FALSE(set.contains(f)) << f;
}

TEST(FrameSetTest, OverlappingAndTouchingRangesMerge) {
    FrameSet set;
    std::string why;
    ASSERT_TRUE(FrameSet::parse("5-9,0-5,10,12-12,7", set, why)) << why;
    // 0-5 and 5-9 share frame 5, 7 lies inside them and 10 follows 9 directly, which gives 0 to
    // 10. Frame 11 is in no item, so 12 stays a range of its own. The merged ranges stand in
    // rising order, whatever order the list had.
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 10}, {12, 12}};
    EXPECT_EQ(set.ranges, expected);
    EXPECT_FALSE(set.contains(11));
}

TEST(FrameSetTest, EmptySetMeansEveryFrameAndExtremesWork) {
    // A set that nothing was parsed into has no ranges and contains every frame. A list cannot ask
    // for this by being empty, since parse refuses that.
    const FrameSet all;
    EXPECT_TRUE(all.contains(0));
    EXPECT_TRUE(all.contains(std::numeric_limits<uint64_t>::max()));

    FrameSet top;
    std::string why;
    // One past the end of this range wraps to 0, so code that looks for a touching neighbour by
    // adding 1 has to mind it. Frame 0 comes later in the list, and frame 1 must stay outside
    // both.
    ASSERT_TRUE(FrameSet::parse("18446744073709551614-18446744073709551615,0", top, why)) << why;
    EXPECT_TRUE(top.contains(std::numeric_limits<uint64_t>::max()));
    EXPECT_TRUE(top.contains(0));
    EXPECT_FALSE(top.contains(1));
}

TEST(FrameSetTest, RefusesMalformedLists) {
    // A range needs both ends, so 1- and -3 are no shorthand for an open one. Spaces and
    // hexadecimal are refused, and the last number is 2 to the power 64, which must not wrap round
    // to frame 0.
    for (const char* bad : {"", ",", "1,", ",1", "1-", "-3", "1-2-3", "a-b", "1 ,2", "1- 2", "0x10", "5-2",
                            "18446744073709551616"}) {
        FrameSet set;
        std::string why;
        EXPECT_FALSE(FrameSet::parse(bad, set, why)) << "'" << bad << "'";
        EXPECT_FALSE(why.empty()) << "'" << bad << "'";
    }
}

TEST(Usage, DocumentsEveryOptionAndTheKeys) {
    const std::string text = Handheld::Host::usage(true);
    // The space after --dump and --gif matters: without it, --dump-frames and --gif-scale would
    // satisfy the search and hide a missing entry.
    for (const char* word : {"--help", "-h", "--version", "--headless", "--frames", "--seed", "--input", "--record", "--trace",
                             "--dump ", "--dump-frames", "--scale", "--fullscreen", "Z", "X", "F11", "Alt+Enter",
                             "F12", "Escape", "Ctrl+Q", "LURDABC", "seed N", "--gif ", "--gif-scale", "F10"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    EXPECT_EQ(text.find('@'), std::string::npos) << text;
}

TEST(Usage, WithoutTheWindowDescribesOnlyWhatTheBuildCanDo) {
    const std::string text = Handheld::Host::usage(false);
    for (const char* word : {"--headless --frames N", "--frames", "--seed", "--input", "--record", "--trace",
                             "--dump ", "--raw-frames", "LURDABC"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // This is a plain substring search, so a word fails even when it is only mentioned in the text
    // of another option.
    for (const char* word : {"--scale", "--fullscreen", "F11", "Escape", "keyboard", "window closes", "the time"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in:\n" << text;
    EXPECT_EQ(text.find('!'), std::string::npos) << text;
}
