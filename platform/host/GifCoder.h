// The GIF capture's coder around giflib (see GifCapture.h): a frame's
// picture (GifFrames.h) as a GIF image record, its descriptor, colour table
// and LZW data, in memory, to be written into the file later.
#pragma once

#include "GifFrames.h"

#include <gif_lib.h>

#include <string>
#include <vector>

namespace Handheld::Host::Gif {

// A colour table of `size` (a power of two) RGB565 colours, each expanded as
// in the dumps; the caller frees it with GifFreeMapObject.
ColorMapObject* colourMap(const uint16_t* palette, int size);

// A giflib encoder, kept for all the frames one thread codes: after its
// screen descriptor (thrown away) each image record is caught in memory.
class Coder {
public:
    explicit Coder(int scale);  // every pixel enlarged to scale x scale
    ~Coder();
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    // The image descriptor with its colour table and the LZW code size
    // into `head`, the LZW data into `body`. Without `body` only the head is
    // made, for a picture whose data was coded before: giflib starts each
    // image afresh, whether or not the one before got its pixels.
    bool code(const Picture& picture, std::string& head, std::string* body);
    // The whole image record into `bytes`.
    bool code(const Picture& picture, std::string& bytes);

private:
    static int collect(GifFileType* gif, const GifByteType* data, int size);
    void close();

    GifFileType* gif_ = nullptr;
    std::string* out_ = nullptr;
    std::vector<GifPixelType> row_;
    int scale_;
};

}  // namespace Handheld::Host::Gif
