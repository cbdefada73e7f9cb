// The frame difference of the GIF capture (see GifFrames.h): which pixels
// changed, and what each pixel of the changed rectangle is written as.
#include "GifFrames.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Handheld::Host::Gif {

// Equal bytes under equal palettes say so at once; otherwise (a palette
// changed) it is pixel by pixel.
bool sameColours(const Frame& a, const uint8_t* pixels, const uint16_t* palette) {
    if (std::equal(a.palette.begin(), a.palette.end(), palette))
        return std::memcmp(a.pixels.data(), pixels, a.pixels.size()) == 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.palette[a.pixels[i] >> 4] != palette[pixels[i] >> 4] ||
            a.palette[a.pixels[i] & 0x0F] != palette[pixels[i] & 0x0F])
            return false;
    return true;
}

// Rows are compared a byte (two pixels) at a time, and skipped whole when the
// palette stayed.
Rect changedRect(const Frame& before, const Frame& now) {
    const bool samePalette = before.palette == now.palette;
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = &before.pixels[size_t(y) * rowBytes];
        const uint8_t* b = &now.pixels[size_t(y) * rowBytes];
        if (samePalette && std::memcmp(a, b, rowBytes) == 0) continue;
        // Bit 1: the left pixel of the byte changed colour, bit 0: the right one.
        const auto change = [&](int i) {
            if (samePalette && a[i] == b[i]) return 0;
            return (before.palette[a[i] >> 4] != now.palette[b[i] >> 4]) << 1 |
                   (before.palette[a[i] & 0x0F] != now.palette[b[i] & 0x0F]);
        };
        // Under one palette equal bytes are equal colours, eight at a time.
        const auto sameWord = [&](int i) {
            uint64_t x, z;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&z, b + i, 8);
            return x == z;
        };
        int first = 0;
        if (samePalette)
            while (first + 8 <= rowBytes && sameWord(first)) first += 8;
        while (first < rowBytes && !change(first)) ++first;
        if (first == rowBytes) continue;  // equal colours under other indices
        int last = rowBytes - 1;
        if (samePalette)
            while (last - 7 > first && sameWord(last - 7)) last -= 8;
        while (!change(last)) --last;
        left = std::min(left, 2 * first + (change(first) & 2 ? 0 : 1));
        right = std::max(right, 2 * last + (change(last) & 1 ? 1 : 0));
        if (top < 0) top = y;
        bottom = y;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// One row of choosePixels for the usual frame, whose palette is the one
