// The outro's motion, one tile at a time, on the worked trajectories of the
// game's design, and the level score's formula at its limits.
#include "Board.h"
#include "Globals.h"
#include "Outro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <tuple>

namespace {

struct Step {
    float x, y, speed, angle;
};

// Runs `frames` steps of a tile that starts undisplaced in (row, column)
// and returns its state after each step.
std::vector<Step> fly(float speed, float angle, int row, int column, int frames, float x = 0, float y = 0) {
    Tile t{0, 0, x, y, speed, angle};
    std::vector<Step> out;
    for (int i = 0; i < frames; ++i) {
        MoveOutroTile(t, row, column);
        out.push_back({t.x, t.y, t.speed, t.angle});
    }
    return out;
}

}  // namespace

TEST(Outro, StraightDownThenTurnedBackInFrameFourteen) {
    const auto s = fly(10, 0, 0, 0, 14);
    EXPECT_EQ(s[0].speed, 9.9f);
    EXPECT_EQ(s[0].x, 0.0f);
    EXPECT_EQ(s[0].y, 9.9f + 0.9f);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(s[static_cast<size_t>(i)].angle, 0.0f) << "frame " << i + 1;
    // Frame 14 starts at test position y 8 + 132.95 = 140, past 137.
    EXPECT_EQ(static_cast<int>(8.0f + s[12].y), 140);
    EXPECT_EQ(s[13].angle, OutroPi);
    EXPECT_NEAR(s[13].y - s[12].y, -7.79f, 0.01f);
    EXPECT_NEAR(s[13].x, 0.0f, 1e-5f);
}

TEST(Outro, LeftWallTurnInFrameThree) {
    const auto s = fly(19, 5, 0, 0, 3);
    EXPECT_NEAR(s[0].x, -18.04f, 0.01f);
    EXPECT_NEAR(s[1].x, -35.89f, 0.01f);
    EXPECT_EQ(static_cast<int>(30.0f + s[1].x), -5);
    EXPECT_EQ(s[2].angle, -5.0f);
    EXPECT_NEAR(s[2].x - s[1].x, 17.68f, 0.01f);
    EXPECT_GT(s[2].y, s[1].y);
}

TEST(Outro, RightWallTurnInFrameFour) {
    const auto s = fly(12, 2, 3, 3, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[static_cast<size_t>(i)].angle, 2.0f);
    EXPECT_EQ(static_cast<int>(150.0f + s[2].x), 182);
    EXPECT_EQ(s[3].angle, -2.0f);
    EXPECT_LT(s[3].x, s[2].x);
    EXPECT_LT(s[0].y, 0.0f);  // right and up
}

TEST(Outro, BeyondAWallAndTheBottomOnlyTheSideTurns) {
    // Cell (3, 3) pushed past the right wall (150 + 40 >= 181) and the bottom
    // bound (128 + 20 >= 137), heading down-right.
    Tile t{0, 0, 40.0f, 20.0f, 10.0f, 1.0f};
    MoveOutroTile(t, 3, 3);
    EXPECT_EQ(t.angle, -1.0f) << "only the side reflection";
    EXPECT_EQ(t.y, 20.0f) << "the downward step is clamped";
    EXPECT_LT(t.x, 40.0f);
    // Past the left wall and above the top: angle negated, upward step clamped.
    Tile u{0, 0, -40.0f, -20.0f, 10.0f, 2.0f};
    MoveOutroTile(u, 0, 0);
    EXPECT_EQ(u.angle, -2.0f);
    EXPECT_EQ(u.x, -40.0f) << "dx = 10 * 0.99 * sin(-2) < 0 is clamped";
    EXPECT_EQ(u.y, -20.0f) << "dy = 9.9 * cos(-2) + 0.9 < 0 is clamped";
}

TEST(Outro, NegatedZeroAngleLeavesXAlone) {
    Tile t{0, 0, -31.0f, 0.0f, 10.0f, 0.0f};  // left of the wall in cell (0, 0)
    MoveOutroTile(t, 0, 0);
    EXPECT_TRUE(std::signbit(t.angle));
    EXPECT_EQ(t.x, -31.0f);
    EXPECT_EQ(t.y, 9.9f + 0.9f);
}

