// Text: the cursor and the font's character cells, drawn into the frame
// buffer (FrameBuffer.h) in the current colour and background colour, each
// pixel subject to the invisible colour like a bitmap's.
#include "Handheld.h"
#include "FrameBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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

// A string's colours, as whole words of nibbles.
struct Pen {
    uint32_t fg;        // the glyph colour in every nibble
    uint32_t bg;        // the background colour in every nibble
    uint32_t contrast;  // fg ^ bg
};

// One row of a cell, in the words of the buffer: the cell's pixel 0 is pixel
// O of the word at w (pixel k of a word is its nibble k ^ 1), so that the
// cell lies in that word, and in the next one when O is above 0. Only the
// glyph's pixels (Both false), or all eight, glyph and background (Both).
template <unsigned O, bool Both>
[[gnu::always_inline]] inline void cellRow(uint8_t* w, unsigned bits, Pen pen) {
    using CoreInternal::loadWord;
    using CoreInternal::storeWord;
    constexpr unsigned shift = 8 * (O / 2);  // the byte of the word the cell starts in
    // The glyph's pixels in the first word and in the second.
    uint32_t m0, m1 = 0;
    if constexpr (O % 2 == 0) {
        const uint32_t m = evenColumnMasks[bits];
        m0 = m << shift;
        if constexpr (shift != 0) m1 = m >> (32 - shift);
    } else {
        const uint32_t m = oddColumnMasks[bits];
        m0 = m << shift;
        if constexpr (shift != 0) m1 = m >> (32 - shift);
        m1 |= (0u - (bits & 1)) & (0xF0u << shift);
    }
    if constexpr (!Both) {
        // A word the row's glyph pixels miss is left alone (narrow glyphs,
        // such as the digits, miss one of the two in most rows).
        if (O < 4 || m0) storeWord(w, (loadWord(w) & ~m0) | (pen.fg & m0));
        if (O != 0 && m1) storeWord(w + 4, (loadWord(w + 4) & ~m1) | (pen.fg & m1));
    } else if constexpr (O % 2 == 0) {
        // Whole bytes: the cell's four, stored as they fall on the
        // console's halfwords.
        const uint32_t v = pen.bg ^ (evenColumnMasks[bits] & pen.contrast);
        uint8_t* d = w + O / 2;
        if constexpr (O == 0) {
            storeWord(d, v);
        } else if constexpr (O == 4) {
            const auto lo = static_cast<uint16_t>(v), hi = static_cast<uint16_t>(v >> 16);
            std::memcpy(__builtin_assume_aligned(d, 2), &lo, 2);
            std::memcpy(__builtin_assume_aligned(d + 2, 2), &hi, 2);
        } else {
            const auto mid = static_cast<uint16_t>(v >> 8);
            d[0] = static_cast<uint8_t>(v);
            std::memcpy(__builtin_assume_aligned(d + 1, 2), &mid, 2);
            d[3] = static_cast<uint8_t>(v >> 24);
        }
    } else {
        // An odd column: the cell's eight pixels are whole nibbles of the
        // two words in pixel order (their bytes reversed), O nibbles into
        // the first; each word merged under its part of the cell.
        const uint32_t p = __builtin_bswap32(pen.bg ^ (evenColumnMasks[bits] & pen.contrast));
        constexpr unsigned r = 4 * O;
        constexpr uint32_t cell0 = __builtin_bswap32(~0u >> r), cell1 = __builtin_bswap32(~0u << (32 - r));
        storeWord(w, (loadWord(w) & ~cell0) | __builtin_bswap32(p >> r));
        storeWord(w + 4, (loadWord(w + 4) & ~cell1) | __builtin_bswap32(p << (32 - r)));
    }
}

// From one row's word to the next row's: a row is 27 and a half words, so
// the cell's pixel 0 moves four pixels on and back.
template <unsigned O>
constexpr int nextRow = O < 4 ? 4 * 27 : 4 * 28;

