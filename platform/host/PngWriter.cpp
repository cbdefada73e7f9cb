// Writes frame-buffer PNGs with zlib alone. The 4-bit buffer already has the
// byte layout of a 4-bit PNG row (leftmost pixel in the high nibble), so each
// row goes into the image data as it is; no image library is needed to write,
// and none of libpng's longjmp error handling has to cross C++ code.
#include "PngWriter.h"

#include "OutputFile.h"

#include "Handheld.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Handheld::Host {

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putChunk(Bytes& out, const char type[4], const Bytes& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and its data, not the length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    put32(out, static_cast<uint32_t>(crc));
}

bool encodePng(const uint8_t* frame, const uint16_t* palette565, Bytes& png) {
    constexpr uint32_t width = Display::width, height = Display::height, rowBytes = Display::bytesPerRow;

    Bytes raw;
    raw.reserve(height * (rowBytes + 1));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none; the rows are small and flat, filters gain little
        raw.insert(raw.end(), frame + y * rowBytes, frame + (y + 1) * rowBytes);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);

    Bytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {4, 3, 0, 0, 0});  // bit depth 4, palette colour, deflate, no filter set, no interlace

    Bytes plte;
    for (int i = 0; i < 16; ++i) {
        const auto rgb = expand565(palette565[i]);
        plte.insert(plte.end(), rgb.begin(), rgb.end());
    }

    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.assign(signature, signature + 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "PLTE", plte);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return true;
}

}  // namespace

std::array<uint8_t, 3> expand565(uint16_t c) {
    const unsigned r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
    return {static_cast<uint8_t>(r5 << 3 | r5 >> 2), static_cast<uint8_t>(g6 << 2 | g6 >> 4),
            static_cast<uint8_t>(b5 << 3 | b5 >> 2)};
}

bool writeFramePng(const std::string& path, const uint8_t* frame, const uint16_t* palette565, std::string& error) {
    Bytes png;
    if (!encodePng(frame, palette565, png)) {
        error = "voran: cannot write '" + path + "': compression failed";
        return false;
    }
    // By the rules of every output (OutputFile.h): a unique temporary file
    // beside it, put in place only when whole, a link written through.
    OutputFile out;
    return out.open("", path, error) &&
           out.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error) &&
           out.commit(error);
}

}  // namespace Handheld::Host
