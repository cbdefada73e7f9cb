// Tests for pngconv, the converter that turns the game's pictures and font
// sheet into C++ arrays. Each test writes small real PNG files with libpng
// into a fresh temporary directory, runs the built pngconv executable on them
// (its path comes in as PNGCONV_PATH) and reads back the numbers it wrote, or
// its one-line complaint and exit status for a file or command line it must
// refuse.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include "support/TempDir.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#ifndef PNGCONV_PATH
#error "PNGCONV_PATH must name the pngconv executable"
#endif

namespace fs = std::filesystem;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb expand565(uint16_t w) {
    const unsigned r5 = w >> 11, g6 = (w >> 5) & 63, b5 = w & 31;
    return {static_cast<uint8_t>(r5 << 3 | r5 >> 2), static_cast<uint8_t>(g6 << 2 | g6 >> 4),
            static_cast<uint8_t>(b5 << 3 | b5 >> 2)};
}

// A level palette: index 0 and 7 as a level would fix them, the rest varied.
const std::vector<uint16_t> level_words = {0x2846, 0x001F, 0x07E0, 0xF800, 0x8410, 0xFFE0,
                                           0x0861, 0xFFFF, 0xB71D, 0x4B26, 0xFE6C, 0x0B5A,
                                           0x5980, 0x28A0, 0x555F, 0x316A};

std::vector<Rgb> palette_of(const std::vector<uint16_t>& words) {
    std::vector<Rgb> out;
    for (auto w : words) out.push_back(expand565(w));
    return out;
}

struct Png {
    int width = 0, height = 0;
    int color_type = PNG_COLOR_TYPE_PALETTE;
    int bit_depth = 4;
    bool interlaced = false;
    std::vector<Rgb> palette;
    std::vector<uint8_t> pixels;  // one index (or three RGB bytes) per pixel

    void fill(const std::function<uint8_t(int, int)>& index) {
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = index(x, y);
    }
    void set(int x, int y, uint8_t index) { pixels[static_cast<size_t>(y) * width + x] = index; }
};

Png indexed(int w, int h, int bit_depth, std::vector<Rgb> palette,
            const std::function<uint8_t(int, int)>& index) {
    Png png;
    png.width = w;
    png.height = h;
    png.bit_depth = bit_depth;
    png.palette = std::move(palette);
    png.fill(index);
    return png;
}

Png good_level() {
    // Irregular in x and y so that swapped tiles, transposed rows or swapped
    // nibbles all change the bytes.
    return indexed(160, 160, 4, palette_of(level_words),
                   [](int x, int y) { return static_cast<uint8_t>((x * x + 3 * y + x * y / 7) % 16); });
}

// Kept C-like because libpng longjmps out of its error path.
bool write_png(const fs::path& path, const Png& image) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const size_t channels = image.color_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    std::vector<png_color> entries;
    for (auto c : image.palette) entries.push_back({c.r, c.g, c.b});
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Some fixtures hold indices past the palette on purpose.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), image.bit_depth, image.color_type,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    png_write_info(png, info);
    if (image.bit_depth < 8) png_set_packing(png);
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.pixels.data()) +
                                       static_cast<size_t>(y) * image.width * channels;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class Converter : public ::testing::Test {
protected:

    struct Result {
        int status;
        std::string err;
    };

    Result run(const std::vector<std::string>& args) {
        std::string cmd = "'" PNGCONV_PATH "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " 2>'" + (dir / "stderr.txt").string() + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "stderr.txt")};
    }

    TempDir temp;
    const fs::path dir = temp.path();
};

// Every number in the initialiser of `symbol`, nested braces flattened,
// comments skipped.
std::vector<long> numbers_of(const std::string& source, const std::string& symbol) {
    const auto decl = source.find(" " + symbol + "[");
    if (decl == std::string::npos) return {};
    const auto open = source.find('{', decl);
    const auto close = source.find("};", open);
    std::vector<long> out;
    std::istringstream lines(source.substr(open, close - open));
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find("//"));
        for (char& c : line)
            if (c == '{' || c == '}' || c == ',') c = ' ';
        std::istringstream words(line);
        for (std::string w; words >> w;) out.push_back(std::stol(w, nullptr, 0));
    }
    return out;
}

