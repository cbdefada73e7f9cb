// Snapshots through the real voran program: a run cut anywhere, saved with
// --save-state and continued in a fresh process with --load-state, shows the
// very frames and trace of the run that was never cut; and every kind of bad
// snapshot file is refused with one line before the game starts.
#include "support/CraftedSnapshots.h"
#include "support/RunVoran.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

constexpr size_t rawFrameBytes = 19360 + 32;

// One unbroken run of a script: its trace lines and raw frames.
struct Recorded {
    std::vector<std::string> trace;
    std::string raw;
};

Recorded runScript(const fs::path& script, long frames, const TempDir& dir, const std::string& tag,
              std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input", script.string(),
                                     "--trace", (dir / (tag + ".jsonl")).string(), "--raw-frames",
                                     (dir / (tag + ".raw")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = runVoran(args);
    EXPECT_EQ(r.status, 0) << tag << ": " << r.err;
    return {readLines(dir / (tag + ".jsonl")), readBytes(dir / (tag + ".raw"))};
}

// Cut points for one script: after the first frame; the first and the
// second frame of every screen state the run shows (the second is the
// middle of a screen that lasts); the middle of the first shuffle; and a
// frame halfway through the run.
std::vector<long> cutPoints(const std::vector<FrameState>& trace, std::vector<int>& statesSeen) {
    std::vector<long> cuts = {1, static_cast<long>(trace.size() / 2)};
    std::map<int, long> firstOf;
    for (size_t k = 0; k < trace.size(); ++k)
        if (!firstOf.count(trace[k].ssm)) firstOf[trace[k].ssm] = static_cast<long>(k);
    for (const auto& [ssm, k] : firstOf) {
        statesSeen.push_back(ssm);
        if (k > 0) cuts.push_back(k);
        if (k + 1 < static_cast<long>(trace.size()) && trace[static_cast<size_t>(k + 1)].ssm == ssm) cuts.push_back(k + 1);
    }
    for (size_t k = 0; k < trace.size(); ++k)
        if (trace[k].ssm == 2 && trace[k].ShuffleCount == 10) {
            cuts.push_back(static_cast<long>(k));  // half-shuffled; the next frame shuffles on
            break;
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

}  // namespace

struct RoundTrip {
    const char* name;
    const char* script;  // in tests/data
    long frames;
    std::vector<long> extraCuts;  // beside those cutPoints() finds
};

class SnapshotRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SnapshotRoundTrip, CutSavedAndResumedEqualsTheUnbrokenRun) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    const fs::path script = fs::path(VORAN_SOURCE_DIR) / "tests/data" / c.script;
    const Recorded whole = runScript(script, c.frames, dir, "whole");
    ASSERT_EQ(whole.trace.size(), static_cast<size_t>(c.frames));
    std::vector<FrameState> states;
    for (const auto& line : whole.trace) states.push_back(parseTraceLine(line));
    std::vector<int> seen;
    std::vector<long> cuts = cutPoints(states, seen);
    cuts.insert(cuts.end(), c.extraCuts.begin(), c.extraCuts.end());

    for (long n : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(n) + " of " + std::to_string(c.frames) + " frames (" + c.name + ")");
        const fs::path state = dir / ("cut-" + std::to_string(n) + ".state");
        const Recorded first = runScript(script, n, dir, "first", {"--save-state", state.string()});
        const Recorded rest = runScript(script, c.frames - n, dir, "rest", {"--load-state", state.string()});
        ASSERT_EQ(rest.trace.size(), static_cast<size_t>(c.frames - n));
        for (size_t k = 0; k < rest.trace.size(); ++k)
            ASSERT_EQ(rest.trace[k], whole.trace[static_cast<size_t>(n) + k]) << "first frame that differs: " << n + k;
        ASSERT_EQ(rest.raw.size(), whole.raw.size() - static_cast<size_t>(n) * rawFrameBytes);
        for (size_t k = 0; k < rest.raw.size() / rawFrameBytes; ++k)
            ASSERT_EQ(rest.raw.compare(k * rawFrameBytes, rawFrameBytes, whole.raw, (static_cast<size_t>(n) + k) * rawFrameBytes,
                                       rawFrameBytes),
                      0)
                << "frame " << n + static_cast<long>(k) << " differs: " << whole.trace[static_cast<size_t>(n) + k];
    }
    ::testing::Test::RecordProperty("cuts", static_cast<int>(cuts.size()));
    if (std::string(c.name) == "WholeGame") {
        // The whole game passes through every screen but the menu, with its
        // shuffles and outros; the menu has a script of its own below.
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4, 5, 6}));
    } else {
        EXPECT_NE(std::find(seen.begin(), seen.end(), 3), seen.end()) << "the menu script never reached the menu";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SnapshotRoundTrip,
                         // The menu tour holds B down over frame 62: a lost button
                         // latch would see it pressed again there.
                         ::testing::Values(RoundTrip{"WholeGame", "full-game.txt", 1789, {}},
                                           RoundTrip{"MenuTour", "menu-tour.txt", 100, {62}}),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) { return std::string(p.param.name); });

