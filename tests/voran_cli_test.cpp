// The voran program end to end, headless: frame counts, dumps, traces, the
// record and replay round trip, and the refusal of bad input before anything
// runs.
#include "support/RunVoran.h"

#include <gtest/gtest.h>

#include "support/Png.h"

namespace fs = std::filesystem;


TEST(VoranCli, ThreeFramesGiveThreeDumpsAndThreeTraceLines) {
    TempDir dir;
    const RunResult r = runVoran({"--headless", "--frames", "3", "--dump", (dir / "frames").string(), "--trace",
                                  (dir / "trace.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"frame-000000.png", "frame-000001.png", "frame-000002.png"}) {
        const IndexedPng png = readIndexedPng(dir / "frames" / name);
        EXPECT_TRUE(png.ok) << name;
        EXPECT_EQ(png.width, 220u) << name;
        EXPECT_EQ(png.height, 176u) << name;
        EXPECT_EQ(png.palette.size(), 16u) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "frames" / "frame-000003.png"));
    const auto lines = readLines(dir / "trace.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("{\"frame\":0,\"ssm\":0,\"FrameCount\":1,\"LevelActive\":0,\"PlayerMoves\":0,", 0), 0u) << lines[0];
    EXPECT_NE(lines[2].find("\"frame\":2,\"ssm\":0,\"FrameCount\":3,"), std::string::npos) << lines[2];
}

TEST(VoranCli, SameSeedAndInputGiveTheSameRun) {
    TempDir dir;
    writeFile(dir / "in.txt", "# two presses\nseed 99\n0 -\n5 A\n7 -\n40 UL\n41 -\n");
    for (const char* out : {"a.jsonl", "b.jsonl"}) {
        const RunResult r = runVoran({"--headless", "--frames", "120", "--input", (dir / "in.txt").string(), "--trace",
                                      (dir / out).string(), "--record", (dir / out).string() + ".rec"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(readLines(dir / "a.jsonl"), readLines(dir / "b.jsonl"));
    // The record replays to the very same trace.
    const RunResult r = runVoran({"--headless", "--frames", "120", "--input", (dir / "a.jsonl.rec").string(), "--trace",
                                  (dir / "c.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readLines(dir / "a.jsonl"), readLines(dir / "c.jsonl"));
    const auto rec = readLines(dir / "a.jsonl.rec");
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec[0], "seed 99");
    EXPECT_EQ(rec.back(), "frames 120") << "the record ends with the session's length";

    // Without --frames the record replays for exactly its length.
    const RunResult again = runVoran({"--headless", "--input", (dir / "a.jsonl.rec").string(), "--trace",
                                      (dir / "d.jsonl").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readLines(dir / "d.jsonl"), readLines(dir / "a.jsonl"));
    // A script without that line still needs --frames.
    const RunResult bare = runVoran({"--headless", "--input", (dir / "in.txt").string()});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("has no 'frames N' line"), std::string::npos) << bare.err;
}

TEST(VoranCli, BadInputIsRefusedBeforeAnythingRuns) {
    TempDir dir;
    writeFile(dir / "late-seed.txt", "0 A\nseed 4\n");
    writeFile(dir / "order.txt", "0 A\n9 -\n9 B\n");
    writeFile(dir / "letters.txt", "0 AQ\n");
    writeFile(dir / "blocker", "a file where a directory should be");
    struct Case {
        std::vector<std::string> args;
        std::string mention;
    };
    const Case cases[] = {
        {{"--headless", "--frames", "3", "--bogus"}, "--bogus"},
        {{"--headless", "--frames", "x"}, "--frames"},
        {{"--headless", "--frames", "3", "--seed", "4294967296"}, "--seed"},
        {{"--headless", "--frames", "3", "--seed", "-1"}, "--seed"},
        {{"--headless", "--frames", "3", "--input", (dir / "late-seed.txt").string()}, "late-seed.txt:2"},
        {{"--headless", "--frames", "3", "--input", (dir / "order.txt").string()}, "order.txt:3"},
        {{"--headless", "--frames", "3", "--input", (dir / "letters.txt").string()}, "letters.txt:1"},
        {{"--headless", "--frames", "3", "--input", (dir / "missing.txt").string()}, "missing.txt"},
        // An endless input is cut off and named, not read until memory runs out.
        {{"--headless", "--frames", "3", "--input", "/dev/zero"}, "'/dev/zero' is longer than 64 MB"},
        {{"--headless", "--frames", "3", "--dump", (dir / "blocker" / "sub").string()}, "--dump"},
        {{"--headless", "--frames", "3", "--dump-frames", "5-2", "--dump", (dir / "d").string()}, "--dump-frames"},
        {{"--headless"}, "--frames"},
    };
    for (const Case& c : cases) {
        const RunResult r = runVoran(c.args);
        EXPECT_EQ(r.status, 2) << c.mention << ": " << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line expected: " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "d"));
}

#if VORAN_HAS_WINDOW
// The window is a module that the program loads only when it opens one.
TEST(VoranCli, TheWindowComesFromItsModuleAndHeadlessRunsNeedNone) {
    TempDir dir;
    // The module of this build, with every symbol it needs found in the program.
    RunResult r = runVoran({"--frames", "3", "--trace", (dir / "w.jsonl").string()}, VORAN_PATH,
                           "SDL_VIDEODRIVER=dummy");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readLines(dir / "w.jsonl").size(), 3u);

    // A copy of the program with no module beside it: headless as before, and
    // a window refused in one line that names the missing file.
    const fs::path alone = dir / "voran";
    fs::copy_file(VORAN_PATH, alone);
    fs::permissions(alone, fs::perms::owner_all);
    r = runVoran({"--headless", "--frames", "2", "--trace", (dir / "h.jsonl").string()}, alone.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readLines(dir / "h.jsonl").size(), 2u);
    r = runVoran({"--frames", "2"}, alone.string(), "SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "voran: the window module '" + (dir / "voran-window.so").string() +
                         "' is missing (run with --headless, or build voran with SDL2)\n");

    // Something else in its place is refused, not called.
    writeFile(dir / "voran-window.so", "not a library");
    r = runVoran({"--frames", "2"}, alone.string(), "SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("voran: cannot load the window module: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}
#endif

// Whatever bytes the user gives, the message is one short line of printable
// characters: nothing that clears or retitles the terminal, nothing cut at a
// NUL, no megabyte-long quote.
TEST(VoranCli, HostileBytesGiveOnePrintableLine) {
    TempDir dir;
    const std::string huge(1 << 20, 'Q');
    struct Case {
        const char* what;
        std::string script;               // written to the --input file when not empty
        std::vector<std::string> extra;   // more arguments
    };
    const Case cases[] = {
        {"NUL in a script", std::string("5 A\0\n", 5), {}},
        {"escape sequence in a script", "\x1b]0;retitled\x07 A\n\x1b[2J", {}},
        {"invalid UTF-8", "0 \xc3\x28\n", {}},
        {"byte-order mark", "\xef\xbb\xbf" "0 -\n", {}},
        {"CR line ends", "0 -\r1 R\r", {}},
        {"a megabyte token in a script", "0 " + huge + "\n", {}},
        {"escape sequence in a flag", "", {"--seed", "\x1b[2J"}},
        // One argument may be 128 KB at most (the kernel's limit).
        {"a 100 KB flag value", "", {"--dump-frames", huge.substr(0, 100000), "--dump", (dir / "d").string()}},
        {"control bytes in a path", "", {"--trace", (dir / "no\x01dir" / "t\x1b.jsonl").string()}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--frames", "3"};
        if (!c.script.empty()) {
            writeFile(dir / "in.txt", c.script);
            args.push_back("--input");
            args.push_back((dir / "in.txt").string());
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = runVoran(args);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err.substr(0, 300);
        ASSERT_FALSE(r.err.empty()) << c.what;
        EXPECT_EQ(r.err.back(), '\n') << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 600u) << c.what;
        const bool printable = std::all_of(r.err.begin(), r.err.end() - 1, [](char ch) { return ch >= 0x20 && ch < 0x7f; });
        EXPECT_TRUE(printable) << c.what << ": " << r.err.substr(0, 300);
    }
}
