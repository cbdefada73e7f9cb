// The GIF capture's coder around giflib (see GifCoder.h).
#include "GifCoder.h"

#include "PngWriter.h"

#include <cstring>

namespace Handheld::Host::Gif {

// Returns null when giflib cannot make the map. `size` may reach 32: sixteen colours and a
// transparent entry make 17, rounded up to a power of two.
ColorMapObject* colourMap(const uint16_t* palette, int size) {
    GifColorType entries[2 * colours];
    for (int i = 0; i < size; ++i) {
        const auto rgb = expand565(palette[i]);
        entries[i] = {rgb[0], rgb[1], rgb[2]};
    }
    return GifMakeMapObject(size, entries);
}

Coder::Coder(int scale) : scale_(scale) {
    int error = 0;
    gif_ = EGifOpen(this, &Coder::collect, &error);
    if (!gif_) return;
    std::string header;
    out_ = &header;
    // The entries do not matter, only their number: for images without a local table giflib takes
    // the LZW code size from this map, 4 bits for 16 colours.
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    if (!map || EGifPutScreenDesc(gif_, width * scale, height * scale, 8, 0, map) == GIF_ERROR) close();
    GifFreeMapObject(map);
    out_ = nullptr;
}

Coder::~Coder() { close(); }

bool Coder::code(const Picture& picture, std::string& head, std::string* body) {
    if (!gif_) return false;
    out_ = &head;
    head.clear();
    const Rect& r = picture.rect;
    ColorMapObject* local = picture.tableSize ? colourMap(picture.table.data(), picture.tableSize) : nullptr;
    // giflib frees the last image's table only when the next one has a
    // table too; without one it would forget it.
    GifFreeMapObject(gif_->Image.ColorMap);
    // Cleared so that giflib does not free the same map again.
    gif_->Image.ColorMap = nullptr;
    // A local table that could not be made fails the picture; its indices would mean other colours
    // under the global table.
    bool ok = (!picture.tableSize || local) &&
              EGifPutImageDesc(gif_, r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_, false, local) != GIF_ERROR;
    // giflib has made its own copy.
    GifFreeMapObject(local);
    out_ = body;
    if (body) body->clear();
    row_.resize(size_t(r.w) * scale_);
    // At scale 3 a row 5 7 becomes 5 5 5 7 7 7 and is put three times.
    for (int y = 0; body && ok && y < r.h; ++y) {
        const uint8_t* in = &picture.pixels[size_t(y) * r.w];
        GifPixelType* line = row_.data();
        if (scale_ == 1)
            std::memcpy(line, in, size_t(r.w));  // giflib wants a line it may write to
        else
            for (int x = 0; x < r.w; ++x)
                for (int n = 0; n < scale_; ++n) *line++ = in[x];
        for (int n = 0; ok && n < scale_; ++n) ok = EGifPutLine(gif_, row_.data(), int(row_.size())) != GIF_ERROR;
    }
    out_ = nullptr;
    return ok;
}

// On failure `bytes` may hold a head without its data.
bool Coder::code(const Picture& picture, std::string& bytes) {
    std::string body;
    if (!code(picture, bytes, &body)) return false;
    bytes += body;
    return true;
}

int Coder::collect(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<Coder*>(gif->UserData);
    if (self->out_) self->out_->append(reinterpret_cast<const char*>(data), size_t(size));
    // giflib takes any other count for a failed write, so dropped bytes are reported as written
    // too.
    return size;
}

void Coder::close() {
    if (!gif_) return;
    out_ = nullptr;  // the trailer is not wanted
    int error = 0;
    EGifCloseFile(gif_, &error);
    // Lets the destructor call this again after the constructor gave up.
    gif_ = nullptr;
}

}  // namespace Handheld::Host::Gif
