// The display driver; see DisplayTransfer.h for the controller's protocol.
//
// Each frame, one pass over the buffer hashes every 40-pixel span and
// compares the result with the span's check from the last frame; the spans
// that differ are sent, each run of neighbouring spans through as few
// windows as its rows allow (the end of a row, whole rows, the start of a
// row). Two pixels are one byte, and a table from each of the 256 bytes to
// its two colours turns a byte into one data word with one load; it is made
// again only when the palette changes, and then every span is sent. Both
// loops are written in the Cortex-M0+'s own instructions, since together
// they are most of a frame's cost beside the drawing: about 30 cycles a
// span to hash, and 3 a pixel to send.
//
// Why a span cannot stay stale in practice: a changed span keeps its check
// only when the hash of its new 20 bytes equals that of its old ones. Each
// word is multiplied by one odd constant before it is added, and the sum is
// turned by 15 bits and multiplied by another, so that a change in one word
// cancels a change in an earlier one only when it equals the earlier
// change spread by two multiplications and a turn: no pattern of a few
// pixels does (a hash that added the words as they are, multiplying and
// turning only the sum, collided for 83 of 576,000 changes of two pixels in
// two words and 8 of 300,000 random changes of 2 to 6 pixels; this one for
// none, nor for any of the 650,694 spans that changed between frames of the
// check's scripts). So a changed span keeps its check about once in 2^32,
// as for random data: an estimate, not a proof. The game changes about 190
// spans a frame on average, 3,800 a second at 20 frames a second: one stale
// span in about 13 days of play, and only until that span changes again.
#include "DisplayTransfer.h"

#include "Handheld.h"

#include <cstddef>

extern "C" {
volatile DisplayRegisters voranDisplay;
}

