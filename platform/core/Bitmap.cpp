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

// The rows of one bitmap that share their alignment, and so their shift and
// their edge masks: `rows` rows from d and s on (d a destination word, s a
// source word), `words` destination words each, the row's pixels in the
// first and the last word given by `first` and `last`. Each row reads
// words + (Shift != 0) source words. Those of a row near the bitmap's first
// or last can reach outside its bytes [start, end): such rows go Guarded,
// with their source words as offsets from start (sAt), so that no pointer
// outside the bitmap is ever formed, reading those words a byte at a time,
// with zeros for the bytes outside
// (their pixels fall beside the row, which the edge masks leave out); on
// the console, where such a read cannot fault, only when it could leave the
// memory the bitmap lies in. With an invisible colour, a destination word
// that holds only that colour (inv, in every nibble) takes the source word
// as it is: its invisible pixels are the colour already there.
struct RowClass {
    uint8_t* d;
    const uint8_t* s;  // for rows that are not guarded
    int rows, words;
    int dStep, sStep;
    uint32_t first, last, inv;
    const uint8_t* start;
    const uint8_t* end;
    uint8_t* dEnd;  // d + rows * dStep, for the rows of six words
    int masked;     // whether there is an invisible colour
    bool guard;     // whether some reads may leave the memory they may read
    // s as an offset from start, which may lie outside the bitmap (last, so
    // that the console's rows find the other members where they expect).
    intptr_t sAt;
};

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

#if HANDHELD_CORTEX_M0
// Masked rows of three words or more shifted by whole bytes, as the console
// draws most rows: blendRows in the Cortex-M0+'s own terms, all in its eight
// low registers, row after row. A word of the buffer that holds only the
// invisible colour takes the source word as it is (15 cycles an inner
// word); any other is merged under the visible mask, which needs one
// register more, kept in ip meanwhile. The same code for every shift but
// its two shift amounts.
template <unsigned Shift>
[[gnu::noinline]] void maskedRows(uint8_t* d, const uint8_t* s, int rows, int words, int dStep, int sStep,
                                  uint32_t first, uint32_t last, uint32_t inv) {
    static_assert(Shift % 2 == 0 && Shift != 0);
    uint32_t a, b, t, m;
    int n;
    int rowsLeft = rows;
    const int inner = words - 2;
    // What d and s still need to reach the next row once a row is done.
    const int dAdvance = dStep - 4 * (words - 1), sAdvance = sStep - 4 * (words + 1);
    asm volatile(
        ".syntax unified\n"
        "0:\n\t"
        "ldr %[n], %[inner]\n\t"
        "ldmia %[s]!, {%[a]}\n\t"
        // The first word: its row's pixels are those of `first`.
        "ldmia %[s]!, {%[b]}\n\t"
        "lsrs %[a], %[a], %[right]\n\t"
        "lsls %[t], %[b], %[left]\n\t"
        "orrs %[t], %[a]\n\t"
        "movs %[a], %[b]\n\t"
        "ldr %[b], [%[d]]\n\t"
        "ldr %[m], %[first]\n\t"
        "cmp %[b], %[inv]\n\t"
        "beq 6f\n\t"
        "bl 8f\n"
        "6:\n\t"
        "eors %[t], %[b]\n\t"
        "ands %[t], %[m]\n\t"
        "eors %[t], %[b]\n\t"
        "stmia %[d]!, {%[t]}\n"
        // The inner words.
        "1:\n\t"
        "ldmia %[s]!, {%[b]}\n\t"
        "lsrs %[a], %[a], %[right]\n\t"
        "lsls %[t], %[b], %[left]\n\t"
        "orrs %[t], %[a]\n\t"
        "movs %[a], %[b]\n\t"
        "ldr %[b], [%[d]]\n\t"
        "cmp %[b], %[inv]\n\t"
        "bne 3f\n"
        "2:\n\t"
        "stmia %[d]!, {%[t]}\n\t"
        "subs %[n], #1\n\t"
        "bne 1b\n\t"
        // The last word: its row's pixels are those of `last`.
        "ldmia %[s]!, {%[b]}\n\t"
        "lsrs %[a], %[a], %[right]\n\t"
        "lsls %[t], %[b], %[left]\n\t"
        "orrs %[t], %[a]\n\t"
        "ldr %[b], [%[d]]\n\t"
        "ldr %[m], %[last]\n\t"
        "cmp %[b], %[inv]\n\t"
        "beq 7f\n\t"
        "bl 8f\n"
        "7:\n\t"
        "eors %[t], %[b]\n\t"
        "ands %[t], %[m]\n\t"
        "eors %[t], %[b]\n\t"
        "str %[t], [%[d]]\n\t"
        // On to the next row.
        "ldr %[m], %[dAdvance]\n\t"
        "adds %[d], %[d], %[m]\n\t"
        "ldr %[m], %[sAdvance]\n\t"
        "adds %[s], %[s], %[m]\n\t"
        "ldr %[m], %[rowsLeft]\n\t"
        "subs %[m], #1\n\t"
        "str %[m], %[rowsLeft]\n\t"
        "beq 9f\n\t"
        "b 0b\n"
        // An inner word over other colours: t = old ^ ((old ^ v) & visible).
        "3:\n\t"
        "movs %[m], #0\n\t"
        "mvns %[m], %[m]\n\t"
        "bl 8f\n\t"
        "eors %[t], %[b]\n\t"
        "ands %[t], %[m]\n\t"
        "eors %[t], %[b]\n\t"
        "b 2b\n"
        // m &= the visible mask of t (v); a is kept in ip and n on the
        // stack meanwhile; lr is the way back.
        "8:\n\t"
        "push {%[n]}\n\t"
        "mov ip, %[a]\n\t"
        "movs %[a], %[t]\n\t"
        "eors %[a], %[inv]\n\t"
        "lsrs %[n], %[a], #1\n\t"
        "orrs %[a], %[n]\n\t"
        "lsrs %[n], %[a], #2\n\t"
        "orrs %[a], %[n]\n\t"
        "ldr %[n], 5f\n\t"
        "ands %[a], %[n]\n\t"
        "lsls %[n], %[a], #4\n\t"
        "subs %[a], %[n], %[a]\n\t"
        "ands %[m], %[a]\n\t"
        "mov %[a], ip\n\t"
        "pop {%[n]}\n\t"
        "bx lr\n\t"
        ".p2align 2\n"
        "5:\n\t"
        ".word 0x11111111\n"
        "9:\n\t"
        ".syntax divided\n"
        : [d] "+l"(d), [s] "+l"(s), [a] "=&l"(a), [n] "=&l"(n), [b] "=&l"(b), [t] "=&l"(t), [m] "=&l"(m),
          [rowsLeft] "+m"(rowsLeft)
        : [inv] "l"(inv), [right] "I"(4 * Shift), [left] "I"(32 - 4 * Shift), [first] "m"(first), [last] "m"(last),
          [inner] "m"(inner), [dAdvance] "m"(dAdvance), [sAdvance] "m"(sAdvance)
        : "ip", "lr", "cc", "memory");
}
#endif

