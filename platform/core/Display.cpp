// The 4-bit frame buffer and everything that draws into it: palettes,
// rectangles, bitmaps and text. Two pixels per byte, the left one in the high
// nibble, the same layout as the game's bitmaps, so that bitmap rows move a
// word of source at a time. Every shape is clipped at every edge. Drawing is
// the whole cost of a frame on the console, so the bitmap and text paths are
// written for its Cortex-M0+: no unaligned words, eight low registers.
#include "Handheld.h"
#include "CoreInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

alignas(4) uint8_t frameBuffer[bufferSize];
uint16_t currentPalette[16];

constexpr int kWidth = width;
constexpr int kHeight = height;

inline void putPixel(int x, int y, uint8_t index) {
    uint8_t& b = frameBuffer[y * bytesPerRow + (x >> 1)];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | index) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
}

// Fills columns x0..x1-1 of row y (already clipped) with one index.
inline void fillSpan(int y, int x0, int x1, uint8_t index) {
    uint8_t* row = frameBuffer + y * bytesPerRow;
    if (x0 & 1) {
        putPixel(x0, y, index);
        ++x0;
    }
    if (x1 & 1) {
        putPixel(x1 - 1, y, index);
        --x1;
    }
    if (x1 > x0) std::memset(row + (x0 >> 1), index * 0x11, static_cast<size_t>((x1 - x0) >> 1));
}

// Rectangle of pixels [x0, x1) x [y0, y1) before clipping, in 32 bits so that
// sums of 16-bit coordinates cannot wrap.
void fillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
    x0 = std::max<int32_t>(x0, 0);
    y0 = std::max<int32_t>(y0, 0);
    x1 = std::min<int32_t>(x1, kWidth);
    y1 = std::min<int32_t>(y1, kHeight);
    if (x0 >= x1 || y0 >= y1) return;
    for (int32_t y = y0; y < y1; ++y) fillSpan(y, x0, x1, index);
}

inline uint8_t drawIndex() { return color & 0x0F; }

// Column x from row y0 to row y1 - 1, clipped: one nibble per row.
void verticalLine(int32_t x, int32_t y0, int32_t y1, uint8_t index) {
    if (x < 0 || x >= kWidth) return;
    y0 = std::max<int32_t>(y0, 0);
    y1 = std::min<int32_t>(y1, kHeight);
    const uint8_t keep = (x & 1) ? 0xF0 : 0x0F;
    const auto value = static_cast<uint8_t>((x & 1) ? index : index << 4);
    uint8_t* p = frameBuffer + y0 * bytesPerRow + (x >> 1);
    int32_t n = y1 - y0;
    for (; n >= 4; n -= 4, p += 4 * bytesPerRow) {
        p[0] = static_cast<uint8_t>((p[0] & keep) | value);
        p[bytesPerRow] = static_cast<uint8_t>((p[bytesPerRow] & keep) | value);
        p[2 * bytesPerRow] = static_cast<uint8_t>((p[2 * bytesPerRow] & keep) | value);
        p[3 * bytesPerRow] = static_cast<uint8_t>((p[3 * bytesPerRow] & keep) | value);
    }
    for (; n > 0; --n, p += bytesPerRow) *p = static_cast<uint8_t>((*p & keep) | value);
}

// Rows of whole bytes. The source (constant picture data) is read a word at
// a time once it is on a word boundary; the destination is written in bytes
// and aligned halfwords, since the console cannot store unaligned words and
// frame-buffer rows start at any byte.
static_assert(std::endian::native == std::endian::little, "the word paths take byte 0 as the low byte");

inline uint32_t loadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, __builtin_assume_aligned(p, 4), 4);
    return w;
}

inline void storeBytes(uint8_t* d, uint32_t w) {
    d[0] = static_cast<uint8_t>(w);
    d[1] = static_cast<uint8_t>(w >> 8);
    d[2] = static_cast<uint8_t>(w >> 16);
    d[3] = static_cast<uint8_t>(w >> 24);
}

