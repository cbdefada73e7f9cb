// The console's display driver: once a frame, after the game has drawn it,
// the parts of the 4-bit frame buffer that changed since the last frame go
// through the palette to the display controller as 16-bit colours. The
// frames that the firmware check compares are the buffer's, which the
// driver only reads; the check also rebuilds the display from what the
// driver wrote and compares that with the host build's frame.
//
// The controller, as the driver talks to it (on the emulated board the two
// registers are RAM words that the frame plugin watches):
//   - a write to voranDisplay.command is a command;
//   - a write into voranDisplay.data (any word of it: the bus ignores the
//     low address bits, so that one STM writes several words in a row) is a
//     data word for the last command.
// Commands:
//   0x01 reset: no data; the window is the whole display again. The driver
//        sends it once, before its first frame.
//   0x2A columns: one data word, first | last << 16 (0 <= first <= last < 220);
//   0x2B rows: one data word, first | last << 16 (0 <= first <= last < 176);
//   0x2C memory write: then the window's pixels, left to right and top to
//        bottom from its top-left corner, two a data word as a controller on
//        a 16-bit bus takes them: the left pixel's RGB565 colour in the low
//        halfword, the right one's in the high halfword. The write ends with
//        the next command; a write past the window's last pixel is an error.
//
// What the driver remembers of the last frame is one 32-bit check value for
// each 40-pixel span of the buffer (20 bytes, five words, so 968 spans and
// 3,872 bytes), not the pixels: there is no room for a second buffer. A
// span whose check is unchanged is not sent. Why that leaves no stale span
// on the display in practice is written at the hash in DisplayTransfer.cpp.
#pragma once

#include <cstdint>

// The controller's registers; see above. The command register follows the
// data register's 64 bytes, so that one base register reaches both.
inline constexpr uint32_t voranDisplayDataWords = 16;
struct DisplayRegisters {
    uint32_t data[voranDisplayDataWords];
    uint32_t command;
};
extern "C" volatile DisplayRegisters voranDisplay;

// Sends what changed of one frame: Handheld::Display::bufferSize bytes of
// pixels and the 16 RGB565 colours of its palette. A palette that differs
// from the last frame's sends every span. The frame plugin counts its
// cycles apart from the frame's (scripts/firmware-check.sh) by the extent
// of this function, which calls nothing, and watches the stores made from
// within that extent.
extern "C" void voran_display_transfer(const uint8_t* frame, const uint16_t* palette565);

namespace Firmware {

// A change of two pixels in two words of a span that keeps its check.
struct SpanCheckFault {
    uint32_t span;               // which of the check's spans (see DisplayTransfer.cpp)
    uint32_t wordA, pixelA, valueA;  // word 0-4, pixel 0-7 of it, its new colour index
    uint32_t wordB, pixelB, valueB;
};

// The console's own check of the span hash, by the instructions of the
// driver's hash loop: every change of one pixel in one word and one in
// another, over a few spans, must change the span's check. False with the
// first change that does not.
bool checkSpanChecks(SpanCheckFault& fault);

}  // namespace Firmware