#if HANDHELD_CORTEX_M0
// Opaque rows of three words or more at a shift other than 0, row after row
// in the Cortex-M0+'s own terms: 9 cycles an inner word at whole bytes, 11
// at an odd number of pixels (on byte-reversed words, REV).
#define VORAN_OPAQUE_ROWS(LOAD, FUNNEL)                                                              \
    asm volatile(".syntax unified\n"                                                                \
                 "0:\n\t"                                                                           \
                 "ldr %[n], %[inner]\n\t"                                                           \
                 "ldmia %[s]!, {%[a]}\n\t" LOAD("a")                                                \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "movs %[a], %[b]\n\t"                                                              \
                 "ldr %[o], [%[d]]\n\t"                                                             \
                 "ldr %[m], %[first]\n\t"                                                           \
                 "eors %[t], %[o]\n\t"                                                              \
                 "ands %[t], %[m]\n\t"                                                              \
                 "eors %[t], %[o]\n\t"                                                              \
                 "stmia %[d]!, {%[t]}\n"                                                            \
                 "1:\n\t"                                                                           \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "movs %[a], %[b]\n\t"                                                              \
                 "stmia %[d]!, {%[t]}\n\t"                                                          \
                 "subs %[n], #1\n\t"                                                                \
                 "bne 1b\n\t"                                                                       \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "ldr %[o], [%[d]]\n\t"                                                             \
                 "ldr %[m], %[last]\n\t"                                                            \
                 "eors %[t], %[o]\n\t"                                                              \
                 "ands %[t], %[m]\n\t"                                                              \
                 "eors %[t], %[o]\n\t"                                                              \
                 "str %[t], [%[d]]\n\t"                                                             \
                 "ldr %[m], %[dAdvance]\n\t"                                                        \
                 "adds %[d], %[d], %[m]\n\t"                                                        \
                 "ldr %[m], %[sAdvance]\n\t"                                                        \
                 "adds %[s], %[s], %[m]\n\t"                                                        \
                 "ldr %[m], %[rowsLeft]\n\t"                                                        \
                 "subs %[m], #1\n\t"                                                                \
                 "str %[m], %[rowsLeft]\n\t"                                                        \
                 "bne 0b\n\t"                                                                       \
                 ".syntax divided\n"                                                                \
                 : [d] "+l"(d), [s] "+l"(s), [n] "=&l"(n), [a] "=&l"(a), [b] "=&l"(b), [t] "=&l"(t),  \
                   [m] "=&l"(m), [o] "=&l"(o), [rowsLeft] "+m"(rowsLeft)                            \
                 : [right] "I"(R), [left] "I"(L), [first] "m"(first), [last] "m"(last),            \
                   [inner] "m"(inner), [dAdvance] "m"(dAdvance), [sAdvance] "m"(sAdvance)           \
                 : "cc", "memory")