const std::vector<std::string> tileset_args = {
    "tileset", "--symbol", "LEVEL", "--palette-symbol", "LEVEL_PAL", "--size", "160x160",
    "--tile", "40", "--index0", "0x2846", "--index7", "0xFFFF"};

std::vector<std::string> with_files(std::vector<std::string> args, const fs::path& in,
                                    const fs::path& out) {
    args.push_back(in.string());
    args.push_back(out.string());
    return args;
}

TEST_F(Converter, TilesetCutsTilesInReadingOrderTwoPixelsPerByte) {
    const Png level = good_level();
    ASSERT_TRUE(write_png(dir / "level.png", level));
    const auto r = run(with_files(tileset_args, dir / "level.png", dir / "level.cpp"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir / "level.cpp.tmp"));

    const std::string source = read_file(dir / "level.cpp");
    EXPECT_EQ(source.rfind("// Generated by pngconv from " + (dir / "level.png").string() +
                               "; do not edit.\n#include <cstdint>\n",
                           0),
              0u);
    EXPECT_NE(source.find("alignas(4) extern const uint8_t LEVEL[16][802] = {"), std::string::npos);
    EXPECT_NE(source.find("alignas(4) extern const uint16_t LEVEL_PAL[16] = {"), std::string::npos);

    const auto bytes = numbers_of(source, "LEVEL");
    ASSERT_EQ(bytes.size(), 16u * 802u);
    for (int k = 0; k < 16; ++k) {
        const long* tile = &bytes[static_cast<size_t>(k) * 802];
        EXPECT_EQ(tile[0], 40);
        EXPECT_EQ(tile[1], 40);
        const int x0 = (k % 4) * 40, y0 = (k / 4) * 40;
        for (int i = 0; i < 800; ++i) {
            const int x = x0 + (i % 20) * 2, y = y0 + i / 20;
            const long want = level.pixels[static_cast<size_t>(y) * 160 + x] << 4 |
                              level.pixels[static_cast<size_t>(y) * 160 + x + 1];
            ASSERT_EQ(tile[2 + i], want) << "tile " << k << " byte " << i;
        }
    }
    const auto words = numbers_of(source, "LEVEL_PAL");
    EXPECT_EQ(words, std::vector<long>(level_words.begin(), level_words.end()));
}