// before and holds no colour twice, so that equal indices are equal colours:
// 16 pixels at a time, a nibble each, from the `bytes` bytes of the frame
// before (`a`) and now (`b`) into one byte a pixel in `out` (`unset` for a
// transparent one; the last word is written whole). A pixel is kept where it
// changed, or where the pixel before was kept and has its colour: that runs
// along the row as a carry does in an addition.
void keepRow(const uint8_t* a, const uint8_t* b, int bytes, uint8_t unset, uint8_t* out) {
    static_assert(std::endian::native == std::endian::little, "pixel k is nibble k of a word loaded from memory");
    constexpr uint64_t ones = 0x1111111111111111u, lowNibbles = 0x0F0F0F0F0F0F0F0Fu;
    // Bytes hold the left pixel in their high nibble: swapped, pixel k of a
    // word is its nibble k.
    const auto inOrder = [](uint64_t w) { return (w & lowNibbles) << 4 | (w >> 4 & lowNibbles); };
    const auto nonZero = [](uint64_t w) {  // bit 4k: nibble k is not zero
        w |= w >> 1;
        w |= w >> 2;
        return w & ones;
    };
    const auto spread = [](uint64_t w) {  // nibble k of the low half to byte k
        w = (w | w << 16) & 0x0000FFFF0000FFFFu;
        w = (w | w << 8) & 0x00FF00FF00FF00FFu;
        return (w | w << 4) & lowNibbles;
    };
    uint64_t carry = 0, lastPixel = 0;
    for (int i = 0; i < bytes; i += 8, out += 16) {
        uint64_t n = 0, o = 0;
        if (i + 8 <= bytes) {
            std::memcpy(&n, b + i, 8);
            std::memcpy(&o, a + i, 8);
        } else {
            std::memcpy(&n, b + i, size_t(bytes - i));
            std::memcpy(&o, a + i, size_t(bytes - i));
        }
        const uint64_t none = 0x0101010101010101u * unset;
        if (n == o && !carry) {
            // Nothing changed and nothing kept runs in: all transparent, and
            // the next word does not look at this one's last pixel.
            std::memcpy(out, &none, 8);
            std::memcpy(out + 8, &none, 8);
            continue;
        }
        n = inOrder(n);
        o = inOrder(o);
        const uint64_t changed = nonZero(n ^ o);
        const uint64_t same = ~nonZero(n ^ (n << 4 | lastPixel)) & ones;  // as the pixel before
        // A kept pixel passes to the next one that has its colour: bits
        // 4k-3..4k stand for pixel k having the colour of pixel k-1, and a
        // carry entering them runs up through every such pixel in a row.
        const uint64_t run = same | same >> 1 | same >> 2 | same >> 3;
        const uint64_t start = ((changed << 1) & run) | (carry & same & 1);
        const uint64_t kept = (changed | (((start + run) ^ run) & run)) & ones;
        carry = kept >> 60;
        lastPixel = n >> 60;
        const uint64_t shown = n & kept * 0xF, clear = ~kept & ones;
        const uint64_t low = spread(shown & 0xFFFFFFFFu) | spread(clear & 0xFFFFFFFFu) * unset;
        const uint64_t high = spread(shown >> 32) | spread(clear >> 32) * unset;
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 8);
    }
}

