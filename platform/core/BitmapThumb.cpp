// The rows that the console draws in its Cortex-M0+'s own instructions
// (see Bitmap.cpp for the rule they keep and BitmapRows.h for what they
// take): rows of three words or more, and rows of five and six words, the
// 40-pixel tiles that most frames are made of, at every alignment a tile
// can have on the screen. The firmware check holds them
// to the per-pixel rule (voran --check-bitmaps) and to the host build's
// frames. Other machines draw every row with the portable code.
#include "BitmapRows.h"

#if HANDHELD_CORTEX_M0

#include <cstddef>

namespace Handheld::CoreInternal {

// Masked rows of three words or more at a shift other than 0: blendRows in
// the Cortex-M0+'s own terms, all in its eight low registers, row after
// row. A word of the buffer that holds only the invisible colour takes the
// source word as it is (15 cycles an inner word at whole bytes, 17 at an odd
// number of pixels, on byte-reversed words); any other is merged under the
// visible mask, which needs one register more, kept in ip meanwhile. The
// same code for every shift but its funnel.
#define VORAN_MASKED_ROWS(LOAD, FUNNEL)                                                              \
    asm volatile(".syntax unified\n"                                                                \
                 "0:\n\t"                                                                           \
                 "ldr %[n], %[inner]\n\t"                                                           \
                 "ldmia %[s]!, {%[a]}\n\t" LOAD("a")                                                \
                 /* The first word: its row's pixels are those of `first`. */                       \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "movs %[a], %[b]\n\t"                                                              \
                 "ldr %[b], [%[d]]\n\t"                                                             \
                 "ldr %[m], %[first]\n\t"                                                           \
                 "cmp %[b], %[inv]\n\t"                                                             \
                 "beq 6f\n\t"                                                                       \
                 "bl 8f\n"                                                                          \
                 "6:\n\t"                                                                           \
                 "eors %[t], %[b]\n\t"                                                              \
                 "ands %[t], %[m]\n\t"                                                              \
                 "eors %[t], %[b]\n\t"                                                              \
                 "stmia %[d]!, {%[t]}\n"                                                            \
                 /* The inner words. */                                                             \
                 "1:\n\t"                                                                           \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "movs %[a], %[b]\n\t"                                                              \
                 "ldr %[b], [%[d]]\n\t"                                                             \
                 "cmp %[b], %[inv]\n\t"                                                             \
                 "bne 3f\n"                                                                         \
                 "2:\n\t"                                                                           \
                 "stmia %[d]!, {%[t]}\n\t"                                                          \
                 "subs %[n], #1\n\t"                                                                \
                 "bne 1b\n\t"                                                                       \
                 /* The last word: its row's pixels are those of `last`. */                         \
                 "ldmia %[s]!, {%[b]}\n\t" LOAD("b") FUNNEL                                         \
                 "ldr %[b], [%[d]]\n\t"                                                             \
                 "ldr %[m], %[last]\n\t"                                                            \
                 "cmp %[b], %[inv]\n\t"                                                             \
                 "beq 7f\n\t"                                                                       \
                 "bl 8f\n"                                                                          \
                 "7:\n\t"                                                                           \
                 "eors %[t], %[b]\n\t"                                                              \
                 "ands %[t], %[m]\n\t"                                                              \
                 "eors %[t], %[b]\n\t"                                                              \
                 "str %[t], [%[d]]\n\t"                                                             \
                 /* On to the next row. */                                                          \
                 "ldr %[m], %[dAdvance]\n\t"                                                        \
                 "adds %[d], %[d], %[m]\n\t"                                                        \
                 "ldr %[m], %[sAdvance]\n\t"                                                        \
                 "adds %[s], %[s], %[m]\n\t"                                                        \
                 "ldr %[m], %[rowsLeft]\n\t"                                                        \
                 "subs %[m], #1\n\t"                                                                \
                 "str %[m], %[rowsLeft]\n\t"                                                        \
                 "beq 9f\n\t"                                                                       \
                 "b 0b\n"                                                                           \
                 /* An inner word over other colours: t = old ^ ((old ^ v) & visible). */           \
                 "3:\n\t"                                                                           \
                 "movs %[m], #0\n\t"                                                                \
                 "mvns %[m], %[m]\n\t"                                                              \
                 "bl 8f\n\t"                                                                        \
                 "eors %[t], %[b]\n\t"                                                              \
                 "ands %[t], %[m]\n\t"                                                              \
                 "eors %[t], %[b]\n\t"                                                              \
                 "b 2b\n"                                                                           \
                 /* m &= the visible mask of t (v); a is kept in ip and n on */                     \
                 /* the stack meanwhile; lr is the way back. */                                     \
                 "8:\n\t"                                                                           \
                 "push {%[n]}\n\t"                                                                  \
                 "mov ip, %[a]\n\t"                                                                 \
                 "movs %[a], %[t]\n\t"                                                              \
                 "eors %[a], %[inv]\n\t"                                                            \
                 "lsrs %[n], %[a], #1\n\t"                                                          \
                 "orrs %[a], %[n]\n\t"                                                              \
                 "lsrs %[n], %[a], #2\n\t"                                                          \
                 "orrs %[a], %[n]\n\t"                                                              \
                 "ldr %[n], 5f\n\t"                                                                 \
                 "ands %[a], %[n]\n\t"                                                              \
                 "lsls %[n], %[a], #4\n\t"                                                          \
                 "subs %[a], %[n], %[a]\n\t"                                                        \
                 "ands %[m], %[a]\n\t"                                                              \
                 "mov %[a], ip\n\t"                                                                 \
                 "pop {%[n]}\n\t"                                                                   \
                 "bx lr\n\t"                                                                        \
                 ".p2align 2\n"                                                                     \
                 "5:\n\t"                                                                           \
                 ".word 0x11111111\n"                                                               \
                 "9:\n\t"                                                                           \
                 ".syntax divided\n"                                                                \
                 : [d] "+l"(d), [s] "+l"(s), [a] "=&l"(a), [n] "=&l"(n), [b] "=&l"(b), [t] "=&l"(t), \
                   [m] "=&l"(m), [rowsLeft] "+m"(rowsLeft)                                          \
                 : [inv] "l"(inv), [right] "I"(R), [left] "I"(L), [first] "m"(first),               \
                   [last] "m"(last), [inner] "m"(inner), [dAdvance] "m"(dAdvance),                  \
                   [sAdvance] "m"(sAdvance)                                                         \
                 : "ip", "lr", "cc", "memory")
#define VORAN_NO_REV(r) ""
#define VORAN_REV(r) "rev %[" r "], %[" r "]\n\t"
// Little-endian words: t = a >> R | b << L.
#define VORAN_FUNNEL_EVEN                                                                            \
    "lsrs %[a], %[a], %[right]\n\t"                                                                 \
    "lsls %[t], %[b], %[left]\n\t"                                                                  \
    "orrs %[t], %[a]\n\t"
// Byte-reversed words, the pixels in order: t = rev(a << L | b >> R), a and
// b reversed as they are loaded.
#define VORAN_FUNNEL_ODD                                                                             \
    "lsls %[a], %[a], %[left]\n\t"                                                                  \
    "lsrs %[t], %[b], %[right]\n\t"                                                                 \
    "orrs %[t], %[a]\n\t"                                                                           \
    "rev %[t], %[t]\n\t"
template <unsigned Shift>
[[gnu::noinline]] void maskedRows(uint8_t* d, const uint8_t* s, int rows, int words, int dStep, int sStep,
                                  uint32_t first, uint32_t last, uint32_t inv) {
    static_assert(Shift != 0 && Shift < 8);
    uint32_t a, b, t, m;
    int n;
    int rowsLeft = rows;
    const int inner = words - 2;
    // What d and s still need to reach the next row once a row is done.
    const int dAdvance = dStep - 4 * (words - 1), sAdvance = sStep - 4 * (words + 1);
    if constexpr (Shift % 2 == 0) {
        constexpr unsigned R = 4 * Shift, L = 32 - 4 * Shift;
        VORAN_MASKED_ROWS(VORAN_NO_REV, VORAN_FUNNEL_EVEN);
    } else {
        constexpr unsigned L = 4 * Shift, R = 32 - 4 * Shift;
        VORAN_MASKED_ROWS(VORAN_REV, VORAN_FUNNEL_ODD);
    }
}
#undef VORAN_MASKED_ROWS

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
        constexpr unsigned R = 4 * Shift, L = 32 - 4 * Shift;
        VORAN_OPAQUE_ROWS(VORAN_NO_REV, VORAN_FUNNEL_EVEN);
    } else {
        constexpr unsigned L = 4 * Shift, R = 32 - 4 * Shift;
        VORAN_OPAQUE_ROWS(VORAN_REV, VORAN_FUNNEL_ODD);
    }
}
#undef VORAN_FUNNEL_ODD
#undef VORAN_FUNNEL_EVEN
#undef VORAN_REV
#undef VORAN_NO_REV
#undef VORAN_OPAQUE_ROWS

