// Pixel-level rules of the frame buffer: rectangles, bitmaps, clipping, the
// invisible colour and text layout, checked on the real buffer.
#include "Handheld.h"
#include "support/FrameBuffer.h"
#include "support/ManualBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace D = Handheld::Display;

namespace {


int countPixels(uint8_t index) {
    int n = 0;
    for (int y = 0; y < D::height; ++y)
        for (int x = 0; x < D::width; ++x) n += D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == index;
    return n;
}

// Bounding box of every pixel that is not `background`.
struct Box {
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    bool operator==(const Box&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Box& b) {
        if (b.x1 < 0) return os << "(nothing)";
        return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
    }
};
Box boxOf(uint8_t background = 0) {
    Box b;
    for (int y = 0; y < D::height; ++y)
        for (int x = 0; x < D::width; ++x)
            if (D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != background) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

std::vector<uint8_t> makeBitmap(int w, int h, auto pixel) {
    std::vector<uint8_t> bm(2 + static_cast<size_t>((w + 1) / 2) * h, 0);
    bm[0] = static_cast<uint8_t>(w);
    bm[1] = static_cast<uint8_t>(h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            uint8_t& b = bm[2 + static_cast<size_t>(j * ((w + 1) / 2) + i / 2)];
            const auto p = static_cast<uint8_t>(pixel(i, j) & 15);
            b = (i & 1) ? static_cast<uint8_t>(b | p) : static_cast<uint8_t>(b | (p << 4));
        }
    return bm;
}

// Every pixel of the buffer a colour of its own, so that a pixel that a
// shape changes beside itself shows.
void paintEveryPixel(std::mt19937& rng) {
    for (int j = 0; j < D::height; ++j)
        for (int i = 0; i < D::width; ++i) {
            D::color = static_cast<uint8_t>(rng() & 15);
            D::drawPixel(static_cast<int16_t>(i), static_cast<int16_t>(j));
        }
}

class Display : public ::testing::Test, protected WithManualBackend {};

}  // namespace

TEST_F(Display, FillRectCoversOneRowMoreThanAsked) {
    D::color = 5;
    D::fillRect(10, 20, 3, 2);
    EXPECT_EQ(countPixels(5), 3 * 3);
    EXPECT_EQ(boxOf(), (Box{10, 20, 12, 22}));
    EXPECT_EQ(region(9, 19, 5, 5), "00000\n05550\n05550\n05550\n00000\n");
}

TEST_F(Display, FillRectWithNothingToFill) {
    D::color = 5;
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {5, -3}}) {
        D::fillRect(10, 10, static_cast<int16_t>(w), static_cast<int16_t>(h));
        EXPECT_EQ(countPixels(5), 0) << w << " x " << h;
    }
}

TEST_F(Display, FillRectEqualsThePerPixelRuleAtEveryAlignment) {
    // Rows in words: every column within a word and two or five of the
    // buffer's rows (a row is half a word off the one above), widths within one word
    // and across several, up to the right edge, over a buffer of every
    // colour so that a pixel changed beside the rectangle shows.
    std::mt19937 rng(16);
    for (int x = 0; x < D::width; x += (x < 24 || x > 200) ? 1 : 37)
        for (int y : {0, 1, 174})
            for (int w : {1, 2, 3, 7, 8, 9, 15, 16, 17, 33, 220})
                for (int h : {1, 4}) {
                    paintEveryPixel(rng);
                    Frame want = snapshot();
                    const auto index = static_cast<uint8_t>(rng() & 15);
                    for (int j = y; j <= std::min(y + h, D::height - 1); ++j)
                        for (int i = x; i < std::min(x + w, int{D::width}); ++i) setPixel(want, i, j, index);
                    D::color = index;
                    D::fillRect(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h));
                    ASSERT_EQ(snapshot(), want) << "fillRect(" << x << ", " << y << ", " << w << ", " << h << ") in colour " << int{index};
                }
}

TEST_F(Display, DrawRectIncludesBothCorners) {
    D::color = 9;
    D::drawRect(3, 4, 4, 3);
    EXPECT_EQ(region(2, 3, 7, 6),
              "0000000\n"
              "0999990\n"
              "0900090\n"
              "0900090\n"
              "0999990\n"
              "0000000\n");
    EXPECT_EQ(countPixels(9), 2 * 5 + 2 * 2);
}