TEST(SnapshotFile, BadSnapshotsAreRefusedWithOneLineAndNothingRuns) {
    TempDir dir;
    const fs::path good = dir / "good.state";
    ASSERT_EQ(runVoran({"--headless", "--frames", "30", "--save-state", good.string()}).status, 0);
    const std::string bytes = readBytes(good);
    ASSERT_GT(bytes.size(), 1000u);

    const auto with = [&](size_t at, char value) {
        std::string b = bytes;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::string contents;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "is not a Voran snapshot"},
        {"text", "seed 4\n0 A\n", "is not a Voran snapshot"},
        {"cut in the header", bytes.substr(0, 12), "is a truncated snapshot"},
        {"cut after the header", bytes.substr(0, 24), "is a truncated snapshot"},
        {"last byte missing", bytes.substr(0, bytes.size() - 1), "is a truncated snapshot"},
        {"a byte too many", bytes + "x", "bytes after its end"},
        {"older version", with(8, 0), "older version"},
        {"newer version", with(8, 2), "newer version"},
        {"other build", with(12, static_cast<char>(bytes[12] ^ 1)), "different build"},
        {"payload bit flipped", with(bytes.size() / 2, static_cast<char>(bytes[bytes.size() / 2] ^ 4)), "checksum"},
        {"checksum changed", with(20, static_cast<char>(bytes[20] ^ 1)), "checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = dir / "bad.state";
        writeBytes(bad, c.contents);
        const fs::path trace = dir / "trace.jsonl", saved = dir / "saved.state";
        const RunResult r = runVoran({"--headless", "--frames", "5", "--load-state", bad.string(), "--trace",
                                      trace.string(), "--save-state", saved.string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("voran: --load-state: '" + bad.string() + "' ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(trace));
        EXPECT_FALSE(fs::exists(saved));
        EXPECT_EQ(readBytes(bad), c.contents) << "the refused file was changed";
    }
    const RunResult missing = runVoran({"--headless", "--frames", "5", "--load-state", (dir / "none.state").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
}

TEST(SnapshotFile, CraftedSnapshotsAreRefusedNamingTheFieldOrPlayedOn) {
    TempDir dir;
    const fs::path good = dir / "play.state", script = dir / "buttons.txt";
    // Level 1 in play after its shuffle: frame 35 of the scripted game.
    const fs::path game = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
    ASSERT_EQ(runVoran({"--headless", "--frames", "35", "--input", game.string(), "--save-state", good.string()}).status, 0);
    // Moves, the level skip, the menu and its rows, highlighting: whatever
    // screen a snapshot starts on, these reach on from it.
    writeFile(script, "36 U\n37 -\n39 L\n40 -\n42 B\n43 -\n45 UA\n46 -\n48 A\n49 -\n51 C\n52 -\n54 D\n55 -\n"
                      "57 A\n58 -\n60 A\n61 -\n63 R\n64 -\n");
    for (const CraftedSnapshot& c : craftedSnapshots(readBytes(good))) {
        SCOPED_TRACE(c.name);
        const fs::path state = dir / "crafted.state", trace = dir / "trace.jsonl", saved = dir / "saved.state";
        writeBytes(state, c.bytes);
        fs::remove(trace);
        fs::remove(saved);
        const RunResult r = runVoran({"--headless", "--frames", "40", "--input", script.string(), "--load-state",
                                      state.string(), "--trace", trace.string(), "--save-state", saved.string()});
        if (c.refusedFor.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readLines(trace).size(), 40u);
            // What the game reached from it loads again.
            const RunResult again = runVoran({"--headless", "--frames", "1", "--load-state", saved.string()});
            EXPECT_EQ(again.status, 0) << again.err;
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("voran: --load-state: '" + state.string() + "' holds", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" in " + c.refusedFor + "\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(trace));
        EXPECT_FALSE(fs::exists(saved));
    }
}

TEST(SnapshotFile, LoadAndSaveMayNameOneFileAndTheRunGoesOn) {
    TempDir dir;
    const fs::path state = dir / "game.state", script = dir / "in.txt";
    writeFile(script, "seed 3\n2 A\n3 -\n30 L\n31 -\n50 U\n51 -\n");
    ASSERT_EQ(runVoran({"--headless", "--frames", "20", "--input", script.string(), "--save-state", state.string()}).status, 0);
    for (int leg = 1; leg < 4; ++leg) {
        const RunResult r = runVoran({"--headless", "--frames", "20", "--input", script.string(), "--load-state",
                                      state.string(), "--save-state", state.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Four legs of 20 are the first 80 frames: the next frame is 80.
    const RunResult r = runVoran({"--headless", "--frames", "1", "--load-state", state.string(), "--input",
                                  script.string(), "--trace", (dir / "t.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(runVoran({"--headless", "--frames", "81", "--input", script.string(), "--trace",
                        (dir / "whole.jsonl").string()}).status, 0);
    const auto lines = readLines(dir / "t.jsonl"), whole = readLines(dir / "whole.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(whole.size(), 81u);
    EXPECT_EQ(lines[0], whole[80]);
    EXPECT_GT(parseTraceLine(whole[80]).PlayerMoves, 0) << "the script's moves should have been made by frame 80";
}
