// Drawing 4-bit bitmaps into the frame buffer (FrameBuffer.h). Bitmaps are
// the whole cost of most frames on the console, so besides the rule they have
// fast paths written for its Cortex-M0+: no unaligned words, eight low
// registers, one call per bitmap.
//
// The rule. A bitmap is a width byte w, a height byte h and h rows of
// (w + 1) / 2 bytes, two pixels a byte, the left one in the high nibble.
// Drawn at (x, y), its pixel (i, j), 0 <= i < w and 0 <= j < h, is
//
//     v = byte i / 2 of row j: its high nibble when i is even, else its low one
//
// and v is stored at (x + i, y + j) when that point is on the screen and v is
// not the invisible colour (an invisible colour above 15 matches no pixel).
// Nothing else changes: neither the pad nibble of an odd-width row nor any
// pixel beside the bitmap. Every path below gives exactly this, pixel for
// pixel; the display test holds each of them to it at every alignment of the
// source and the destination.
#include "Handheld.h"
#include "FrameBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Handheld::Display {

namespace {

using CoreInternal::frameBuffer;
using CoreInternal::putPixel;
constexpr int kWidth = CoreInternal::screenWidth;
constexpr int kHeight = CoreInternal::screenHeight;

// The source (constant picture data) is read a word at a time once it is on
// a word boundary; the destination is written in bytes and aligned
// halfwords, since the console cannot store unaligned words and frame-buffer
// rows start at any byte.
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

// Whole bytes, nothing invisible, source and destination on the same nibble
// (a bitmap at an even column): `rows` rows of `n` bytes, copied unchanged.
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

// Nothing invisible, the source half a byte off the destination (a bitmap
// at an odd column): `rows` rows of `n` bytes, each destination byte the low
// nibble of one source byte and the high nibble of the next. With `lead`,
// the source's first pixel (high nibble of s[0]) also goes to the low nibble
// before the row; with `tail`, the low nibble of s[n] to the high nibble
// after it.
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

// Whole bytes with an invisible colour, source and destination on the same
// nibble (a bitmap at an even column): copies the nibbles that are not the
// invisible colour, for `rows` rows of `n` bytes; `keep` is the per-byte
// table of keepMasks() and `inv` the invisible colour in every nibble of a
// word. Few live values, so that the console's eight low registers hold the
// loop.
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

// One pixel by the rule: pixel `i` of a source row, at (x, y), unless it is
// the invisible colour. The lone first and last pixels of rows that the
// byte paths leave.
void singlePixel(const uint8_t* src, int i, int16_t x, int y, uint16_t inv) {
    const uint8_t v = src[i >> 1];
    const uint8_t p = (i & 1) ? (v & 0x0F) : (v >> 4);
    if (p != inv) putPixel(x, y, p);
}

// One row with an invisible colour, the source half a byte off the
// destination (a bitmap at an odd column): each destination byte takes the
// low nibble of one source byte and the high nibble of the next, where they
// are visible. Byte by byte through the keep table.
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
        // The lone first and last pixels go with the rows.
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

}  // namespace Handheld::Display