// Chooses what each pixel of the changed rectangle is written as. Changed
// pixels get their colour, by the first palette index that holds it, so that
// duplicate entries do not break up runs. Unchanged ones are transparent, or
// their own colour where that continues a run of one colour: both show the
// same, and the longer run codes shorter. A frame with a colour table of
// its own gets one of just the colours it uses, and fewer colours make
// shorter codes.
void choosePixels(const Frame* before, const Frame& now, bool localTable, const Rect& rect, Picture& picture,
                  std::vector<uint8_t>& work) {
    // Both frames' pixels as indices of the first entry of `now`'s palette
    // with their colour (a colour `now` lacks becomes `absent`), so that a
    // pixel changed exactly when the two differ; two pixels a byte, both
    // looked up at once.
    constexpr uint8_t absent = 0xFF, unset = colours;  // `unset`: transparent, index not chosen yet
    std::array<uint8_t, colours> nowIndex{}, beforeIndex{};
    for (int i = 0; i < colours; ++i) {
        nowIndex[i] = uint8_t(std::find(now.palette.begin(), now.palette.end(), now.palette[i]) - now.palette.begin());
        const auto at = before ? std::find(now.palette.begin(), now.palette.end(), before->palette[i])
                                   : now.palette.end();
        beforeIndex[i] = at == now.palette.end() ? absent : uint8_t(at - now.palette.begin());
    }
    std::array<uint8_t, 256> nowLeft, nowRight, beforeLeft, beforeRight;
    for (int v = 0; v < 256; ++v) {
        nowLeft[v] = nowIndex[v >> 4], nowRight[v] = nowIndex[v & 0x0F];
        beforeLeft[v] = beforeIndex[v >> 4], beforeRight[v] = beforeIndex[v & 0x0F];
    }
    const int firstByte = rect.x / 2, bytes = (rect.x + rect.w + 1) / 2 - firstByte, skip = rect.x & 1;
    work.resize(std::max(4 * size_t(bytes), 16 * size_t((bytes + 7) / 8)));  // unpacked rows, or keepRow's
    uint8_t* nowRow = work.data();
    uint8_t* beforeRow = nowRow + 2 * bytes;
    bool distinct = true;  // no colour twice in the palette
    for (int i = 0; i < colours && distinct; ++i) distinct = nowIndex[i] == i;
    const bool usual = before && distinct && before->palette == now.palette;

    // Byte stores may alias anything, so the loops below work on local
    // copies: otherwise every bound and pointer is read again after each store.
    const auto unpackRow = [](const uint8_t* in, int count, const uint8_t* left, const uint8_t* right,
                              uint8_t* out) {
        for (int i = 0; i < count; ++i) {
            const uint8_t v = in[i];
            out[2 * i] = left[v];
            out[2 * i + 1] = right[v];
        }
    };
    const auto unpack = [&](int y) {
        unpackRow(&now.pixels[size_t(y) * rowBytes + size_t(firstByte)], bytes, nowLeft.data(), nowRight.data(), nowRow);
        if (before)
            unpackRow(&before->pixels[size_t(y) * rowBytes + size_t(firstByte)], bytes, beforeLeft.data(),
                      beforeRight.data(), beforeRow);
    };
    const uint8_t* own = nowRow + skip;
    const uint8_t* old = beforeRow + skip;

    picture.rect = rect;
    picture.pixels.resize(size_t(rect.w) * rect.h);
    uint8_t anyClear = 0;
    uint8_t* out = picture.pixels.data();
    for (int y = rect.y; usual && y < rect.y + rect.h; ++y, out += rect.w) {
        keepRow(&before->pixels[size_t(y) * rowBytes + size_t(firstByte)],
                &now.pixels[size_t(y) * rowBytes + size_t(firstByte)], bytes, unset, work.data());
        std::memcpy(out, work.data() + skip, size_t(rect.w));
    }
    if (usual) anyClear = std::memchr(picture.pixels.data(), unset, picture.pixels.size()) != nullptr;
    for (int y = rect.y; !usual && y < rect.y + rect.h; ++y) {
        unpack(y);
        if (!before) {
            std::memcpy(out, own, size_t(rect.w));
            out += rect.w;
            continue;
        }
        // A pixel keeps its colour when it changed, or when the pixel before
        // it kept the same colour. Only that one bit is carried from pixel to
        // pixel, and there are no branches: which way a pixel goes is as
        // good as random.
        uint8_t kept = 0, left = unset;  // left: the colour of the pixel before
        for (int x = 0, w = rect.w; x < w; ++x) {
            const uint8_t o = own[x];
            kept = uint8_t((o != old[x]) | (kept & (o == left)));
            const uint8_t keep = uint8_t(-kept);
            out[x] = uint8_t((o & keep) | (unset & ~keep));
            anyClear |= uint8_t(kept ^ 1);
            left = o;
        }
        out += rect.w;
    }
    picture.transparent = noTransparentColour;
    picture.tableSize = 0;
    if (localTable) {
        // A table of just the colours written, in the order they first
        // appear, and an entry of its own for the transparent pixels: a
        // picture of the same shape in other colours (a border that cycles
        // them) then has the very same indices, and codes the same.
        std::array<uint8_t, colours + 1> slot;
        slot.fill(0xFF);
        std::array<uint16_t, 2 * colours> table{};
        int count = 0;
        const auto place = [&](uint8_t& v) {
            if (slot[v] == 0xFF) {
                table[size_t(count)] = v == unset ? 0 : now.palette[v];
                slot[v] = uint8_t(count++);
            }
            v = slot[v];
        };
        // Eight at a time while no new colour comes (no slot has bit 7).
        uint8_t* v = picture.pixels.data();
        const size_t size = picture.pixels.size();
        size_t i = 0;
        const uint64_t clear = 0x0101010101010101u * unset;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, v + i, 8);
            if (word == clear && slot[unset] != 0xFF) {  // most of a sparse picture
                word = 0x0101010101010101u * slot[unset];
                std::memcpy(v + i, &word, 8);
                continue;
            }
            uint8_t mapped[8];
            for (int k = 0; k < 8; ++k) mapped[k] = slot[v[i + size_t(k)]];
            std::memcpy(&word, mapped, 8);
            if (word & 0x8080808080808080u)
                for (size_t k = i; k < i + 8; ++k) place(v[k]);
            else
                std::memcpy(v + i, mapped, 8);
        }
        for (; i < size; ++i) place(v[i]);
        if (slot[unset] != 0xFF) picture.transparent = slot[unset];
        picture.tableSize = std::max(2, int(std::bit_ceil(unsigned(count))));
        picture.table = table;
        return;
    }

    // With the global table the pixels keep their palette indices, and the
    // transparent index is one that no pixel is written with, else one that
    // no changed pixel needs (the unchanged pixels of its colour then show
    // the same through it), else there is none and every pixel is written
    // with its colour.
    if (!anyClear) return;
    std::array<bool, colours + 1> written{};
    for (const uint8_t v : picture.pixels) written[v] = true;
    int transparent = noTransparentColour;
    for (int i = 0; i < colours && transparent < 0; ++i)
        if (!written[i]) transparent = i;
    if (transparent < 0) {
        std::array<bool, colours + 1> changed{};
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            unpack(y);
            for (int x = 0; x < rect.w; ++x) changed[own[x] != old[x] ? own[x] : unset] = true;
        }
        for (int i = 0; i < colours && transparent < 0; ++i)
            if (!changed[i]) transparent = i;
    }
    if (transparent < 0) {
        // Rare: all sixteen colours changed somewhere in the rectangle.
        out = picture.pixels.data();
        for (int y = rect.y; y < rect.y + rect.h; ++y, out += rect.w) {
            unpack(y);
            std::memcpy(out, own, size_t(rect.w));
        }
        return;
    }
    picture.transparent = transparent;
    for (uint8_t& v : picture.pixels)
        if (v == unset) v = uint8_t(transparent);
}

