// The rules a game picture must follow and the C++ source pngconv makes from
// a picture or the font sheet. Nothing here touches the file system: the
// checks throw FileError naming the input, the emitters return the text.
#pragma once

#include "indexed_png.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

using Palette565 = std::array<uint16_t, 16>;

struct PictureRules {
    std::optional<uint16_t> index0;  // required colour of palette index 0
    std::optional<uint16_t> index7;  // required colour of palette index 7
    bool no_index7_pixels = false;   // the picture may not use index 7 at all
};

// Checks the palette and pixels of a picture; returns its palette as 16
// RGB565 words, a palette shorter than 16 entries padded with black.
Palette565 check_picture(const std::string& path, const IndexedImage& image,
                         const PictureRules& rules);

std::string font_source(const std::string& in_path, const std::string& symbol,
                        const IndexedImage& sheet);

std::string bitmap_source(const std::string& in_path, const std::string& symbol,
                          const std::string& palette_symbol, const IndexedImage& image,
                          const Palette565& palette);

std::string tileset_source(const std::string& in_path, const std::string& symbol,
                           const std::string& palette_symbol, const IndexedImage& image,
                           int tile, const Palette565& palette);

// Font sheet geometry: 16 x 6 cells of 8 x 8 pixels, characters 32..127.
inline constexpr int font_sheet_width = 128;
inline constexpr int font_sheet_height = 48;
