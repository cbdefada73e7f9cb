// The level-complete screen, the outro, the final screen and the pause menu,
// run for real in the headless program with scripted buttons.
#include "support/Png.h"
#include "support/Trace.h"

#include <gtest/gtest.h>

namespace {

// A script that follows the game as it goes: each step runs the program
// again with the buttons so far and looks at the last frame.
class Game {
public:
    explicit Game(uint32_t seed) : script_(seed) {}

    // Runs until frame `f` and returns the states of all frames so far.
    const std::vector<FrameState>& runTo(long f) {
        trace_ = play(script_, f + 1);
        EXPECT_EQ(trace_.size(), static_cast<size_t>(f + 1)) << "the program did not run\n" << script_.text();
        return trace_;
    }
    const FrameState& at(long f) const { return trace_.at(static_cast<size_t>(f)); }
    void press(const std::string& buttons) {
        script_.press(next_, buttons);
        next_ += 2;
    }
    void hold(const std::string& buttons) {
        script_.hold(next_, buttons);
        ++next_;
    }
    void wait(long frames) { next_ += frames; }
    long next() const { return next_; }

    // Waits out the shuffle of a level whose set-up ran in the frame after
    // the last press (the release frame of the press that left a screen).
    void startLevel(int level) { next_ += (level + 1) * 20; }
    // Solves the level just shuffled by walking the shuffle back.
    void solve(int level) {
        const long last = next_ - 1, first = last - (level + 1) * 20 + 1;
        runTo(last);
        for (char b : undoShuffle(trace_, first, last)) press(std::string(1, b));
    }
    // Skips the level just shuffled, then leaves the level-complete screen
    // and the outro with A.
    void skipAndLeave() {
        hold("UA");
        hold("-");
        press("A");
        press("A");
    }
    const Script& script() const { return script_; }

private:
    Script script_;
    std::vector<FrameState> trace_;
    long next_ = 0;
};

}  // namespace

TEST(LevelComplete, LeavesByItselfInItsSixHundredAndFirstFrame) {
    Game g(31);
    g.wait(3);
    g.press("A");
    g.startLevel(0);
    g.solve(0);
    const long solvedAt = g.next() - 2;
    g.runTo(solvedAt + 700);
    ASSERT_EQ(g.at(solvedAt).ssm, 4);
    const int moves = g.at(solvedAt).PlayerMoves;
    // The screen sees FrameCount 1 in its first frame and leaves when it sees 601.
    EXPECT_EQ(g.at(solvedAt + 600).ssm, 4);
    EXPECT_EQ(g.at(solvedAt + 601).ssm, 5);
    EXPECT_EQ(g.at(solvedAt + 601).FrameCount, 602);
    EXPECT_EQ(g.at(solvedAt + 601).Score, 1000 / (moves + 1));
    EXPECT_EQ(g.at(solvedAt + 600).Score, 0);
    EXPECT_EQ(*g.at(solvedAt + 1).AuthorActive, "Art by @tarvo");
}

TEST(LevelComplete, SkipWithFrameCountPast600LeavesAtOnce) {
    Game g(32);
    g.wait(650);  // the title counts frames without resetting them
    g.press("A");
    g.startLevel(0);
    const long skipAt = g.next();
    g.hold("UA");
    g.hold("-");
    g.runTo(skipAt + 3);
    EXPECT_EQ(g.at(skipAt).ssm, 4);
    EXPECT_EQ(g.at(skipAt + 1).ssm, 5) << "scored and left in its first frame";
    // UP pressed with A held may also have moved a tile in the skip's frame.
    const int moves = g.at(skipAt).PlayerMoves;
    EXPECT_LE(moves, 1);
    EXPECT_EQ(g.at(skipAt + 1).Score, 1000 / (moves + 1));
}

TEST(Outro, TilesFlyAndAOrBGoesOn) {
    Game g(33);
    g.press("A");
    g.startLevel(0);
    const long skipAt = g.next();
    g.hold("UA");
    g.hold("-");
    g.press("B");  // leaves the level-complete screen
    const long outroStart = g.next();
    g.wait(40);
    const long leaveAt = g.next();
    g.press("B");
    g.runTo(leaveAt + 3);
    EXPECT_EQ(g.at(skipAt + 2).ssm, 5);
    for (long f = outroStart; f < leaveAt; ++f) EXPECT_EQ(g.at(f).ssm, 5) << f;
    // The tiles moved, and the outro leaves them as they are.
    const FrameState& flown = g.at(leaveAt);
    int moved = 0;
    for (const auto& t : flown.tiles) moved += t.x != 0 || t.y != 0;
    EXPECT_EQ(moved, 16);
    EXPECT_EQ(flown.LevelActive, 1);
    EXPECT_EQ(flown.ssm, 1);
    EXPECT_EQ(g.at(leaveAt + 1).ShuffleCount, 40);
    for (const auto& t : g.at(leaveAt + 1).tiles) EXPECT_EQ(t.x, 0.0f);
}

