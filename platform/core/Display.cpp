// The display's state (colours, the invisible colour, font, cursor,
// persistence), the frame buffer, the palettes, clearing and rectangles.
// Bitmaps are drawn in Bitmap.cpp and text in Text.cpp, into the same buffer
// (FrameBuffer.h). Every shape is clipped at every edge.
#include "Handheld.h"
#include "CoreInternal.h"
#include "FrameBuffer.h"

#include <algorithm>
#include <cstring>

namespace Handheld::CoreInternal {
alignas(4) uint8_t frameBuffer[Display::bufferSize];
}  // namespace Handheld::CoreInternal

namespace Handheld::Display {

uint8_t fontWidth = 9;
uint8_t fontHeight = 9;
const uint8_t* font = fontC64;
uint8_t color = 0;
uint8_t bgcolor = 0;
uint16_t invisiblecolor = 0;
uint8_t persistence = 0;
int16_t cursorX = 0;
int16_t cursorY = 0;

namespace {

using CoreInternal::frameBuffer;
using CoreInternal::putPixel;
constexpr int kWidth = CoreInternal::screenWidth;
constexpr int kHeight = CoreInternal::screenHeight;

uint16_t currentPalette[16];

using CoreInternal::belowPixel;
using CoreInternal::fromPixel;
using CoreInternal::loadWord;
using CoreInternal::storeWord;

// Pixels from .. from + n - 1 (n > 0) of the buffer, counted in pixels from
// its start, and the same span in each of `rows` - 1 rows more, `apart`
// bytes after one another (a whole number of words, so that each row's
// masks are the first's). Each in aligned words: the first and the last
// masked to the span's pixels, those between stored whole, four a pass.
[[gnu::noinline]] void fillSpans(uint32_t from, uint32_t n, uint32_t fill, uint32_t rows, uint32_t apart) {
    const uint32_t last = from + n - 1;
    uint8_t* d = frameBuffer + 4 * (from >> 3);
    const uint32_t words = (last >> 3) - (from >> 3);  // after the first
    uint32_t firstMask = fromPixel[from & 7];
    const uint32_t lastMask = belowPixel[(last & 7) + 1];
    auto merge = [fill](uint8_t* q, uint32_t mask) { storeWord(q, loadWord(q) ^ ((loadWord(q) ^ fill) & mask)); };
    if (words == 0) {
        firstMask &= lastMask;
        for (; rows; --rows, d += apart) merge(d, firstMask);
        return;
    }
    for (; rows; --rows, d += apart) {
        merge(d, firstMask);
        uint8_t* q = d + 4;
        uint8_t* const e = d + 4 * words;
        for (; e - q >= 16; q += 16) {
            storeWord(q, fill);
            storeWord(q + 4, fill);
            storeWord(q + 8, fill);
            storeWord(q + 12, fill);
        }
        for (; q != e; q += 4) storeWord(q, fill);
        merge(e, lastMask);
    }
}

// Rectangle of pixels [x0, x1) x [y0, y1) before clipping, in 32 bits so that
// sums of 16-bit coordinates cannot wrap.
void fillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
    x0 = std::max<int32_t>(x0, 0);
    y0 = std::max<int32_t>(y0, 0);
    x1 = std::min<int32_t>(x1, kWidth);
    y1 = std::min<int32_t>(y1, kHeight);
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t fill = index * 0x11111111u;
    const auto n = static_cast<uint32_t>(x1 - x0);
    const auto from = static_cast<uint32_t>(y0 * kWidth + x0);
    // Every other row starts at the same pixel of a word: those from y0,
    // then those from y0 + 1.
    const auto rows = static_cast<uint32_t>(y1 - y0);
    fillSpans(from, n, fill, (rows + 1) / 2, 2 * bytesPerRow);
    if (rows > 1) fillSpans(from + kWidth, n, fill, rows / 2, 2 * bytesPerRow);
}

inline uint8_t drawIndex() { return color & 0x0F; }

// Rows y0 .. y1 - 1 (clipped) of column x, and of column x + 2 * apart as
// well when Two: one nibble per row and column, two rows a pass.
template <bool Two>
void columnRows(int32_t x, int32_t apart, int32_t y0, int32_t y1, uint8_t index) {
    y0 = std::max<int32_t>(y0, 0);
    y1 = std::min<int32_t>(y1, kHeight);
    // A side wholly above or below the screen: not even its address is formed.
    if (y0 >= y1) return;
    const uint8_t keep = (x & 1) ? 0xF0 : 0x0F;
    const auto value = static_cast<uint8_t>((x & 1) ? index : index << 4);
    auto put = [&](uint8_t* q) { *q = static_cast<uint8_t>((*q & keep) | value); };
    uint8_t* p = frameBuffer + y0 * bytesPerRow + (x >> 1);
    int32_t n = y1 - y0;
    for (; n >= 2; n -= 2, p += 2 * bytesPerRow) {
        put(p);
        put(p + bytesPerRow);
        if constexpr (Two) {
            put(p + apart);
            put(p + bytesPerRow + apart);
        }
    }
    if (n > 0) {
        put(p);
        if constexpr (Two) put(p + apart);
    }
}

}  // namespace

const uint8_t* buffer() { return frameBuffer; }
const uint16_t* palette() { return currentPalette; }

uint8_t getPixel(int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    const uint8_t b = frameBuffer[y * bytesPerRow + (x >> 1)];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
}

void setColor(uint8_t c) { color = c & 0x0F; }

void setColor(uint8_t c, uint8_t bg) {
    color = c & 0x0F;
    bgcolor = bg & 0x0F;
}

void setInvisibleColor(uint16_t c) { invisiblecolor = c; }

