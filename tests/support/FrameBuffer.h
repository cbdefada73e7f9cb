// Looking at the real frame buffer from tests: a copy of the whole buffer to
// compare, and a window of it as one hex digit per pixel, which prints as a
// readable picture when an expectation fails.
#pragma once

#include "Handheld.h"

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
