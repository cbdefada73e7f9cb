// The title and the play screen run for real: the headless program with
// scripted buttons, checked frame by frame through its trace and its dumps.
#include "Handheld.h"
#include "support/ManualBackend.h"
#include "support/Png.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace D = Handheld::Display;

namespace {

IndexedPng dumpOf(const TempDir& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    return readIndexedPng(dir / name);
}

// The palette indices found in a rectangle of a dumped frame.
std::set<int> coloursIn(const IndexedPng& png, int x0, int y0, int x1, int y1) {
    std::set<int> s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert(png.at(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    return s;
}

// The cell the blank moves to for each game button, or -1 at the edge.
int blankAfter(int blank, char button) {
    const int r = blank / 4, c = blank % 4;
    switch (button) {
    case 'U': return r < 3 ? blank + 4 : -1;
    case 'D': return r > 0 ? blank - 4 : -1;
    case 'L': return c < 3 ? blank + 1 : -1;
    case 'R': return c > 0 ? blank - 1 : -1;
    }
    return -1;
}

// A at the title in frame 5: frame 6 sets up level 0, frames 7..26 shuffle.
constexpr long StartFrame = 5, FirstShuffle = 7, FirstPlay = 27;

}  // namespace

TEST(Title, TextColourCyclesAndColourZeroDrawsNoText) {
    TempDir dir;
    const auto trace = play(Script(1), 50, dir.path().string());
    ASSERT_EQ(trace.size(), 50u);
    for (long k = 0; k < 50; ++k) {
        const IndexedPng png = dumpOf(dir, k);
        ASSERT_TRUE(png.ok) << k;
        const int colour = static_cast<int>((k / 3) % 15);  // FrameCount is k while frame k draws
        const auto title = coloursIn(png, 83, 6, 83 + 5 * 9, 14);
        const auto author = coloursIn(png, 47, 162, 47 + 13 * 9, 170);
        const std::set<int> want = colour == 0 ? std::set<int>{0} : std::set<int>{0, colour};
        EXPECT_EQ(title, want) << "frame " << k;
        EXPECT_EQ(author, want) << "frame " << k;
        EXPECT_EQ(trace[static_cast<size_t>(k)].ssm, 0);
    }
    // The picture itself sits at y 20..151 and is the same in every frame.
    EXPECT_EQ(dumpOf(dir, 0).pixels, dumpOf(dir, 45).pixels);
    EXPECT_NE(coloursIn(dumpOf(dir, 0), 0, 20, 219, 151).size(), 1u);
}

TEST(Play, StartSetUpAndShuffle) {
    TempDir dir;
    // Every button held through the shuffle must change nothing.
    Script junk(7);
    junk.press(StartFrame, "AB").hold(FirstShuffle, "LURDABC").hold(FirstPlay - 1, "-");
    Script plain(7);
    plain.press(StartFrame, "A");
    const auto a = play(junk, FirstPlay + 2, dir.path().string(), "5-8");
    const auto b = play(plain, FirstPlay + 2);
    ASSERT_EQ(a.size(), static_cast<size_t>(FirstPlay + 2));
    ASSERT_EQ(b.size(), a.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].board(), b[k].board()) << "frame " << k;
        EXPECT_EQ(a[k].ssm, b[k].ssm) << "frame " << k;
        EXPECT_EQ(a[k].HighlightNumbers, false) << "frame " << k;
        EXPECT_EQ(a[k].PlayerMoves, 0) << "frame " << k;
        EXPECT_EQ(a[k].menuItem, b[k].menuItem) << "frame " << k;
    }
    EXPECT_EQ(a[StartFrame].ssm, 1);  // A and B together start the game once
    EXPECT_EQ(a[StartFrame - 1].ssm, 0);
    EXPECT_EQ(a[StartFrame + 1].ssm, 2);
    EXPECT_EQ(a[StartFrame + 1].ShuffleCount, 20);
    EXPECT_EQ(a[StartFrame + 1].board(), " 0 1 2 3\n 4 5 6 7\n 8 9 10 11\n 12 13 14 15\n");
    EXPECT_EQ(coloursIn(dumpOf(dir, StartFrame + 1), 0, 0, 219, 175), std::set<int>{0}) << "the set-up frame is empty";
    // One legal move per shuffle frame.
    for (long k = FirstShuffle; k < FirstPlay; ++k) {
        const FrameState& before = a[static_cast<size_t>(k - 1)];
        const FrameState& now = a[static_cast<size_t>(k)];
        EXPECT_EQ(now.ShuffleCount, FirstPlay - 1 - k) << "frame " << k;
        const int from = before.blank(), to = now.blank();
        EXPECT_TRUE(to == from + 4 || to == from - 4 || (to == from + 1 && from % 4 < 3) || (to == from - 1 && from % 4 > 0))
            << "frame " << k << "\n" << before.board() << now.board();
        EXPECT_EQ(now.tiles[static_cast<size_t>(from)].id, before.tiles[static_cast<size_t>(to)].id) << "frame " << k;
    }
    EXPECT_EQ(a[FirstPlay - 1].ShuffleCount, 0);
    EXPECT_STREQ(a[FirstPlay].AuthorActive->c_str(), "Art by @tarvo");
}

