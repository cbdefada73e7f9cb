// The window's picture maths: palette expansion, frame conversion, letterbox
// placement and the starting scale (see Screen.h).
#include "Screen.h"

#include "PngWriter.h"

#include <algorithm>

namespace Handheld::Desktop {

Rgb expand565(uint16_t colour) {
    const auto rgb = Host::expand565(colour);  // the same expansion as the frame dumps
    return {rgb[0], rgb[1], rgb[2]};
}

uint32_t argb8888(Rgb colour) {
    return 0xFF000000u | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
}

void convertFrame(const uint8_t* frame, const uint16_t* palette565, uint32_t* argb) {
    uint32_t lookup[16];
    for (int i = 0; i < 16; ++i) lookup[i] = argb8888(expand565(palette565[i]));
    const int bytes = screenWidth / 2 * screenHeight;
    for (int i = 0; i < bytes; ++i) {
        argb[2 * i] = lookup[frame[i] >> 4];
        argb[2 * i + 1] = lookup[frame[i] & 0x0F];
    }
}

Rect fitScreen(int drawableWidth, int drawableHeight) {
    if (drawableWidth <= 0 || drawableHeight <= 0) return {0, 0, 0, 0};
    const int scale = std::min(drawableWidth / screenWidth, drawableHeight / screenHeight);
    int w, h;
    if (scale >= 1) {
        w = screenWidth * scale;
        h = screenHeight * scale;
    } else if (drawableWidth * screenHeight <= drawableHeight * screenWidth) {
        // Too small for even one pixel per pixel: blurring is not an issue at
        // this size, losing part of the board would be.
        w = drawableWidth;
        h = std::max(1, drawableWidth * screenHeight / screenWidth);
    } else {
        h = drawableHeight;
        w = std::max(1, drawableHeight * screenWidth / screenHeight);
    }
    return {(drawableWidth - w) / 2, (drawableHeight - h) / 2, w, h};
}

int chooseScale(int usableWidth, int usableHeight) {
    const int scale = std::min(usableWidth * 9 / 10 / screenWidth, usableHeight * 9 / 10 / screenHeight);
    return std::max(1, scale);
}

}  // namespace Handheld::Desktop
