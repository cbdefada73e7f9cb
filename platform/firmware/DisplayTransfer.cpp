// The display driver; see DisplayTransfer.h for the controller's protocol.
//
// Each frame, one pass over the buffer hashes every 40-pixel span and
// compares the result with the span's check from the last frame; the spans
// that differ are sent, runs of neighbouring spans through one window (up to
// three where a run crosses rows). Two pixels are one byte, and a table from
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
using Handheld::Display::width;

constexpr unsigned spanBytes = 20;
constexpr unsigned spanPixels = 2 * spanBytes;
constexpr unsigned spanCount = bufferSize / spanBytes;
static_assert(bufferSize % spanBytes == 0 && spanBytes % 4 == 0);

// The commands (DisplayTransfer.h).
constexpr uint32_t commandReset = 0x01, commandColumns = 0x2A, commandRows = 0x2B, commandWrite = 0x2C;

// The row of pixel p of the buffer as (p * rowFactor) >> rowShift: the
// console has no divider, and libgcc's division would be a call.
constexpr uint32_t rowFactor = 38131, rowShift = 23;
constexpr bool rowsByProduct() {
    for (uint32_t p = 0; p <= 2u * bufferSize; ++p)
        if ((p * rowFactor) >> rowShift != p / width) return false;
    return true;
}
static_assert(rowsByProduct());

uint32_t spanChecks[spanCount];
// The runs of neighbouring spans found changed in this frame, as pairs of
// halfwords (end, start): the low halfwords of the addresses of the check
// past the run's last span and of its first span's check, which is what the
// hash loop has at hand. A first pair whose end matches no check's address
// starts the list; there are at most spanCount / 2 runs.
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
    "mov r5, r9\n\t"                                                         \
    "ldrh r6, [r5]\n\t"                                                      \
    "adds r6, #4\n\t"                                                        \
    "uxth r7, r1\n\t"                                                        \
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
            "mov r9, r5\n"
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
            : "r8", "r9", "cc", "memory");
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

// One window and the bytes of the buffer that fill it (even addresses).
struct Segment {
    uint32_t columns, rows;  // first | last << 16
    const uint8_t* from;
    const uint8_t* to;
};
constexpr unsigned segmentBatch = 32;
Segment segments[segmentBatch];

// Sends the segments: for each its window and memory write command, then
// its pixels, a halfword at either end through the table one byte at a
// time and the words between four and then one at a time. r1 holds 0x3FC,
// r2 the table and r3 the data register, with the command register 64
// bytes on; r9 and r10 run over the segments.
[[gnu::always_inline]] inline void sendSegments(const Segment* begin, const Segment* end) {
    register uint32_t t0 asm("r0");
    register uint32_t mask asm("r1") = 0x3FC;
    register const uint32_t* table asm("r2") = pairColours;
    register volatile uint32_t* dst asm("r3") = voranDisplay.data;
    register const Segment* first asm("r4") = begin;
    register const Segment* last asm("r5") = end;
    register uint32_t t6 asm("r6"), t7 asm("r7");
    static_assert(offsetof(DisplayRegisters, command) == 64 && voranDisplayDataWords == 16);
    static_assert(sizeof(Segment) == 16 && offsetof(Segment, to) == 12);
    asm volatile(
        ".syntax unified\n\t"
        "mov r9, r4\n\t"
        "mov r10, r5\n"
        "10:\n\t"
        "mov r0, r9\n\t"
        "ldmia r0!, {r4, r5, r6, r7}\n\t"
        "mov r9, r0\n\t"
        "movs r0, #0x2A\n\t"
        "str r0, [r3, #64]\n\t"
        "str r4, [r3]\n\t"
        "movs r0, #0x2B\n\t"
        "str r0, [r3, #64]\n\t"
        "str r5, [r3]\n\t"
        "movs r0, #0x2C\n\t"
        "str r0, [r3, #64]\n\t"
        "movs r0, r6\n\t"
        "mov r12, r7\n\t"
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
        "mov r8, r6\n\t"
        "cmp r0, r8\n\t"
        "beq 13f\n"
        "12:\n\t"
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        VORAN_SEND_WORD
        "subs r3, #64\n\t"
        "cmp r0, r8\n\t"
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
        "cmp r9, r10\n\t"
        "bne 10b\n\t"
        : "=&l"(t0), "+l"(mask), "+l"(table), "+l"(dst), "+l"(first), "+l"(last), "=&l"(t6), "=&l"(t7)
        :
        : "r8", "r9", "r10", "r11", "r12", "cc", "memory");
}

// Pixels [p0, p1) of the buffer (in reading order, even ends) as segments,
// as many as the rows they cross need: the end of a row, whole rows, the
// start of a row.
[[gnu::always_inline]] inline Segment* addPixels(Segment* seg, const uint8_t* frame, uint32_t p0, uint32_t p1) {
    auto add = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t from, uint32_t to) {
        *seg++ = Segment{x0 | x1 << 16, y0 | y1 << 16, frame + from / 2, frame + to / 2};
    };
    uint32_t y0 = (p0 * rowFactor) >> rowShift;
    const uint32_t x0 = p0 - y0 * width;
    const uint32_t y1 = ((p1 - 1) * rowFactor) >> rowShift, x1 = p1 - 1 - y1 * width;
    if (y0 == y1) {
        add(x0, x1, y0, y0, p0, p1);
        return seg;
    }
    if (x0 != 0) {
        add(x0, width - 1, y0, y0, p0, (y0 + 1) * width);
        p0 = ++y0 * width;
    }
    if (x1 != width - 1u) {
        if (y0 < y1) add(0, width - 1, y0, y1 - 1, p0, y1 * width);
        add(0, x1, y1, y1, y1 * width, p1);
    } else {
        add(0, width - 1, y0, y1, p0, p1);
    }
    return seg;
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
    const uint32_t first = reinterpret_cast<uintptr_t>(spanChecks) & 0xFFFF;
    const uint16_t* last;
    if (same) {
        last = hashSpans<true>(frame);
    } else {
        if (!started) voranDisplay.command = commandReset;
        started = true;
        for (int b = 0; b < 256; ++b)
            pairColours[b] = palette565[b >> 4] | static_cast<uint32_t>(palette565[b & 15]) << 16;
        hashSpans<false>(frame);
        changedRuns[2] = static_cast<uint16_t>(first + 4 * spanCount);
        changedRuns[3] = static_cast<uint16_t>(first);
        last = changedRuns + 2;
    }
    // The runs go out as segments, a batch at a time.
    const uint16_t* run = changedRuns + 2;
    for (;;) {
        Segment* seg = segments;
        for (; run <= last && seg + 3 <= segments + segmentBatch; run += 2) {
            const uint32_t end = ((run[0] - first) & 0xFFFF) / 4, start = ((run[1] - first) & 0xFFFF) / 4;
            seg = addPixels(seg, frame, start * spanPixels, end * spanPixels);
        }
        if (seg == segments) break;
        sendSegments(segments, seg);
    }
}
