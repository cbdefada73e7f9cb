// Reads an indexed-colour PNG with libpng. libpng reports fatal problems by
// calling an error function that must not return; ours records the message
// and longjmps back to the setjmp in decode(), which then reports failure.
// Everything decode() fills is owned by its caller and was constructed before
// the setjmp, so the jump never skips a destructor.
#include "indexed_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct DecodeState {
    char message[256] = {};
    int expected_width = 0;
    int expected_height = 0;
    // Filled in from the header so the caller can word its complaint.
    int color_type = -1;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

enum class Outcome { ok, corrupt, not_indexed, wrong_size };

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<DecodeState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern ancillary chunks (gamma, text, bad CRCs there); none of
// them change the indices or the palette we take from the file.
void on_png_warning(png_structp, png_const_charp) {}

Outcome decode(std::FILE* file, DecodeState& state, IndexedImage& image,
               std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error,
                                             on_png_warning);
    if (png == nullptr) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return Outcome::corrupt;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return Outcome::corrupt;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::corrupt;
    }

    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // Out-of-range indices are judged by the caller, with the pixel's position.
    png_set_check_for_invalid_index(png, 0);
    png_read_info(png, info);

    int bit_depth = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &state.width, &state.height, &bit_depth, &state.color_type,
                 &interlace, nullptr, nullptr);
    Outcome early = Outcome::ok;
    if (state.color_type != PNG_COLOR_TYPE_PALETTE)
        early = Outcome::not_indexed;
    else if (state.width != static_cast<png_uint_32>(state.expected_width) ||
             state.height != static_cast<png_uint_32>(state.expected_height))
        early = Outcome::wrong_size;
    if (early != Outcome::ok) {
        png_destroy_read_struct(&png, &info, nullptr);
        return early;
    }

    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0 || count <= 0)
        png_error(png, "palette image without a PLTE chunk");
    image.palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        image.palette[static_cast<size_t>(i)] = {entries[i].red, entries[i].green, entries[i].blue};

    // One byte per index whatever the bit depth, and Adam7 undone by libpng.
    if (bit_depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.width = state.expected_width;
    image.height = state.expected_height;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    rows.resize(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = image.pixels.data() + static_cast<size_t>(y) * image.width;
    png_read_image(png, rows.data());
    // Reading to IEND catches a file cut short after the pixel data.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::ok;
}

const char* color_type_name(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "unknown";
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

IndexedImage load_indexed_png(const std::string& path, int expected_width, int expected_height) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));

    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw FileError(path, "not a PNG file");

    DecodeState state;
    state.expected_width = expected_width;
    state.expected_height = expected_height;
    IndexedImage image;
    std::vector<png_bytep> rows;
    switch (decode(file.get(), state, image, rows)) {
    case Outcome::ok:
        return image;
    case Outcome::corrupt:
        throw FileError(path, std::string("corrupt PNG: ") + state.message);
    case Outcome::not_indexed:
        throw FileError(path, std::string("not an indexed-colour PNG (it is ") +
                                  color_type_name(state.color_type) +
                                  "); save it with a palette");
    case Outcome::wrong_size:
        throw FileError(path, "wrong size: expected " + std::to_string(expected_width) + "x" +
                                  std::to_string(expected_height) + ", got " +
                                  std::to_string(state.width) + "x" +
                                  std::to_string(state.height));
    }
    throw FileError(path, "unreadable");
}