TEST(Play, MovesEdgesAndOneCountPerFrame) {
    const uint32_t seed = 11;
    Script s(seed);
    s.press(StartFrame, "A");
    const auto shuffled = play(s, FirstPlay);
    ASSERT_EQ(shuffled.size(), static_cast<size_t>(FirstPlay));
    int blank = shuffled.back().blank();

    // Push the blank down to the bottom row, counting each move; then UP once
    // more against the edge, which counts nothing.
    long f = FirstPlay;
    int expectMoves = 0;
    while (blankAfter(blank, 'U') >= 0) {
        s.press(f, "U");
        f += 2;
        blank = blankAfter(blank, 'U');
        ++expectMoves;
    }
    const long edgeFrame = f;
    s.press(f, "U");
    f += 2;
    // Back up one row, then UP and DOWN in one frame: the board ends as it was
    // and the frame counts one move.
    s.press(f, "D");
    f += 2;
    ++expectMoves;
    const long bothFrame = f;
    s.press(f, "UD");
    f += 2;
    ++expectMoves;
    const auto trace = play(s, f + 2);
    ASSERT_EQ(trace.size(), static_cast<size_t>(f + 2));
    const FrameState& atEdge = trace[static_cast<size_t>(edgeFrame)];
    EXPECT_EQ(atEdge.board(), trace[static_cast<size_t>(edgeFrame - 1)].board());
    EXPECT_EQ(atEdge.PlayerMoves, trace[static_cast<size_t>(edgeFrame - 1)].PlayerMoves);
    const FrameState& both = trace[static_cast<size_t>(bothFrame)];
    EXPECT_EQ(both.board(), trace[static_cast<size_t>(bothFrame - 1)].board()) << "seed " << seed;
    EXPECT_EQ(both.PlayerMoves, trace[static_cast<size_t>(bothFrame - 1)].PlayerMoves + 1);
    EXPECT_EQ(trace.back().PlayerMoves, expectMoves);
    for (const FrameState& st : trace) EXPECT_EQ(st.ssm == 4, false) << "frame " << st.frame;
}

TEST(Play, LastMoveTriedDecidesTheCount) {
    Script s(5);
    s.press(StartFrame, "A");
    auto trace = play(s, FirstPlay);
    int blank = trace.back().blank();
    long f = FirstPlay;
    // Blank to column 0 and not in row 0, so DOWN works and RIGHT fails.
    while (blank % 4 > 0) s.press(f, "R"), f += 2, blank -= 1;
    if (blank / 4 == 0) s.press(f, "U"), f += 2, blank += 4;
    const long frame = f;
    s.press(f, "DR");
    trace = play(s, f + 2);
    const FrameState& now = trace[static_cast<size_t>(frame)];
    const FrameState& before = trace[static_cast<size_t>(frame - 1)];
    EXPECT_EQ(now.blank(), before.blank() - 4) << before.board() << now.board();
    EXPECT_EQ(now.PlayerMoves, before.PlayerMoves) << "a failed last move counts nothing";
}