TEST_F(Display, DrawRectEqualsThePerPixelRule) {
    // The outline of (x, y) to (x + w, y + h), corners included, either
    // order, over a buffer of every colour: sides in the same half of their
    // bytes and in different halves, top and bottom an even and an odd
    // number of rows apart, rows at every column of a word on both row
    // parities, one or two rows or columns, and cut by every edge.
    const uint32_t seed = 16;
    std::mt19937 rng(seed);
    struct Case {
        int x, y, w, h;
    };
    std::vector<Case> cases = {{3, 4, 4, 3}, {0, 0, 219, 175}, {-1, -1, 221, 177}, {-5, 10, 40, 40}, {200, 150, 40, 40},
                               {10, -20, 40, 40}, {10, 160, 40, 40}, {50, 60, 0, 0}, {50, 60, 0, 9}, {50, 60, 9, 0},
                               {50, 60, 1, 1}, {60, 70, -40, -40}, {219, 5, -3, 7}, {-3, 5, 3, 7}, {100, -32768, 3, 32767}};
    for (int x = 0; x < 16; ++x)
        for (int y : {20, 21})
            for (int w : {1, 2, 7, 8, 9, 40, 41})
                for (int h : {39, 40}) cases.push_back({x, y, w, h});
    for (const Case& c : cases) {
        paintEveryPixel(rng);
        Frame want = snapshot();
        const auto index = static_cast<uint8_t>(rng() & 15);
        const int x0 = std::min(c.x, c.x + c.w), x1 = std::max(c.x, c.x + c.w);
        const int y0 = std::min(c.y, c.y + c.h), y1 = std::max(c.y, c.y + c.h);
        for (int j = std::max(y0, 0); j <= std::min(y1, D::height - 1); ++j)
            for (int i = std::max(x0, 0); i <= std::min(x1, D::width - 1); ++i) {
                if (j != y0 && j != y1 && i != x0 && i != x1) continue;
                setPixel(want, i, j, index);
            }
        D::color = index;
        D::drawRect(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<int16_t>(c.w), static_cast<int16_t>(c.h));
        const Frame got = snapshot();
        if (got != want) {
            size_t k = 0;
            while (got[k] == want[k]) ++k;
            FAIL() << "seed " << seed << ": drawRect(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ") in colour "
                   << int{index} << ": first wrong byte at pixel " << 2 * (k % D::bytesPerRow) << "," << k / D::bytesPerRow
                   << ", wanted " << std::hex << int{want[k]} << ", got " << int{got[k]};
        }
    }
}