namespace {

using Handheld::Display::bufferSize;
using Handheld::Display::bytesPerRow;
using Handheld::Display::width;

constexpr unsigned spanBytes = 20;
constexpr unsigned spanPixels = 2 * spanBytes;
constexpr unsigned spanCount = bufferSize / spanBytes;
static_assert(bufferSize % spanBytes == 0 && spanBytes % 4 == 0);

// The commands (DisplayTransfer.h).
constexpr uint32_t commandReset = 0x01, commandColumns = 0x2A, commandRows = 0x2B, commandWrite = 0x2C;

// The row of byte b of the buffer, as sendRuns finds it: (b * 9533) >> 20,
// since the console has no divider and libgcc's division would be a call.
constexpr bool rowsByProduct() {
    for (uint32_t b = 0; b <= bufferSize; ++b)
        if ((b * 9533u) >> 20 != b / bytesPerRow) return false;
    return true;
}
static_assert(rowsByProduct());

uint32_t spanChecks[spanCount];
// The runs of neighbouring spans found changed in this frame, as pairs of
// halfwords (end, start): the offsets in spanChecks of the check past the
// run's last span and of its first span's check, four times the spans'
// numbers. The list starts after a first pair that is never read; there are
// at most spanCount / 2 runs.
uint16_t changedRuns[spanCount + 2];
uint32_t pairColours[256];  // byte -> left pixel's colour | right pixel's colour << 16
uint16_t tablePalette[16];
bool started = false;

// The hash of one span, words w0..w4 in r4-r7 and then r5, into r4: for
// each word x = ror(x + w * K2, 15) * K1, and for the last only the sum
// (what follows it would be a bijection, which no collision depends on).
// r2 holds K1; r3 holds K2, whose low byte, 15, is also the turn.
#define VORAN_HASH_SPAN                                                        \
    "ldmia r0!, {r4, r5, r6, r7}\n\t"                                          \
    "muls r4, r3, r4\n\t"                                                      \
    "rors r4, r3\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "muls r5, r3, r5\n\t"                                                      \
    "adds r4, r5\n\t"                                                          \
    "rors r4, r3\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "muls r6, r3, r6\n\t"                                                      \
    "adds r4, r6\n\t"                                                          \
    "rors r4, r3\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "muls r7, r3, r7\n\t"                                                      \
    "adds r4, r7\n\t"                                                          \
    "rors r4, r3\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "ldmia r0!, {r5}\n\t"                                                      \
    "muls r5, r3, r5\n\t"                                                      \
    "adds r4, r5\n\t"

constexpr uint32_t hashFactor = 0x9E3779B1u, hashWordFactor = 0x85EBCA0Fu;
static_assert((hashWordFactor & 0xFF) == 15 && (hashWordFactor & 1) && (hashFactor & 1));

// Turns one word of the buffer (8 pixels) into four data words and writes
// them with one STM: r1 holds 0x3FC, r2 the table, r3 the data register.
#define VORAN_SEND_WORD                                                        \
    "ldmia r0!, {r7}\n\t"                                                      \
    "lsls r4, r7, #2\n\t"                                                      \
    "ands r4, r1\n\t"                                                          \
    "lsrs r5, r7, #6\n\t"                                                      \
    "ands r5, r1\n\t"                                                          \
    "lsrs r6, r7, #14\n\t"                                                     \
    "ands r6, r1\n\t"                                                          \
    "lsrs r7, r7, #22\n\t"                                                     \
    "ands r7, r1\n\t"                                                          \
    "ldr r4, [r2, r4]\n\t"                                                     \
    "ldr r5, [r2, r5]\n\t"                                                     \
    "ldr r6, [r2, r6]\n\t"                                                     \
    "ldr r7, [r2, r7]\n\t"                                                     \
    "stmia r3!, {r4, r5, r6, r7}\n\t"

// The two bytes at r0 (four pixels) as two data words, through the table.
#define VORAN_SEND_HALFWORD                                                    \
    "ldrb r4, [r0]\n\t"                                                      \
    "lsls r4, r4, #2\n\t"                                                    \
    "ldr r4, [r2, r4]\n\t"                                                   \
    "str r4, [r3]\n\t"                                                       \
    "ldrb r4, [r0, #1]\n\t"                                                  \
    "lsls r4, r4, #2\n\t"                                                    \
    "ldr r4, [r2, r4]\n\t"                                                   \
    "str r4, [r3]\n\t"

// Hashes every span. With `compare`, a span whose check differs gets its
// new one and goes on the list of changed runs; returns the list's last
// pair. Without, every check is written (the frames that send every span).
template <bool compare>
[[gnu::always_inline]] inline uint16_t* hashSpans(const uint8_t* frame) {
    register const uint8_t* src asm("r0") = frame;
    register uint32_t* checks asm("r1") = spanChecks;
    register uint32_t factor asm("r2") = hashFactor;
    register uint32_t wordFactor asm("r3") = hashWordFactor;
    register const uint8_t* end asm("r4") = frame + bufferSize;
    register uint16_t* runs asm("r5") = changedRuns;
    register uint32_t t6 asm("r6"), t7 asm("r7");
    if constexpr (compare) {
        // Two loops: outside a run of changed spans (two spans a round), and
        // within one, where a changed span costs only the store of its check.
        // r9 points at the last run's pair on the list, r10 at the checks.
        static_assert(spanCount % 2 == 0);
        asm volatile(
            ".syntax unified\n\t"
            "mov r8, r4\n\t"
            "mov r9, r5\n\t"
            "mov r10, r1\n"
            "1:\n\t"  // outside a run, at an even span
            VORAN_HASH_SPAN
            "ldmia r1!, {r5}\n\t"
            "cmp r4, r5\n\t"
            "bne 3f\n"
            "2:\n\t"  // outside a run, at an odd span
            VORAN_HASH_SPAN
            "ldmia r1!, {r5}\n\t"
            "cmp r4, r5\n\t"
            "bne 3f\n\t"
            "cmp r0, r8\n\t"
            "bne 1b\n\t"
            "b 9f\n"
            "3:\n\t"  // a run starts: its check, and its start on the list
            "subs r1, #4\n\t"
            "stmia r1!, {r4}\n\t"
            "mov r7, r9\n\t"
            "adds r7, #4\n\t"
            "mov r9, r7\n\t"
            "mov r6, r10\n\t"
            "subs r5, r1, r6\n\t"
            "subs r5, #4\n\t"
            "strh r5, [r7, #2]\n\t"
            "cmp r0, r8\n\t"
            "beq 8f\n"
            "4:\n\t"  // within a run
            VORAN_HASH_SPAN
            "ldmia r1!, {r5}\n\t"
            "cmp r4, r5\n\t"
            "beq 6f\n\t"
            "subs r1, #4\n\t"
            "stmia r1!, {r4}\n\t"
            "cmp r0, r8\n\t"
            "bne 4b\n\t"
            "b 8f\n"
            "6:\n\t"  // the run ended before this span
            "mov r6, r10\n\t"
            "subs r5, r1, r6\n\t"
            "subs r5, #4\n\t"
            "mov r7, r9\n\t"
            "strh r5, [r7]\n\t"
            "cmp r0, r8\n\t"
            "beq 9f\n\t"
            "lsls r5, r5, #29\n\t"  // bit 2 of this span's offset: an odd one, then an even one
            "bmi 1b\n\t"
            "b 2b\n"
            "8:\n\t"  // a run open at the end ends there
            "mov r6, r10\n\t"
            "subs r5, r1, r6\n\t"
            "mov r7, r9\n\t"
            "strh r5, [r7]\n"
            "9:\n\t"
            "mov r5, r9\n\t"
            : "+l"(src), "+l"(checks), "+l"(factor), "+l"(wordFactor), "+l"(end), "+l"(runs), "=l"(t6), "=l"(t7)
            :
            : "r8", "r9", "r10", "cc", "memory");
    } else {
        asm volatile(
            ".syntax unified\n\t"
            "mov r8, r4\n"
            "1:\n\t"  // two spans a round
            VORAN_HASH_SPAN
            "stmia r1!, {r4}\n\t"
            VORAN_HASH_SPAN
            "stmia r1!, {r4}\n\t"
            "cmp r0, r8\n\t"
            "bne 1b\n\t"
            : "+l"(src), "+l"(checks), "+l"(factor), "+l"(wordFactor), "+l"(end), "+l"(runs), "=l"(t6), "=l"(t7)
            :
            : "r8", "cc", "memory");
    }
    return runs;
}

// Sends the runs of the list from `run` to `last`: for each piece of a run
// that one window holds (the end of a row, whole rows, the start of a row)
// the window and the memory write command, then its pixels, a halfword at
// either end through the table one byte at a time and the words between
// eight, then four, then one at a time. A run's bytes are five times its offsets;
// the row of byte b is (b * 9533) >> 20 (rowsByProduct above).
// r1 holds 0x3FC, r2 the table and r3 the data register, with the command
// register 64 bytes on; r9 and r10 run over the list, r8 holds the run's
// end, r12 the piece's end, r11 where its whole words end and lr where its
// rounds of eight do. The frame's address is kept on the stack.
[[gnu::always_inline]] inline void sendRuns(const uint8_t* frame, const uint16_t* run, const uint16_t* last) {
    register const uint8_t* base asm("r0") = frame;
    register uint32_t mask asm("r1") = 0x3FC;
    register const uint32_t* table asm("r2") = pairColours;
    register volatile uint32_t* dst asm("r3") = voranDisplay.data;
    register const uint16_t* first asm("r4") = run;
    register const uint16_t* final asm("r5") = last;
    register uint32_t t6 asm("r6"), t7 asm("r7");
    static_assert(offsetof(DisplayRegisters, command) == 64 && voranDisplayDataWords == 16);
    static_assert(spanBytes == 5 * 4 && bytesPerRow == 110 && width == 220 && bufferSize == 110 * 176);
    asm volatile(
        ".syntax unified\n\t"
        "push {r0}\n\t"
        "mov r9, r4\n\t"
        "mov r10, r5\n"
        // The next run: its bytes [r5, r8).
        "30:\n\t"
        "cmp r9, r10\n\t"
        "bls 36f\n\t"  // the body is beyond a conditional branch's reach
        "b 39f\n"
        "36:\n\t"
        "mov r0, r9\n\t"
        "ldrh r4, [r0]\n\t"
        "ldrh r5, [r0, #2]\n\t"
        "adds r0, #4\n\t"
        "mov r9, r0\n\t"
        "lsls r6, r4, #2\n\t"
        "adds r4, r6\n\t"
        "mov r8, r4\n\t"
        "lsls r6, r5, #2\n\t"
        "adds r5, r6\n"
        // The next piece from byte r5: row r6, starting at byte r7, x0 in r4.
        "31:\n\t"
        "movs r4, #0x25\n\t"
        "lsls r4, r4, #8\n\t"
        "adds r4, #0x3D\n\t"
        "muls r4, r5, r4\n\t"
        "lsrs r6, r4, #20\n\t"
        "movs r7, #110\n\t"
        "muls r7, r6, r7\n\t"
        "subs r4, r5, r7\n\t"
        "lsls r4, r4, #1\n\t"
        "bne 32f\n\t"
        // At a row's start: whole rows up to the run end's row, if any.
        "movs r4, #0x25\n\t"
        "lsls r4, r4, #8\n\t"
        "adds r4, #0x3D\n\t"
        "mov r0, r8\n\t"
        "muls r4, r0, r4\n\t"
        "lsrs r4, r4, #20\n\t"
        "cmp r4, r6\n\t"
        "bne 34f\n\t"
        "movs r4, #0\n\t"
        "b 32f\n"
        "34:\n\t"
        "movs r7, #110\n\t"
        "muls r7, r4, r7\n\t"
        "subs r4, #1\n\t"
        "lsls r4, r4, #16\n\t"
        "orrs r4, r6\n\t"
        "movs r0, #219\n\t"
        "lsls r0, r0, #16\n\t"
        "b 33f\n"
        // Within row r6 from x0: up to the row's end or the run's.
        "32:\n\t"
        "adds r7, #110\n\t"
        "mov r0, r8\n\t"
        "cmp r0, r7\n\t"
        "bhs 35f\n\t"
        "movs r7, r0\n"
        "35:\n\t"
        "movs r0, #110\n\t"
        "muls r0, r6, r0\n\t"
        "subs r0, r7, r0\n\t"
        "lsls r0, r0, #1\n\t"
        "subs r0, #1\n\t"
        "lsls r0, r0, #16\n\t"
        "orrs r0, r4\n\t"
        "lsls r4, r6, #16\n\t"
        "orrs r4, r6\n"
        // The window: columns r0, rows r4; the piece's bytes [r5, r7).
        "33:\n\t"
        "movs r6, #0x2A\n\t"
        "str r6, [r3, #64]\n\t"
        "str r0, [r3]\n\t"
        "movs r6, #0x2B\n\t"
        "str r6, [r3, #64]\n\t"
        "str r4, [r3]\n\t"
        "movs r6, #0x2C\n\t"
        "str r6, [r3, #64]\n\t"
        "ldr r0, [sp]\n\t"
        "adds r7, r0\n\t"
        "mov r12, r7\n\t"
        "adds r0, r5\n\t"
        "lsls r4, r0, #30\n\t"
        "bpl 11f\n\t"
        VORAN_SEND_HALFWORD
        "adds r0, #2\n"
        "11:\n\t"
        "movs r5, #3\n\t"
        "bics r7, r5\n\t"
        "mov r11, r7\n\t"
        "subs r6, r7, r0\n\t"
        "movs r5, #31\n\t"
        "bics r6, r5\n\t"
        "adds r6, r0\n\t"
        "mov lr, r6\n\t"
        "cmp r0, lr\n\t"
        "beq 13f\n"
        "12:\n\t"  // eight words a round
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        "subs r3, #64\n\t"
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        "subs r3, #64\n\t"
        "cmp r0, lr\n\t"
        "bne 12b\n"
        "13:\n\t"  // four more when there are
        "mov r4, r11\n\t"
        "subs r4, r4, r0\n\t"
        "cmp r4, #16\n\t"
        "blt 17f\n\t"
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        "subs r3, #64\n"
        "17:\n\t"
        "cmp r0, r11\n\t"
        "beq 15f\n"
        "14:\n\t"
        VORAN_SEND_WORD
        "subs r3, #16\n\t"
        "cmp r0, r11\n\t"
        "bne 14b\n"
        "15:\n\t"
        "cmp r0, r12\n\t"
        "beq 16f\n\t"
        VORAN_SEND_HALFWORD
        "16:\n\t"
        // The next piece of the run, or the next run.
        "mov r5, r12\n\t"
        "ldr r0, [sp]\n\t"
        "subs r5, r5, r0\n\t"
        "cmp r5, r8\n\t"
        "bhs 37f\n\t"
        "b 31b\n"
        "37:\n\t"
        "b 30b\n"
        "39:\n\t"
        "add sp, #4\n\t"
        : "+l"(base), "+l"(mask), "+l"(table), "+l"(dst), "+l"(first), "+l"(final), "=&l"(t6), "=&l"(t7)
        :
        : "r8", "r9", "r10", "r11", "r12", "lr", "cc", "memory");
}

// The check of one span by the hash loop's instructions, for checkSpanChecks.
[[gnu::noinline]] uint32_t spanCheck(const uint32_t* span) {
    register const uint32_t* src asm("r0") = span;
    register uint32_t factor asm("r2") = hashFactor;
    register uint32_t wordFactor asm("r3") = hashWordFactor;
    register uint32_t check asm("r4");
    register uint32_t t5 asm("r5"), t6 asm("r6"), t7 asm("r7");
    asm volatile(".syntax unified\n\t" VORAN_HASH_SPAN
                 : "+l"(src), "+l"(factor), "+l"(wordFactor), "=&l"(check), "=&l"(t5), "=&l"(t6), "=&l"(t7)
                 :
                 : "cc", "memory");
    return check;
}

}  // namespace