TEST_F(Converter, BitmapTakesEightBitInterlacedPictureAndPadsShortPaletteWithBlack) {
    Png title = indexed(6, 3, 8, palette_of({0xFFFF, 0x8410, 0xFD20}),
                        [](int x, int y) { return static_cast<uint8_t>((x + y) % 3); });
    title.interlaced = true;
    ASSERT_TRUE(write_png(dir / "title.png", title));
    // Index 7 lies in the padding, so it is black.
    const auto r = run({"bitmap", "--symbol", "TITLE", "--palette-symbol", "TITLE_PAL", "--size",
                        "6x3", "--index0", "0xFFFF", "--index7", "0x0000",
                        (dir / "title.png").string(), (dir / "title.cpp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string source = read_file(dir / "title.cpp");
    EXPECT_NE(source.find("alignas(4) extern const uint8_t TITLE[11] = {"), std::string::npos);
    EXPECT_EQ(numbers_of(source, "TITLE"),
              (std::vector<long>{6, 3, 0x01, 0x20, 0x12, 0x12, 0x01, 0x20, 0x20, 0x12, 0x01}));
    std::vector<long> palette(16, 0);
    palette[0] = 0xFFFF;
    palette[1] = 0x8410;
    palette[2] = 0xFD20;
    EXPECT_EQ(numbers_of(source, "TITLE_PAL"), palette);
}

TEST_F(Converter, FontPacksEachGlyphRowWithLeftmostPixelInBitSeven) {
    // Two-bit sheet whose ink is no RGB565 colour: the font ignores colours,
    // any non-zero index is ink.
    Png sheet = indexed(128, 48, 2, {{0, 0, 0}, {0x12, 0x34, 0x56}, {255, 255, 255}},
                        [](int, int) { return uint8_t{0}; });
    sheet.set(7, 0, 1);            // ' ' (cell 0): rightmost pixel of row 0
    sheet.set(8 + 0, 16 + 0, 1);   // 'A' (cell 33: column 1, row 2): leftmost of row 0
    sheet.set(8 + 7, 16 + 3, 2);   // 'A': rightmost of row 3
    sheet.set(8 + 2, 16 + 5, 1);   // 'A': third pixel of row 5
    sheet.set(120 + 1, 40 + 7, 2);  // 127 (cell 95, the last): second pixel of row 7
    ASSERT_TRUE(write_png(dir / "font.png", sheet));
    const auto r = run({"font", "--symbol", "FONT", (dir / "font.png").string(),
                        (dir / "font.cpp").string()});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<long> want = {8, 8, 32, 96};
    want.resize(4 + 96 * 8, 0);
    want[4 + 0 * 8 + 0] = 0x01;
    want[4 + 33 * 8 + 0] = 0x80;
    want[4 + 33 * 8 + 3] = 0x01;
    want[4 + 33 * 8 + 5] = 0x20;
    want[4 + 95 * 8 + 7] = 0x40;
    const std::string source = read_file(dir / "font.cpp");
    EXPECT_NE(source.find("extern const uint8_t FONT[] = {"), std::string::npos);
    EXPECT_EQ(numbers_of(source, "FONT"), want);
}

// One refused input per row: the fixture breaks exactly one rule.
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // "IN" and "OUT" stand for the fixture paths
    std::function<void(const fs::path&)> make;  // writes IN (or nothing)
    const char* subject;                        // "IN", "OUT" or the flag named first
    std::vector<std::string> says;
};

std::vector<std::string> tileset_with(std::vector<std::string> extra) {
    auto args = tileset_args;
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("IN");
    args.push_back("OUT");
    return args;
}

void write_level(const fs::path& p, const std::function<void(Png&)>& change) {
    Png level = good_level();
    change(level);
    write_png(p, level);
}

const std::vector<std::string> font_args = {"font", "--symbol", "FONT", "IN", "OUT"};

std::vector<Refusal> refusals() {
    const auto good = [](const fs::path& p) { write_level(p, [](Png&) {}); };
    const auto plain_font = [](Png& png) {
        png = indexed(128, 48, 1, {{0, 0, 0}, {255, 255, 255}}, [](int, int) { return uint8_t{0}; });
    };
    return {
        {"missing file", tileset_with({}), [](const fs::path&) {}, "IN", {"cannot open"}},
        {"not a PNG", tileset_with({}), [](const fs::path& p) { write_file(p, "P6 160 160 255\n"); },
         "IN", {"not a PNG"}},
        {"cut short", tileset_with({}),
         [good](const fs::path& p) {
             good(p);
             const std::string bytes = read_file(p);
             write_file(p, bytes.substr(0, bytes.size() / 2));
         },
         "IN", {"corrupt PNG"}},
        {"damaged pixel data", tileset_with({}),
         [good](const fs::path& p) {
             good(p);
             std::string bytes = read_file(p);
             bytes[bytes.find("IDAT") + 20] ^= 0x55;  // inside the compressed pixels
             write_file(p, bytes);
         },
         "IN", {"corrupt PNG"}},
        {"RGB picture", tileset_with({}),
         [](const fs::path& p) {
             Png rgb;
             rgb.width = rgb.height = 160;
             rgb.color_type = PNG_COLOR_TYPE_RGB;
             rgb.bit_depth = 8;
             rgb.pixels.assign(160 * 160 * 3, 0x80);
             write_png(p, rgb);
         },
         "IN", {"not an indexed-colour PNG", "RGB"}},
        {"wrong size", tileset_with({}),
         [](const fs::path& p) {
             write_level(p, [](Png& png) { png = indexed(160, 120, 4, png.palette, [](int, int) { return uint8_t{1}; }); });
         },
         "IN", {"wrong size", "expected 160x160, got 160x120"}},
        {"palette of 17", tileset_with({}),
         [](const fs::path& p) {
             write_level(p, [](Png& png) {
                 png.bit_depth = 8;
                 png.palette.push_back(expand565(0x1234));
             });
         },
         "IN", {"too many colours", "17 entries"}},
        {"pixel index 20", tileset_with({}),
         [](const fs::path& p) {
             write_level(p, [](Png& png) {
                 png.bit_depth = 8;
                 png.set(5, 2, 20);
             });
         },
         "IN", {"too many colours", "pixel (5, 2) uses index 20"}},
        {"index past a short palette", tileset_with({}),
         [](const fs::path& p) {
             write_level(p, [](Png& png) {
                 png.palette.resize(8);
                 png.fill([](int x, int y) { return static_cast<uint8_t>((x + y) % 8); });
                 png.set(3, 4, 12);
             });
         },
         "IN", {"pixel (3, 4) uses index 12", "8-entry palette"}},
        {"entry not exact RGB565", tileset_with({}),
         [](const fs::path& p) {
             // Low bits zero instead of replicated: close, but the screen shows #FFFFFF.
             write_level(p, [](Png& png) { png.palette[5] = {0xF8, 0xFC, 0xF8}; });
         },
         "IN", {"palette entry 5 is #F8FCF8", "not an exact RGB565 colour"}},
        {"index 0 colour", tileset_with({}),
         [](const fs::path& p) { write_level(p, [](Png& png) { png.palette[0] = expand565(0x0000); }); },
         "IN", {"index 0 is 0x0000, expected 0x2846"}},
        {"index 7 colour", tileset_with({}),
         [](const fs::path& p) { write_level(p, [](Png& png) { png.palette[7] = expand565(0x18E4); }); },
         "IN", {"index 7 is 0x18E4, expected 0xFFFF"}},
        {"index 7 pixel where none is allowed", tileset_with({"--no-index7-pixels"}),
         [](const fs::path& p) {
             write_level(p, [](Png& png) {
                 png.fill([](int x, int y) { return static_cast<uint8_t>((x + y) % 7); });
                 png.set(13, 22, 7);
                 png.set(100, 5, 7);  // first in reading order
             });
         },
         "IN", {"pixel (100, 5) uses index 7", "--no-index7-pixels"}},
        {"greyscale font", font_args,
         [](const fs::path& p) {
             Png grey;
             grey.width = 128;
             grey.height = 48;
             grey.color_type = PNG_COLOR_TYPE_GRAY;
             grey.bit_depth = 8;
             grey.pixels.assign(128 * 48, 0);
             write_png(p, grey);
         },
         "IN", {"not an indexed-colour PNG", "greyscale"}},
        {"font sheet too short", font_args,
         [plain_font](const fs::path& p) {
             Png png;
             plain_font(png);
             png.height = 40;
             png.pixels.resize(128 * 40);
             write_png(p, png);
         },
         "IN", {"expected 128x48, got 128x40"}},
        {"output directory missing",
         [] {
             auto a = tileset_args;
             a.push_back("IN");
             a.push_back("OUT.d/level.cpp");
             return a;
         }(),
         good, "OUT.d/level.cpp", {"cannot write"}},

        // Command lines; the picture itself is fine.
        {"unknown mode", {"sprite", "--symbol", "S", "IN", "OUT"}, good, "sprite", {"unknown mode"}},
        {"unknown flag", tileset_with({"--colour", "0x1234"}), good, "--colour", {"unknown flag"}},
        {"flag of another mode",
         {"bitmap", "--symbol", "T", "--palette-symbol", "P", "--size", "160x160",
          "--no-index7-pixels", "IN", "OUT"},
         good, "--no-index7-pixels", {"unknown flag for bitmap"}},
        {"missing value", {"font", "IN", "OUT", "--symbol"}, good, "--symbol", {"missing value"}},
        {"flag given twice", tileset_with({"--index0", "0x2846"}), good, "--index0", {"given twice"}},
        {"bad index0",
         {"tileset", "--symbol", "L", "--palette-symbol", "P", "--size", "160x160", "--tile", "40",
          "--index0", "0x28G6", "--index7", "0xFFFF", "IN", "OUT"},
         good, "--index0", {"bad number '0x28G6'"}},
        {"word too wide",
         {"bitmap", "--symbol", "T", "--palette-symbol", "P", "--size", "160x160", "--index7",
          "0x1FFFF", "IN", "OUT"},
         good, "--index7", {"does not fit in 16 bits"}},
        {"bad size",
         {"bitmap", "--symbol", "T", "--palette-symbol", "P", "--size", "160", "IN", "OUT"}, good,
         "--size", {"bad size '160'"}},
        {"odd bitmap width",
         {"bitmap", "--symbol", "T", "--palette-symbol", "P", "--size", "221x132", "IN", "OUT"},
         good, "--size", {"odd width 221"}},
        {"size not a multiple of the tile",
         {"tileset", "--symbol", "L", "--palette-symbol", "P", "--size", "160x160", "--tile", "48",
          "--index0", "0x2846", "--index7", "0xFFFF", "IN", "OUT"},
         good, "--size", {"not a multiple of the tile size 48"}},
        {"required flag missing",
         {"tileset", "--symbol", "L", "--palette-symbol", "P", "--size", "160x160", "--tile", "40",
          "--index0", "0x2846", "IN", "OUT"},
         good, "--index7", {"required for tileset"}},
        {"symbol not an identifier", {"font", "--symbol", "9lives", "IN", "OUT"}, good, "--symbol",
         {"not a C++ identifier"}},
        {"extra file argument", {"font", "--symbol", "F", "IN", "OUT", "more.cpp"}, good, "font",
         {"expected IN.png and OUT.cpp"}},
    };
}

TEST_F(Converter, RefusesEachBrokenRuleWithOneLineAndNoOutput) {
    for (const auto& c : refusals()) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (std::string(c.name) + ".png");
        const fs::path out = dir / (std::string(c.name) + ".cpp");
        c.make(in);
        std::vector<std::string> args;
        std::string subject = c.subject;
        for (auto a : c.args) {
            if (a == "IN") a = in.string();
            else if (a.rfind("OUT", 0) == 0) a = out.string() + a.substr(3);
            args.push_back(a);
        }
        if (subject == "IN") subject = in.string();
        else if (subject.rfind("OUT", 0) == 0) subject = out.string() + subject.substr(3);

        const auto r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("pngconv: " + subject + ": ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const auto& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
        if (subject.rfind("--", 0) == 0 || subject == "sprite" || subject == "font") {
            EXPECT_NE(r.err.find("usage: pngconv"), std::string::npos) << r.err;
        }
        // Nothing written under any name: only the fixture and the captured stderr.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_TRUE(entry.path() == in || entry.path().filename() == "stderr.txt")
                << "left behind: " << entry.path();
        fs::remove(in);
    }
}

TEST_F(Converter, OutputFollowsTheGameRulesForFiles) {
    ASSERT_TRUE(write_png(dir / "level.png", good_level()));
    const std::string picture = read_file(dir / "level.png");

    // Its own input, however spelled: refused, the picture untouched.
    for (const fs::path& out : {dir / "level.png", dir / "." / "level.png"}) {
        const auto r = run(with_files(tileset_args, dir / "level.png", out));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("is the input picture itself"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir / "level.png"), picture);
    }

    // A link is written through, a user's OUT.tmp is left alone, a device is
    // written in place rather than replaced.
    write_file(dir / "real.cpp", "old");
    fs::create_symlink("real.cpp", dir / "link.cpp");
    write_file(dir / "out.cpp.tmp", "mine");
    for (const fs::path& out : {dir / "link.cpp", dir / "out.cpp", fs::path("/dev/null")}) {
        const auto r = run(with_files(tileset_args, dir / "level.png", out));
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.cpp"));
    EXPECT_NE(read_file(dir / "real.cpp").find("LEVEL"), std::string::npos);
    EXPECT_EQ(read_file(dir / "real.cpp"), read_file(dir / "out.cpp"));
    EXPECT_EQ(read_file(dir / "out.cpp.tmp"), "mine");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"level.png", "link.cpp", "out.cpp", "out.cpp.tmp", "real.cpp",
                                           "stderr.txt"}));
}

}  // namespace