#define VORAN_NO_REV(r) ""
#define VORAN_REV(r) "rev %[" r "], %[" r "]\n\t"
template <unsigned Shift>
[[gnu::noinline]] void opaqueRows(uint8_t* d, const uint8_t* s, int rows, int words, int dStep, int sStep,
                                  uint32_t first, uint32_t last) {
    static_assert(Shift != 0 && Shift < 8);
    uint32_t a, b, t, m, o;
    int n;
    int rowsLeft = rows;
    const int inner = words - 2;
    const int dAdvance = dStep - 4 * (words - 1), sAdvance = sStep - 4 * (words + 1);
    if constexpr (Shift % 2 == 0) {
        // Little-endian words: t = a >> R | b << L.
        constexpr unsigned R = 4 * Shift, L = 32 - 4 * Shift;
        VORAN_OPAQUE_ROWS(VORAN_NO_REV,
                          "lsrs %[t], %[a], %[right]\n\t"
                          "lsls %[m], %[b], %[left]\n\t"
                          "orrs %[t], %[m]\n\t");
    } else {
        // Byte-reversed words, the pixels in order: t = rev(a << L | b >> R),
        // a and b reversed as they are loaded.
        constexpr unsigned L = 4 * Shift, R = 32 - 4 * Shift;
        VORAN_OPAQUE_ROWS(VORAN_REV,
                          "lsls %[t], %[a], %[left]\n\t"
                          "lsrs %[m], %[b], %[right]\n\t"
                          "orrs %[t], %[m]\n\t"
                          "rev %[t], %[t]\n\t");
    }
}
#undef VORAN_REV
#undef VORAN_NO_REV
#undef VORAN_OPAQUE_ROWS
#endif

#if HANDHELD_CORTEX_M0
// Rows of exactly six destination words at a shift other than 0 (a 40-pixel
// tile that does not start on a word boundary, as the console draws most
// bitmaps), fully unrolled in the Cortex-M0+'s own terms. A row's seven
// source words come in with three loads (LDM) and its four inner words go
// out with one store (STM); the funnel alternates between registers, so no
// word is moved. Each function takes the RowClass in r0 and keeps what the
// rows need in registers: d in r6, s in r7, the invisible colour in r8,
// `first` in r9, `last` in r10, dEnd in r11, and in ip and lr what d and s
// still need to reach the next row.
static_assert(offsetof(RowClass, d) == 0 && offsetof(RowClass, s) == 4 && offsetof(RowClass, dStep) == 16 &&
              offsetof(RowClass, sStep) == 20 && offsetof(RowClass, first) == 24 &&
              offsetof(RowClass, last) == 28 && offsetof(RowClass, inv) == 32 && offsetof(RowClass, dEnd) == 44);

#define VORAN_ROWS6_ENTER                                                                            \
    ".syntax unified\n\t"                                                                            \
    "push {r4, r5, r6, r7, lr}\n\t"                                                                  \
    "mov r1, r8\n\t"                                                                                 \
    "mov r2, r9\n\t"                                                                                 \
    "mov r3, r10\n\t"                                                                                \
    "mov r4, r11\n\t"                                                                                \
    "push {r1, r2, r3, r4}\n\t"                                                                  \
    "ldr r1, [r0, #32]\n\t"                                                                          \
    "mov r8, r1\n\t"                                                                                 \
    "ldr r1, [r0, #24]\n\t"                                                                          \
    "mov r9, r1\n\t"                                                                                 \
    "ldr r1, [r0, #28]\n\t"                                                                          \
    "mov r10, r1\n\t"                                                                                \
    "ldr r1, [r0, #44]\n\t"                                                                          \
    "mov r11, r1\n\t"                                                                                \
    /* A row moves d on by 20 bytes and s by 24 itself. */                                           \
    "ldr r1, [r0, #16]\n\t"                                                                          \
    "subs r1, #20\n\t"                                                                               \
    "mov ip, r1\n\t"                                                                                 \
    "ldr r1, [r0, #20]\n\t"                                                                          \
    "subs r1, #24\n\t"                                                                               \
    "mov lr, r1\n\t"                                                                                 \
    "ldr r6, [r0, #0]\n\t"                                                                           \
    "ldr r7, [r0, #4]\n"

