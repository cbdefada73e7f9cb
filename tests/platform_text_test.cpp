// Text layout on the real frame buffer: the 8 x 9 cell, the advances, the
// wrap before x 212, line feeds, numbers, and the invisible colour.
#include "Handheld.h"
#include "support/FrameBuffer.h"
#include "support/ManualBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace D = Handheld::Display;

namespace {

// The buffer after printing each (x, y, text) piece on its own into an empty
// buffer, with the current colours: what a correctly laid out text must equal.
Frame pieces(std::initializer_list<std::tuple<int, int, const char*>> parts) {
    const uint8_t saved = D::bgcolor;
    D::bgcolor = 0;
    D::clear();
    D::bgcolor = saved;
    for (auto [x, y, t] : parts) {
        D::setCursor(static_cast<int16_t>(x), static_cast<int16_t>(y));
        D::print(t);
    }
    return snapshot();
}

Frame printed(int x, int y, const char* text) {
    return pieces({{x, y, text}});
}


bool glyphBit(char c, int row, int col) { return (fontC64[4 + (c - 32) * 8 + row] >> (7 - col)) & 1; }

class Text : public ::testing::Test, protected WithManualBackend {};

}  // namespace

TEST_F(Text, FontSheetHasEveryPrintableCharacter) {
    EXPECT_EQ(fontC64[0], 8);
    EXPECT_EQ(fontC64[1], 8);
    EXPECT_EQ(fontC64[2], 32);
    EXPECT_EQ(fontC64[3], 96);
    for (char c = '!'; c < 127; ++c) {
        int set = 0;
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) set += glyphBit(c, r, k);
        EXPECT_GT(set, 0) << "glyph '" << c << "' is empty";
    }
}

TEST_F(Text, CellIsEightByNineWithABackgroundRow) {
    // Even and odd columns, and cells cut by the screen's edges; the glyph
    // and its background each drawn or skipped by the invisible colour.
    struct Case {
        int x, y;
        uint16_t invisible;
    };
    std::vector<Case> cases = {{10, 20, 255}, {11, 20, 255}, {11, 20, 2}, {10, 20, 1}, {-3, 20, 255}, {211, 170, 255}, {-3, -4, 2}};
    // A cell at each of the eight positions in a word of the buffer (rows
    // alternate between two of them), and at the last columns a cell may start at.
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 210, 211})
        for (uint16_t invisible : {uint16_t{255}, uint16_t{2}, uint16_t{1}}) cases.push_back({x, 20, invisible});
    for (const Case& c : cases) {
        D::setColor(12, 12);
        D::clear();
        D::setInvisibleColor(c.invisible);
        D::setColor(1, 2);
        D::setCursor(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
        D::print("A");
        for (int r = -1; r < 10; ++r)
            for (int k = -1; k < 10; ++k) {
                const int x = c.x + k, y = c.y + r;
                if (x < 0 || y < 0 || x >= 220 || y >= 176) continue;
                int want = 12;
                if (r >= 0 && r < 9 && k >= 0 && k < 8) want = (r < 8 && glyphBit('A', r, k)) ? 1 : 2;
                if (want == c.invisible) want = 12;
                ASSERT_EQ(D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), want)
                    << "cell at " << c.x << "," << c.y << " invisible " << c.invisible << " pixel " << k << "," << r;
            }
        EXPECT_EQ(D::cursorX, c.x + 9);
    }
}

// Every cell path against the per-pixel rule: each of the cell's 8 x 9
// pixels is the glyph's colour where the glyph row's bit is set (the ninth
// row has none), else the background colour, and is left alone when that
// colour is the invisible one or it is off the screen. Cells at every column
// of a word on even and odd rows, cut by each edge, the glyph colour or the
// background invisible or neither, over a buffer of mixed pixels so that a
// path that merges into the buffer must read it back right. Strings of three
// glyphs walk through the whole font.
TEST_F(Text, EveryCellPathEqualsThePerPixelRule) {
    const uint32_t seed = 16;
    std::mt19937 random(seed);
    auto nibble = [&] { return static_cast<uint8_t>(random() & 15); };
    auto byRule = [](Frame f, int x, int y, char ch, uint8_t fg, uint8_t bg, uint16_t inv) {
        for (int r = 0; r < 9; ++r)
            for (int k = 0; k < 8; ++k) {
                const int px = x + k, py = y + r;
                const uint8_t v = (r < 8 && glyphBit(ch, r, k)) ? fg : bg;
                if (px < 0 || py < 0 || px >= D::width || py >= D::height || v == inv) continue;
                setPixel(f, px, py, v);
            }
        return f;
    };
    std::vector<uint8_t> background(2 + D::bufferSize);
    background[0] = D::width;
    background[1] = D::height;
    for (size_t k = 2; k < background.size(); ++k) background[k] = static_cast<uint8_t>(nibble() << 4 | nibble());
    std::vector<int> columns = {-8, -7, -4, -1, 190, 193, 194, 203, 204, 205, 210, 211};
    for (int x = 0; x < 16; ++x) columns.push_back(x);
    char next = ' ';
    for (const int x : columns)
        for (const int y : {-9, -8, -5, -1, 0, 1, 2, 3, 80, 81, 167, 168, 169, 174, 175})
            for (int pass = 0; pass < 4; ++pass) {
                D::setInvisibleColor(D::noInvisibleColor);
                D::drawBitmap(0, 0, background.data());
                const uint8_t fg = nibble(), bg = static_cast<uint8_t>((fg + 1 + random() % 15) & 15);
                // Nothing invisible, the glyph, the background, a colour above 15.
                const uint16_t inv = std::array<uint16_t, 4>{D::noInvisibleColor, fg, bg, 19}[pass];
                // Three cells while the last starts before 212 (a fourth would wrap).
                std::string text;
                for (int n = 0; n < 3 && x + 9 * n < 212; ++n) {
                    text += next;
                    next = next == '~' ? '!' : static_cast<char>(next + 1);
                    if (text.back() == ' ') text.back() = '_';  // a space advances 5, not 9
                }
                Frame want = snapshot();
                for (size_t n = 0; n < text.size(); ++n) want = byRule(want, x + 9 * static_cast<int>(n), y, text[n], fg, bg, inv);
                D::setInvisibleColor(inv);
                D::setColor(fg, bg);
                D::setCursor(static_cast<int16_t>(x), static_cast<int16_t>(y));
                D::print(text.c_str());
                const Frame got = snapshot();
                if (got != want)
                    FAIL() << "seed " << seed << ": \"" << text << "\" at " << x << "," << y << " colours " << int{fg} << " on "
                           << int{bg} << ", invisible " << inv << "\nwanted:\n" << hexRegion(want, x - 1, y - 1, 9 * int(text.size()) + 1, 11)
                           << "got:\n" << hexRegion(got, x - 1, y - 1, 9 * int(text.size()) + 1, 11);
                EXPECT_EQ(D::cursorX, x + 9 * static_cast<int>(text.size()));
            }
}