// Stores a word at d, which the caller knows to be at an odd address
// (byte, halfword, byte) or at an even one (two halfwords): the console
// stores aligned halfwords in one go, and rows start at any byte.
template <bool OddAddress>
inline void storeWord(uint8_t* d, uint32_t w) {
    if constexpr (OddAddress) {
        d[0] = static_cast<uint8_t>(w);
        const auto middle = static_cast<uint16_t>(w >> 8);
        std::memcpy(__builtin_assume_aligned(d + 1, 2), &middle, 2);
        d[3] = static_cast<uint8_t>(w >> 24);
    } else {
        const auto low = static_cast<uint16_t>(w), high = static_cast<uint16_t>(w >> 16);
        std::memcpy(__builtin_assume_aligned(d, 2), &low, 2);
        std::memcpy(__builtin_assume_aligned(d + 2, 2), &high, 2);
    }
}


inline bool wordAligned(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

// The word loops of copyRows and shiftRows: `groups` words from s to d, d at
// an odd address or an even one.
template <bool OddAddress>
inline void copyWords(uint8_t*& d, const uint8_t*& s, int groups) {
    for (; groups > 0; --groups, s += 4, d += 4) storeWord<OddAddress>(d, loadWord(s));
}

template <bool OddAddress>
inline void shiftWords(uint8_t*& d, const uint8_t*& s, int groups) {
    for (; groups > 0; --groups, s += 4, d += 4) {
        // Read as a big-endian word, the four bytes shift by one nibble
        // with a single shift; the fifth byte's high nibble comes in at the
        // bottom.
        const uint32_t big = __builtin_bswap32(loadWord(s));
        storeWord<OddAddress>(d, __builtin_bswap32(big << 4 | uint32_t{s[4]} >> 4));
    }
}

inline int bytesToWord(const uint8_t* s, int n) { return std::min(n, static_cast<int>(-reinterpret_cast<uintptr_t>(s) & 3)); }

// `rows` rows of `n` whole bytes, unchanged.
[[gnu::noinline]] void copyRows(uint8_t* dstRow, const uint8_t* srcRow, int rows, int stride, int n) {
    for (; rows > 0; --rows, dstRow += bytesPerRow, srcRow += stride) {
        uint8_t* d = dstRow;
        const uint8_t* s = srcRow;
        int k = n;
        for (int head = bytesToWord(s, k); head > 0; --head, --k) *d++ = *s++;
        if (reinterpret_cast<uintptr_t>(d) & 1) {
            copyWords<true>(d, s, k >> 2);
        } else {
            copyWords<false>(d, s, k >> 2);
        }
        for (k &= 3; k > 0; --k) *d++ = *s++;
    }
}

// `rows` rows of `n` bytes that start half a byte into the source: each
// destination byte takes the low nibble of one source byte and the high
// nibble of the next. Nothing is invisible here. With `lead`, the source's
// first pixel (high nibble of s[0]) also goes to the low nibble before the
// row; with `tail`, the low nibble of s[n] to the high nibble after it.
[[gnu::noinline]] void shiftRows(uint8_t* dstRow, const uint8_t* srcRow, int rows, int stride, int n, bool lead,
                                 bool tail) {
    for (; rows > 0; --rows, dstRow += bytesPerRow, srcRow += stride) {
        uint8_t* d = dstRow;
        const uint8_t* s = srcRow;
        if (lead) d[-1] = static_cast<uint8_t>((d[-1] & 0xF0) | s[0] >> 4);
        if (tail) d[n] = static_cast<uint8_t>((d[n] & 0x0F) | s[n] << 4);
        int k = n;
        for (int head = bytesToWord(s, k); head > 0; --head, --k, ++s) *d++ = static_cast<uint8_t>(s[0] << 4 | s[1] >> 4);
        if (reinterpret_cast<uintptr_t>(d) & 1) {
            shiftWords<true>(d, s, k >> 2);
        } else {
            shiftWords<false>(d, s, k >> 2);
        }
        for (k &= 3; k > 0; --k, ++s) *d++ = static_cast<uint8_t>(s[0] << 4 | s[1] >> 4);
    }
}

// Copies the nibbles that are not the invisible colour, for `rows` rows of
// `n` bytes; `keep` is the per-byte table of keepMasks() and `inv` the
// invisible colour in every nibble of a word. One call per bitmap, and few
// live values, so that the console's eight low registers hold the loop.
[[gnu::noinline]] void maskRows(uint8_t* dstRow, const uint8_t* srcRow, int rows, int stride, int n, const uint8_t* keep,
                                uint32_t inv) {
    for (; rows > 0; --rows, dstRow += bytesPerRow, srcRow += stride) {
        uint8_t* d = dstRow;
        const uint8_t* s = srcRow;
        const uint8_t* end = s + n;
        auto one = [&] {
            const uint8_t v = *s++;
            const uint8_t m = keep[v];
            *d = static_cast<uint8_t>((*d & m) | (v & ~m));
            ++d;
        };
        while (s < end && !wordAligned(s)) one();
        for (const uint8_t* wordsEnd = s + ((end - s) & ~3); s < wordsEnd; s += 4, d += 4) {
            // Eight pixels at once: a group with no invisible nibble is
            // stored without reading the buffer back, one with nothing
            // visible skipped. Bit 0 of each nibble of t: the nibble is not
            // the invisible colour.
            const uint32_t w = loadWord(s);
            uint32_t t = w ^ inv;
            t |= t >> 1;
            t |= t >> 2;
            t &= 0x11111111u;
            if (t == 0x11111111u) {
                storeBytes(d, w);
            } else if (t) {
                const uint32_t visible = t * 0xFu;
                const uint32_t old = uint32_t{d[0]} | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24;
                storeBytes(d, (old & ~visible) | (w & visible));
            }
        }
        while (s < end) one();
    }
}

// For each source byte, the bits of the destination byte to keep: those of
// a nibble that holds the invisible colour. Built when a bitmap is drawn
// with a new invisible colour, so that the per-byte work has no branches.
uint8_t keepTable[256];
uint16_t keepTableFor = 0xFFFF;

const uint8_t* keepMasks() {
    if (keepTableFor != invisiblecolor) {
        keepTableFor = invisiblecolor;
        for (int v = 0; v < 256; ++v)
            keepTable[v] = static_cast<uint8_t>(((v >> 4) == invisiblecolor ? 0xF0 : 0) | ((v & 15) == invisiblecolor ? 0x0F : 0));
    }
    return keepTable;
}

// Pixel `i` of a source row, at (x, y), unless it is the invisible colour.
void singlePixel(const uint8_t* src, int i, int16_t x, int y, uint16_t inv) {
    const uint8_t v = src[i >> 1];
    const uint8_t p = (i & 1) ? (v & 0x0F) : (v >> 4);
    if (p != inv) putPixel(x, y, p);
}

// A row that starts half a byte into the source, with the invisible colour
// live: each destination byte takes the low nibble of one source byte and the
// high nibble of the next, where they are visible. (No screen of the game
// draws such a row; bitmaps at odd columns come only in the outro, which
// draws everything.)
[[gnu::noinline]] void shiftRow(uint8_t* d, const uint8_t* s, int n, const uint8_t* keep) {
    unsigned prev = s[0];
    for (int k = 0; k < n; ++k) {
        const unsigned next = s[k + 1];
        const auto v = static_cast<uint8_t>(prev << 4 | next >> 4);
        const uint8_t m = keep[v];
        d[k] = static_cast<uint8_t>((d[k] & m) | (v & ~m));
        prev = next;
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
    // Eight words a store loop: the console's memset does four.
    const uint32_t fill = (bgcolor & 0x0Fu) * 0x11111111u;
    static_assert(sizeof frameBuffer % 32 == 0);
    for (uint8_t* p = frameBuffer; p < frameBuffer + sizeof frameBuffer; p += 32) {
        uint32_t block[8] = {fill, fill, fill, fill, fill, fill, fill, fill};
        std::memcpy(__builtin_assume_aligned(p, 4), block, sizeof block);
    }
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
    fillBox(x0, y0, x1 + 1, y0 + 1, c);
    fillBox(x0, y1, x1 + 1, y1 + 1, c);
    verticalLine(x0, y0 + 1, y1, c);
    if (x1 != x0) verticalLine(x1, y0 + 1, y1, c);
}

void drawBitmap(int16_t x, int16_t y, const uint8_t* bitmap) {
    const int w = bitmap[0], h = bitmap[1];
    const int stride = (w + 1) >> 1;
    const int i0 = std::max(0, -int{x}), i1 = std::min(w, kWidth - x);
    const int j0 = std::max(0, -int{y}), j1 = std::min(h, kHeight - y);
    if (i0 >= i1 || j0 >= j1) return;
    const uint16_t inv = invisiblecolor;
    const bool opaque = inv > 15;
    const uint8_t* keep = opaque ? nullptr : keepMasks();
    const uint32_t invisibleRepeated = (inv & 0x0F) * 0x11111111u;

    // Every row is cut the same way, so the cut is worked out once: a lone
    // pixel that brings the destination to a byte boundary, whole bytes
    // (straight from the source when it is on a byte boundary too, else
    // from two neighbouring source bytes' nibbles), and a lone last pixel.
    const bool lead = (x + i0) & 1;
    const int first = i0 + lead;
    const int pairs = (i1 - first) >> 1;
    const int last = first + 2 * pairs;
    const bool tail = last < i1;
    const bool aligned = (first & 1) == 0;
    const int16_t leadX = static_cast<int16_t>(x + i0), tailX = static_cast<int16_t>(x + last);

    const uint8_t* src = bitmap + 2 + j0 * stride;
    uint8_t* dst = frameBuffer + (y + j0) * bytesPerRow + ((x + first) >> 1);
    const uint8_t* s = src + (first >> 1);
    const int rows = j1 - j0;
    if (aligned) {
        if (opaque) {
            copyRows(dst, s, rows, stride, pairs);
        } else {
            maskRows(dst, s, rows, stride, pairs, keep, invisibleRepeated);
        }
    } else if (opaque) {
        // A tile at an odd column (the outro's): its lone first and last
        // pixels go with the rows.
        shiftRows(dst, s, rows, stride, pairs, lead, tail);
        return;
    } else {
        for (int r = 0; r < rows; ++r) shiftRow(dst + r * bytesPerRow, s + r * stride, pairs, keep);
    }
    if (!lead && !tail) return;
    for (int dy = y + j0; dy < y + j1; ++dy, src += stride) {
        if (lead) singlePixel(src, i0, leadX, dy, inv);
        if (tail) singlePixel(src, last, tailX, dy, inv);
    }
}

void setCursor(int16_t x, int16_t y) {
    cursorX = x;
    cursorY = y;
}

namespace {

// One character cell: 8 columns of glyph rows plus a ninth row of background,
// each pixel skipped when it is the invisible colour.
void drawCell(int x, int y, const uint8_t* rows, int glyphW, int glyphH) {
    const uint16_t inv = invisiblecolor;
    const uint8_t fg = color & 0x0F, bg = bgcolor & 0x0F;
    const bool fgDrawn = fg != inv, bgDrawn = bg != inv;
    if (!fgDrawn && !bgDrawn) return;

    // A whole cell across the screen, in one of the two ways the game draws
    // text (both colours visible, or only the glyph): bytes straight into
    // the row. Anything else goes pixel by pixel below.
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
        // Only the glyph's own pixels: pairs with none set are left alone.
        const auto ff = static_cast<uint8_t>(fg * 0x11);
        static constexpr uint8_t replaced[4] = {0x00, 0x0F, 0xF0, 0xFF};
        auto pair = [&](uint8_t& b, unsigned p) {
            if (p) b = static_cast<uint8_t>((b & ~replaced[p]) | (ff & replaced[p]));
        };
        for (int r = r0; r < r1; ++r, row += bytesPerRow) {
            const unsigned bits = glyphRow(r);
            if (!bits) continue;
            uint8_t* d = row;
            if (x & 1) {
                pair(d[0], (bits >> 7) & 1);
                pair(d[1], (bits >> 5) & 3);
                pair(d[2], (bits >> 3) & 3);
                pair(d[3], (bits >> 1) & 3);
                pair(d[4], (bits & 1) << 1);
            } else {
                pair(d[0], bits >> 6);
                pair(d[1], (bits >> 4) & 3);
                pair(d[2], (bits >> 2) & 3);
                pair(d[3], bits & 3);
            }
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
        const unsigned d = magnitude % static_cast<unsigned>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= static_cast<unsigned>(base);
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