#define VORAN_ROWS6_LEAVE                                                                            \
    "pop {r0, r1, r2, r3}\n\t"                                                                      \
    "mov r8, r0\n\t"                                                                                 \
    "mov r9, r1\n\t"                                                                                 \
    "mov r10, r2\n\t"                                                                                \
    "mov r11, r3\n\t"                                                                                \
    "pop {r4, r5, r6, r7, pc}\n\t"

// The funnel: dst = the eight pixels that start Shift pixels into a and go
// on into b, given the shift amounts R and L; a is lost, b kept, dst may be
// b. At an odd shift the words are byte-reversed as they are loaded (REV),
// where the pixels are in order, and the result is turned back.
#define VORAN_EVEN(R, L, dst, a, b)                                                                  \
    "lsrs " a ", " a ", #" R "\n\t"                                                                  \
    "lsls " dst ", " b ", #" L "\n\t"                                                                \
    "orrs " dst ", " a "\n\t"
#define VORAN_ODD(R, L, dst, a, b)                                                                   \
    "lsls " a ", " a ", #" L "\n\t"                                                                  \
    "lsrs " dst ", " b ", #" R "\n\t"                                                                \
    "orrs " dst ", " a "\n\t"                                                                        \
    "rev " dst ", " dst "\n\t"
#define VORAN_EVEN_LOAD(r) ""
#define VORAN_ODD_LOAD(r) "rev " r ", " r "\n\t"

// v = old ^ ((old ^ v) & m).
#define VORAN_MERGE(v, old, m)                                                                       \
    "eors " v ", " old "\n\t"                                                                        \
    "ands " v ", " m "\n\t"                                                                          \
    "eors " v ", " old "\n\t"

// Opaque rows: 54 cycles a row at whole bytes, 67 at an odd number of
// pixels.
#define VORAN_OPAQUE6(NAME, F, LOAD, R, L)                                                           \
    [[gnu::naked]] void NAME(const RowClass*) {                                                             \
        asm(VORAN_ROWS6_ENTER                                                                        \
            "0:\n\t"                                                                                 \
            "ldmia r7!, {r0, r1, r2, r3}\n\t"                                                        \
            LOAD("r0") LOAD("r1") LOAD("r2") LOAD("r3")                                              \
            F(R, L, "r4", "r0", "r1")                                                                \
            "ldr r5, [r6]\n\t"                                                                       \
            "mov r0, r9\n\t"                                                                         \
            VORAN_MERGE("r4", "r5", "r0")                                                            \
            "stmia r6!, {r4}\n\t"                                                                    \
            F(R, L, "r0", "r1", "r2")                                                                \
            F(R, L, "r1", "r2", "r3")                                                                \
            "ldmia r7!, {r4, r5}\n\t"                                                                \
            LOAD("r4") LOAD("r5")                                                                    \
            F(R, L, "r2", "r3", "r4")                                                                \
            F(R, L, "r3", "r4", "r5")                                                                \
            "stmia r6!, {r0, r1, r2, r3}\n\t"                                                        \
            "ldr r0, [r7]\n\t"                                                                       \
            LOAD("r0")                                                                               \
            F(R, L, "r0", "r5", "r0")                                                                \
            "ldr r4, [r6]\n\t"                                                                       \
            "mov r5, r10\n\t"                                                                        \
            VORAN_MERGE("r0", "r4", "r5")                                                            \
            "str r0, [r6]\n\t"                                                                       \
            "add r6, ip\n\t"                                                                         \
            "add r7, lr\n\t"                                                                         \
            "cmp r6, r11\n\t"                                                                        \
            "bne 0b\n\t"                                                                             \
            VORAN_ROWS6_LEAVE                                                                        \
            ".syntax divided\n");                                                                    \
    }