TEST_F(Display, ShapesClipAtEveryEdge) {
    struct Case {
        int16_t x, y, w, h;
        Box fill;  // what fillRect leaves; x1 < 0 for nothing
    };
    const Case cases[] = {
        {-5, -5, 10, 10, {0, 0, 4, 5}},
        {215, 170, 20, 20, {215, 170, 219, 175}},
        {-1, 10, 2, 3, {0, 10, 0, 13}},
        {100, -1, 3, 0, {}},
        {100, -1, 3, 1, {100, 0, 102, 0}},
        {-32768, 10, 32767, 5, {}},   // ends at x = -2: sums are not wrapped to 16 bits
        {100, -32768, 3, 32767, {}},  // ends at y = -1
        {230, 10, 5, 5, {}},
        {10, 180, 5, 5, {}},
        {-100, 10, 50, 5, {}},
        {32000, 32000, 32767, 32767, {}},
    };
    for (const Case& c : cases) {
        D::setColor(0, 0);
        D::clear();
        D::color = 3;
        D::fillRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(boxOf(), c.fill) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    D::clear();
    D::color = 4;
    D::drawRect(-1, -1, 221, 177);  // corners just off screen on every side
    EXPECT_EQ(countPixels(4), 0);
    D::drawRect(0, 0, 219, 175);  // the screen's own border
    EXPECT_EQ(countPixels(4), 2 * 220 + 2 * 174);
}

TEST_F(Display, InvisibleColourSkipsBitmapsButNotRectangles) {
    const auto bm = makeBitmap(4, 2, [](int i, int j) { return i + 4 * j; });  // 0..7
    D::color = 12;
    D::fillRect(0, 0, 10, 2);  // rows 0..2
    D::setInvisibleColor(3);
    D::drawBitmap(2, 1, bm.data());
    EXPECT_EQ(region(0, 0, 8, 4), "CCCCCCCC\nCC012CCC\nCC4567CC\n00000000\n");
    D::setInvisibleColor(D::noInvisibleColor);
    D::drawBitmap(2, 1, bm.data());
    EXPECT_EQ(region(0, 0, 8, 4), "CCCCCCCC\nCC0123CC\nCC4567CC\n00000000\n");
    D::setInvisibleColor(12);  // rectangles and clearing ignore it
    D::color = 12;
    D::fillRect(0, 3, 2, 0);
    D::fillRect(0, 3, 2, 1);
    EXPECT_EQ(region(0, 3, 3, 1), "CC0\n");
    D::setColor(0, 12);
    D::clear();
    EXPECT_EQ(countPixels(12), 220 * 176);
}

TEST_F(Display, BitmapsLandAndClipAtOddAndEvenPositions) {
    // Each pixel's value encodes its column so a shifted or torn row shows;
    // 23 columns, so rows hold whole groups of bytes and end in a half-used
    // byte, and 22, so that a bitmap at an odd column ends in a lone pixel.
    // Value 3 is the invisible colour in the second pass.
    const int h = 3;
    auto value = [](int i, int j) { return 1 + (i + 2 * j) % 9; };
    for (const int w : {23, 22}) {
    const auto bm = makeBitmap(w, h, value);
    for (uint16_t inv : {uint16_t{255}, uint16_t{3}}) {
        for (int16_t x : {int16_t{-3}, int16_t{-2}, int16_t{0}, int16_t{1}, int16_t{7}, int16_t{214}, int16_t{215}, int16_t{218}}) {
            for (int16_t y : {int16_t{-2}, int16_t{0}, int16_t{5}, int16_t{174}}) {
                D::setColor(12, 12);
                D::clear();
                D::setInvisibleColor(inv);
                D::drawBitmap(x, y, bm.data());
                for (int j = -1; j <= h; ++j)
                    for (int i = -1; i <= w; ++i) {
                        const int px = x + i, py = y + j;
                        if (px < 0 || py < 0 || px >= 220 || py >= 176) continue;
                        const bool inside = i >= 0 && i < w && j >= 0 && j < h;
                        const int want = inside && value(i, j) != inv ? value(i, j) : 12;
                        ASSERT_EQ(D::getPixel(static_cast<int16_t>(px), static_cast<int16_t>(py)), want)
                            << w << " wide at " << x << "," << y << " invisible " << inv << " pixel " << i << "," << j;
                    }
                int drawn = 0;
                for (int yy = 0; yy < 176; ++yy)
                    for (int xx = 0; xx < 220; ++xx) drawn += D::getPixel(static_cast<int16_t>(xx), static_cast<int16_t>(yy)) != 12;
                int visible = 0;
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i)
                        visible += x + i >= 0 && x + i < 220 && y + j >= 0 && y + j < 176 && value(i, j) != inv;
                EXPECT_EQ(drawn, visible) << "bitmap at " << x << "," << y << " wrote outside itself";
            }
        }
    }
    }
    const auto bm = makeBitmap(5, 2, value);
    D::setColor(0, 0);
    D::clear();
    D::drawBitmap(-32768, -32768, bm.data());
    D::drawBitmap(32767, 32767, bm.data());
    EXPECT_EQ(countPixels(0), 220 * 176);
}