// Rows of exactly six destination words (a 40-pixel tile that does not
// start on a word boundary, as the console draws most bitmaps), and of five
// (one that does), fully unrolled in the Cortex-M0+'s own terms. A row's
// seven source words come in with three loads (LDM) and its four inner words
// go out with one store (STM); the funnel alternates between registers, so
// no word is moved. Each function takes the RowClass in r0 and keeps what
// the rows need in registers: d in r6, s in r7, a constant in r8 (the
// invisible colour, or the visible masks' 0x11111111), `first` in r9, `last`
// in r10, dEnd in r11, and in ip and lr what d and s still need to reach the
// next row.
static_assert(offsetof(RowClass, d) == 0 && offsetof(RowClass, s) == 4 && offsetof(RowClass, dStep) == 16 &&
              offsetof(RowClass, sStep) == 20 && offsetof(RowClass, first) == 24 &&
              offsetof(RowClass, last) == 28 && offsetof(RowClass, inv) == 32 && offsetof(RowClass, dEnd) == 44);

// ENTER(K, D, S): r8 = K (loaded by "ldr r1, ..."), and ip and lr what d and
// s need beyond the D and S bytes that a row moves them on itself.
#define VORAN_ROWS_ENTER(K, D, S)                                                                    \
    ".syntax unified\n\t"                                                                            \
    "push {r4, r5, r6, r7, lr}\n\t"                                                                  \
    "mov r1, r8\n\t"                                                                                 \
    "mov r2, r9\n\t"                                                                                 \
    "mov r3, r10\n\t"                                                                                \
    "mov r4, r11\n\t"                                                                                \
    "push {r1, r2, r3, r4}\n\t"                                                                      \
    K "\n\t"                                                                                         \
    "mov r8, r1\n\t"                                                                                 \
    "ldr r1, [r0, #24]\n\t"                                                                          \
    "mov r9, r1\n\t"                                                                                 \
    "ldr r1, [r0, #28]\n\t"                                                                          \
    "mov r10, r1\n\t"                                                                                \
    "ldr r1, [r0, #44]\n\t"                                                                          \
    "mov r11, r1\n\t"                                                                                \
    "ldr r1, [r0, #16]\n\t"                                                                          \
    "subs r1, #" D "\n\t"                                                                            \
    "mov ip, r1\n\t"                                                                                 \
    "ldr r1, [r0, #20]\n\t"                                                                          \
    "subs r1, #" S "\n\t"                                                                            \
    "mov lr, r1\n\t"                                                                                 \
    "ldr r6, [r0, #0]\n\t"                                                                           \
    "ldr r7, [r0, #4]\n"
