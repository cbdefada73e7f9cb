// Pictures of the screen: a 4-bit frame buffer and its RGB565 palette written
// as an indexed PNG, for the --dump frames and the window's screenshot key.
// The pixel values in the file are the buffer's palette indices, so a tool can
// compare dumps index by index and still see the colours the player saw.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Handheld::Host {

// RGB565 to 8 bits a channel by bit replication, so that 0 stays 0 and full
// stays 255: r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 = b5 << 3 | b5 >> 2.
std::array<uint8_t, 3> expand565(uint16_t rgb565);

// Writes the 220 x 176 frame (bufferSize bytes, two pixels a byte, left pixel in
// bits 7-4) with the 16-entry palette as an indexed PNG of bit depth 4. The file
// appears whole or not at all: it is written beside `path` and renamed.
bool writeFramePng(const std::string& path, const uint8_t* frame, const uint16_t* palette565, std::string& error);

}  // namespace Handheld::Host
