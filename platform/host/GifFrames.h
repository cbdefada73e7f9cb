// What one frame of a GIF capture is made of, worked out from the frame
// before and the frame now (see GifCapture.h): the rectangle whose colours
// changed, and what each of its pixels is written as (its colour, or
// transparent where the frame before shows through), with the colour table
// the frame needs. Pure functions of the two frames, so that they can be
// tested on their own; the coder and the capture build on them.
#pragma once

#include "Handheld.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Handheld::Host::Gif {

constexpr int width = Display::width, height = Display::height, rowBytes = Display::bytesPerRow;
constexpr int colours = 16;
constexpr int noTransparentColour = -1;  // giflib's NO_TRANSPARENT_COLOR

// A frame as the game showed it: its pixels, two a byte, and its palette.
struct Frame {
    std::array<uint8_t, Display::bufferSize> pixels;
    std::array<uint16_t, colours> palette;

    uint8_t index(int x, int y) const {
        const uint8_t b = pixels[y * rowBytes + x / 2];
        return x & 1 ? b & 0x0F : b >> 4;
    }
    uint16_t colour(int x, int y) const { return palette[index(x, y)]; }
};

// The frame shows the same colour as `a` at every pixel.
bool sameColours(const Frame& a, const uint8_t* pixels, const uint16_t* palette);

struct Rect {
    int x = 0, y = 0, w = width, h = height;
    bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding every pixel whose colour changed from
// `before` to `now`; the frames must differ.
Rect changedRect(const Frame& before, const Frame& now);

// What one frame's image record is made from.
struct Picture {
    Rect rect;
    int transparent = noTransparentColour;
    int tableSize = 0;                        // entries of the local colour table; 0: the global one
    std::array<uint16_t, 2 * colours> table{};  // the local colour table, as RGB565
    std::vector<uint8_t> pixels;              // unscaled, one index a byte
};

// One row of choosePixels for the usual frame (see GifFrames.cpp): from the
// `bytes` bytes of the frame before (`a`) and now (`b`) into one byte a
// pixel in `out`, `unset` for a transparent pixel; `out` must hold 16 bytes
// for every 8 of the row, rounded up.
void keepRow(const uint8_t* a, const uint8_t* b, int bytes, uint8_t unset, uint8_t* out);

// What each pixel of `rect` is written as, for the frame `now` drawn over
// `before` (none for the first frame); `localTable`: `now`'s palette is not
// the global colour table. `work` is scratch space kept between calls.
void choosePixels(const Frame* before, const Frame& now, bool localTable, const Rect& rect, Picture& picture,
                  std::vector<uint8_t>& work);

// Everything choosePixels makes the picture from, as bytes, so that two
// frames with the same key get the same picture; `key` is reused.
void pictureKey(const Frame& before, const Frame& now, bool localTable, const Rect& rect, std::string& key);

}  // namespace Handheld::Host::Gif
