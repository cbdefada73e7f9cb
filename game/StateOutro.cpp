// The tile-scatter outro: the finished picture's tiles fly apart, bounce off
// the screen's edges, slow down and sink, leaving trails on the kept frame
// buffer, under a "WELL DONE" box with the score.
#include "Globals.h"
#include "Handheld.h"
#include "BoardGeometry.h"
#include "Outro.h"
#include "Renderer.h"

namespace D = Handheld::Display;
namespace B = Handheld::Buttons;

void MoveOutroTile(Tile& t, int row, int column) {
    const int32_t ox = BoardGeometry::OutroLeft;
    const int32_t oy = BoardGeometry::OutroTop;
    const int32_t xMax = BoardGeometry::OutroRightWall;
    const int32_t yMax = BoardGeometry::OutroFloor;

    // The walls are tested against the position before this frame's step.
    const auto px = static_cast<int32_t>(static_cast<float>(ox + BoardGeometry::TileSide * column) + t.x);
    const auto py = static_cast<int32_t>(static_cast<float>(oy + BoardGeometry::TileSide * row) + t.y);
    float dx, dy;
    if (px < 0 || px >= xMax) {
        // Beyond a side wall only the side reflection is made, even when the
        // tile is also beyond the top or the bottom.
        t.angle = -t.angle;
        t.speed = t.speed * 0.99f;
        float sine, cosine;
        OutroSinCos(t.angle, sine, cosine);
        dx = t.speed * sine;
        dy = t.speed * cosine + 0.9f;
        if (px < 0) {
            if (dx < 0) dx = 0;
        } else if (dx > 0) {
            dx = 0;
        }
    } else {
        if (py < 0 || py >= yMax) t.angle = OutroPi - t.angle;
        t.speed = t.speed * 0.99f;
        float sine, cosine;
        OutroSinCos(t.angle, sine, cosine);
        dx = t.speed * sine;
        dy = t.speed * cosine + 0.9f;
    }
    if (py < 0 && dy < 0) {
        dy = 0;
    } else if (py >= yMax && dy > 0) {
        dy = 0;
    }
    t.x = t.x + dx;
    t.y = t.y + dy;
}

namespace {

void DrawScoreBox() {
    const int fw = D::fontWidth, fh = D::fontHeight;
    const auto x = static_cast<int16_t>((D::width - 10 * fw) / 2);
    const auto y = static_cast<int16_t>((D::height - 3 * fh) / 2);
    const auto w = static_cast<int16_t>(12 * fw), h = static_cast<int16_t>(4 * fh);
    // Three draws per frame, in this order: fill, outline, text.
    D::color = static_cast<uint8_t>(random(0, 15));
    D::fillRect(x, y, w, h);
    D::color = static_cast<uint8_t>(random(0, 15));
    D::drawRect(x, y, w, h);
    D::color = static_cast<uint8_t>(random(0, 15));
    D::print(static_cast<uint8_t>((D::width - 7 * fw) / 2), static_cast<uint8_t>((D::height - fh) / 2), "WELL DONE");
    D::setCursor(static_cast<int16_t>((D::width - 8 * fw) / 2), static_cast<int16_t>((D::height - fh) / 2 + 10));
    D::print("Score:");
    D::print(Score, 10);
}

}  // namespace

void StateOutro() {
    D::persistence = 1;
    D::setInvisibleColor(D::noInvisibleColor);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) MoveOutroTile(tiles[4 * r + c], r, c);
    DrawLevel(LevelActive, true, false, false, true);
    DrawScoreBox();

    if (B::pressed(B::BTN_A) || B::pressed(B::BTN_B)) {
        D::persistence = 0;
        D::setInvisibleColor(0);
        LevelActive = static_cast<int8_t>(LevelActive + 1);
        ssm = LevelActive > 7 ? 6 : 1;
    }
}