TEST(Play, HighlightLevelSkipAndStatusLine) {
    TempDir dir;
    Script s(3);
    s.press(StartFrame, "A");
    s.press(FirstShuffle + 3, "B");  // ignored during the shuffle
    s.press(FirstPlay, "B");
    s.press(FirstPlay + 2, "B");
    s.hold(FirstPlay + 4, "A").hold(FirstPlay + 6, "UA").hold(FirstPlay + 7, "-");
    const auto trace = play(s, FirstPlay + 9, dir.path().string(), std::to_string(FirstPlay) + "-" + std::to_string(FirstPlay + 1));
    ASSERT_EQ(trace.size(), static_cast<size_t>(FirstPlay + 9));
    EXPECT_FALSE(trace[FirstShuffle + 3].HighlightNumbers);
    EXPECT_TRUE(trace[FirstPlay].HighlightNumbers);
    EXPECT_FALSE(trace[FirstPlay + 2].HighlightNumbers);
    // UP pressed while A is already held skips the level, FrameCount untouched.
    const FrameState& skip = trace[FirstPlay + 6];
    EXPECT_EQ(skip.ssm, 4);
    EXPECT_EQ(skip.FrameCount, trace[FirstPlay + 5].FrameCount + 1);
    EXPECT_EQ(trace[FirstPlay + 5].ssm, 2);

    // The highlight shows in the frame of the press: the numbers' cells are
    // index 0 boxes. The status line is drawn in colour 7 at y 2.
    const IndexedPng png = dumpOf(dir, FirstPlay);
    ASSERT_TRUE(png.ok);
    ManualBackend port;
    Handheld::Port::setBackend(&port);
    Handheld::Core::begin();
    D::setColor(7, 0);
    D::setCursor(0, 2), D::print("Mov:"), D::print(0, 10);
    D::setCursor(69, 2), D::print("Score:"), D::print(0, 10);
    D::setCursor(175, 2), D::print("Lvl:"), D::print(1, 10);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 220; ++x)
            ASSERT_EQ(png.at(static_cast<unsigned>(x), static_cast<unsigned>(y)), D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)))
                << "status line at " << x << "," << y;
    Handheld::Port::setBackend(nullptr);
}

TEST(Play, SolvingMoveWinsOverTheMenu) {
    Script s(21);
    s.press(StartFrame, "A");
    auto trace = play(s, FirstPlay);
    ASSERT_EQ(trace.size(), static_cast<size_t>(FirstPlay));
    const std::vector<char> undo = undoShuffle(trace, FirstShuffle, FirstPlay - 1);
    ASSERT_GT(undo.size(), 1u) << "seed 21 shuffles back to nearly solved";
    long f = FirstPlay;
    for (size_t i = 0; i < undo.size(); ++i) {
        std::string buttons(1, undo[i]);
        if (i + 1 == undo.size()) buttons += 'C';  // C is held in the frame of the last move only
        s.press(f, buttons);
        f += 2;
    }
    trace = play(s, f + 1);
    ASSERT_EQ(trace.size(), static_cast<size_t>(f + 1));
    const FrameState& last = trace[static_cast<size_t>(f - 2)];
    EXPECT_EQ(last.ssm, 4) << last.board();
    EXPECT_EQ(last.menuItem, 0);
    EXPECT_EQ(last.FrameCount, 1) << "solving resets FrameCount, then the frame is counted";
    EXPECT_EQ(last.board(), " 0 1 2 3\n 4 5 6 7\n 8 9 10 11\n 12 13 14 15\n");
    EXPECT_EQ(trace[static_cast<size_t>(f - 3)].ssm, 2);
}
