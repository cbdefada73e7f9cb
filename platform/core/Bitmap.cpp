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
// pixel: the display test holds the portable code to it at every alignment
// of the source and the destination, and the firmware check holds the
// console's own Thumb code for the classes of rows it takes (rows of six
// words above all: a 40-pixel tile) to it, frame by frame against the host
// build.
#include "Handheld.h"
#include "FrameBuffer.h"
#include "BitmapRows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#if HANDHELD_CORTEX_M0
// The firmware's memory, from its linker script (flash from address 0).
extern "C" const uint8_t __flash_size[], __ram_size[], __stack_top[];
#endif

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

using CoreInternal::belowPixel;
using CoreInternal::fromPixel;
using CoreInternal::loadWord;
using CoreInternal::storeWord;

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

// RowClass (BitmapRows.h): the rows of one bitmap that share their
// alignment.
using CoreInternal::RowClass;
#if HANDHELD_CORTEX_M0
using namespace CoreInternal;
#endif

// Where a row reads from: a pointer, or an offset from the bitmap's start
// when the row is guarded.
template <bool Guarded>
using Source = std::conditional_t<Guarded, intptr_t, const uint8_t*>;

inline uint32_t sourceWord(const uint8_t* p, const uint8_t*, const uint8_t*) { return loadWord(p); }
inline uint32_t sourceWord(intptr_t at, const uint8_t* start, const uint8_t* end) {
    const intptr_t size = end - start;
    if (at >= 0 && at + 4 <= size) return loadWord(start + at);
    uint32_t w = 0;
    for (intptr_t k = 0; k < 4; ++k)
        if (at + k >= 0 && at + k < size) w |= uint32_t{start[at + k]} << (8 * k);
    return w;
}

template <bool Guarded>
inline Source<Guarded> rowSource(const RowClass& c) {
    if constexpr (Guarded)
        return c.sAt;
    else
        return c.s;
}