// One word of a masked row over other colours, at byte offset `offset` of
// the row: r0 holds the source word before it (it takes the next one), r6
// the row's first destination word, r7 the next source word; `edge` is what
// narrows the visible mask in r5 to the row's pixels.
#define VORAN_MERGED_WORD(R, L, offset, edge)                                                        \
    "ldmia r7!, {r1}\n\t"                                                                            \
    VORAN_EVEN(R, L, "r2", "r0", "r1")                                                               \
    "movs r0, r1\n\t"                                                                                \
    "ldr r4, [r6, #" offset "]\n\t"                                                                  \
    "mov r5, r8\n\t"                                                                                 \
    "eors r5, r2\n\t"                                                                                \
    "lsrs r3, r5, #1\n\t"                                                                            \
    "orrs r5, r3\n\t"                                                                                \
    "lsrs r3, r5, #2\n\t"                                                                            \
    "orrs r5, r3\n\t"                                                                                \
    "ldr r3, 9f\n\t"                                                                                 \
    "ands r5, r3\n\t"                                                                                \
    "lsls r3, r5, #4\n\t"                                                                            \
    "subs r5, r3, r5\n\t" edge                                                                      \
    VORAN_MERGE("r2", "r4", "r5")                                                                    \
    "str r2, [r6, #" offset "]\n\t"

// Masked rows at shifts 2 and 6 (those of the game's tiles; the others go
// the general way). Most rows have their inner and last words over the
// invisible colour alone (inv in r8), as where the buffer was cleared with
// it: those words take the source word under their edge mask alone, and
// only the first word, which the bitmap drawn before may share, is merged
// under the visible mask when it holds other colours. A row with other
// colours under any other word (a tile sliding over its neighbour's frame)
// has all six words merged under their visible masks, one at a time.
#define VORAN_MASKED6(NAME, R, L)                                                                    \
    [[gnu::naked]] void NAME(const RowClass*) {                                                             \
        asm(VORAN_ROWS6_ENTER                                                                        \
            "0:\n\t"                                                                                 \
            /* The buffer's six words, all at once: r0 the first. */                                 \
            "ldmia r6!, {r0, r1, r2, r3, r4, r5}\n\t"                                                \
            "subs r6, #24\n\t"                                                                        \
            "cmp r1, r8\n\t"                                                                         \
            "bne 3f\n\t"                                                                             \
            "cmp r2, r8\n\t"                                                                         \
            "bne 3f\n\t"                                                                             \
            "cmp r3, r8\n\t"                                                                         \
            "bne 3f\n\t"                                                                             \
            "cmp r4, r8\n\t"                                                                         \
            "bne 3f\n\t"                                                                             \
            "cmp r5, r8\n\t"                                                                         \
            "bne 3f\n\t"                                                                             \
            "movs r5, r0\n\t"                                                                        \
            "ldmia r7!, {r0, r1}\n\t"                                                                \
            VORAN_EVEN(R, L, "r2", "r0", "r1")                                                       \
            /* The first word, under `first`, and the visible mask when it */                        \
            /* holds other colours: r0 = that of r2, with r3 for scratch. */                         \
            "cmp r5, r8\n\t"                                                                         \
            "beq 1f\n\t"                                                                             \
            "mov r0, r8\n\t"                                                                         \
            "eors r0, r2\n\t"                                                                        \
            "lsrs r3, r0, #1\n\t"                                                                    \
            "orrs r0, r3\n\t"                                                                        \
            "lsrs r3, r0, #2\n\t"                                                                    \
            "orrs r0, r3\n\t"                                                                        \
            "ldr r3, 9f\n\t"                                                                         \
            "ands r0, r3\n\t"                                                                        \
            "lsls r3, r0, #4\n\t"                                                                    \
            "subs r0, r3, r0\n\t"                                                                    \
            "mov r3, r9\n\t"                                                                         \
            "ands r0, r3\n"                                                                          \
            "2:\n\t"                                                                                 \
            VORAN_MERGE("r2", "r5", "r0")                                                            \
            "stmia r6!, {r2}\n\t"                                                                    \
            /* The inner words. */                                                                   \
            "ldmia r7!, {r2, r3, r4, r5}\n\t"                                                        \
            VORAN_EVEN(R, L, "r0", "r1", "r2")                                                       \
            VORAN_EVEN(R, L, "r1", "r2", "r3")                                                       \
            VORAN_EVEN(R, L, "r2", "r3", "r4")                                                       \
            VORAN_EVEN(R, L, "r3", "r4", "r5")                                                       \
            "stmia r6!, {r0, r1, r2, r3}\n\t"                                                        \
            /* The last word, under `last`, over inv. */                                             \
            "ldr r0, [r7]\n\t"                                                                       \
            VORAN_EVEN(R, L, "r0", "r5", "r0")                                                       \
            "mov r4, r8\n\t"                                                                         \
            "mov r5, r10\n\t"                                                                        \
            VORAN_MERGE("r0", "r4", "r5")                                                            \
            "str r0, [r6]\n"                                                                         \
            "6:\n\t"                                                                                 \
            "add r6, ip\n\t"                                                                         \
            "add r7, lr\n\t"                                                                         \
            "cmp r6, r11\n\t"                                                                        \
            "bne 0b\n\t"                                                                             \
            VORAN_ROWS6_LEAVE                                                                        \
            "1:\n\t"                                                                                 \
            "mov r0, r9\n\t"                                                                         \
            "b 2b\n"                                                                                 \
            /* A row over other colours: each word merged under its */                               \
            /* visible mask, a in r0, b in r1, v in r2, old in r4. */                                 \
            "3:\n\t"                                                                                 \
            "ldmia r7!, {r0}\n\t"                                                                    \
            VORAN_MERGED_WORD(R, L, "0", "mov r3, r9\n\tands r5, r3\n\t")                           \
            VORAN_MERGED_WORD(R, L, "4", "")                                                         \
            VORAN_MERGED_WORD(R, L, "8", "")                                                         \
            VORAN_MERGED_WORD(R, L, "12", "")                                                        \
            VORAN_MERGED_WORD(R, L, "16", "")                                                        \
            VORAN_MERGED_WORD(R, L, "20", "mov r3, r10\n\tands r5, r3\n\t")                         \
            /* Where the usual row leaves d and s. */                                                \
            "adds r6, #20\n\t"                                                                        \
            "subs r7, #4\n\t"                                                                        \
            "b 6b\n\t"                                                                               \
            ".p2align 2\n"                                                                           \
            "9:\n\t"                                                                                 \
            ".word 0x11111111\n\t"                                                                   \
            ".syntax divided\n");                                                                    \
    }

