// Text: the cursor and the font's character cells, drawn into the frame
// buffer (FrameBuffer.h) in the current colour and background colour, each
// pixel subject to the invisible colour like a bitmap's.
#include "Handheld.h"
#include "FrameBuffer.h"

#include <algorithm>

namespace Handheld::Display {

namespace {
using CoreInternal::frameBuffer;
using CoreInternal::putPixel;
constexpr int kWidth = CoreInternal::screenWidth;
constexpr int kHeight = CoreInternal::screenHeight;
}  // namespace

void setCursor(int16_t x, int16_t y) {
    cursorX = x;
    cursorY = y;
}

namespace {

// One character cell: 8 columns of glyph rows plus a ninth row of background,
// each pixel skipped when it is the invisible colour.
void drawCell(int x, int y, const uint8_t* rows, int glyphW, int glyphH) {
    const uint16_t inv = invisiblecolor;
    const uint8_t fg = color & 0x0F, bg = bgcolor & 0x0F;
    const bool fgDrawn = fg != inv, bgDrawn = bg != inv;
    if (!fgDrawn && !bgDrawn) return;

    // A whole 8-pixel-wide cell within the screen's columns, its glyph
    // colour visible: bytes straight into the rows, with the background
    // (both colours visible) or without it (only the glyph's pixels).
    // Anything else goes pixel by pixel below.
    if (glyphW == 8 && x >= 0 && x + 8 <= kWidth && fgDrawn) {
        const int r0 = std::max(0, -y), r1 = std::min(glyphH + 1, kHeight - y);
        uint8_t* row = frameBuffer + (y + r0) * bytesPerRow + (x >> 1);
        auto glyphRow = [&](int r) -> unsigned { return (rows && r < glyphH) ? rows[r] : 0u; };
        if (bgDrawn) {
            // Every pixel drawn: each pair of glyph pixels is one whole byte.
            const uint8_t pv[4] = {static_cast<uint8_t>(bg * 0x11), static_cast<uint8_t>(bg << 4 | fg),
                                   static_cast<uint8_t>(fg << 4 | bg), static_cast<uint8_t>(fg * 0x11)};
            for (int r = r0; r < r1; ++r, row += bytesPerRow) {
                const unsigned bits = glyphRow(r);
                uint8_t* d = row;
                if (x & 1) {
                    d[0] = static_cast<uint8_t>((d[0] & 0xF0) | ((bits & 0x80) ? fg : bg));
                    d[1] = pv[(bits >> 5) & 3];
                    d[2] = pv[(bits >> 3) & 3];
                    d[3] = pv[(bits >> 1) & 3];
                    d[4] = static_cast<uint8_t>((d[4] & 0x0F) | ((bits & 1) ? fg : bg) << 4);
                } else {
                    d[0] = pv[bits >> 6];
                    d[1] = pv[(bits >> 4) & 3];
                    d[2] = pv[(bits >> 2) & 3];
                    d[3] = pv[bits & 3];
                }
            }
            return;
        }
        // Only the glyph's own pixels: pairs with none set are left alone.
        const auto ff = static_cast<uint8_t>(fg * 0x11);
        static constexpr uint8_t replaced[4] = {0x00, 0x0F, 0xF0, 0xFF};
        auto pair = [&](uint8_t& b, unsigned p) {
            if (p) b = static_cast<uint8_t>((b & ~replaced[p]) | (ff & replaced[p]));
        };
        for (int r = r0; r < r1; ++r, row += bytesPerRow) {
            const unsigned bits = glyphRow(r);
            if (!bits) continue;
            uint8_t* d = row;
            if (x & 1) {
                pair(d[0], (bits >> 7) & 1);
                pair(d[1], (bits >> 5) & 3);
                pair(d[2], (bits >> 3) & 3);
                pair(d[3], (bits >> 1) & 3);
                pair(d[4], (bits & 1) << 1);
            } else {
                pair(d[0], bits >> 6);
                pair(d[1], (bits >> 4) & 3);
                pair(d[2], (bits >> 2) & 3);
                pair(d[3], bits & 3);
            }
        }
        return;
    }

    for (int r = 0; r <= glyphH; ++r) {
        const int py = y + r;
        if (py < 0 || py >= kHeight) continue;
        const uint8_t bits = (rows && r < glyphH) ? rows[r] : 0;
        for (int c = 0; c < glyphW; ++c) {
            const int px = x + c;
            if (px < 0 || px >= kWidth) continue;
            const bool set = (bits >> (7 - c)) & 1;
            if (set ? fgDrawn : bgDrawn) putPixel(px, py, set ? fg : bg);
        }
    }
}

void printChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
        cursorX = 0;
        cursorY = static_cast<int16_t>(cursorY + fontHeight);
        return;
    }
    if (c == '\r') {
        cursorX = 0;
        return;
    }
    const uint8_t* f = font;
    const int glyphW = f[0], glyphH = f[1], first = f[2], count = f[3];
    if (c < first || c >= first + count) return;  // no glyph: nothing drawn, no advance
    if (cursorX >= kWidth - glyphW) {  // a glyph may not start in the last 8 columns
        cursorX = 0;
        cursorY = static_cast<int16_t>(cursorY + fontHeight);
    }
    drawCell(cursorX, cursorY, f + 4 + (c - first) * glyphH, glyphW, glyphH);
    cursorX = static_cast<int16_t>(cursorX + (c == ' ' ? 5 : fontWidth));
}

}  // namespace

void print(const char* text) {
    if (!text) return;
    for (; *text; ++text) printChar(*text);
}

void print(int number, int base) {
    if (base < 2 || base > 36) base = 10;
    char digits[34];
    int n = 0;
    // Work on the magnitude as unsigned so that INT_MIN prints too.
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        const unsigned d = magnitude % static_cast<unsigned>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude);
    if (number < 0) digits[n++] = '-';
    while (n) printChar(digits[--n]);
}

void print(uint8_t x, uint8_t y, const char* text) {
    setCursor(x, y);
    print(text);
}

void print(uint8_t x, uint8_t y, int number, int base) {
    setCursor(x, y);
    print(number, base);
}

}  // namespace Handheld::Display