void load565Palette(const uint16_t* p) { std::memcpy(currentPalette, p, sizeof currentPalette); }

void loadRGBPalette(const uint8_t* p) {
    for (int i = 0; i < 16; ++i) {
        const uint8_t r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
        currentPalette[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

void clear() {
    const uint32_t fill = (bgcolor & 0x0Fu) * 0x11111111u;
#if HANDHELD_CORTEX_M0
    // On the console: 220 words a loop (eight rows of the buffer, which is
    // 22 times that), 31 stores of seven registers and one of three, 255
    // cycles per 880 bytes.
    static_assert(sizeof frameBuffer % 880 == 0);
    // Registers named, in ascending order, so that the seven stay apart.
    register uint8_t* p asm("r0") = frameBuffer;
    register uint32_t a asm("r1") = fill;
    register uint32_t b asm("r2") = fill;
    register uint32_t c asm("r3") = fill;
    register uint32_t d asm("r4") = fill;
    register uint32_t e asm("r5") = fill;
    register uint32_t f asm("r6") = fill;
    register uint32_t g asm("r7") = fill;
    uint8_t* const end = frameBuffer + sizeof frameBuffer;
#define VORAN_STORE7 "stmia %[p]!, {%[a], %[b], %[c], %[d], %[e], %[f], %[g]}\n\t"
#define VORAN_STORE28 VORAN_STORE7 VORAN_STORE7 VORAN_STORE7 VORAN_STORE7
    asm volatile(
        ".syntax unified\n"
        "1:\n\t"
        VORAN_STORE28 VORAN_STORE28 VORAN_STORE28 VORAN_STORE28 VORAN_STORE28 VORAN_STORE28 VORAN_STORE28
        VORAN_STORE7 VORAN_STORE7 VORAN_STORE7
        "stmia %[p]!, {%[a], %[b], %[c]}\n\t"
        "cmp %[p], %[end]\n\t"
        "bne 1b\n\t"
        ".syntax divided\n"
        : [p] "+l"(p)
        : [end] "r"(end), [a] "l"(a), [b] "l"(b), [c] "l"(c), [d] "l"(d), [e] "l"(e), [f] "l"(f), [g] "l"(g)
        : "cc", "memory");
#undef VORAN_STORE28
#undef VORAN_STORE7
#else
    static_assert(sizeof frameBuffer % 32 == 0);
    for (uint8_t* p = frameBuffer; p < frameBuffer + sizeof frameBuffer; p += 32) {
        uint32_t block[8] = {fill, fill, fill, fill, fill, fill, fill, fill};
        std::memcpy(__builtin_assume_aligned(p, 4), block, sizeof block);
    }
#endif
    cursorX = 0;
    cursorY = 0;
}

void drawPixel(int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    putPixel(x, y, drawIndex());
}

void fillRect(int16_t x, int16_t y, int16_t w, int16_t h) {
    // The row count is h + 1: the library has always filled one row more
    // than asked, and the game's layouts count on it.
    if (w <= 0 || h <= 0) return;
    fillBox(x, y, int32_t{x} + w, int32_t{y} + h + 1, drawIndex());
}

void drawRect(int16_t x, int16_t y, int16_t w, int16_t h) {
    int32_t x0 = x, y0 = y, x1 = int32_t{x} + w, y1 = int32_t{y} + h;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const uint8_t c = drawIndex();
    // The top and the bottom row, x0 to x1, then the sides between them.
    const int32_t left = std::max<int32_t>(x0, 0), right = std::min<int32_t>(x1 + 1, kWidth);
    if (left < right) {
        const uint32_t fill = c * 0x11111111u;
        const auto n = static_cast<uint32_t>(right - left);
        const bool topOn = y0 >= 0 && y0 < kHeight, bottomOn = y1 != y0 && y1 >= 0 && y1 < kHeight;
        if (topOn && bottomOn && ((y1 - y0) & 1) == 0) {
            // Rows an even number apart start at the same pixel of a word.
            fillSpans(static_cast<uint32_t>(y0 * kWidth + left), n, fill, 2, static_cast<uint32_t>((y1 - y0) * bytesPerRow));
        } else {
            if (topOn) fillSpans(static_cast<uint32_t>(y0 * kWidth + left), n, fill, 1, 0);
            if (bottomOn) fillSpans(static_cast<uint32_t>(y1 * kWidth + left), n, fill, 1, 0);
        }
    }
    if (y1 - y0 < 2) return;
    const bool leftOn = x0 >= 0 && x0 < kWidth, rightOn = x1 != x0 && x1 >= 0 && x1 < kWidth;
    if (leftOn && rightOn && ((x1 - x0) & 1) == 0) {
        columnRows<true>(x0, (x1 - x0) >> 1, y0 + 1, y1, c);  // both sides in the same half of their bytes
        return;
    }
    if (leftOn) columnRows<false>(x0, 0, y0 + 1, y1, c);
    if (rightOn) columnRows<false>(x1, 0, y0 + 1, y1, c);
}

}  // namespace Handheld::Display

namespace Handheld::CoreInternal {

void resetDisplay() {
    using namespace Handheld::Display;
    fontWidth = 9;
    fontHeight = 9;
    font = fontC64;
    color = 0;
    bgcolor = 0;
    invisiblecolor = 0;
    persistence = 0;
    std::memset(frameBuffer, 0, sizeof frameBuffer);
    loadRGBPalette(palettePico);
    cursorX = cursorY = 0;
}

void afterFrameShown() {
    if (!Handheld::Display::persistence) Handheld::Display::clear();
}

}  // namespace Handheld::CoreInternal
