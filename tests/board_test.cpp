// The board's rules: the reset, single moves at every edge, the shuffle's
// redraws and count, and the solved test.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "support/BoardText.h"
#include "support/ManualBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

std::string board() {
    return boardText([](int i) { return tiles[i].id; });
}

int blankCell() {
    for (int i = 0; i < 16; ++i)
        if (tiles[i].id == BlankId) return i;
    return -1;
}

// Puts the blank at `cell` by swapping it with whatever is there.
void placeBlank(int cell) { std::swap(tiles[blankCell()], tiles[cell]); }

bool isPermutation() {
    bool seen[16] = {};
    for (const Tile& t : tiles) {
        if (t.id < 0 || t.id > 15 || seen[t.id]) return false;
        seen[t.id] = true;
    }
    return true;
}

class Board : public ::testing::Test, protected WithManualBackend {
protected:
    Board() {
        port.seedValue = 77;
        Handheld::Core::begin();
        InitTiles();
        ShuffleCount = 0;
    }
};

}  // namespace

TEST_F(Board, ResetLaysDownTheSolvedOrderWithTwoDrawsPerCell) {
    std::minstd_rand mirror(77);
    for (int i = 0; i < 16; ++i) {
        const Tile& t = tiles[i];
        EXPECT_EQ(t.id, i);
        EXPECT_EQ(t.color, i);
        EXPECT_EQ(t.x, 0.0f);
        EXPECT_EQ(t.y, 0.0f);
        EXPECT_EQ(t.speed, static_cast<float>(10 + mirror() % 10)) << "cell " << i;
        EXPECT_EQ(t.angle, static_cast<float>(mirror() % 6)) << "cell " << i;
    }
    EXPECT_EQ(random(0, 1000), static_cast<int>(mirror() % 1000)) << "the reset made more or fewer than 32 draws";
    EXPECT_TRUE(TilesSolved());
}

TEST_F(Board, MovesAtEveryEdge) {
    struct Case {
        int blank;
        int8_t dRow, dCol;
        int after;  // where the blank ends up; -1 when the move fails
    };
    const Case cases[] = {
        {1, -1, 0, -1},  {13, +1, 0, -1}, {4, 0, -1, -1}, {7, 0, +1, -1},    // each edge
        {0, -1, 0, -1},  {0, 0, -1, -1},  {15, +1, 0, -1}, {15, 0, +1, -1},  // corners
        {5, +1, 0, 9},   {5, -1, 0, 1},   {5, 0, +1, 6},  {5, 0, -1, 4},     // the interior
        {0, +1, 0, 4},   {0, 0, +1, 1},   {15, -1, 0, 11}, {15, 0, -1, 14},
        {3, 0, -1, 2},   {12, -1, 0, 8},
    };
    for (const Case& c : cases) {
        InitTiles();
        placeBlank(c.blank);
        const std::string before = board();
        const int movedId = c.after >= 0 ? tiles[c.after].id : -1;
        const bool moved = MoveTiles(c.dRow, c.dCol);
        EXPECT_EQ(moved, c.after >= 0) << "blank " << c.blank << " by " << int{c.dRow} << "," << int{c.dCol} << "\n" << before;
        if (c.after < 0) {
            EXPECT_EQ(board(), before);
        } else {
            EXPECT_EQ(blankCell(), c.after) << before;
            EXPECT_EQ(tiles[c.blank].id, movedId) << "the tile did not slide into the blank\n" << board();
        }
        EXPECT_TRUE(isPermutation()) << board();
    }
}

TEST_F(Board, RecordsMoveWhole) {
    Tile& t = tiles[14];
    t.x = -3.5f;
    t.y = 2.25f;
    t.speed = 17.0f;
    t.angle = 4.0f;
    const Tile copy = t;
    ASSERT_TRUE(MoveTiles(0, -1));  // tile 14 slides right into cell 15
    const Tile& moved = tiles[15];
    EXPECT_EQ(moved.id, 14);
    EXPECT_EQ(moved.color, copy.color);
    EXPECT_EQ(moved.x, copy.x);
    EXPECT_EQ(moved.y, copy.y);
    EXPECT_EQ(moved.speed, copy.speed);
    EXPECT_EQ(moved.angle, copy.angle);
}

TEST_F(Board, ShuffleRedrawsUntilALegalMoveAndCountsOne) {
    // Follow the generator alongside: in a corner two of the four draws are
    // refused, and each shuffle call must use exactly the draws up to the
    // first legal one.
    std::minstd_rand mirror(77);
    for (int i = 0; i < 32; ++i) mirror();
    ShuffleCount = 200;
    for (int step = 0; step < 200; ++step) {
        const int before = blankCell();
        int r = before / 4, c = before % 4, draws = 0, target;
        for (;;) {
            ++draws;
            const int d = static_cast<int>(mirror() % 4);
            const int dr = d == 0 ? 1 : d == 1 ? -1 : 0, dc = d == 2 ? 1 : d == 3 ? -1 : 0;
            if (r + dr >= 0 && r + dr < 4 && c + dc >= 0 && c + dc < 4) {
                target = (r + dr) * 4 + c + dc;
                break;
            }
        }
        const uint8_t count = ShuffleCount;
        ShuffleTiles();
        ASSERT_EQ(ShuffleCount, count - 1) << "step " << step;
        ASSERT_EQ(blankCell(), target) << "step " << step << " after " << draws << " draws\n" << board();
        ASSERT_TRUE(isPermutation()) << board();
    }
    EXPECT_EQ(random(0, 1000), static_cast<int>(mirror() % 1000));
}

TEST_F(Board, SolvedTest) {
    EXPECT_TRUE(TilesSolved());
    ShuffleCount = 1;  // ids in order, but the shuffle is not over
    EXPECT_FALSE(TilesSolved());
    ShuffleCount = 0;
    for (int k = 0; k < 15; ++k) {
        InitTiles();
        placeBlank(k);  // cell k holds the blank, cell 15 tile k
        EXPECT_FALSE(TilesSolved()) << board();
    }
    InitTiles();
    std::swap(tiles[0], tiles[1]);
    EXPECT_FALSE(TilesSolved()) << board();
    std::swap(tiles[0], tiles[1]);
    EXPECT_TRUE(TilesSolved());
}