// A row of six words moves d on by 20 bytes and s by 24 itself.
#define VORAN_ROWS6_ENTER VORAN_ROWS_ENTER("ldr r1, [r0, #32]", "20", "24")

#define VORAN_ROWS6_LEAVE                                                                            \
    "pop {r0, r1, r2, r3}\n\t"                                                                      \
    "mov r8, r0\n\t"                                                                                 \
    "mov r9, r1\n\t"                                                                                 \
    "mov r10, r2\n\t"                                                                                \
    "mov r11, r3\n\t"                                                                                \
    "pop {r4, r5, r6, r7, pc}\n\t"

// The end of a row: d and s on to the next row, and back to 0 unless d has
// reached dEnd.
#define VORAN_ROWS_LOOP                                                                              \
    "add r6, ip\n\t"                                                                                 \
    "add r7, lr\n\t"                                                                                 \
    "cmp r6, r11\n\t"                                                                                \
    "bne 0b\n\t" VORAN_ROWS6_LEAVE ".syntax divided\n"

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

// M(NAME, funnel, load, R, L) for the shifts 1 to 7, NAME followed by the
// shift: the funnel's shift amounts and whether the words are reversed.
#define VORAN_EACH_SHIFT(M, NAME)                                                                    \
    M(NAME##1, VORAN_ODD, VORAN_ODD_LOAD, "28", "4")                                                 \
    M(NAME##2, VORAN_EVEN, VORAN_EVEN_LOAD, "8", "24")                                               \
    M(NAME##3, VORAN_ODD, VORAN_ODD_LOAD, "20", "12")                                                \
    M(NAME##4, VORAN_EVEN, VORAN_EVEN_LOAD, "16", "16")                                              \
    M(NAME##5, VORAN_ODD, VORAN_ODD_LOAD, "12", "20")                                                \
    M(NAME##6, VORAN_EVEN, VORAN_EVEN_LOAD, "24", "8")                                               \
    M(NAME##7, VORAN_ODD, VORAN_ODD_LOAD, "4", "28")

// v = old ^ ((old ^ v) & m).
#define VORAN_MERGE(v, old, m)                                                                       \
    "eors " v ", " old "\n\t"                                                                        \
    "ands " v ", " m "\n\t"                                                                          \
    "eors " v ", " old "\n\t"

// The first four words of an opaque row at a shift other than 0 (the first
// merged under `first` and stored, the next three in r0 to r2), with its
// sixth source word in r5.
#define VORAN_OPAQUE_HEAD(F, LOAD, R, L)                                                             \
    "ldmia r7!, {r0, r1, r2, r3}\n\t" LOAD("r0") LOAD("r1") LOAD("r2") LOAD("r3")                      \
    F(R, L, "r4", "r0", "r1")                                                                        \
    "ldr r5, [r6]\n\t"                                                                               \
    "mov r0, r9\n\t"                                                                                 \
    VORAN_MERGE("r4", "r5", "r0")                                                                    \
    "stmia r6!, {r4}\n\t"                                                                            \
    F(R, L, "r0", "r1", "r2")                                                                        \
    F(R, L, "r1", "r2", "r3")                                                                        \
    "ldmia r7!, {r4, r5}\n\t" LOAD("r4") LOAD("r5")                                                  \
    F(R, L, "r2", "r3", "r4")
// Opaque rows: 54 cycles a row at whole bytes, 67 at an odd number of
// pixels.
#define VORAN_OPAQUE6(NAME, F, LOAD, R, L)                                                           \
    [[gnu::naked]] void NAME(const RowClass*) {                                                             \
        asm(VORAN_ROWS6_ENTER                                                                        \
            "0:\n\t"                                                                                 \
            VORAN_OPAQUE_HEAD(F, LOAD, R, L)                                                         \
            F(R, L, "r3", "r4", "r5")                                                                \
            "stmia r6!, {r0, r1, r2, r3}\n\t"                                                        \
            "ldr r0, [r7]\n\t"                                                                       \
            LOAD("r0")                                                                               \
            F(R, L, "r0", "r5", "r0")                                                                \
            "ldr r4, [r6]\n\t"                                                                       \
            "mov r5, r10\n\t"                                                                        \
            VORAN_MERGE("r0", "r4", "r5")                                                            \
            "str r0, [r6]\n\t"                                                                       \
            VORAN_ROWS_LOOP);                                                                        \
    }

// Opaque rows of six words at shift 0 (34 cycles a row) and of five words at
// any shift (a tile's rows that start on a word boundary).
[[gnu::naked]] void opaque6Shift0(const RowClass*) {
    asm(VORAN_ROWS6_ENTER
        "0:\n\t"
        "ldmia r7!, {r0, r1, r2, r3}\n\t"
        "ldr r4, [r6]\n\t"
        "mov r5, r9\n\t"
        VORAN_MERGE("r0", "r4", "r5")
        "stmia r6!, {r0, r1, r2, r3}\n\t"
        "ldmia r7!, {r0, r1}\n\t"
        "ldr r4, [r6, #4]\n\t"
        "mov r5, r10\n\t"
        VORAN_MERGE("r1", "r4", "r5")
        "stmia r6!, {r0}\n\t"
        "str r1, [r6]\n\t"
        VORAN_ROWS_LOOP);
}
[[gnu::naked]] void opaque5Shift0(const RowClass*) {
    asm(VORAN_ROWS_ENTER("ldr r1, [r0, #32]", "16", "20")
        "0:\n\t"
        "ldmia r7!, {r0}\n\t"
        "ldr r1, [r6]\n\t"
        "mov r2, r9\n\t"
        VORAN_MERGE("r0", "r1", "r2")
        "stmia r6!, {r0}\n\t"
        "ldmia r7!, {r0, r1, r2}\n\t"
        "stmia r6!, {r0, r1, r2}\n\t"
        "ldmia r7!, {r0}\n\t"
        "ldr r1, [r6]\n\t"
        "mov r2, r10\n\t"
        VORAN_MERGE("r0", "r1", "r2")
        "str r0, [r6]\n\t"
        VORAN_ROWS_LOOP);
}
// Six source words a row, d moved on by 16 bytes and s by 24.
#define VORAN_OPAQUE5(NAME, F, LOAD, R, L)                                                           \
    [[gnu::naked]] void NAME(const RowClass*) {                                                      \
        asm(VORAN_ROWS_ENTER("ldr r1, [r0, #32]", "16", "24")                                        \
            "0:\n\t"                                                                                 \
            VORAN_OPAQUE_HEAD(F, LOAD, R, L)                                                         \
            "stmia r6!, {r0, r1, r2}\n\t"                                                            \
            F(R, L, "r0", "r4", "r5")                                                                \
            "ldr r4, [r6]\n\t"                                                                       \
            "mov r5, r10\n\t"                                                                        \
            VORAN_MERGE("r0", "r4", "r5")                                                            \
            "str r0, [r6]\n\t"                                                                       \
            VORAN_ROWS_LOOP);                                                                        \
    }
VORAN_EACH_SHIFT(VORAN_OPAQUE5, opaque5Shift)
#undef VORAN_OPAQUE5

// Masked rows of five or six words with the invisible colour 0, as the game
// draws its tiles outside the outro, at every shift. There a pixel of 0 is
// not drawn, so a word v of the tile goes into a word of the buffer as
// v | (old & ~visible(v)), and as v alone where the buffer's word is 0, as
// where it was cleared. Most rows have all their words but the first over 0
// (the first may share its word with the frame drawn before): those words
// take the source word under their edge mask alone, and the first is merged
// when it holds other colours. A row with other colours under any other word
// (over a frame line, or a tile over another) has every word merged, one at
// a time (19 cycles a word at whole bytes, 21 at an odd number of pixels).
// Merging is right over any colours, so that the test of the buffer's words
// can be left out where it would most likely fail: after two such rows in a
// row (a tile over another, not just over a frame line), the next rows are
// merged without it for as long as the last word of each was over other
// colours. r8 holds 0x11111111 for the visible masks.
//
// dst = one nibble of ones for each pixel of v other than 0; tmp is lost.
#define VORAN_VISIBLE0(dst, v, tmp)                                                                  \
    "lsrs " dst ", " v ", #1\n\t"                                                                    \
    "orrs " dst ", " v "\n\t"                                                                        \
    "lsrs " tmp ", " dst ", #2\n\t"                                                                  \
    "orrs " dst ", " tmp "\n\t"                                                                      \
    "mov " tmp ", r8\n\t"                                                                            \
    "ands " dst ", " tmp "\n\t"                                                                      \
    "lsls " tmp ", " dst ", #4\n\t"                                                                  \
    "subs " dst ", " tmp ", " dst "\n\t"
// On a row over other colours, with 0x11111111 in r3: the visible mask of
// v (r2) into r5, r4 lost; then v merged into the buffer's word at byte
// `offset` of the row (r6), its old value loaded into r4 first (so that
// it can be tested before the merge).
#define VORAN_VISIBLE0_R3                                                                            \
    "lsrs r5, r2, #1\n\t"                                                                            \
    "orrs r5, r2\n\t"                                                                                \
    "lsrs r4, r5, #2\n\t"                                                                            \
    "orrs r5, r4\n\t"                                                                                \
    "ands r5, r3\n\t"                                                                                \
    "lsls r4, r5, #4\n\t"                                                                            \
    "subs r5, r4, r5\n\t"
#define VORAN_OLD0(offset) "ldr r4, [r6, #" offset "]\n\t"
#define VORAN_STORE0(offset)                                                                         \
    "bics r4, r5\n\t"                                                                                \
    "orrs r2, r4\n\t"                                                                                \
    "str r2, [r6, #" offset "]\n\t"
// The edge masks, applied to v in r2.
#define VORAN_FIRST0 "mov r5, r9\n\tands r2, r5\n\t"
#define VORAN_LAST0 "mov r5, r10\n\tands r2, r5\n\t"
// One word of a row over other colours at a shift other than 0, up to its
// old value: the next source word into b, the pixels from a and b into r2
// (a lost, b kept for the next word, which swaps the two), edge, mask.
#define VORAN_OVER0(F, LOAD, R, L, a, b, offset, edge)                                               \
    "ldmia r7!, {" b "}\n\t" LOAD(b) F(R, L, "r2", a, b) edge VORAN_VISIBLE0_R3 VORAN_OLD0(offset)
// The last word of such a row, its source word loaded where the clean row
// loads it (so s is left as a clean row leaves it).
#define VORAN_OVER0_LAST(F, LOAD, R, L, a, b, offset)                                               \
    "ldr " b ", [r7]\n\t" LOAD(b) F(R, L, "r2", a, b) VORAN_LAST0 VORAN_VISIBLE0_R3 VORAN_OLD0(offset)
// The first word of such a row, its two source words loaded at once.
#define VORAN_OVER0_FIRST(F, LOAD, R, L)                                                             \
    "ldmia r7!, {r0, r1}\n\t" LOAD("r0") LOAD("r1") F(R, L, "r2", "r0", "r1") VORAN_FIRST0            \
        VORAN_VISIBLE0_R3 VORAN_OLD0("0") VORAN_STORE0("0")
// The same at shift 0: the source word is the pixels.
#define VORAN_OVER0_SHIFT0(offset, edge) "ldmia r7!, {r2}\n\t" edge VORAN_VISIBLE0_R3 VORAN_OLD0(offset)

// The test of a row: the buffer's words r0 .. r(N-1) loaded (d kept), and
// to `dirty` unless all but the first are 0.
#define VORAN_CLEAN0_5(dirty)                                                                        \
    "ldmia r6!, {r0, r1, r2, r3, r4}\n\t"                                                            \
    "subs r6, #20\n\t"                                                                               \
    "orrs r1, r2\n\t"                                                                                \
    "orrs r1, r3\n\t"                                                                                \
    "orrs r1, r4\n\t"                                                                                \
    "bne " dirty "\n\t"
#define VORAN_CLEAN0_6(dirty)                                                                        \
    "ldmia r6!, {r0, r1, r2, r3, r4, r5}\n\t"                                                        \
    "subs r6, #24\n\t"                                                                               \
    "orrs r1, r2\n\t"                                                                                \
    "orrs r1, r3\n\t"                                                                                \
    "orrs r1, r4\n\t"                                                                                \
    "orrs r1, r5\n\t"                                                                                \
    "bne " dirty "\n\t"
// The first word v in r2, under `first`, merged with the old word in r5
// unless that is 0, and stored; r0 and r3 lost.
#define VORAN_FIRST_WORD0                                                                            \
    "mov r0, r9\n\t"                                                                                 \
    "ands r2, r0\n\t"                                                                                \
    "cmp r5, #0\n\t"                                                                                 \
    "beq 1f\n\t"                                                                                     \
    VORAN_VISIBLE0("r0", "r2", "r3")                                                                 \
    "bics r5, r0\n\t"                                                                                \
    "orrs r2, r5\n"                                                                                  \
    "1:\n\t"                                                                                         \
    "stmia r6!, {r2}\n\t"

// The rows of a class. CLEAN tests a row (to its argument when not clean);
// FAST draws a clean row, its first word's old value in r5, and leaves d
// and s as a row does; OVER draws a row over other colours up to its last
// word's old value (r4), at byte LAST of the row, and FIX moves d and s to
// where FAST leaves them. Labels: 0 a row tested, 3 merged after a clean
// row, 5 merged after two rows that were not (7 the rows after, r3 kept),
// 6 the next row, 8 the end.
#define VORAN_MASKED0(NAME, D, S, CLEAN, FAST, OVER, LAST, FIX)                                      \
    [[gnu::naked]] void NAME(const RowClass*) {                                                      \
        asm(VORAN_ROWS_ENTER("ldr r1, 9f", D, S)                                                     \
            "0:\n\t" CLEAN("3f")                                                                     \
            "2:\n\t"                                                                                 \
            "movs r5, r0\n\t" FAST                                                                   \
            "6:\n\t"                                                                                 \
            "add r6, ip\n\t"                                                                         \
            "add r7, lr\n\t"                                                                         \
            "cmp r6, r11\n\t"                                                                        \
            "bne 0b\n"                                                                               \
            "8:\n\t" VORAN_ROWS6_LEAVE                                                               \
            /* A row over other colours after a clean one: the next row */                            \
            /* tested, and merged without the test after it if not clean. */                          \
            "3:\n\t"                                                                                 \
            "mov r3, r8\n\t" OVER VORAN_STORE0(LAST) FIX                                             \
            "add r6, ip\n\t"                                                                         \
            "add r7, lr\n\t"                                                                         \
            "cmp r6, r11\n\t"                                                                        \
            "beq 8b\n\t" CLEAN("5f")                                                                 \
            "b 2b\n"                                                                                 \
            /* Rows merged untested while their last word is over other */                            \
            /* colours. */                                                                           \
            "5:\n\t"                                                                                 \
            "mov r3, r8\n"                                                                           \
            "7:\n\t" OVER                                                                            \
            "cmp r4, #0\n\t"                                                                         \
            "beq 4f\n\t" VORAN_STORE0(LAST) FIX                                                      \
            "add r6, ip\n\t"                                                                         \
            "add r7, lr\n\t"                                                                         \
            "cmp r6, r11\n\t"                                                                        \
            "bne 7b\n\t"                                                                             \
            "b 8b\n"                                                                                 \
            "4:\n\t" VORAN_STORE0(LAST) FIX                                                          \
            "b 6b\n\t"                                                                               \
            ".p2align 2\n"                                                                           \
            "9:\n\t"                                                                                 \
            ".word 0x11111111\n\t"                                                                   \
            ".syntax divided\n");                                                                    \
    }

// Six words at a shift other than 0: seven source words a row, d moved on
// by 20 bytes and s by 24.
#define VORAN_FAST0_6(F, LOAD, R, L)                                                                 \
    "ldmia r7!, {r0, r1}\n\t" LOAD("r0") LOAD("r1")                                                  \
    F(R, L, "r2", "r0", "r1")                                                                        \
    VORAN_FIRST_WORD0                                                                                \
    "ldmia r7!, {r2, r3, r4, r5}\n\t" LOAD("r2") LOAD("r3") LOAD("r4") LOAD("r5")                    \
    F(R, L, "r0", "r1", "r2")                                                                        \
    F(R, L, "r1", "r2", "r3")                                                                        \
    F(R, L, "r2", "r3", "r4")                                                                        \
    F(R, L, "r3", "r4", "r5")                                                                        \
    "stmia r6!, {r0, r1, r2, r3}\n\t"                                                                \
    /* The last word, under `last`, over 0. */                                                       \
    "ldr r0, [r7]\n\t" LOAD("r0")                                                                    \
    F(R, L, "r0", "r5", "r0")                                                                        \
    "mov r4, r10\n\t"                                                                                \
    "ands r0, r4\n\t"                                                                                \
    "str r0, [r6]\n\t"
// Words 0 to 3 of a row over other colours, as both lengths start.
#define VORAN_OVER0_FOUR(F, LOAD, R, L)                                                              \
    VORAN_OVER0_FIRST(F, LOAD, R, L)                                                                 \
    VORAN_OVER0(F, LOAD, R, L, "r1", "r0", "4", "") VORAN_STORE0("4")                                \
    VORAN_OVER0(F, LOAD, R, L, "r0", "r1", "8", "") VORAN_STORE0("8")                                \
    VORAN_OVER0(F, LOAD, R, L, "r1", "r0", "12", "") VORAN_STORE0("12")
#define VORAN_OVER0_6(F, LOAD, R, L)                                                                 \
    VORAN_OVER0_FOUR(F, LOAD, R, L)                                                                  \
    VORAN_OVER0(F, LOAD, R, L, "r0", "r1", "16", "") VORAN_STORE0("16")                              \
    VORAN_OVER0_LAST(F, LOAD, R, L, "r1", "r0", "20")
#define VORAN_MASKED0_6(NAME, F, LOAD, R, L)                                                         \
    VORAN_MASKED0(NAME, "20", "24", VORAN_CLEAN0_6, VORAN_FAST0_6(F, LOAD, R, L),                    \
                  VORAN_OVER0_6(F, LOAD, R, L), "20", "adds r6, #20\n\t")

// Five words at a shift other than 0 (a tile's rows that start on a word
// boundary): six source words a row, d moved on by 16 and s by 20.
#define VORAN_FAST0_5(F, LOAD, R, L)                                                                 \
    "ldmia r7!, {r0, r1}\n\t" LOAD("r0") LOAD("r1")                                                  \
    F(R, L, "r2", "r0", "r1")                                                                        \
    VORAN_FIRST_WORD0                                                                                \
    "ldmia r7!, {r2, r3, r4}\n\t" LOAD("r2") LOAD("r3") LOAD("r4")                                   \
    F(R, L, "r0", "r1", "r2")                                                                        \
    F(R, L, "r1", "r2", "r3")                                                                        \
    F(R, L, "r2", "r3", "r4")                                                                        \
    "stmia r6!, {r0, r1, r2}\n\t"                                                                    \
    "ldr r0, [r7]\n\t" LOAD("r0")                                                                    \
    F(R, L, "r0", "r4", "r0")                                                                        \
    "mov r5, r10\n\t"                                                                                \
    "ands r0, r5\n\t"                                                                                \
    "str r0, [r6]\n\t"
#define VORAN_OVER0_5(F, LOAD, R, L)                                                                 \
    VORAN_OVER0_FOUR(F, LOAD, R, L) VORAN_OVER0_LAST(F, LOAD, R, L, "r0", "r1", "16")
#define VORAN_MASKED0_5(NAME, F, LOAD, R, L)                                                         \
    VORAN_MASKED0(NAME, "16", "20", VORAN_CLEAN0_5, VORAN_FAST0_5(F, LOAD, R, L),                    \
                  VORAN_OVER0_5(F, LOAD, R, L), "16", "adds r6, #16\n\t")

// Six or five words at shift 0: as many source words as destination words.
#define VORAN_FAST0_SHIFT0(INNER, LASTREG)                                                           \
    "ldmia r7!, {r2}\n\t"                                                                            \
    VORAN_FIRST_WORD0                                                                                \
    "ldmia r7!, {" INNER "}\n\t"                                                                     \
    "stmia r6!, {" INNER "}\n\t"                                                                     \
    "ldmia r7!, {" LASTREG "}\n\t"                                                                   \
    "mov r5, r10\n\t"                                                                                \
    "ands " LASTREG ", r5\n\t"                                                                       \
    "str " LASTREG ", [r6]\n\t"

VORAN_MASKED0(masked0Words6Shift0, "20", "24", VORAN_CLEAN0_6, VORAN_FAST0_SHIFT0("r0, r1, r2, r3", "r4"),
              VORAN_OVER0_SHIFT0("0", VORAN_FIRST0) VORAN_STORE0("0") VORAN_OVER0_SHIFT0("4", "")
                  VORAN_STORE0("4") VORAN_OVER0_SHIFT0("8", "") VORAN_STORE0("8") VORAN_OVER0_SHIFT0("12", "")
                      VORAN_STORE0("12") VORAN_OVER0_SHIFT0("16", "") VORAN_STORE0("16")
                          VORAN_OVER0_SHIFT0("20", VORAN_LAST0),
              "20", "adds r6, #20\n\t")
VORAN_MASKED0(masked0Words5Shift0, "16", "20", VORAN_CLEAN0_5, VORAN_FAST0_SHIFT0("r0, r1, r2", "r4"),
              VORAN_OVER0_SHIFT0("0", VORAN_FIRST0) VORAN_STORE0("0") VORAN_OVER0_SHIFT0("4", "")
                  VORAN_STORE0("4") VORAN_OVER0_SHIFT0("8", "") VORAN_STORE0("8") VORAN_OVER0_SHIFT0("12", "")
                      VORAN_STORE0("12") VORAN_OVER0_SHIFT0("16", VORAN_LAST0),
              "16", "adds r6, #16\n\t")
VORAN_EACH_SHIFT(VORAN_MASKED0_6, masked0Words6Shift)
VORAN_EACH_SHIFT(VORAN_MASKED0_5, masked0Words5Shift)
#undef VORAN_FAST0_SHIFT0
#undef VORAN_MASKED0_5
#undef VORAN_OVER0_5
#undef VORAN_OVER0_FOUR
#undef VORAN_FAST0_5
#undef VORAN_MASKED0_6
#undef VORAN_OVER0_6
#undef VORAN_FAST0_6
#undef VORAN_MASKED0
#undef VORAN_FIRST_WORD0
#undef VORAN_CLEAN0_6
#undef VORAN_CLEAN0_5
#undef VORAN_OVER0_SHIFT0
#undef VORAN_OVER0_FIRST
#undef VORAN_OVER0_LAST
#undef VORAN_OVER0
#undef VORAN_LAST0
#undef VORAN_FIRST0
#undef VORAN_STORE0
#undef VORAN_OLD0
#undef VORAN_VISIBLE0_R3
#undef VORAN_VISIBLE0

VORAN_EACH_SHIFT(VORAN_OPAQUE6, opaque6Shift)
#undef VORAN_OPAQUE6
#undef VORAN_OPAQUE_HEAD
#undef VORAN_MERGE
#undef VORAN_EACH_SHIFT
#undef VORAN_ODD_LOAD
#undef VORAN_EVEN_LOAD
#undef VORAN_ODD
#undef VORAN_EVEN
#undef VORAN_ROWS_LOOP
#undef VORAN_ROWS6_LEAVE
#undef VORAN_ROWS6_ENTER

template void maskedRows<1>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<2>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<3>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<4>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<5>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<6>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void maskedRows<7>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t, uint32_t);
template void opaqueRows<1>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<2>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<3>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<4>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<5>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<6>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);
template void opaqueRows<7>(uint8_t*, const uint8_t*, int, int, int, int, uint32_t, uint32_t);

}  // namespace Handheld::CoreInternal

#endif
