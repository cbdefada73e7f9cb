// Loading of the game's source pictures: an indexed-colour PNG of a known size
// becomes one palette index per pixel plus its palette. Every way a file can
// be unusable (missing, not a PNG, damaged, not indexed, wrong size) comes
// back as a FileError naming the file, never as a libpng abort.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;     // as stored in the file, any length 1..256
    std::vector<uint8_t> pixels;  // width * height indices, rows top to bottom

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A problem with one input or output file; reported as "pngconv: FILE: message".
class FileError : public std::runtime_error {
public:
    FileError(std::string file, const std::string& message)
        : std::runtime_error(message), file_(std::move(file)) {}
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

IndexedImage load_indexed_png(const std::string& path, int expected_width, int expected_height);
