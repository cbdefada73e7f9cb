// The frame buffer that the display's units (Display.cpp: state, palettes and
// rectangles; Bitmap.cpp; Text.cpp) all draw into, and the one-pixel store
// they share. Two pixels per byte, the left one in the high nibble.
#pragma once

#include "Handheld.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// The console's Cortex-M0+ runs Thumb-1 (ARMv6-M) only; the drawing units
// keep rows written in its instructions behind this one name.
#if defined(__thumb__) && !defined(__thumb2__)
#define HANDHELD_CORTEX_M0 1
#else
#define HANDHELD_CORTEX_M0 0
#endif

namespace Handheld::CoreInternal {

// Word-aligned, so that clearing, rectangles and the bitmap paths can store
// whole words.
alignas(4) extern uint8_t frameBuffer[Display::bufferSize];

inline constexpr int screenWidth = Display::width;
inline constexpr int screenHeight = Display::height;

// Whole words of the buffer, eight pixels each.
static_assert(std::endian::native == std::endian::little, "the word paths take byte 0 as the low byte");

inline uint32_t loadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, __builtin_assume_aligned(p, 4), 4);
    return w;
}

inline void storeWord(uint8_t* p, uint32_t w) { std::memcpy(__builtin_assume_aligned(p, 4), &w, 4); }

// Pixel k (0..7, left to right) of a little-endian word is nibble k ^ 1:
// the high nibble of each byte comes first.
constexpr uint32_t pixelMask(int k) { return 0xFu << (4 * (k ^ 1)); }

// Pixels k..7 and pixels 0..k-1 of a word.
inline constexpr auto fromPixel = [] {
    std::array<uint32_t, 8> m{};
    for (int k = 0; k < 8; ++k)
        for (int i = k; i < 8; ++i) m[k] |= pixelMask(i);
    return m;
}();
inline constexpr auto belowPixel = [] {
    std::array<uint32_t, 9> m{};
    for (int k = 0; k <= 8; ++k)
        for (int i = 0; i < k; ++i) m[k] |= pixelMask(i);
    return m;
}();

// (x, y) must be on the screen.
inline void putPixel(int x, int y, uint8_t index) {
    uint8_t& b = frameBuffer[y * Display::bytesPerRow + (x >> 1)];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | index) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
}

#if HANDHELD_CORTEX_M0
// The console's own check of its Thumb rows for bitmaps (in the firmware,
// BitmapCheck.cpp), run on request: false, with the case in `fault`, when a
// bitmap is not drawn by the rule.
struct BitmapRowsFault {
    uint32_t seed;  // of the pixels of the bitmaps and backgrounds
    int width, x, y, invisible, offset;
    // Over the invisible colour alone, mixed pixels, or the invisible colour
    // with mixed pixels left or right of the bitmap, under its left half or
    // under its top half.
    int background;
};
bool checkBitmapRows(BitmapRowsFault& fault);
// The bitmap drawn at (x, y) by the per-pixel rule alone (see Bitmap.cpp),
// pixel by pixel, into `rows`, laid out as the frame buffer and `height`
// rows high, with the invisible colour `inv`: what the checks compare the
// real drawing with.
void drawBitmapByRule(uint8_t* rows, int height, int x, int y, const uint8_t* bitmap, uint16_t inv);
#endif

}  // namespace Handheld::CoreInternal
