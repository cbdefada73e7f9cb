// Looking at the real frame buffer from tests: a copy of the whole buffer to
// compare, and a window of it as one hex digit per pixel, which prints as a
// readable picture when an expectation fails.
#pragma once

#include "Handheld.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

using Frame = std::array<uint8_t, Handheld::Display::bufferSize>;

inline Frame snapshot() {
    Frame f;
    std::memcpy(f.data(), Handheld::Display::buffer(), f.size());
    return f;
}

inline std::string region(int x0, int y0, int w, int h) {
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x)
            s += "0123456789ABCDEF"[Handheld::Display::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y))];
        s += '\n';
    }
    return s;
}

// Pixel (x, y) of a copy of the buffer set to colour v, as the buffer keeps
// it: two pixels a byte, the left one in the high nibble.
inline void setPixel(Frame& f, int x, int y, uint8_t v) {
    uint8_t& b = f[static_cast<size_t>(y * Handheld::Display::bytesPerRow + x / 2)];
    b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | v : (b & 0x0F) | v << 4);
}

// A window of a copy of the buffer, one hex digit a pixel, cut to the screen.
inline std::string hexRegion(const Frame& f, int x0, int y0, int w, int h) {
    namespace D = Handheld::Display;
    std::string s;
    for (int y = std::max(y0, 0); y < std::min(y0 + h, int{D::height}); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x0 + w, int{D::width}); ++x) {
            const uint8_t b = f[static_cast<size_t>(y * D::bytesPerRow + x / 2)];
            s += "0123456789ABCDEF"[x % 2 ? b & 15 : b >> 4];
        }
        s += '\n';
    }
    return s;
}
