// The level-complete screen: the whole picture with its credit and an
// outline in changing colours, until A or B or about thirty seconds; leaving
// scores the level.
#include "Globals.h"
#include "Handheld.h"
#include "BoardGeometry.h"
#include "Renderer.h"

#include <cstring>

uint16_t LevelScore(int8_t level, uint16_t moves) {
    const int32_t numerator = (level + 1) * 1000;
    const int32_t divisor = int32_t{moves} + 1;  // 32 bits: 65535 moves divide by 65536, never 0
    return static_cast<uint16_t>(numerator / divisor);
}

void StateVictory() {
    namespace D = Handheld::Display;
    namespace B = Handheld::Buttons;
    D::clear();
    DrawLevel(LevelActive, false, false, false, true);

    D::color = static_cast<uint8_t>(random(15));
    const uint32_t length = AuthorActive ? static_cast<uint32_t>(std::strlen(AuthorActive)) : 0;
    D::print(static_cast<uint8_t>((D::width - length * D::fontWidth) >> 1), 0, AuthorActive);
    D::color = static_cast<uint8_t>(random(15));
    D::drawRect(BoardGeometry::FrameLeft, BoardGeometry::FrameTop, BoardGeometry::Side, BoardGeometry::Side);

    if (B::pressed(B::BTN_A) || B::pressed(B::BTN_B) || FrameCount > 600) {
        Score = static_cast<uint16_t>(Score + LevelScore(LevelActive, PlayerMoves));
        ssm = 5;
    }
}