template <unsigned Shift, bool Masked, bool Guarded, int Words = 0>
[[gnu::always_inline]] inline void blendRow(uint8_t* d, Source<Guarded> s, const RowClass& c) {
    const int words = Words ? Words : c.words;
    const uint32_t inv = c.inv;
    uint32_t a = Shift ? sourceWord(s, c.start, c.end) : 0;
    auto next = [&] {
        s += 4;
        if constexpr (Shift == 0) {
            return sourceWord(s - 4, c.start, c.end);
        } else {
            const uint32_t b = sourceWord(s, c.start, c.end);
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
        edge(next(), c.first & c.last);
        return;
    }
    edge(next(), c.first);
    for (uint8_t* end = d + 4 * (words - 2); d != end; d += 4) {
        uint32_t v = next();
        if constexpr (Masked) {
            const uint32_t old = loadWord(d);
            if (old != inv) v = old ^ ((old ^ v) & visibleMask(v, inv));
        }
        storeWord(d, v);
    }
    edge(next(), c.last);
}

// Rows of Words words. Apart from blendRows, so that its loop for other
// lengths is compiled as it would be without this one.
template <unsigned Shift, bool Masked, bool Guarded, int Words>
[[gnu::noinline]] void knownLengthRows(const RowClass& c) {
    const RowClass k = c;
    uint8_t* d = k.d;
    Source<Guarded> s = rowSource<Guarded>(k);
    for (int n = k.rows; n > 0; --n, d += k.dStep, s += k.sStep) blendRow<Shift, Masked, Guarded, Words>(d, s, k);
}

template <unsigned Shift, bool Masked, bool Guarded>
[[gnu::noinline]] void blendRows(const RowClass& c) {
    // A copy, so that the stores into the buffer cannot be taken to change it.
    const RowClass k = c;
#if HANDHELD_CORTEX_M0
    if constexpr (Masked && !Guarded && Shift != 0) {
        if (k.words > 2 && k.rows > 0) {
            maskedRows<Shift>(k.d, k.s, k.rows, k.words, k.dStep, k.sStep, k.first, k.last, k.inv);
            return;
        }
    }
    if constexpr (!Masked && !Guarded && Shift != 0) {
        if (k.words > 2 && k.rows > 0) {
            opaqueRows<Shift>(k.d, k.s, k.rows, k.words, k.dStep, k.sStep, k.first, k.last);
            return;
        }
    }
#endif
    uint8_t* d = k.d;
    Source<Guarded> s = rowSource<Guarded>(k);
#if !HANDHELD_CORTEX_M0 && !defined(__wasm__)
    // A tile's rows (40 pixels: six words, or five at a word boundary) with
    // their length known, so that the compiler unrolls them. (The console
    // draws those in its own instructions above; there this would only
    // take flash. In the browser's module the copies would cost more to
    // download than they save: a frame takes well under a millisecond.)
    constexpr int tileWords = Shift == 0 ? 5 : 6;
    if (k.words == tileWords) {
        knownLengthRows<Shift, Masked, Guarded, tileWords>(k);
        return;
    }
#endif
    for (int n = k.rows; n > 0; --n, d += k.dStep, s += k.sStep) blendRow<Shift, Masked, Guarded>(d, s, k);
}

using RowsFn = void (*)(const RowClass&);

template <bool Masked, bool Guarded, size_t... Shift>
constexpr std::array<RowsFn, 8> rowFunctions(std::index_sequence<Shift...>) {
    return {&blendRows<Shift, Masked, Guarded>...};
}
// By invisible colour (none, some) and guarding, then by shift.
constexpr std::array<RowsFn, 8> rowFns[2][2] = {
    {rowFunctions<false, false>(std::make_index_sequence<8>()), rowFunctions<false, true>(std::make_index_sequence<8>())},
    {rowFunctions<true, false>(std::make_index_sequence<8>()), rowFunctions<true, true>(std::make_index_sequence<8>())},
};

inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

#if HANDHELD_CORTEX_M0
using Rows6Fn = void (*)(const RowClass*);
// Opaque rows of five and six words, by shift.
constexpr Rows6Fn opaqueFns[2][8] = {
    {opaque5Shift0, opaque5Shift1, opaque5Shift2, opaque5Shift3, opaque5Shift4, opaque5Shift5, opaque5Shift6,
     opaque5Shift7},
    {opaque6Shift0, opaque6Shift1, opaque6Shift2, opaque6Shift3, opaque6Shift4, opaque6Shift5, opaque6Shift6,
     opaque6Shift7},
};
// Rows of five and six words with the invisible colour 0, by shift.
constexpr Rows6Fn masked0Fns[2][8] = {
    {masked0Words5Shift0, masked0Words5Shift1, masked0Words5Shift2, masked0Words5Shift3, masked0Words5Shift4,
     masked0Words5Shift5, masked0Words5Shift6, masked0Words5Shift7},
    {masked0Words6Shift0, masked0Words6Shift1, masked0Words6Shift2, masked0Words6Shift3, masked0Words6Shift4,
     masked0Words6Shift5, masked0Words6Shift6, masked0Words6Shift7},
};
#endif

// The rows of a class whose reads all stay where they may.
inline void unguardedRows(RowClass& c, int masked, unsigned shift) {
#if HANDHELD_CORTEX_M0
    if ((c.words == 5 || c.words == 6) && (!masked || c.inv == 0)) {
        const Rows6Fn rows = masked ? masked0Fns[c.words - 5][shift] : opaqueFns[c.words - 5][shift];
        c.dEnd = c.d + c.rows * c.dStep;
        rows(&c);
        return;
    }
#endif
    rowFns[masked][0][shift](c);
}

// Whether every word that the rows of a bitmap from start to end read (at
// most 8 bytes either side of it, aligned) can be read. On the console a
// read anywhere in the memory the link lays out (flash or RAM, see
// platform/firmware/voran.ld) cannot fault, and the pixels of the bytes
// beside a bitmap fall beside its rows, which the edge masks leave out. On
// the host the guard is always kept, so that the sanitizers see each read.
inline bool readsStayInMemory([[maybe_unused]] const uint8_t* start, [[maybe_unused]] const uint8_t* end) {
#if HANDHELD_CORTEX_M0
    const uintptr_t from = address(start), to = address(end);
    const uintptr_t ramEnd = address(__stack_top), ramStart = ramEnd - address(__ram_size);
    const bool inFlash = from >= 8 && to + 8 <= address(__flash_size);
    const bool inRam = from >= ramStart + 8 && to + 8 <= ramEnd;
    return inFlash || inRam;
#else
    return false;
#endif
}

// The rows of a class, some of whose reads may leave the bitmap's bytes
// [start, end): only some of the first and the last rows can, and those go
// guarded, the rest as usual.
[[gnu::noinline]] void guardedClass(const RowClass& c, int masked, unsigned shift) {
    const std::array<RowsFn, 8>& guarded = rowFns[masked][1];
    const int n = c.rows;
    const int readBytes = 4 * (c.words + (shift != 0));
    int lo = 0, hi = n;
    const intptr_t size = c.end - c.start;
    while (lo < n && c.sAt + lo * c.sStep < 0) ++lo;
    while (hi > lo && c.sAt + (hi - 1) * c.sStep + readBytes > size) --hi;
    RowClass part = c;
    if (lo > 0) {
        part.rows = lo;
        guarded[shift](part);
    }
    part.d = c.d + lo * c.dStep;
    part.sAt = c.sAt + lo * c.sStep;
    if (hi > lo) {
        part.rows = hi - lo;
        part.s = c.start + part.sAt;
        unguardedRows(part, masked, shift);
    }
    if (n > hi) {
        part.d = c.d + hi * c.dStep;
        part.sAt = c.sAt + hi * c.sStep;
        part.rows = n - hi;
        guarded[shift](part);
    }
}

// One class of rows: those from the row whose first pixel drawn is at
// nibble dst of the buffer and is read from nibble src of memory (twice the
// byte address, plus one for a low nibble) on, count pixels each.
[[gnu::noinline]] void drawClass(RowClass& c, uintptr_t dst, uintptr_t src, int count) {
    const auto lead = static_cast<unsigned>(dst & 7);
    const uintptr_t from = src - lead;  // the source pixel for the first word's pixel 0
    const uintptr_t last = dst + count - 1;
    c.words = static_cast<int>((last >> 3) - (dst >> 3)) + 1;
    c.first = fromPixel[lead];
    c.last = belowPixel[(last & 7) + 1];
    c.d = frameBuffer + (((dst >> 3) << 2) - address(frameBuffer));
    c.sAt = static_cast<intptr_t>((from >> 3) << 2) - static_cast<intptr_t>(address(c.start));
    if (!c.guard) c.s = c.start + c.sAt;
    const unsigned shift = from & 7;
    if (c.guard)
        guardedClass(c, c.masked, shift);
    else
        unguardedRows(c, c.masked, shift);
}

}  // namespace

