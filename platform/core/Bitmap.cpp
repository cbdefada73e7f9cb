// Drawing 4-bit bitmaps into the frame buffer (FrameBuffer.h). Bitmaps are
// most of the cost of a frame on the console, so besides the rule there is a
// fast way to meet it, written for its Cortex-M0+: aligned words only, few
// live values for its eight low registers, one call per class of rows.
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
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace Handheld::Display {

namespace {

using CoreInternal::frameBuffer;
constexpr int kWidth = CoreInternal::screenWidth;
constexpr int kHeight = CoreInternal::screenHeight;

// How the rule is met fast: every row goes through the frame buffer in
// aligned 32-bit words, read once and written once, and the source is read
// in aligned words too (the console can do neither load nor store of a word
// at an unaligned address). The source words are funnel-shifted by whole
// nibbles into the destination's alignment; eight pixels are then merged at
// once under a mask with one nibble of ones per pixel that is drawn. The
// pixels of the first and last words of a row that lie beside the row are
// masked out, so rows of any width at any column go the same way.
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
constexpr auto fromPixel = [] {
    std::array<uint32_t, 8> m{};
    for (int k = 0; k < 8; ++k)
        for (int i = k; i < 8; ++i) m[k] |= pixelMask(i);
    return m;
}();
constexpr auto belowPixel = [] {
    std::array<uint32_t, 9> m{};
    for (int k = 0; k <= 8; ++k)
        for (int i = 0; i < k; ++i) m[k] |= pixelMask(i);
    return m;
}();

// The eight source pixels that start Shift pixels into word a (and go on
// into b, the word after it). Whole bytes move as bytes; a shift by an odd
// number of pixels works on the byte-reversed words, where the pixels are
// in order.
template <unsigned Shift>
inline uint32_t funnel(uint32_t a, uint32_t b) {
    if constexpr (Shift == 0) {
        return a;
    } else if constexpr (Shift % 2 == 0) {
        return a >> (4 * Shift) | b << (32 - 4 * Shift);
    } else {
        return __builtin_bswap32(__builtin_bswap32(a) << (4 * Shift) | __builtin_bswap32(b) >> (32 - 4 * Shift));
    }
}

// One nibble of ones for each pixel of v that is not the invisible colour
// (inv holds it in every nibble): fold each nibble of v ^ inv into its low
// bit, then widen the bit back to the nibble.
inline uint32_t visibleMask(uint32_t v, uint32_t inv) {
    uint32_t t = v ^ inv;
    t |= t >> 1;
    t |= t >> 2;
    return (t & 0x11111111u) * 0xFu;
}

// The rows of one bitmap that share their alignment, and so their shift and
// their edge masks: `rows` rows from d and s on (d a destination word, s a
// source word), `words` destination words each, the row's pixels in the
// first and the last word given by `first` and `last`. Each row reads
// words + (Shift != 0) source words, all inside the bitmap (drawBitmap sends
// a row whose words would reach outside it through a copy). With an
// invisible colour, a destination word that holds only that colour (inv, in
// every nibble) takes the source word as it is: its invisible pixels are
// the colour already there.
struct RowClass {
    uint8_t* d;
    const uint8_t* s;
    int rows, words;
    int dStep, sStep;
    uint32_t first, last, inv;
};

template <unsigned Shift, bool Masked>
[[gnu::always_inline]] inline void blendRow(uint8_t* d, const uint8_t* s, int words, uint32_t first, uint32_t last,
                                            uint32_t inv) {
    uint32_t a = Shift ? loadWord(s) : 0;
    auto next = [&] {
        s += 4;
        if constexpr (Shift == 0) {
            return loadWord(s - 4);
        } else {
            const uint32_t b = loadWord(s);
            const uint32_t v = funnel<Shift>(a, b);
            a = b;
            return v;
        }
    };
    auto edge = [&](uint32_t v, uint32_t mask) {
        const uint32_t old = loadWord(d);
        if (Masked && old != inv) mask &= visibleMask(v, inv);
        storeWord(d, old ^ ((old ^ v) & mask));
        d += 4;
    };
    if (words == 1) {
        edge(next(), first & last);
        return;
    }
    edge(next(), first);
    for (uint8_t* end = d + 4 * (words - 2); d != end; d += 4) {
        uint32_t v = next();
        if constexpr (Masked) {
            const uint32_t old = loadWord(d);
            if (old != inv) v = old ^ ((old ^ v) & visibleMask(v, inv));
        }
        storeWord(d, v);
    }
    edge(next(), last);
}

template <unsigned Shift, bool Masked>
[[gnu::noinline]] void blendRows(const RowClass& c) {
    // Copies, so that the stores into the buffer cannot be taken to change them.
    uint8_t* d = c.d;
    const uint8_t* s = c.s;
    const int words = c.words, dStep = c.dStep, sStep = c.sStep;
    const uint32_t first = c.first, last = c.last, inv = c.inv;
    for (int n = c.rows; n > 0; --n, d += dStep, s += sStep) blendRow<Shift, Masked>(d, s, words, first, last, inv);
}

using RowsFn = void (*)(const RowClass&);

template <bool Masked, size_t... Shift>
constexpr std::array<RowsFn, 8> rowFunctions(std::index_sequence<Shift...>) {
    return {&blendRows<Shift, Masked>...};
}
constexpr std::array<RowsFn, 8> opaqueRows = rowFunctions<false>(std::make_index_sequence<8>());
constexpr std::array<RowsFn, 8> maskedRows = rowFunctions<true>(std::make_index_sequence<8>());

inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

void drawBitmap(int16_t x, int16_t y, const uint8_t* bitmap) {
    const int w = bitmap[0], h = bitmap[1];
    const int stride = (w + 1) >> 1;
    const int i0 = std::max(0, -int{x}), i1 = std::min(w, kWidth - x);
    const int j0 = std::max(0, -int{y}), j1 = std::min(h, kHeight - y);
    if (i0 >= i1 || j0 >= j1) return;
    const uint16_t inv = invisiblecolor;
    const std::array<RowsFn, 8>& rowsBy = inv > 15 ? opaqueRows : maskedRows;
    const int count = i1 - i0, rows = j1 - j0;

    // Positions in nibbles: twice the byte address, plus one for a low
    // nibble, so that a word boundary is a multiple of 8. A row of the
    // buffer is 4 mod 8 nibbles, a row of the bitmap 0, 2, 4 or 6: the
    // alignment of the rows repeats every 2 rows, or every 4 when the
    // bitmap's rows have an odd number of bytes.
    const int period = std::min(rows, (stride & 1) ? 4 : 2);
    const uintptr_t bufferStart = address(frameBuffer), bitmapStart = address(bitmap);
    RowClass c;
    c.dStep = period * bytesPerRow;
    c.sStep = period * stride;
    c.inv = (inv & 0x0F) * 0x11111111u;
    const uint8_t* objectEnd = bitmap + 2 + stride * h;
    for (int k = 0; k < period; ++k) {
        const uintptr_t dst = 2 * address(frameBuffer + (y + j0 + k) * bytesPerRow) + static_cast<uintptr_t>(x + i0);
        const uintptr_t src = 2 * address(bitmap + 2 + (j0 + k) * stride) + static_cast<uintptr_t>(i0);
        const auto lead = static_cast<unsigned>(dst & 7);
        const uintptr_t from = src - lead;  // the source pixel for the first word's pixel 0
        const uintptr_t end = dst + count - 1;
        c.words = static_cast<int>((end >> 3) - (dst >> 3)) + 1;
        c.first = fromPixel[lead];
        c.last = belowPixel[(end & 7) + 1];
        c.d = frameBuffer + (((dst >> 3) << 2) - bufferStart);
        c.s = bitmap + (((from >> 3) << 2) - bitmapStart);
        const RowsFn draw = rowsBy[from & 7];
        const int n = (rows - k + period - 1) / period;
        const int readBytes = 4 * (c.words + ((from & 7) != 0));
        const uint8_t* rowStart = bitmap + ((src >> 1) - bitmapStart);
        const auto rowBytes = static_cast<size_t>(((src + count + 1) >> 1) - (src >> 1));
        // Only rows near the first and the last can read words outside the
        // bitmap: those go through a copy of their own bytes at the same
        // alignment, with zeros around them.
        auto sAt = [&](int r) { return c.s + r * c.sStep; };
        int lo = 0, hi = n;
        while (lo < n && sAt(lo) < bitmap) ++lo;
        while (hi > lo && sAt(hi - 1) + readBytes > objectEnd) --hi;
        auto copied = [&](int r) {
            alignas(4) uint8_t copy[4 * (width / 8 + 4)];
            const uint8_t* row = rowStart + r * c.sStep;
            std::memset(copy, 0, static_cast<size_t>(readBytes));
            std::memcpy(copy + (row - sAt(r)), row, rowBytes);
            RowClass one = c;
            one.d += r * c.dStep;
            one.s = copy;
            one.rows = 1;
            draw(one);
        };
        for (int r = 0; r < lo; ++r) copied(r);
        RowClass middle = c;
        middle.d += lo * c.dStep;
        middle.s = sAt(lo);
        middle.rows = hi - lo;
        if (middle.rows > 0) draw(middle);
        for (int r = hi; r < n; ++r) copied(r);
    }
}

}  // namespace Handheld::Display