// Rows r .. end - 1 of a cell of `height` glyph rows and its background row
// (row `height`), row r's word at w: a cell cut by the top or the bottom of
// the screen, or of a font whose glyphs are not 8 rows high. Glyph row 0
// starts at pixel O of its word, and so do the other even rows; odd rows at
// O ^ 4.
template <unsigned O, bool Both>
[[gnu::noinline]] void cutCell(uint8_t* w, const uint8_t* glyph, int r, int end, int height, uint32_t fg, uint32_t bg) {
    const Pen pen{fg, bg, fg ^ bg};
    constexpr unsigned P = O ^ 4;
    const int glyphEnd = std::min(end, height);
    for (; r < glyphEnd; ++r) {
        const unsigned bits = glyph[r];
        if (r & 1) {
            if (Both || bits) cellRow<P, Both>(w, bits, pen);
            w += nextRow<P>;
        } else {
            if (Both || bits) cellRow<O, Both>(w, bits, pen);
            w += nextRow<O>;
        }
    }
    if (Both && r < end) {
        if (r & 1)
            cellRow<P, Both>(w, 0, pen);
        else
            cellRow<O, Both>(w, 0, pen);
    }
}

// A whole cell of 8 glyph rows and the background row, straight through.
template <unsigned O, bool Both, int... R>
void wholeCellRows(uint8_t* w, const uint8_t* glyph, Pen pen, std::integer_sequence<int, R...>) {
    auto row = [&]<unsigned Q>(unsigned bits) {
        if (Both || bits) cellRow<Q, Both>(w, bits, pen);
        w += nextRow<Q>;
#if HANDHELD_CORTEX_M0
        // The row's own address in a register: Thumb-1 reaches bytes only
        // 31 and halfwords 62 past one, and the cell's rows span 970.
        asm("" : "+l"(w));
#endif
    };
    (row.template operator()<(R & 1) ? O ^ 4 : O>(glyph[R]), ...);
    if constexpr (Both) cellRow<O, Both>(w, 0, pen);
}
template <unsigned O, bool Both>
[[gnu::noinline]] void wholeCell(uint8_t* w, const uint8_t* glyph, uint32_t fg, uint32_t bg) {
    wholeCellRows<O, Both>(w, glyph, Pen{fg, bg, fg ^ bg}, std::make_integer_sequence<int, 8>{});
}

using CutCell = void (*)(uint8_t*, const uint8_t*, int, int, int, uint32_t, uint32_t);
using WholeCell = void (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t);
struct CellPaths {
    std::array<WholeCell, 8> whole;
    std::array<CutCell, 8> cut;
};
template <bool Both, unsigned... O>
constexpr CellPaths cellPaths(std::integer_sequence<unsigned, O...>) {
    return {{wholeCell<O, Both>...}, {cutCell<O, Both>...}};
}
// By whether the background is drawn, and the pixel of its word that the
// cell's glyph row 0 starts at.
constexpr CellPaths cellPath[2] = {cellPaths<false>(std::make_integer_sequence<unsigned, 8>{}),
                                   cellPaths<true>(std::make_integer_sequence<unsigned, 8>{})};

// A cell that the whole-cell rows do not draw: cut by the top or the bottom
// of the screen, through its rows; cut by a side, of a glyph not 8 wide, or
// its glyph's colour invisible, pixel by pixel.
[[gnu::noinline]] void drawOtherCell(int x, int y, const uint8_t* rows, int glyphW, int glyphH) {
    const uint16_t inv = invisiblecolor;
    const uint8_t fg = color & 0x0F, bg = bgcolor & 0x0F;
    const bool fgDrawn = fg != inv, bgDrawn = bg != inv;
    if (fgDrawn && glyphW == 8 && x >= 0 && x <= kWidth - 8) {
        const int r0 = std::max(0, -y), r1 = std::min(glyphH + 1, kHeight - y);
        if (r0 < r1) {
            const int at = (y + r0) * 2 * bytesPerRow + x;  // in pixels from the buffer's start
            const unsigned o = static_cast<unsigned>((at & 7) ^ ((r0 & 1) * 4));
            cellPath[bgDrawn].cut[o](frameBuffer + 4 * (at >> 3), rows, r0, r1, glyphH, fg * 0x11111111u, bg * 0x11111111u);
        }
        return;
    }
    for (int r = std::max(0, -y); r <= glyphH; ++r) {
        const int py = y + r;
        if (py >= kHeight) break;
        const unsigned bits = r < glyphH ? rows[r] : 0u;
        for (int c = 0; c < glyphW; ++c) {
            const int px = x + c;
            if (px < 0 || px >= kWidth) continue;
            const bool set = (bits >> (7 - c)) & 1;
            if (set ? fgDrawn : bgDrawn) putPixel(px, py, set ? fg : bg);
        }
    }
}