// Per byte of the frame in the rectangle, its two pixels' colours (as the
// first index of `now`'s palette that holds each) and whether each changed,
// after the rectangle, the table's kind and the palette: that is all that
// choosePixels makes the picture from.
void pictureKey(const Frame& before, const Frame& now, bool localTable, const Rect& rect, std::string& key) {
    const bool samePalette = before.palette == now.palette;
    bool distinct = true;  // no colour twice in the palette
    for (int i = 0; i < colours && distinct; ++i)
        distinct = std::find(now.palette.begin() + i + 1, now.palette.end(), now.palette[i]) == now.palette.end();
    const int fields[] = {rect.x, rect.y, rect.w, rect.h, int(localTable), int(samePalette && distinct)};
    key.assign(reinterpret_cast<const char*>(fields), sizeof fields);
    key.append(reinterpret_cast<const char*>(now.palette.data()), sizeof now.palette);
    const size_t first = size_t(rect.x / 2), bytes = size_t((rect.x + rect.w + 1) / 2) - first;
    const size_t head = key.size();
    std::array<uint8_t, colours> nowFirst{};
    std::array<uint16_t, colours> beforeColour{};
    for (int i = 0; i < colours; ++i) {
        nowFirst[i] = uint8_t(std::find(now.palette.begin(), now.palette.end(), now.palette[i]) - now.palette.begin());
        beforeColour[i] = before.palette[i];
    }
    std::array<uint8_t, 256> firstPair;
    for (int v = 0; v < 256; ++v) firstPair[v] = uint8_t(nowFirst[v >> 4] << 4 | nowFirst[v & 0x0F]);
    key.resize(head + 2 * bytes * size_t(rect.h));
    auto* out = reinterpret_cast<uint8_t*>(key.data() + head);
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const uint8_t* a = &before.pixels[size_t(y) * rowBytes + first];
        const uint8_t* b = &now.pixels[size_t(y) * rowBytes + first];
        for (size_t i = 0; i < bytes; ++i) {
            const uint8_t colour = firstPair[b[i]];
            uint8_t changed;
            if (samePalette) {
                const uint8_t x = colour ^ firstPair[a[i]];
                changed = static_cast<uint8_t>(((x & 0xF0) != 0) << 1 | ((x & 0x0F) != 0));
            } else {
                changed = static_cast<uint8_t>((beforeColour[a[i] >> 4] != now.palette[b[i] >> 4]) << 1 |
                                               (beforeColour[a[i] & 0x0F] != now.palette[b[i] & 0x0F]));
            }
            *out++ = colour;
            *out++ = changed;
        }
    }
}

}  // namespace Handheld::Host::Gif