TEST(Menu, RowsWrapClampAndChooseALevel) {
    // Each step is a press and what the menu shows after it: the row, and
    // the level chosen on the "Select level" row (LevelActive, 0-based).
    struct Step {
        const char* buttons;
        int menuItem, level;
    };
    const Step steps[] = {
        {"U", 3, 0},   // row 0 -> 3: wraps past 0 and is clamped
        {"D", 3, 0},   // stays 3
        {"UD", 3, 0},  // both in one frame: unchanged
        {"U", 2, 0},   // the "Select level" row
        {"L", 2, 0},   // level 1 stays level 1
        {"LR", 2, 0},  // unchanged
        {"R", 2, 1}, {"R", 2, 2}, {"R", 2, 3}, {"R", 2, 4}, {"R", 2, 5}, {"R", 2, 6}, {"R", 2, 7},
        {"R", 2, 7}, {"R", 2, 7},  // up to level 8 and no further
        {"U", 1, 7},
        {"DR", 2, 7},  // down to row 2 and RIGHT in the same frame: counts on row 2
        {"L", 2, 6},   // back to level 7
    };
    Game g(34);
    g.press("A");
    g.startLevel(0);
    const long open = g.next();
    g.press("C");
    for (const Step& step : steps) g.press(step.buttons);
    const long a = g.next();
    g.press("A");  // "Select level": set-up of LevelActive 6
    g.runTo(a + 3);
    EXPECT_EQ(g.at(open).ssm, 3);
    EXPECT_EQ(g.at(open).menuItem, 0);
    for (size_t k = 0; k < std::size(steps); ++k) {
        const auto& shown = g.at(open + 2 * long(k + 1));  // each press is down for a frame, then up
        EXPECT_EQ(shown.menuItem, steps[k].menuItem) << "after press " << k + 1 << ", " << steps[k].buttons;
        EXPECT_EQ(shown.LevelActive, steps[k].level) << "after press " << k + 1 << ", " << steps[k].buttons;
    }
    EXPECT_EQ(g.at(a).ssm, 1);
    EXPECT_EQ(g.at(a + 1).ShuffleCount, 140);
    EXPECT_EQ(g.at(a + 1).LevelActive, 6);
}

TEST(Menu, BackTitleAndShuffle) {
    Game g(35);
    g.press("A");
    g.startLevel(0);
    g.press("R");
    g.press("D");
    const long open = g.next();
    g.press("C");
    const long back = g.next();
    g.press("A");  // "Back": play goes on with the board and the moves as they are
    g.press("C");
    g.press("D");
    g.press("D");
    g.press("D");
    const long shuffle = g.next();
    g.press("A");  // "Shuffle": a fresh set-up of the same level
    g.runTo(shuffle + 2);
    EXPECT_EQ(g.at(open).ssm, 3);
    EXPECT_EQ(g.at(back).ssm, 2);
    EXPECT_EQ(g.at(back + 1).board(), g.at(open).board());
    EXPECT_EQ(g.at(back + 1).PlayerMoves, g.at(open).PlayerMoves);
    EXPECT_EQ(g.at(shuffle).ssm, 1);
    EXPECT_EQ(g.at(shuffle + 1).ShuffleCount, 20);
    EXPECT_EQ(g.at(shuffle + 1).PlayerMoves, 0);

    Game t(36);
    t.press("A");
    t.startLevel(0);
    t.press("C");
    t.press("D");
    const long title = t.next();
    t.press("A");  // "Title screen"
    t.runTo(title + 2);
    EXPECT_EQ(t.at(title).ssm, 0);
    EXPECT_EQ(t.at(title + 1).ssm, 0);
    EXPECT_EQ(t.at(title + 1).LevelActive, 0);
}

TEST(FinalScreen, MenuFromItStoresSevenAndBackScoresTheSolvedBoardAgain) {
    Game g(37);
    g.press("A");
    for (int level = 0; level < 7; ++level) {
        g.startLevel(level);
        g.skipAndLeave();
    }
    g.startLevel(7);
    g.solve(7);
    g.press("A");  // level complete -> outro
    g.press("A");  // outro -> final screen
    const long final = g.next();
    g.wait(5);
    const long open = g.next();
    g.hold("C");
    g.hold("-");
    const long back = g.next();
    g.press("A");
    g.runTo(back + 3);
    for (long f = final; f < open; ++f) EXPECT_EQ(g.at(f).ssm, 6) << f;
    EXPECT_EQ(g.at(final).LevelActive, 8);
    const int score = g.at(final).Score;
    EXPECT_EQ(g.at(open).ssm, 3);
    EXPECT_EQ(g.at(open).menuItem, 0);
    EXPECT_EQ(g.at(open + 1).LevelActive, 7) << "the menu brings 8 back to 7";
    EXPECT_EQ(g.at(back).ssm, 2);
    EXPECT_EQ(g.at(back + 1).ssm, 4) << "the board is still solved";
    EXPECT_EQ(g.at(back + 1).Score, score);
}
