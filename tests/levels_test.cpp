// The pictures as the game embeds them: every level drawn whole gives back
// its PNG pixel for pixel, the palettes keep the background and text colours
// that levels/art/pictures.txt gives them (the list the build converts the
// pictures by), and the catalogue gives each level its credit.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "Levels.h"
#include "Renderer.h"
#include "support/ManualBackend.h"
#include "support/Png.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace D = Handheld::Display;

namespace {

std::filesystem::path art(const std::string& name) { return std::filesystem::path(VORAN_SOURCE_DIR) / "levels" / "art" / name; }

// Widens each channel by copying its top bits into the low ones, so both ends of the range are
// exact: 31 becomes 31<<3 | 31>>2 = 248 | 7 = 255, and 0 stays 0. The tests compare for equality,
// so a PNG palette entry has to be a colour this can produce.
std::array<uint8_t, 3> expand(uint16_t v) {
    const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4), static_cast<uint8_t>(b << 3 | b >> 2)};
}

const char* const credits[LevelCount] = {"Art by @tarvo", "by @Morvel", "by @osmeri",      "by ZUL",
                                         "by dorvin_quale", "by @tarvo", "by Kess", "by @tarvo"};

// A level's line of levels/art/pictures.txt.
struct PictureRules {
    uint16_t index0 = 0, index7 = 0;
    bool noIndex7Pixels = false;
    bool found = false;
};

// Reads the whole list on each call. If the file can't be opened or has no line for the level,
// found stays false, which the caller must check before using the colours. A line without a last
// column leaves that string empty, so noIndex7Pixels is false.
PictureRules rulesOf(int level) {
    std::ifstream in(art("pictures.txt"));
    PictureRules r;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, symbol, mode, size, tile, index0, index7, rules;
        fields >> file >> symbol >> mode >> size >> tile >> index0 >> index7 >> rules;
        if (file != "level" + std::to_string(level) + ".png") continue;
        r.index0 = static_cast<uint16_t>(std::stoul(index0, nullptr, 16));
        r.index7 = static_cast<uint16_t>(std::stoul(index7, nullptr, 16));
        r.noIndex7Pixels = rules == "no-index7-pixels";
        r.found = true;
    }
    return r;
}

class Levels : public ::testing::Test, protected WithManualBackend {};

}  // namespace

TEST_F(Levels, EachLevelDrawnWholeIsItsPicture) {
    for (int level = 0; level < LevelCount; ++level) {
        const IndexedPng png = readIndexedPng(art("level" + std::to_string(level) + ".png"));
        ASSERT_TRUE(png.ok) << "level " << level;
        // The border around the picture is compared too, and must read 0 whatever the previous
        // level left on the screen.
        D::setColor(0, 0);
        D::clear();
        InitTiles();  // tile k in cell k
        // Needs the tiles in their starting order, set just before; a shuffled board would put
        // picture pieces in the wrong cells.
        DrawLevel(level, false, false, false, true);
        const LevelEntry* entry = FindLevel(level);
        ASSERT_NE(entry, nullptr);
        for (int i = 0; i < 16; ++i) {
            const auto png565 = png.palette[static_cast<size_t>(i)];
            // Two separate checks: the catalogue's colours against the PNG, then the display's
            // palette against the catalogue.
            EXPECT_EQ(expand(entry->palette[i]), png565) << "level " << level << " palette entry " << i;
            EXPECT_EQ(D::palette()[i], entry->palette[i]) << "level " << level << " palette not loaded";
        }
        int wrong = 0;
        for (int y = 0; y < D::height; ++y)
            for (int x = 0; x < D::width; ++x) {
                // The picture is 160 by 160 with its corner at (30, 12), so screen pixel (189,
                // 171) is PNG pixel (159, 159). The PNG is read only inside it, which keeps the
                // unsigned coordinates from wrapping.
                const bool inPicture = x >= 30 && x < 190 && y >= 12 && y < 172;
                const uint8_t want = inPicture ? png.at(static_cast<unsigned>(x - 30), static_cast<unsigned>(y - 12)) : 0;
                // The counter moves only on a mismatch: with 8 wrong pixels, five are reported one
                // by one and the check after the loops still sees 8.
                if (D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != want && wrong++ < 5)
                    ADD_FAILURE() << "level " << level << " pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(wrong, 0) << "level " << level;
        EXPECT_EQ(TextColor, 7);
        EXPECT_STREQ(AuthorActive, credits[level]);
    }
}

TEST_F(Levels, TitleIsItsPicture) {
    const IndexedPng png = readIndexedPng(art("title.png"));
    ASSERT_TRUE(png.ok);
    // The bitmap's first two bytes are its width and height.
    ASSERT_EQ(Title[0], 220);
    ASSERT_EQ(Title[1], 132);
    // Every pixel is compared, so no colour index may be treated as transparent.
    D::setInvisibleColor(D::noInvisibleColor);
    D::drawBitmap(0, 0, Title);
    for (unsigned y = 0; y < 132; ++y)
        for (unsigned x = 0; x < 220; ++x)
            ASSERT_EQ(D::getPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), png.at(x, y)) << x << "," << y;
    EXPECT_EQ(Title_pal[0], 0xFFFF);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expand(Title_pal[i]), png.palette[static_cast<size_t>(i)]) << i;
}

TEST_F(Levels, CatalogueColoursAndCredits) {
    for (int level = 0; level < LevelCount; ++level) {
        const LevelEntry* entry = FindLevel(level);
        ASSERT_NE(entry, nullptr);
        const PictureRules rules = rulesOf(level);
        ASSERT_TRUE(rules.found) << "level " << level << " is not in levels/art/pictures.txt";
        EXPECT_EQ(entry->palette[0], rules.index0) << "level " << level;
        EXPECT_EQ(entry->palette[7], rules.index7) << "level " << level;
        EXPECT_STREQ(entry->credit, credits[level]) << "level " << level;
        // Tile 15 is the blank in play but a real piece of the picture.
        int nonZero = 0;
        // Starts at 2 to pass over the two bytes ahead of the pixels.
        for (int k = 2; k < TileBytes; ++k) nonZero += (*entry->tiles)[15][k] != 0;
        EXPECT_GT(nonZero, 0) << "level " << level;
        // A level whose white is only ever text has no picture pixel in index 7.
        for (const auto& tile : *entry->tiles)
            for (int k = 2; rules.noIndex7Pixels && k < TileBytes; ++k) {
                // A byte holds two pixels, so both halves are checked: 0x37 passes here but fails
                // on the low half.
                ASSERT_NE(tile[k] >> 4, 7) << "level " << level;
                ASSERT_NE(tile[k] & 15, 7) << "level " << level;
            }
    }
    // Makes sure the index 7 check above really ran for a level; a misread rule would skip it
    // silently.
    EXPECT_TRUE(rulesOf(6).noIndex7Pixels);
    // The two levels that show the default credit share one text.
    EXPECT_EQ(FindLevel(5)->credit, FindLevel(7)->credit);
    // The neighbours of the valid range 0 to 7, and the extremes of a signed byte.
    for (int level : {-1, 8, -128, 127}) EXPECT_EQ(FindLevel(level), nullptr) << level;
}
