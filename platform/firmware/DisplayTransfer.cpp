// The display driver; see DisplayTransfer.h for the controller's protocol.
//
// Each frame, one pass over the buffer hashes every 40-pixel span and
// compares the result with the span's check from the last frame; the spans
// that differ are sent, each run of neighbouring spans through as few
// windows as its rows allow (the end of a row, whole rows, the start of a
// row). Two pixels are one byte, and a table from
// each of the 256 bytes to its two colours turns a byte into one data word
// with one load; it is made again only when the palette changes, and then
// every span is sent. Both loops are written in the Cortex-M0+'s own
// instructions, since together they are most of a frame's cost beside the
// drawing: about 29 cycles a span (6 a word) to hash, and 3 a pixel to send.
//
// Why a span cannot stay stale in practice: the check of a changed span is
// the same as before only when the hash of its new 20 bytes collides with
// that of its old ones. The hash multiplies by an odd constant after each
// word (carrying every bit upwards), turns the word by 15 bits before the
// next (carrying the high bits down, so that changes in the high bits of
// two words cannot cancel as they do under multiplications alone) and
// folds its halves at the end. On the frames of the check's two scripts
// (649,341 spans that changed from one frame to the next) no check
// collided, and each 16-bit half of the checks collided about as often as
// a uniform hash's would (7 and 3 times, where 9.9 are expected), so a
// changed span keeps its check about once in 2^32: an estimate from these
// frames, not a proof. The game changes about 190 spans a frame on
// average, 3,800 a second at 20 frames a second: one stale span in about
// 13 days of play, and then only until that span changes again.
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
// numbers. A first pair whose end matches no offset starts the list; there
// are at most spanCount / 2 runs.
uint16_t changedRuns[spanCount + 2];
uint32_t pairColours[256];  // byte -> left pixel's colour | right pixel's colour << 16
uint16_t tablePalette[16];
bool started = false;

// The hash of one span, words w0..w4 in r4-r7 and then r5, into r4;
// r2 holds the factor and r3 the turn (see the top of the file).
#define VORAN_HASH_SPAN                                                        \
    "ldmia r0!, {r4, r5, r6, r7}\n\t"                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "rors r4, r3\n\t"                                                          \
    "adds r4, r5\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "rors r4, r3\n\t"                                                          \
    "adds r4, r6\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "rors r4, r3\n\t"                                                          \
    "adds r4, r7\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "ldmia r0!, {r5}\n\t"                                                      \
    "rors r4, r3\n\t"                                                          \
    "adds r4, r5\n\t"                                                          \
    "muls r4, r2, r4\n\t"                                                      \
    "lsrs r5, r4, #16\n\t"                                                     \
    "eors r4, r5\n\t"

constexpr uint32_t hashFactor = 0x9E3779B1u, hashTurn = 15;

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

// What the hash loop does with a span whose check differs: stores the new
// check and extends the last run on the list (r9 points at its end) when the
// span follows it, or starts a run of its own.
#define VORAN_CHANGED_SPAN(back)                                               \
    "subs r1, #4\n\t"                                                        \
    "stmia r1!, {r4}\n\t"                                                    \
    "mov r7, r10\n\t"                                                        \
    "subs r7, r1, r7\n\t"                                                    \
    "mov r5, r9\n\t"                                                         \
    "ldrh r6, [r5]\n\t"                                                      \
    "adds r6, #4\n\t"                                                        \
    "cmp r6, r7\n\t"                                                         \
    "bne 7f\n\t"                                                             \
    "strh r7, [r5]\n\t"                                                      \
    "b " back "\n"                                                            \
    "7:\n\t"                                                                 \
    "adds r5, #4\n\t"                                                        \
    "strh r7, [r5]\n\t"                                                      \
    "subs r7, #4\n\t"                                                        \
    "strh r7, [r5, #2]\n\t"                                                  \
    "mov r9, r5\n\t"                                                         \
    "b " back "\n"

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
    register uint32_t turn asm("r3") = hashTurn;
    register const uint8_t* end asm("r4") = frame + bufferSize;
    register uint16_t* runs asm("r5") = changedRuns;
    register uint32_t t6 asm("r6"), t7 asm("r7");
    if constexpr (compare) {
        changedRuns[0] = 0xFFFF;  // + 4 matches no halfword
        static_assert(spanCount % 2 == 0);
        asm volatile(
            ".syntax unified\n\t"
            "mov r8, r4\n\t"
            "mov r9, r5\n\t"
            "mov r10, r1\n"
            "1:\n\t"  // two spans a round
            VORAN_HASH_SPAN
            "ldmia r1!, {r5}\n\t"
            "cmp r4, r5\n\t"
            "bne 3f\n"
            "2:\n\t"
            VORAN_HASH_SPAN
            "ldmia r1!, {r5}\n\t"
            "cmp r4, r5\n\t"
            "bne 5f\n"
            "4:\n\t"
            "cmp r0, r8\n\t"
            "bne 1b\n\t"
            "b 9f\n"
            "3:\n\t"
            VORAN_CHANGED_SPAN("2b")
            "5:\n\t"
            VORAN_CHANGED_SPAN("4b")
            "9:\n\t"
            "mov r5, r9\n\t"
            : "+l"(src), "+l"(checks), "+l"(factor), "+l"(turn), "+l"(end), "+l"(runs), "=l"(t6), "=l"(t7)
            :
            : "r8", "r9", "r10", "cc", "memory");
    } else {
        asm volatile(
            ".syntax unified\n\t"
            "mov r8, r4\n"
            "1:\n\t"
            VORAN_HASH_SPAN
            "stmia r1!, {r4}\n\t"
            "cmp r0, r8\n\t"
            "bne 1b\n\t"
            : "+l"(src), "+l"(checks), "+l"(factor), "+l"(turn), "+l"(end), "+l"(runs), "=l"(t6), "=l"(t7)
            :
            : "r8", "cc", "memory");
    }
    return runs;
}

// Sends the runs of the list from `run` to `last`: for each piece of a run
// that one window holds (the end of a row, whole rows, the start of a row)
// the window and the memory write command, then its pixels, a halfword at
// either end through the table one byte at a time and the words between
// four and then one at a time. A run's bytes are five times its offsets;
// the row of byte b is (b * 9533) >> 20 (rowsByProduct above).
// r1 holds 0x3FC, r2 the table and r3 the data register, with the command
// register 64 bytes on; r9 and r10 run over the list, r8 holds the run's
// end, r12 the piece's end, r11 where its whole words end and lr where its
// groups of four do. The frame's address is kept on the stack.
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
        "movs r5, #15\n\t"
        "bics r6, r5\n\t"
        "adds r6, r0\n\t"
        "mov lr, r6\n\t"
        "cmp r0, lr\n\t"
        "beq 13f\n"
        "12:\n\t"
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        "subs r3, #64\n\t"
        "cmp r0, lr\n\t"
        "bne 12b\n"
        "13:\n\t"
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

}  // namespace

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
        for (int b = 0; b < 256; ++b)
            pairColours[b] = palette565[b >> 4] | static_cast<uint32_t>(palette565[b & 15]) << 16;
        hashSpans<false>(frame);
        changedRuns[2] = 4 * spanCount;
        changedRuns[3] = 0;
        last = changedRuns + 2;
    }
    sendRuns(frame, changedRuns + 2, last);
}
