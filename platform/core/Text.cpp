// Text: the cursor and the font's character cells, drawn into the frame
// buffer (FrameBuffer.h) in the current colour and background colour, each
// pixel subject to the invisible colour like a bitmap's.
#include "Handheld.h"
#include "FrameBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Handheld::Display {

namespace {
using CoreInternal::frameBuffer;
using CoreInternal::putPixel;
constexpr int kWidth = CoreInternal::screenWidth;
constexpr int kHeight = CoreInternal::screenHeight;
}  // namespace

void setCursor(int16_t x, int16_t y) {
    cursorX = x;
    cursorY = y;
}

namespace {

// For each glyph row (bit 7 the leftmost pixel), the bits that its set
// pixels replace in the four bytes under a cell, byte k in bits 8k..8k+7: at
// an even column pixels 2k and 2k + 1 are byte k; at an odd column byte 0
// holds pixel 0 in its low nibble and byte k pixels 2k - 1 and 2k (pixel 7
// is the high nibble of a fifth byte).
constexpr uint8_t pairBits[4] = {0x00, 0x0F, 0xF0, 0xFF};
constexpr auto evenColumnMasks = [] {
    std::array<uint32_t, 256> m{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 4; ++k) m[bits] |= uint32_t{pairBits[(bits >> (6 - 2 * k)) & 3]} << (8 * k);
    return m;
}();
constexpr auto oddColumnMasks = [] {
    std::array<uint32_t, 256> m{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        m[bits] = (bits & 0x80) ? 0x0Fu : 0u;
        for (unsigned k = 1; k < 4; ++k) m[bits] |= uint32_t{pairBits[(bits >> (7 - 2 * k)) & 3]} << (8 * k);
    }
    return m;
}();
constexpr uint8_t noGlyph[16] = {};

// The bits of `mask` in the four bytes from d replaced by the colour c in
// every nibble: two halfwords when d is even (the console stores halfwords
// at even addresses), else a byte, a halfword and a byte.
template <bool EvenAddress>
inline void replace4(uint8_t* d, uint32_t mask, uint32_t c) {
    auto half = [](uint8_t* p, uint32_t m, uint32_t v) {
        uint16_t h;
        std::memcpy(&h, __builtin_assume_aligned(p, 2), 2);
        h = static_cast<uint16_t>(h ^ ((h ^ v) & m));
        std::memcpy(__builtin_assume_aligned(p, 2), &h, 2);
    };
    if constexpr (EvenAddress) {
        half(d, mask & 0xFFFF, c);
        half(d + 2, mask >> 16, c);
    } else {
        d[0] = static_cast<uint8_t>(d[0] ^ ((d[0] ^ c) & mask & 0xFF));
        half(d + 1, (mask >> 8) & 0xFFFF, c);
        d[3] = static_cast<uint8_t>(d[3] ^ ((d[3] ^ c) & (mask >> 24)));
    }
}

// Glyph rows r0 .. r1 - 1 of a cell whose first byte in row r0 is `row`,
// only the set pixels, in colour fg.
template <bool OddColumn, bool EvenAddress>
[[gnu::noinline]] void glyphOnly(uint8_t* row, const uint8_t* rows, int r0, int r1, uint8_t fg) {
    const uint32_t c = fg * 0x1111u;
    for (int r = r0; r < r1; ++r, row += bytesPerRow) {
        const unsigned bits = rows[r];
        if (!bits) continue;
        if constexpr (OddColumn) {
            replace4<EvenAddress>(row, oddColumnMasks[bits], c);
            if (bits & 1) row[4] = static_cast<uint8_t>((row[4] & 0x0F) | fg << 4);
        } else {
            replace4<EvenAddress>(row, evenColumnMasks[bits], c);
        }
    }
}

// One character cell: 8 columns of glyph rows plus a ninth row of background,
// each pixel skipped when it is the invisible colour.
void drawCell(int x, int y, const uint8_t* rows, int glyphW, int glyphH) {
    const uint16_t inv = invisiblecolor;
    const uint8_t fg = color & 0x0F, bg = bgcolor & 0x0F;
    const bool fgDrawn = fg != inv, bgDrawn = bg != inv;
    if (!fgDrawn && !bgDrawn) return;

    // A whole 8-pixel-wide cell within the screen's columns, its glyph
    // colour visible: bytes straight into the rows, with the background
    // (both colours visible) or without it (only the glyph's pixels).
    // Anything else goes pixel by pixel below.
    if (glyphW == 8 && x >= 0 && x + 8 <= kWidth && fgDrawn) {
        const int r0 = std::max(0, -y), r1 = std::min(glyphH + 1, kHeight - y);
        uint8_t* row = frameBuffer + (y + r0) * bytesPerRow + (x >> 1);
        auto glyphRow = [&](int r) -> unsigned { return (rows && r < glyphH) ? rows[r] : 0u; };
        if (bgDrawn) {
            // Every pixel drawn: each pair of glyph pixels is one whole byte.
            const uint8_t pv[4] = {static_cast<uint8_t>(bg * 0x11), static_cast<uint8_t>(bg << 4 | fg),
                                   static_cast<uint8_t>(fg << 4 | bg), static_cast<uint8_t>(fg * 0x11)};
            for (int r = r0; r < r1; ++r, row += bytesPerRow) {
                const unsigned bits = glyphRow(r);
                uint8_t* d = row;
                if (x & 1) {
                    d[0] = static_cast<uint8_t>((d[0] & 0xF0) | ((bits & 0x80) ? fg : bg));
                    d[1] = pv[(bits >> 5) & 3];
                    d[2] = pv[(bits >> 3) & 3];
                    d[3] = pv[(bits >> 1) & 3];
                    d[4] = static_cast<uint8_t>((d[4] & 0x0F) | ((bits & 1) ? fg : bg) << 4);
                } else {
                    d[0] = pv[bits >> 6];
                    d[1] = pv[(bits >> 4) & 3];
                    d[2] = pv[(bits >> 2) & 3];
                    d[3] = pv[bits & 3];
                }
            }
            return;
        }
        // Only the glyph's own pixels, through the masks of the bytes they
        // replace.
        const uint8_t* bits = rows ? rows : noGlyph;
        const int r1Glyph = std::min(r1, glyphH);  // the ninth row is background only
        const bool evenAddress = (reinterpret_cast<uintptr_t>(row) & 1) == 0;
        if (x & 1) {
            if (evenAddress) {
                glyphOnly<true, true>(row, bits, r0, r1Glyph, fg);
            } else {
                glyphOnly<true, false>(row, bits, r0, r1Glyph, fg);
            }
        } else if (evenAddress) {
            glyphOnly<false, true>(row, bits, r0, r1Glyph, fg);
        } else {
            glyphOnly<false, false>(row, bits, r0, r1Glyph, fg);
        }
        return;
    }

    for (int r = 0; r <= glyphH; ++r) {
        const int py = y + r;
        if (py < 0 || py >= kHeight) continue;
        const uint8_t bits = (rows && r < glyphH) ? rows[r] : 0;
        for (int c = 0; c < glyphW; ++c) {
            const int px = x + c;
            if (px < 0 || px >= kWidth) continue;
            const bool set = (bits >> (7 - c)) & 1;
            if (set ? fgDrawn : bgDrawn) putPixel(px, py, set ? fg : bg);
        }
    }
}

void printChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
        cursorX = 0;
        cursorY = static_cast<int16_t>(cursorY + fontHeight);
        return;
    }
    if (c == '\r') {
        cursorX = 0;
        return;
    }
    const uint8_t* f = font;
    const int glyphW = f[0], glyphH = f[1], first = f[2], count = f[3];
    if (c < first || c >= first + count) return;  // no glyph: nothing drawn, no advance
    if (cursorX >= kWidth - glyphW) {  // a glyph may not start in the last 8 columns
        cursorX = 0;
        cursorY = static_cast<int16_t>(cursorY + fontHeight);
    }
    drawCell(cursorX, cursorY, f + 4 + (c - first) * glyphH, glyphW, glyphH);
    cursorX = static_cast<int16_t>(cursorX + (c == ' ' ? 5 : fontWidth));
}

}  // namespace

void print(const char* text) {
    if (!text) return;
    for (; *text; ++text) printChar(*text);
}

void print(int number, int base) {
    if (base < 2 || base > 36) base = 10;
    char digits[34];
    int n = 0;
    // Work on the magnitude as unsigned so that INT_MIN prints too.
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        unsigned quotient;
        // Decimal below 81,920 (every number the game prints) by a
        // multiplication, exact there, and not the console's division
        // routine, about 70 cycles a digit.
        if (base == 10 && magnitude < 81920u)
            quotient = (magnitude * 52429u) >> 19;
        else
            quotient = magnitude / static_cast<unsigned>(base);
        const unsigned d = magnitude - quotient * static_cast<unsigned>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude = quotient;
    } while (magnitude);
    if (number < 0) digits[n++] = '-';
    while (n) printChar(digits[--n]);
}

void print(uint8_t x, uint8_t y, const char* text) {
    setCursor(x, y);
    print(text);
}

void print(uint8_t x, uint8_t y, int number, int base) {
    setCursor(x, y);
    print(number, base);
}

}  // namespace Handheld::Display