TEST_F(Text, SpaceIsABackgroundCellAndAdvancesFive) {
    D::setInvisibleColor(255);
    D::setColor(1, 2);
    D::print(0, 0, " ");
    EXPECT_EQ(D::cursorX, 5);
    EXPECT_EQ(region(0, 0, 9, 10), std::string(9 * 0, ' ') + "222222220\n222222220\n222222220\n222222220\n222222220\n"
                                                            "222222220\n222222220\n222222220\n222222220\n000000000\n");
    D::setColor(1, 0);
    D::setInvisibleColor(0);
    EXPECT_EQ(printed(0, 0, "A B"), pieces({{0, 0, "A"}, {14, 0, "B"}}));
}

TEST_F(Text, WrapsBeforeACharacterThatWouldStartAt212) {
    D::setColor(1, 0);
    EXPECT_EQ(printed(203, 30, "AB"), pieces({{203, 30, "A"}, {0, 39, "B"}}));
    EXPECT_EQ(printed(202, 30, "AB"), pieces({{202, 30, "A"}, {211, 30, "B"}}));
    // A space also wraps, and the line goes on after it.
    EXPECT_EQ(printed(212, 0, " A"), pieces({{5, 9, "A"}}));
    D::print(0, 0, "Voran is the remake of the classic 15-puzzle.");
    EXPECT_EQ(D::cursorY, 9);
}

TEST_F(Text, LineFeedAndCarriageReturn) {
    D::setColor(1, 0);
    EXPECT_EQ(printed(50, 40, "AB\nC"), pieces({{50, 40, "AB"}, {0, 49, "C"}}));
    EXPECT_EQ(printed(50, 40, "AB\rC"), pieces({{50, 40, "AB"}, {0, 40, "C"}}));
    EXPECT_EQ(printed(50, 40, "A\r\n\r\nB"), pieces({{50, 40, "A"}, {0, 58, "B"}}));
}

TEST_F(Text, NumbersInDecimalWithALeadingMinus) {
    D::setColor(1, 0);
    const std::pair<int, const char*> cases[] = {{0, "0"}, {7, "7"}, {16, "16"}, {65535, "65535"}, {-45, "-45"}, {-2147483647 - 1, "-2147483648"},
        // Either side of where decimal digits stop coming from a multiplication.
        {81919, "81919"}, {-81919, "-81919"}, {81920, "81920"}, {99999, "99999"}, {2147483647, "2147483647"}};
    for (auto [n, text] : cases) {
        D::clear();
        D::print(3, 4, n, 10);
        EXPECT_EQ(snapshot(), printed(3, 4, text)) << n;
    }
    D::clear();
    D::setCursor(0, 0);
    D::print("Score:");
    D::print(464, 10);
    EXPECT_EQ(snapshot(), printed(0, 0, "Score:464"));
    D::clear();
    D::print(0, 0, 255, 16);
    EXPECT_EQ(snapshot(), printed(0, 0, "FF"));
}

TEST_F(Text, InvisibleColourAppliesToGlyphAndBackground) {
    D::color = 9;
    D::fillRect(0, 0, 30, 12);
    const Frame before = snapshot();
    D::setInvisibleColor(0);
    D::setColor(0, 0);  // text in the invisible colour draws nothing at all
    D::print(2, 2, "WELL");
    EXPECT_EQ(snapshot(), before);
    D::setColor(4, 0);  // glyph pixels only: the fill shows between the strokes
    D::print(2, 2, "W");
    for (int r = 0; r < 9; ++r)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(D::getPixel(static_cast<int16_t>(2 + k), static_cast<int16_t>(2 + r)), (r < 8 && glyphBit('W', r, k)) ? 4 : 9);
    D::setInvisibleColor(255);  // now the background cell is painted too
    D::print(2, 2, "W");
    EXPECT_EQ(D::getPixel(2 + 7, 2 + 8), 0);
}

TEST_F(Text, ClippedAtTheScreenEdges) {
    D::setInvisibleColor(255);
    D::setColor(1, 2);
    D::setCursor(-4, -4);
    D::print("M");
    D::setCursor(100, 170);
    D::print("M");
    int painted = 0;
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 220; ++x) painted += D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0;
    EXPECT_EQ(painted, 4 * 5 + 8 * 6);
}