// Every bitmap path against the per-pixel rule stated at the top of
// platform/core/Bitmap.cpp, over a background of mixed pixels (so that a path
// that merges into the buffer must read it back right): widths from one
// pixel to several words, every column parity near both edges, rows clipped
// above and below, the source at each of the four byte offsets from a word
// boundary, and an invisible colour that is absent, present, or above 15.
TEST_F(Display, EveryBitmapPathEqualsThePerPixelRule) {
    const uint32_t seed = 9;
    std::mt19937 random(seed);
    auto nibble = [&] { return static_cast<uint8_t>(random() & 15); };

    std::vector<uint8_t> background(2 + D::bufferSize);
    background[0] = D::width;
    background[1] = D::height;
    for (size_t k = 2; k < background.size(); ++k) background[k] = static_cast<uint8_t>(nibble() << 4 | nibble());

    // The rule, on a copy of the buffer.
    auto byRule = [](Frame f, int16_t x, int16_t y, const uint8_t* bm, uint16_t inv) {
        const int w = bm[0], h = bm[1], stride = (w + 1) / 2;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int px = x + i, py = y + j;
                const uint8_t b = bm[2 + j * stride + i / 2];
                const auto v = static_cast<uint8_t>(i % 2 ? b & 15 : b >> 4);
                if (px < 0 || py < 0 || px >= D::width || py >= D::height || v == inv) continue;
                setPixel(f, px, py, v);
            }
        return f;
    };

    constexpr int h = 3;
    std::vector<int16_t> columns;
    for (int x = -10; x <= 10; ++x) columns.push_back(static_cast<int16_t>(x));
    for (int x = 170; x <= 219; ++x) columns.push_back(static_cast<int16_t>(x));
    for (const int w : {1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 18, 23, 24, 25, 31, 32, 33, 41, 47, 48}) {
        for (const int offset : {0, 1, 2, 3}) {
            // The bitmap ends where its allocation ends, so that the
            // sanitizers catch a path that reads past its last byte.
            std::vector<uint8_t> storage(static_cast<size_t>(offset + 2 + (w + 1) / 2 * h));
            uint8_t* bm = storage.data() + offset;
            bm[0] = static_cast<uint8_t>(w);
            bm[1] = h;
            // Runs of 3 (the invisible colour of the second pass) long enough
            // to cover whole words, runs of no 3, and mixed stretches.
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < (w + 1) / 2 * 2; ++i) {
                    const int band = (i / 8 + j) % 3;
                    uint8_t v = band == 0 ? 3 : nibble();
                    if (band == 1 && v == 3) v = 4;
                    uint8_t& b = bm[2 + j * ((w + 1) / 2) + i / 2];
                    b = static_cast<uint8_t>(i % 2 ? (b & 0xF0) | v : (b & 0x0F) | v << 4);
                }
            for (const uint16_t inv : {uint16_t{D::noInvisibleColor}, uint16_t{3}, uint16_t{0}, uint16_t{19}}) {
                for (const int16_t x : columns) {
                    for (const int16_t y : {int16_t{-1}, int16_t{0}, int16_t{7}, int16_t{174}}) {
                        D::setInvisibleColor(D::noInvisibleColor);
                        D::drawBitmap(0, 0, background.data());
                        const Frame before = snapshot();
                        D::setInvisibleColor(inv);
                        D::drawBitmap(x, y, bm);
                        const Frame want = byRule(before, x, y, bm, inv);
                        const Frame got = snapshot();
                        if (got != want) {
                            FAIL() << "seed " << seed << ": bitmap " << w << " x " << h << " at " << x << "," << y
                                   << ", source " << offset << " bytes past a word, invisible " << inv
                                   << "\nwanted (around the bitmap):\n" << hexRegion(want, x - 2, y - 1, w + 4, h + 2)
                                   << "got:\n" << hexRegion(got, x - 2, y - 1, w + 4, h + 2)
                                   << "before:\n" << hexRegion(before, x - 2, y - 1, w + 4, h + 2);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(Display, ClearingAfterAFrameUnlessPersistent) {
    D::color = 6;
    D::fillRect(0, 0, 10, 10);
    D::setCursor(40, 50);
    ASSERT_TRUE(Handheld::Core::update());   // frame starts
    EXPECT_FALSE(Handheld::Core::update());  // shown, then cleared
    ASSERT_EQ(port.shown.size(), 1u);
    EXPECT_EQ(port.shown[0][0], 0x66);
    EXPECT_EQ(countPixels(6), 0);
    EXPECT_EQ(D::cursorX, 0);
    EXPECT_EQ(D::cursorY, 0);

    D::persistence = 1;
    D::fillRect(0, 0, 10, 10);
    D::setCursor(40, 50);
    port.clock = 51;
    ASSERT_TRUE(Handheld::Core::update());
    EXPECT_FALSE(Handheld::Core::update());
    EXPECT_EQ(countPixels(6), 110);
    EXPECT_EQ(D::cursorX, 40);
}