// The text from the cursor in one pass: the colours and the font read once,
// each character's cell drawn straight from its glyph rows, the cursor
// moved as it goes (a glyph may not start in the last 8 columns).
void printText(const char* text) {
    const uint16_t inv = invisiblecolor;
    const uint8_t fg = color & 0x0F, bg = bgcolor & 0x0F;
    const bool fgDrawn = fg != inv, bgDrawn = bg != inv;
    const uint32_t fgWord = fg * 0x11111111u, bgWord = bg * 0x11111111u;
    const std::array<WholeCell, 8>& whole = cellPath[bgDrawn].whole;
    const uint8_t* const f = font;
    const int glyphW = f[0], glyphH = f[1], first = f[2], count = f[3];
    const uint8_t* const glyphs = f + 4;
    const int wrapAt = kWidth - glyphW, advance = fontWidth;
    // Characters first .. first + quick - 1 are glyphs and nothing else; the
    // others (the end, line controls, characters without a glyph, and every
    // character of a font whose glyphs reach down to the line controls) are
    // sorted out apart.
    const unsigned quick = first > '\r' ? static_cast<unsigned>(count) : 0u;
    int x = cursorX;  // below wrapAt + advance, so never beyond 16 bits
    auto y = cursorY;
    // The least x at which the line's cells are whole cells (8 x 9, on the
    // screen's rows, the glyph's colour drawn), beyond any x when they are
    // not; and where the line starts, in pixels from the buffer's start.
    // Worked out again when the line changes.
    int wholeFrom = 0, lineAt = 0;
    auto newLine = [&] {
        const bool wholeLine = fgDrawn && glyphW == 8 && glyphH == 8 && y >= 0 && y <= kHeight - 9;
        wholeFrom = wholeLine ? 0 : kWidth;
        lineAt = y * 2 * bytesPerRow;
    };
    newLine();
    for (;;) {
        const unsigned c = static_cast<unsigned char>(*text++);
        const unsigned index = c - static_cast<unsigned>(first);
        if (index >= quick) {
            if (c == 0) break;
            if (c == '\n' || c == '\r') {
                x = 0;
                if (c == '\n') {
                    y = static_cast<int16_t>(y + fontHeight);
                    newLine();
                }
                continue;
            }
            if (index >= static_cast<unsigned>(count)) continue;  // no glyph: nothing drawn, no advance
        }
        if (x >= wrapAt) {
            x = 0;
            y = static_cast<int16_t>(y + fontHeight);
            newLine();
        }
        const uint8_t* rows = glyphs + index * glyphH;
        if (x >= wholeFrom) {
            const int at = lineAt + x;
            whole[at & 7](frameBuffer + 4 * (at >> 3), rows, fgWord, bgWord);
        } else if (fgDrawn || bgDrawn) {
            drawOtherCell(x, y, rows, glyphW, glyphH);
        }
        x += c == ' ' ? 5 : advance;
    }
    cursorX = static_cast<int16_t>(x);
    cursorY = y;
}

}  // namespace

void print(const char* text) {
    if (text) printText(text);
}

void print(int number, int base) {
    if (base < 2 || base > 36) base = 10;
    char digits[34];
    char* p = digits + 33;  // filled from the end, the last digit first
    *p = 0;
    // Work on the magnitude as unsigned so that INT_MIN prints too.
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    if (base == 10 && magnitude < 81920u) {
        // Decimal below 81,920 (every number the game prints) by a
        // multiplication, exact there, and not the console's division
        // routine, about 70 cycles a digit.
        do {
            const unsigned quotient = (magnitude * 52429u) >> 19;
            *--p = static_cast<char>('0' + magnitude - quotient * 10);
            magnitude = quotient;
        } while (magnitude);
    } else {
        const auto b = static_cast<unsigned>(base);
        do {
            const unsigned quotient = magnitude / b, d = magnitude - quotient * b;
            *--p = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
            magnitude = quotient;
        } while (magnitude);
    }
    if (number < 0) *--p = '-';
    printText(p);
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
