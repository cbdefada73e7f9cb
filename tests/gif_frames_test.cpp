// The GIF capture's frame difference on small, known frames: the changed
// rectangle, and which pixels of it are written and which left transparent,
// by the word-at-a-time row code and by the pixel-by-pixel rule it stands
// for, on the real Frame and Picture the capture codes.
#include "GifFrames.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace Handheld::Host::Gif;

Frame blank(uint8_t colour = 0) {
    Frame f;
    f.pixels.fill(uint8_t(colour << 4 | colour));
    for (int i = 0; i < colours; ++i) f.palette[i] = uint16_t(0x1000 * i + 7);  // no colour twice
    return f;
}

void set(Frame& f, int x, int y, uint8_t colour) {
    uint8_t& b = f.pixels[size_t(y) * rowBytes + size_t(x / 2)];
    b = x & 1 ? uint8_t((b & 0xF0) | colour) : uint8_t((b & 0x0F) | colour << 4);
}

TEST(GifFrames, TheChangedRectangleHoldsExactlyThePixelsWhoseColourChanged) {
    struct Change {
        int x, y;
    };
    struct Case {
        std::vector<Change> changes;
        Rect rect;
    };
    const Case cases[] = {
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{1, 0}}, {1, 0, 1, 1}},          // the right pixel of a byte
        {{{219, 175}}, {219, 175, 1, 1}},  // the last pixel
        {{{8, 3}, {17, 9}}, {8, 3, 10, 7}},
        {{{100, 50}, {101, 50}, {99, 51}}, {99, 50, 3, 2}},
    };
    for (const Case& c : cases) {
        const Frame before = blank();
        Frame now = before;
        for (const Change& ch : c.changes) set(now, ch.x, ch.y, 5);
        EXPECT_EQ(changedRect(before, now), c.rect) << "first change at (" << c.changes[0].x << ", " << c.changes[0].y << ")";
    }
    // Other indices of the same colours are no change: only pixel (3, 2),
    // whose new index holds another colour, is.
    const Frame before = blank(1);
    Frame now = blank(2);
    now.palette[2] = before.palette[1];
    set(now, 3, 2, 4);
    EXPECT_EQ(changedRect(before, now), (Rect{3, 2, 1, 1}));
}

TEST(GifFrames, UnchangedPixelsAreWrittenOnlyWhereTheyContinueARunOfAChangedOne) {
    // Row 0, from x 10: before 1 2 7 1, now 2 2 7 2. Pixel 11 is unchanged
    // but continues the run of 2 that pixel 10 starts; pixel 12 is unchanged
    // and of another colour, so it is left transparent.
    Frame before = blank(0), now = blank(0);
    const uint8_t was[] = {1, 2, 7, 1}, is[] = {2, 2, 7, 2};
    for (int i = 0; i < 4; ++i) set(before, 10 + i, 0, was[i]), set(now, 10 + i, 0, is[i]);
    const Rect rect = changedRect(before, now);
    ASSERT_EQ(rect, (Rect{10, 0, 4, 1}));
    std::vector<uint8_t> work;
    for (bool localTable : {false, true}) {
        SCOPED_TRACE(localTable ? "with a colour table of its own" : "with the global colour table");
        Picture picture;
        choosePixels(&before, now, localTable, rect, picture, work);
        ASSERT_NE(picture.transparent, noTransparentColour);
        ASSERT_EQ(picture.pixels.size(), 4u);
        const int t = picture.transparent;
        EXPECT_NE(picture.pixels[0], t);
        EXPECT_EQ(picture.pixels[1], picture.pixels[0]);
        EXPECT_EQ(picture.pixels[2], t);
        EXPECT_EQ(picture.pixels[3], picture.pixels[0]);
        if (localTable) {
            EXPECT_EQ(picture.tableSize, 2);  // the colour 2 and the transparent entry
        } else {
            EXPECT_EQ(picture.tableSize, 0);
            EXPECT_EQ(picture.pixels[0], 2);
        }
    }
}

// The rule keepRow computes a word at a time: a pixel is written where it
// changed, or where the pixel before it was written and has its colour.
std::vector<uint8_t> keptByRule(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t unset) {
    std::vector<uint8_t> out;
    bool kept = false;
    uint8_t left = 0xFF;
    for (size_t i = 0; i < 2 * b.size(); ++i) {
        const uint8_t o = i & 1 ? b[i / 2] & 0x0F : b[i / 2] >> 4;
        const uint8_t p = i & 1 ? a[i / 2] & 0x0F : a[i / 2] >> 4;
        kept = o != p || (kept && o == left);
        out.push_back(kept ? o : unset);
        left = o;
    }
    return out;
}

TEST(GifFrames, TheWordAtATimeRowFollowsThePixelRule) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const int bytes = 1 + int(rng() % 110);
        std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(static_cast<size_t>(bytes));
        // Few colours and long unchanged stretches, as frames have.
        for (int i = 0; i < bytes; ++i) {
            a[size_t(i)] = uint8_t((rng() % 3) << 4 | rng() % 3);
            b[size_t(i)] = rng() % 4 ? a[size_t(i)] : uint8_t((rng() % 3) << 4 | rng() % 3);
        }
        std::vector<uint8_t> out(16 * size_t((bytes + 7) / 8));
        keepRow(a.data(), b.data(), bytes, colours, out.data());
        out.resize(2 * size_t(bytes));
        const auto expected = keptByRule(a, b, colours);
        if (out != expected) {
            std::ostringstream row;
            for (size_t i = 0; i < a.size(); ++i) row << std::hex << int(a[i]) << "/" << int(b[i]) << " ";
            FAIL() << "seed " << seed << ", " << bytes << " bytes (before/now): " << row.str();
        }
    }
}

}  // namespace
