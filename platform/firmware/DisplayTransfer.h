// The console's display transfer: once a frame, after the game has drawn it,
// the 4-bit frame buffer goes through the palette to the display as 16-bit
// colours, one after the other into the display controller's data register,
// as a board's display driver sends them. The frames that the firmware check
// compares are the buffer's, which the transfer only reads.
#pragma once

#include <cstdint>

// The display controller's data register: each write is one pixel's RGB565
// colour, left to right and top to bottom. On the emulated board a RAM word
// stands in for it.
extern "C" volatile uint16_t voranDisplayData;

// Sends one frame: Handheld::Display::bufferSize bytes of pixels and the 16
// RGB565 colours of its palette. The frame plugin counts its cycles apart
// from the frame's (scripts/firmware-check.sh), by the extent of this
// function, which calls nothing.
extern "C" void voran_display_transfer(const uint8_t* frame, const uint16_t* palette565);