TEST(Outro, EveryTileStartKeepsItsAngleWithinTheFloatsCheckedOneByOne) {
    // A tile's angle only ever turns into -angle or pi - angle, so it drifts
    // by pi per turn at a side wall followed by one at the top or bottom.
    // After a set-up every tile has x = y = 0, a whole speed 10..19 and a
    // whole angle 0..5, and may sit in any cell; tiles do not meet. So these
    // 960 starts, each flown until its speed has died away (it ends on a tiny
    // float that 0.99 no longer shrinks, and the tile moves no more), are
    // every outro the levels begin. tools/trig-check tries every float below 128 one by
    // one (and every finite float with --all).
    float widest = 0;
    int widestCell = 0, widestSpeed = 0, widestAngle = 0;
    for (int cell = 0; cell < 16; ++cell)
        for (int speed = 10; speed <= 19; ++speed)
            for (int angle = 0; angle <= 5; ++angle) {
                Tile t{0, 0, 0, 0, static_cast<float>(speed), static_cast<float>(angle)};
                for (long frame = 0, still = 0; still < 100; ++frame) {
                    const float before = t.speed;
                    MoveOutroTile(t, cell / 4, cell % 4);
                    still = t.speed == before ? still + 1 : 0;
                    if (std::fabs(t.angle) > widest) {
                        widest = std::fabs(t.angle);
                        widestCell = cell, widestSpeed = speed, widestAngle = angle;
                    }
                    ASSERT_LT(frame, 20000) << "speed " << t.speed << " has not died away";
                }
            }
    EXPECT_LT(widest, 128.0f) << "cell " << widestCell << ", speed " << widestSpeed << ", angle " << widestAngle;
    std::printf("widest angle %.6g, from cell %d, speed %d, angle %d\n", static_cast<double>(widest), widestCell,
                widestSpeed, widestAngle);
}

TEST(Outro, EveryFlightStaysWithinWhatSnapshotsHold) {
    // A snapshot's tiles are held to TileReach*. The outro may also be left
    // at once (A) and come back with its tiles in other cells: the final
    // screen's menu goes back to play on the solved board, where moves
    // carry displaced records to other cells until it is solved again. So
    // each start flies a few frames, is carried to each corner cell, and
    // flies on until it moves no more.
    struct Widest {
        float value = 0;
        int cell = 0, to = 0, speed = 0, angle = 0, first = 0;
    } x, y, angle;
    float fastest = 0;
    auto note = [](Widest& w, float v, int cell, int to, int speed, int a, int first) {
        if (!(std::fabs(v) <= w.value)) w = {std::fabs(v), cell, to, speed, a, first};
    };
    for (int cell = 0; cell < 16; ++cell)
        for (int speed = 10; speed <= 19; ++speed)
            for (int a = 0; a <= 5; ++a)
                for (const int first : {1, 4, 30})
                    for (const int to : {0, 3, 12, 15}) {
                        Tile t{0, 0, 0, 0, static_cast<float>(speed), static_cast<float>(a)};
                        for (long frame = 0, still = 0; still < 100; ++frame) {
                            const float before = t.speed;
                            const int at = frame < first ? cell : to;
                            MoveOutroTile(t, at / 4, at % 4);
                            still = frame >= first && t.speed == before ? still + 1 : 0;
                            note(x, t.x, cell, to, speed, a, first);
                            note(y, t.y, cell, to, speed, a, first);
                            note(angle, t.angle, cell, to, speed, a, first);
                            fastest = std::max(fastest, t.speed);
                            ASSERT_LT(frame, 20000) << "speed " << t.speed << " has not died away";
                        }
                    }
    for (const auto& [name, w, reach] : {std::tuple{"x", x, TileReachPixels}, std::tuple{"y", y, TileReachPixels},
                                         std::tuple{"angle", angle, TileReachAngle}}) {
        EXPECT_LE(w.value, reach) << name << " from cell " << w.cell << ", speed " << w.speed << ", angle " << w.angle
                                  << ", carried to cell " << w.to << " after " << w.first << " frames";
        std::printf("widest %s %.6g (the snapshot's reach %g)\n", name, static_cast<double>(w.value),
                    static_cast<double>(reach));
    }
    EXPECT_LE(fastest, TileReachSpeed);
}

TEST(Scoring, LevelScoreExamplesAndLimits) {
    struct Case {
        int8_t level;
        uint16_t moves;
        uint16_t score;
    };
    const Case cases[] = {
        {0, 50, 19}, {3, 9, 400}, {7, 100, 79}, {0, 0, 1000}, {7, 0, 8000}, {0, 999, 1}, {0, 1000, 0}, {7, 65535, 0}, {4, 65534, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelScore(c.level, c.moves), c.score) << int{c.level} << " in " << c.moves;
    // Score wraps at 16 bits.
    EXPECT_EQ(static_cast<uint16_t>(uint16_t{65000} + LevelScore(0, 0)), 464);
}
