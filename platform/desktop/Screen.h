// The window's picture maths, kept apart from SDL so it can be checked
// without a display: turning the 4-bit frame buffer into RGB through its
// RGB565 palette, placing the 220 x 176 screen in a window of any size at a
// whole scale, and choosing the window's starting scale.
#pragma once

#include <cstdint>

namespace Handheld::Desktop {

inline constexpr int screenWidth = 220;
inline constexpr int screenHeight = 176;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// 5/6/5 bits widened to 8 by repeating their top bits, so that full-scale
// channels become 255 and zero stays 0.
Rgb expand565(uint16_t colour);
uint32_t argb8888(Rgb colour);

// A whole frame buffer (two pixels per byte, left pixel in the high nibble)
// as screenWidth * screenHeight ARGB8888 pixels, row by row.
void convertFrame(const uint8_t* frame, const uint16_t* palette565, uint32_t* argb);

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Where the screen goes in a drawable of the given pixel size: the largest
// whole scale that fits, centred, the rest left black. A drawable smaller than
// the screen itself gets the screen shrunk to fit, keeping its shape.
Rect fitScreen(int drawableWidth, int drawableHeight);

// The starting window scale for a usable display area: the largest whole
// factor that leaves about a tenth of the area free, and at least 1.
int chooseScale(int usableWidth, int usableHeight);

}  // namespace Handheld::Desktop
