// The whole game played for real, headless, from power-on: each level's board
// is read from the trace once its shuffle is over, solved in the fewest moves
// and pressed in; every level-complete screen, score, outro, the final screen
// (its score read back from the pixels of a frame dump) and the way back to
// the title are checked. The same run, written out, is the scripted
// playthrough in tests/data/full-game.txt, and that committed script must
// still play the game to the end. The solver itself is checked against a
// breadth-first search first, so a playthrough failure points at the game.
#include "support/Png.h"
#include "support/RunVoran.h"
#include "support/Solver.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// ---- The solver against the exact distances of a breadth-first search ----

uint64_t pack(const solver::Board& b) {
    uint64_t v = 0;
    for (int id : b) v = v << 4 | static_cast<uint64_t>(id);
    return v;
}

solver::Board solvedBoard() {
    solver::Board b{};
    for (int i = 0; i < 16; ++i) b[static_cast<size_t>(i)] = i;
    return b;
}

TEST(Solver, FindsShortestSolutionsOfEveryBoardNearTheGoal) {
    // Every board within 15 moves of the goal with its exact distance.
    std::unordered_map<uint64_t, int> distance;
    std::deque<solver::Board> queue = {solvedBoard()};
    distance[pack(queue.front())] = 0;
    std::vector<solver::Board> sample;
    size_t visited = 0;
    while (!queue.empty()) {
        const solver::Board b = queue.front();
        queue.pop_front();
        const int d = distance[pack(b)];
        if (visited++ % 97 == 0) sample.push_back(b);  // spread over all depths
        if (d == 15) continue;
        for (char button : std::string("UDLR")) {
            solver::Board next = b;
            if (solver::applyButton(next, button) && distance.emplace(pack(next), d + 1).second) queue.push_back(next);
        }
    }
    ASSERT_GT(sample.size(), 1000u);
    for (const auto& b : sample) {
        const solver::Result r = solver::solve(b);
        ASSERT_TRUE(r.buttons) << "no solution for\n" << ::testing::PrintToString(b);
        EXPECT_EQ(static_cast<int>(r.buttons->size()), distance.at(pack(b))) << *r.buttons;
        solver::Board played = b;
        for (char button : *r.buttons) ASSERT_TRUE(solver::applyButton(played, button)) << *r.buttons;
        EXPECT_TRUE(solver::isSolved(played)) << *r.buttons;
    }
}

TEST(Solver, RefusesBoardsThatCannotBeSolved) {
    solver::Board swapped = solvedBoard();
    std::swap(swapped[0], swapped[1]);  // the classic unsolvable swap of 1 and 2
    solver::Board twice = solvedBoard();
    twice[3] = 0;
    solver::Board outOfRange = solvedBoard();
    outOfRange[15] = 16;
    for (const auto& b : {swapped, twice, outOfRange}) {
        EXPECT_FALSE(solver::isSolvable(b)) << ::testing::PrintToString(b);
        EXPECT_FALSE(solver::solve(b).buttons) << ::testing::PrintToString(b);
    }
    // Blank one cell left of home: LEFT slides the tile right of it back.
    solver::Board oneLeft = solvedBoard();
    std::swap(oneLeft[14], oneLeft[15]);
    EXPECT_EQ(solver::solve(oneLeft).buttons, std::optional<std::string>("L"));
    // Blank one row above home: UP slides the tile below it back.
    solver::Board oneUp = solvedBoard();
    std::swap(oneUp[11], oneUp[15]);
    EXPECT_EQ(solver::solve(oneUp).buttons, std::optional<std::string>("U"));
    EXPECT_EQ(solver::solve(solvedBoard()).buttons, std::optional<std::string>(""));
}

