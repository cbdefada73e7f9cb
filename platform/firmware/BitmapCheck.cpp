// The firmware's check of the console's Thumb rows for bitmaps (see
// FrameBuffer.h), which `voran --check-bitmaps` runs instead of the game:
// shapes the game's frames do not reach, each drawn by the real drawBitmap
// and compared with the per-pixel rule.
#include "Handheld.h"

#include "../core/FrameBuffer.h"

#include <cstring>

namespace Handheld::CoreInternal {

void drawBitmapByRule(uint8_t* rows, int height, int x, int y, const uint8_t* bitmap, uint16_t inv) {
    const int w = bitmap[0], h = bitmap[1], stride = (w + 1) / 2;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            const uint8_t b = bitmap[2 + j * stride + i / 2];
            const auto v = static_cast<uint8_t>(i % 2 ? b & 15 : b >> 4);
            if (px < 0 || px >= Display::width || py < 0 || py >= height || v == inv) continue;
            uint8_t& d = rows[py * Display::bytesPerRow + px / 2];
            d = static_cast<uint8_t>(px % 2 ? (d & 0xF0) | v : (d & 0x0F) | v << 4);
        }
}

// Bitmaps of 33 to 48 pixels and 8 rows (rows of up to six words, those the
// Thumb rows take, several rows of each alignment), at every column of a
// word, clipped at both sides, with and without an invisible colour, over six
// backgrounds: the invisible colour alone (as where the buffer was cleared),
// mixed pixels, and the invisible colour with mixed pixels in the nine
// columns left of the bitmap and its first (as beside a tile drawn before) or
// its last and the eight right of it, under the left half of its columns, or
// under the top half of its rows (as under a tile drawn before, which the
// rows leave for clean ones again); each against the rule, applied to a copy
// of the buffer's first rows. The frame buffer is left cleared.
bool checkBitmapRows(BitmapRowsFault& fault) {
    constexpr int h = 8, windowRows = 10, windowBytes = windowRows * Display::bytesPerRow;
    constexpr uint32_t firstSeed = 12345;
    uint32_t seed = firstSeed;
    auto nibble = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 28);
    };
    alignas(4) uint8_t storage[4 + 2 + 24 * h];
    uint8_t want[windowBytes];
    auto done = [](bool ok) {
        Display::setInvisibleColor(Display::noInvisibleColor);
        std::memset(frameBuffer, 0, Display::bufferSize);
        return ok;
    };
    for (const int w : {33, 40, 47, 48}) {
        const int stride = (w + 1) / 2;
        for (const uint16_t inv : {uint16_t{Display::noInvisibleColor}, uint16_t{0}, uint16_t{5}}) {
            for (int offset = 0; offset < 4; ++offset) {
                uint8_t* bm = storage + offset;
                bm[0] = static_cast<uint8_t>(w);
                bm[1] = h;
                // Runs of the invisible colour as long as a word, and mixed
                // stretches.
                for (int k = 0; k < stride * h; ++k) {
                    const bool run = (k / 4 + k / stride) % 3 == 0;
                    const uint8_t inv4 = inv & 15;
                    bm[2 + k] = run ? static_cast<uint8_t>(inv4 << 4 | inv4)
                                    : static_cast<uint8_t>(nibble() << 4 | nibble());
                }
                for (int x = -9; x < 192; x = x == 15 ? 172 : x + 1) {
                    for (const int16_t y : {int16_t{0}, int16_t{1}}) {
                        for (int background = 0; background < 6; ++background) {
                            const uint8_t fill = inv <= 15 ? static_cast<uint8_t>(inv << 4 | inv) : 0;
                            for (int k = 0; k < windowBytes; ++k) {
                                const int column = 2 * (k % Display::bytesPerRow), row = k / Display::bytesPerRow;
                                const bool mixed = background == 1 ||
                                                   (background == 2 && column >= x - 9 && column <= x) ||
                                                   (background == 3 && column >= x + w - 1 && column < x + w + 8) ||
                                                   (background == 4 && column >= x && column < x + w / 2) ||
                                                   (background == 5 && row < y + h / 2);
                                frameBuffer[k] = mixed ? static_cast<uint8_t>(nibble() << 4 | nibble()) : fill;
                            }
                            std::memcpy(want, frameBuffer, windowBytes);
                            drawBitmapByRule(want, windowRows, x, y, bm, inv);
                            Display::setInvisibleColor(inv);
                            Display::drawBitmap(static_cast<int16_t>(x), y, bm);
                            if (std::memcmp(want, frameBuffer, windowBytes) != 0) {
                                fault = {firstSeed, w, x, y, inv, offset, background};
                                return done(false);
                            }
                        }
                    }
                }
            }
        }
    }
    return done(true);
}

}  // namespace Handheld::CoreInternal
