// The frame buffer that the display's units (Display.cpp: state, palettes and
// rectangles; Bitmap.cpp; Text.cpp) all draw into, and the one-pixel store
// they share. Two pixels per byte, the left one in the high nibble.
#pragma once

#include "Handheld.h"

#include <cstdint>

namespace Handheld::CoreInternal {

// Word-aligned, so that clearing and the bitmap paths can store whole words.
alignas(4) extern uint8_t frameBuffer[Display::bufferSize];

inline constexpr int screenWidth = Display::width;
inline constexpr int screenHeight = Display::height;

// (x, y) must be on the screen.
inline void putPixel(int x, int y, uint8_t index) {
    uint8_t& b = frameBuffer[y * Display::bytesPerRow + (x >> 1)];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | index) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
}

}  // namespace Handheld::CoreInternal