TEST(Solver, SolvesLongRandomWalksQuickly) {
    // Walks as long as the last level's shuffle; the node limit is a few
    // seconds' work, far more than the heuristic should ever need here.
    std::minstd_rand rng(7);
    long long nodes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int walk = 0; walk < 8; ++walk) {
        solver::Board b = solvedBoard();
        for (int m = 0; m < 160;) m += solver::applyButton(b, "UDLR"[rng() % 4]) ? 1 : 0;
        const solver::Result r = solver::solve(b, 200'000'000);
        ASSERT_TRUE(r.buttons) << "gave up after " << r.nodes << " nodes on\n" << ::testing::PrintToString(b);
        solver::Board played = b;
        for (char button : *r.buttons) ASSERT_TRUE(solver::applyButton(played, button));
        EXPECT_TRUE(solver::isSolved(played));
        nodes += r.nodes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("8 walks of 160 moves: %lld nodes, %.3f s\n", nodes, seconds);
}

// ---- The playthrough ----

constexpr int kTimeoutLevel = 3;    // its level-complete screen is left to time out
constexpr long kFinalHold = 40;     // frames on the final screen before A
constexpr uint32_t kFileSeed = 2026;  // the seed of tests/data/full-game.txt

fs::path fullGamePath() { return fs::path(VORAN_SOURCE_DIR) / "tests" / "data" / "full-game.txt"; }

solver::Board boardOf(const FrameState& s) {
    solver::Board b{};
    for (int i = 0; i < 16; ++i) b[static_cast<size_t>(i)] = s.tiles[static_cast<size_t>(i)].id;
    return b;
}

uint16_t levelScore(int level, int moves) { return static_cast<uint16_t>((level + 1) * 1000 / (moves + 1)); }

// The glyph of `ch` in the font sheet: 8 x 8 cells, 16 to a row, from ' '.
bool glyphPixel(const IndexedPng& sheet, char ch, int x, int y) {
    const int cell = ch - 32;
    return sheet.at(static_cast<unsigned>(8 * (cell % 16) + x), static_cast<unsigned>(8 * (cell / 16) + y)) != 0;
}

// The score's digits on the final screen, in colour 4 where the font sets a
// pixel. Only text is drawn in colour 4 there (the squares never take it), so
// every other pixel of the digits' cells, and of the cell after the last,
// must not be 4: that tells a 1 from a 7 and catches a digit too many.
void expectFinalScoreDrawn(const IndexedPng& frame, const IndexedPng& sheet, int score) {
    const std::string digits = std::to_string(score) + " ";
    int wrong = 0;
    std::string firstWrong;
    for (size_t i = 0; i < digits.size(); ++i)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const int px = 157 + 9 * static_cast<int>(i) + x, py = 84 + y;
                if (px >= 220) continue;
                const bool set = x < 8 && y < 8 && digits[i] != ' ' && glyphPixel(sheet, digits[i], x, y);
                const uint8_t got = frame.at(static_cast<unsigned>(px), static_cast<unsigned>(py));
                if (set != (got == 4) && !wrong++) {
                    std::ostringstream os;
                    os << "(" << px << ", " << py << ") is " << int{got} << (set ? ", wanted the text's 4" : ", wanted anything but 4");
                    firstWrong = os.str();
                }
            }
    EXPECT_EQ(wrong, 0) << "final score " << score << ": " << wrong << " pixels wrong, first " << firstWrong;
}

// Writes through a temporary file, so a failed write leaves the old one.
bool replaceFile(const fs::path& path, const std::string& text) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << text;
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

class Playthrough : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Playthrough, SolvesEveryLevelAndComesBackToTheTitle) {
    const uint32_t seed = GetParam();
    Script script(seed);
    long leave = 2;  // frame of the press that leaves the current screen
    script.press(leave, "A");
    int score = 0;
    long horizon = leave + 20 + 8;
    std::vector<FrameState> t = play(script, horizon);
    std::ostringstream report;