VORAN_OPAQUE6(opaque6Shift1, VORAN_ODD, VORAN_ODD_LOAD, "28", "4")
VORAN_OPAQUE6(opaque6Shift2, VORAN_EVEN, VORAN_EVEN_LOAD, "8", "24")
VORAN_OPAQUE6(opaque6Shift3, VORAN_ODD, VORAN_ODD_LOAD, "20", "12")
VORAN_OPAQUE6(opaque6Shift4, VORAN_EVEN, VORAN_EVEN_LOAD, "16", "16")
VORAN_OPAQUE6(opaque6Shift5, VORAN_ODD, VORAN_ODD_LOAD, "12", "20")
VORAN_OPAQUE6(opaque6Shift6, VORAN_EVEN, VORAN_EVEN_LOAD, "24", "8")
VORAN_OPAQUE6(opaque6Shift7, VORAN_ODD, VORAN_ODD_LOAD, "4", "28")
VORAN_MASKED6(masked6Shift2, "8", "24")
VORAN_MASKED6(masked6Shift6, "24", "8")
#undef VORAN_MASKED6
#undef VORAN_MERGED_WORD
#undef VORAN_OPAQUE6
#undef VORAN_MERGE
#undef VORAN_ODD_LOAD
#undef VORAN_EVEN_LOAD
#undef VORAN_ODD
#undef VORAN_EVEN
#undef VORAN_ROWS6_LEAVE
#undef VORAN_ROWS6_ENTER
#endif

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
    if constexpr (Masked && !Guarded && Shift != 0 && Shift % 2 == 0) {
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
// By invisible colour (none, some), then by shift.
constexpr Rows6Fn rows6Fns[2][8] = {
    {nullptr, opaque6Shift1, opaque6Shift2, opaque6Shift3, opaque6Shift4, opaque6Shift5, opaque6Shift6, opaque6Shift7},
    {nullptr, nullptr, masked6Shift2, nullptr, nullptr, nullptr, masked6Shift6, nullptr},
};
#endif

// The rows of a class whose reads all stay where they may.
inline void unguardedRows(RowClass& c, int masked, unsigned shift) {
#if HANDHELD_CORTEX_M0
    if (c.words == 6 && rows6Fns[masked][shift]) {
        c.dEnd = c.d + c.rows * c.dStep;
        rows6Fns[masked][shift](&c);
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