namespace Firmware {

bool checkSpanChecks(SpanCheckFault& fault) {
    // Spans of one colour (0 and 15, as backgrounds are) and two of mixed
    // pixels from a fixed generator.
    uint32_t spans[4][5];
    uint32_t seed = 12345;
    for (int w = 0; w < 5; ++w) {
        spans[0][w] = 0;
        spans[1][w] = 0xFFFFFFFFu;
        seed = seed * 1664525u + 1013904223u;
        spans[2][w] = seed;
        seed = seed * 1664525u + 1013904223u;
        spans[3][w] = seed & 0x33333333u;
    }
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t* base = spans[s];
        const uint32_t before = spanCheck(base);
        uint32_t changed[5];
        for (uint32_t a = 0; a < 5; ++a) {
            for (uint32_t b = a + 1; b < 5; ++b) {
                for (uint32_t pa = 0; pa < 8; ++pa) {
                    for (uint32_t va = 0; va < 16; ++va) {
                        const uint32_t maskA = 15u << (4 * pa);
                        if (((base[a] & maskA) >> (4 * pa)) == va) continue;
                        for (uint32_t pb = 0; pb < 8; ++pb) {
                            for (uint32_t vb = 0; vb < 16; ++vb) {
                                const uint32_t maskB = 15u << (4 * pb);
                                if (((base[b] & maskB) >> (4 * pb)) == vb) continue;
                                for (int w = 0; w < 5; ++w) changed[w] = base[w];
                                changed[a] = (base[a] & ~maskA) | va << (4 * pa);
                                changed[b] = (base[b] & ~maskB) | vb << (4 * pb);
                                if (spanCheck(changed) == before) {
                                    fault = {s, a, pa, va, b, pb, vb};
                                    return false;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace Firmware

extern "C" __attribute__((noinline, used)) void voran_display_transfer(const uint8_t* frame,
                                                                        const uint16_t* palette565) {
    // Compared and copied in one loop, which the compiler does not turn into
    // a call of memcpy (the function must call nothing).
    bool same = started;
    for (int i = 0; i < 16; ++i) {
        if (tablePalette[i] != palette565[i]) {
            same = false;
            tablePalette[i] = palette565[i];
        }
    }
    const uint16_t* last;
    if (same) {
        last = hashSpans<true>(frame);
    } else {
        if (!started) voranDisplay.command = commandReset;
        started = true;
        uint32_t right[16];
        for (int i = 0; i < 16; ++i) right[i] = static_cast<uint32_t>(palette565[i]) << 16;
        uint32_t* pair = pairColours;
        for (int left = 0; left < 16; ++left) {
            const uint32_t colour = palette565[left];
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) *pair++ = colour | right[i];
        }
        hashSpans<false>(frame);
        changedRuns[2] = 4 * spanCount;
        changedRuns[3] = 0;
        last = changedRuns + 2;
    }
    sendRuns(frame, changedRuns + 2, last);
}