void drawBitmap(int16_t x, int16_t y, const uint8_t* bitmap) {
    const int w = bitmap[0], h = bitmap[1];
    const int stride = (w + 1) >> 1;
    const int i0 = std::max(0, -int{x}), i1 = std::min(w, kWidth - x);
    const int j0 = std::max(0, -int{y}), j1 = std::min(h, kHeight - y);
    if (i0 >= i1 || j0 >= j1) return;
    const uint16_t inv = invisiblecolor;
    const int masked = inv <= 15;
    const int count = i1 - i0, rows = j1 - j0;

    // Positions in nibbles: twice the byte address, plus one for a low
    // nibble, so that a word boundary is a multiple of 8. A row of the
    // buffer is 4 mod 8 nibbles, a row of the bitmap 0, 2, 4 or 6: the
    // alignment of the rows repeats every 2 rows, or every 4 when the
    // bitmap's rows have an odd number of bytes.
    const int periodShift = 1 + (stride & 1);
    const int period = std::min(rows, 1 << periodShift);
    RowClass c;
    c.dStep = bytesPerRow << periodShift;
    c.sStep = stride << periodShift;
    c.inv = (inv & 0x0F) * 0x11111111u;
    c.start = bitmap;
    c.end = bitmap + 2 + stride * h;
    c.masked = masked;
    c.guard = !readsStayInMemory(c.start, c.end);
    uintptr_t dst = 2 * address(frameBuffer + (y + j0) * bytesPerRow) + static_cast<uintptr_t>(x + i0);
    uintptr_t src = 2 * address(bitmap + 2 + j0 * stride) + static_cast<uintptr_t>(i0);
    for (int k = 0; k < period; ++k, dst += 2 * bytesPerRow, src += 2 * static_cast<uintptr_t>(stride)) {
        c.rows = (rows - k + (1 << periodShift) - 1) >> periodShift;
        drawClass(c, dst, src, count);
    }
}

}  // namespace Handheld::Display
