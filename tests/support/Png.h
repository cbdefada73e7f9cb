// Reads an indexed PNG into palette indices and its palette, for tests that
// compare what the game draws or dumps with the pictures in the tree.
#pragma once

#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

struct IndexedPng {
    bool ok = false;
    unsigned width = 0, height = 0;
    int colourType = -1, bitDepth = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> pixels;  // one index per pixel, row by row

    uint8_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

inline IndexedPng readIndexedPng(const std::filesystem::path& path) {
    IndexedPng out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        out.width = png_get_image_width(png, info);
        out.height = png_get_image_height(png, info);
        out.colourType = png_get_color_type(png, info);
        out.bitDepth = png_get_bit_depth(png, info);
        png_colorp pal = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &pal, &n))
            for (int i = 0; i < n; ++i) out.palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
        if (out.bitDepth < 8) png_set_packing(png);  // one byte per index
        png_read_update_info(png, info);
        out.pixels.resize(static_cast<size_t>(out.width) * out.height);
        std::vector<png_bytep> rows(out.height);
        for (unsigned y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + static_cast<size_t>(y) * out.width;
        png_read_image(png, rows.data());
        out.ok = out.colourType == PNG_COLOR_TYPE_PALETTE;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

// Any PNG as 8-bit RGB, for pictures made by other programs (a front end's
// screenshot).
struct RgbPng {
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes per pixel, row by row
};

inline RgbPng readRgbPng(const std::filesystem::path& path) {
    RgbPng out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    out.width = image.width;
    out.height = image.height;
    png_image_free(&image);
    return out;
}