    for (int level = 0; level < 8; ++level) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", level " + std::to_string(level));
        ASSERT_EQ(t.size(), static_cast<size_t>(horizon)) << "the program did not run";
        const int shuffle = (level + 1) * 20;
        // One set-up frame, then exactly one shuffle move per frame.
        const long shuffled = leave + 1 + shuffle;
        ASSERT_EQ(t[static_cast<size_t>(leave + 1)].ShuffleCount, shuffle);
        ASSERT_EQ(t[static_cast<size_t>(shuffled - 1)].ShuffleCount, 1);
        const FrameState ready = t[static_cast<size_t>(shuffled)];  // t is replaced below
        ASSERT_EQ(ready.ShuffleCount, 0);
        ASSERT_EQ(ready.LevelActive, level);
        ASSERT_EQ(ready.PlayerMoves, 0);

        const solver::Board board = boardOf(ready);
        const auto began = std::chrono::steady_clock::now();
        const solver::Result solution = solver::solve(board);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        ASSERT_TRUE(solution.buttons) << "no solution for\n" << ready.board();
        const std::string& moves = *solution.buttons;
        report << "level " << level << ": " << moves.size() << " moves, " << solution.nodes << " nodes, " << ms << " ms\n";

        // One press per two frames, the first right after the shuffle.
        const auto n = static_cast<long>(moves.size());
        for (long i = 0; i < n; ++i) script.press(shuffled + 1 + 2 * i, std::string(1, moves[static_cast<size_t>(i)]));
        const long solved = n ? shuffled - 1 + 2 * n : shuffled;
        const long exitFrame = level == kTimeoutLevel ? solved + 601 : solved + 2;
        if (level != kTimeoutLevel) script.press(exitFrame, "A");
        const long outro = exitFrame + 2;
        script.press(outro, "A");
        leave = outro;
        horizon = level < 7 ? outro + 1 + (level + 2) * 20 + 8 : outro + kFinalHold + 4;
        t = play(script, horizon);
        ASSERT_EQ(t.size(), static_cast<size_t>(horizon)) << "the program did not run";

        // Every press moves the very tile the solver meant, and counts.
        solver::Board expected = board;
        for (long i = 0; i < n; ++i) {
            const FrameState& s = t[static_cast<size_t>(shuffled + 1 + 2 * i)];
            ASSERT_TRUE(solver::applyButton(expected, moves[static_cast<size_t>(i)]));
            ASSERT_EQ(boardOf(s), expected) << "press " << i << " '" << moves[static_cast<size_t>(i)] << "' of " << moves
                                           << " at frame " << s.frame << " from\n" << ready.board() << "gave\n" << s.board();
            ASSERT_EQ(s.PlayerMoves, i + 1) << "frame " << s.frame;
            ASSERT_EQ(s.ssm, i + 1 < n ? 2 : 4) << "frame " << s.frame;
        }
        // The level-complete screen follows the solving move, not before.
        if (n) {
            EXPECT_EQ(t[static_cast<size_t>(solved - 1)].ssm, 2);
        }
        EXPECT_EQ(t[static_cast<size_t>(solved)].ssm, 4);
        EXPECT_EQ(t[static_cast<size_t>(solved)].PlayerMoves, n);

        // Leaving it, by A or after 600 frames, scores the level once.
        const FrameState& before = t[static_cast<size_t>(exitFrame - 1)];
        const FrameState& after = t[static_cast<size_t>(exitFrame)];
        EXPECT_EQ(before.ssm, 4) << "frame " << before.frame;
        EXPECT_EQ(before.Score, score);
        EXPECT_EQ(after.ssm, 5) << "frame " << after.frame;
        score = (score + levelScore(level, static_cast<int>(n))) & 0xFFFF;
        EXPECT_EQ(after.Score, score) << n << " moves";

        // A in the outro goes on to the next level, or to the final screen.
        EXPECT_EQ(t[static_cast<size_t>(outro - 1)].ssm, 5);
        EXPECT_EQ(t[static_cast<size_t>(outro)].ssm, level < 7 ? 1 : 6);
        EXPECT_EQ(t[static_cast<size_t>(outro)].LevelActive, level + 1);
        if (HasFailure()) return;
    }
    std::printf("%s", report.str().c_str());

    // The final screen holds the total until A, which goes back to the title.
    const long restart = leave + kFinalHold + 1;
    for (long f = leave; f < restart; ++f) {
        ASSERT_EQ(t[static_cast<size_t>(f)].ssm, 6) << "frame " << f;
        ASSERT_EQ(t[static_cast<size_t>(f)].Score, score) << "frame " << f;
    }
    script.press(restart, "A");
    t = play(script, horizon);
    ASSERT_EQ(t.size(), static_cast<size_t>(horizon));
    EXPECT_EQ(t[static_cast<size_t>(restart)].ssm, 0);
    EXPECT_EQ(t[static_cast<size_t>(restart + 1)].ssm, 0);
    EXPECT_EQ(t[static_cast<size_t>(restart + 1)].Score, 0);
    EXPECT_EQ(t[static_cast<size_t>(restart + 1)].LevelActive, 0);

    // The total as drawn, in the last frame of the final screen.
    TempDir dir;
    const long shown = restart - 1;
    const auto dumped = play(script, horizon, (dir / "frames").string(), std::to_string(shown));
    ASSERT_EQ(dumped.size(), static_cast<size_t>(horizon));
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", shown);
    const IndexedPng frame = readIndexedPng(dir / "frames" / name);
    const IndexedPng sheet = readIndexedPng(fs::path(VORAN_SOURCE_DIR) / "platform" / "fontC64.png");
    ASSERT_TRUE(frame.ok) << name;
    ASSERT_TRUE(sheet.ok && sheet.width == 128 && sheet.height == 48) << "platform/fontC64.png";
    expectFinalScoreDrawn(frame, sheet, score);

    const char* write = std::getenv("VORAN_WRITE_FULL_GAME");
    if (seed == kFileSeed && write && std::string(write) == "1" && !HasFailure()) {
        std::ostringstream text;
        text << "# Voran played from power-on to the end and back to the title: each level\n"
             << "# solved in the fewest moves, level " << kTimeoutLevel + 1 << "'s complete screen left to time out,\n"
             << "# the final screen showing Score " << score << ", then A.\n"
             << "# Written by playthrough_test with VORAN_WRITE_FULL_GAME=1; run it for " << horizon << " frames.\n"
             << script.text();
        ASSERT_TRUE(replaceFile(fullGamePath(), text.str())) << "cannot write " << fullGamePath();
        std::printf("wrote %s\n", fullGamePath().c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Playthrough, ::testing::Values(kFileSeed, 1u, 31337u));

// The committed script still plays the game through: every level solved (not
// skipped), each screen in its turn, the total on the final screen, the title.
TEST(FullGameScript, StillPlaysTheWholeGame) {
    const auto lines = readLines(fullGamePath());
    ASSERT_FALSE(lines.empty()) << fullGamePath() << " is missing; make it with VORAN_WRITE_FULL_GAME=1";
    long last = -1;
    for (const auto& line : lines)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') last = std::stol(line);
    ASSERT_GT(last, 0) << fullGamePath() << " has no frame lines";
    const long frames = last + 2;
    TempDir dir;
    const RunResult r = runVoran({"--headless", "--frames", std::to_string(frames), "--input", fullGamePath().string(),
                                  "--trace", (dir / "trace.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto t = readTrace(dir / "trace.jsonl");
    ASSERT_EQ(t.size(), static_cast<size_t>(frames));

    std::vector<int> screens;
    int score = 0, finalScore = -1;
    for (size_t f = 0; f < t.size(); ++f) {
        const FrameState& s = t[f];
        if (!screens.empty() && screens.back() == s.ssm) continue;
        screens.push_back(s.ssm);
        if (s.ssm == 4) {
            EXPECT_TRUE(solver::isSolved(boardOf(s))) << "level " << s.LevelActive << " left unsolved at frame " << f;
            score = (score + levelScore(s.LevelActive, s.PlayerMoves)) & 0xFFFF;
        }
        if (s.ssm == 6) finalScore = s.Score;
    }
    std::vector<int> expected = {0};
    for (int level = 0; level < 8; ++level) expected.insert(expected.end(), {1, 2, 4, 5});
    expected.insert(expected.end(), {6, 0});
    EXPECT_EQ(screens, expected);
    EXPECT_EQ(finalScore, score);
    EXPECT_EQ(t.back().ssm, 0);
    EXPECT_EQ(t.back().Score, 0);
}

}  // namespace
