// The GIF capture behind --gif and the window's F10 (see GifCapture.h). The
// thread that hands in frames decides what each GIF frame is (a new picture
// or a longer delay) and writes the file; worker threads find each frame's
// changed rectangle and have giflib code it into a piece of memory, which is
// written once its delay is known, that is when the next different frame
// arrives. The file's own records (header, colour table, loop, delays,
// trailer) also go through giflib, straight into the OutputFile.
#include "GifCapture.h"

#include "Handheld.h"
#include "PngWriter.h"
#include "Session.h"

#include <gif_lib.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <bit>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Handheld::Host {

namespace {

constexpr int width = Display::width, height = Display::height, rowBytes = Display::bytesPerRow;
constexpr int colours = 16;
constexpr int maxInFlight = 256;      // frames coded but not yet written, at most
constexpr size_t batchSize = 32;      // frames handed to the coders at once: fewer wake-ups
constexpr size_t cacheBytes = 16 << 20;  // coded frames kept for reuse
constexpr int longestDelay = 65535;   // hundredths of a second a GIF frame can last

struct Frame {
    std::array<uint8_t, Display::bufferSize> pixels;
    std::array<uint16_t, colours> palette;

    uint8_t index(int x, int y) const {
        const uint8_t b = pixels[y * rowBytes + x / 2];
        return x & 1 ? b & 0x0F : b >> 4;
    }
    uint16_t colour(int x, int y) const { return palette[index(x, y)]; }
};

// The frame shows the same colour as `a` at every pixel. Equal bytes under
// equal palettes say so at once; otherwise (a palette changed) it is pixel by
// pixel.
bool sameColours(const Frame& a, const uint8_t* pixels, const uint16_t* palette) {
    if (std::equal(a.palette.begin(), a.palette.end(), palette))
        return std::memcmp(a.pixels.data(), pixels, a.pixels.size()) == 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.palette[a.pixels[i] >> 4] != palette[pixels[i] >> 4] ||
            a.palette[a.pixels[i] & 0x0F] != palette[pixels[i] & 0x0F])
            return false;
    return true;
}

struct Rect {
    int x = 0, y = 0, w = width, h = height;
};

// The smallest rectangle holding every pixel whose colour changed from
// `before` to `now`; the frames are known to differ. Rows are compared a byte
// (two pixels) at a time, and skipped whole when the palette stayed.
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

// A colour table of `size` (a power of two) RGB565 colours, each expanded as
// in the dumps.
ColorMapObject* colourMap(const uint16_t* palette, int size) {
    GifColorType entries[2 * colours];
    for (int i = 0; i < size; ++i) {
        const auto rgb = expand565(palette[i]);
        entries[i] = {rgb[0], rgb[1], rgb[2]};
    }
    return GifMakeMapObject(size, entries);
}

// One GIF frame on its way: what a coder needs, then what it made.
struct Job {
    std::shared_ptr<const Frame> before;  // the picture it is drawn over; none for the first
    std::shared_ptr<const Frame> frame;
    bool localTable = false;  // its palette is not the global colour table
    // Made by the coder, and then `done` set:
    std::atomic<bool> done = false;
    bool ok = false;
    int transparent = NO_TRANSPARENT_COLOR;
    std::shared_ptr<const std::string> bytes;  // image descriptor, local colour table, LZW data
};

// What one frame's image record is made from.
struct Picture {
    Rect rect;
    int transparent;
    int tableSize;                            // entries of the local colour table; 0: the global one
    std::array<uint16_t, 2 * colours> table;  // the local colour table, as RGB565
    std::vector<uint8_t> pixels;          // unscaled, one index a byte

};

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
void choosePixels(const Job& job, const Rect& rect, Picture& picture, std::vector<uint8_t>& work) {
    const Frame& now = *job.frame;
    // Both frames' pixels as indices of the first entry of `now`'s palette
    // with their colour (a colour `now` lacks becomes `absent`), so that a
    // pixel changed exactly when the two differ; two pixels a byte, both
    // looked up at once.
    constexpr uint8_t absent = 0xFF, unset = colours;  // `unset`: transparent, index not chosen yet
    std::array<uint8_t, colours> nowIndex{}, beforeIndex{};
    for (int i = 0; i < colours; ++i) {
        nowIndex[i] = uint8_t(std::find(now.palette.begin(), now.palette.end(), now.palette[i]) - now.palette.begin());
        const auto at = job.before ? std::find(now.palette.begin(), now.palette.end(), job.before->palette[i])
                                   : now.palette.end();
        beforeIndex[i] = at == now.palette.end() ? absent : uint8_t(at - now.palette.begin());
    }
    std::array<uint8_t, 256> nowLeft, nowRight, beforeLeft, beforeRight;
    for (int v = 0; v < 256; ++v) {
        nowLeft[v] = nowIndex[v >> 4], nowRight[v] = nowIndex[v & 0x0F];
        beforeLeft[v] = beforeIndex[v >> 4], beforeRight[v] = beforeIndex[v & 0x0F];
    }
    const Frame* before = job.before.get();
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
    picture.transparent = NO_TRANSPARENT_COLOR;
    picture.tableSize = 0;
    if (job.localTable) {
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
    int transparent = NO_TRANSPARENT_COLOR;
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

// Frames coded before: a screen that blinks or cycles its colours shows the
// same pictures again and again. A frame's picture is known by a digest of
// what choosePixels makes it from (see keyOf), which is far cheaper than
// choosing its pixels, let alone coding them. The oldest go first once the
// frames kept hold more than cacheBytes.
class ChangeCache {
public:
    struct Coded {
        std::shared_ptr<const std::string> bytes;  // shared, never copied
        int transparent;
    };

    // 128 bits, two multiply-and-rotate lanes over 64-bit words. Each step is
    // a bijection of a lane's state, so inputs of one shape that differ in a
    // single word never share a digest; others do so by chance, far less
    // often than memory fails. A digest costs no memory to keep and no
    // comparison of kilobytes to check.
    struct Digest {
        uint64_t a, b;
        bool operator==(const Digest&) const = default;
    };
    class Hasher {
    public:
        void add(const void* data, size_t size) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            size_t i = 0;
            for (; i + 8 <= size; i += 8) {
                uint64_t w;
                std::memcpy(&w, bytes + i, 8);
                mix(w);
            }
            // The lengths of the pieces follow from the rectangle, which
            // every key starts with.
            if (i == size) return;
            uint64_t tail = 0;
            std::memcpy(&tail, bytes + i, size - i);
            mix(tail);
        }
        Digest digest() {
            mix(a_ ^ b_);
            return {a_, b_};
        }

        void mix(uint64_t w) {
            a_ = std::rotl((a_ ^ w) * 0xFF51AFD7ED558CCDu, 29);
            b_ = std::rotl((b_ + w) * 0xC4CEB9FE1A85EC53u, 31) ^ a_;
        }
    private:
        uint64_t a_ = 0x9E3779B97F4A7C15u, b_ = 0xC2B2AE3D27D4EB4Fu;
    };

    // The key of a frame's picture: the rectangle, the table, and per pixel
    // its colour, as the first index of `now`'s palette that holds it, and
    // whether it changed. That is all choosePixels makes the picture from.
    static Digest keyOf(const Job& job, const Rect& rect, std::string& key) {
        const Frame& now = *job.frame;
        const Frame& before = *job.before;
        const bool samePalette = before.palette == now.palette;
        bool distinct = true;  // no colour twice in the palette
        for (int i = 0; i < colours && distinct; ++i)
            distinct = std::find(now.palette.begin() + i + 1, now.palette.end(), now.palette[i]) == now.palette.end();
        Hasher h;
        const int fields[] = {rect.x, rect.y, rect.w, rect.h, int(job.localTable), int(samePalette && distinct)};
        h.add(fields, sizeof fields);
        h.add(now.palette.data(), sizeof now.palette);
        const size_t first = size_t(rect.x / 2), bytes = size_t((rect.x + rect.w + 1) / 2) - first;
        if (samePalette && distinct) {
            // Nearly every frame: the indices are the colours, and a pixel
            // changed where its nibble differs. Eight bytes of `now` and the
            // changed pixels of 64 bytes as one word go in at a time.
            constexpr uint64_t ones = 0x1111111111111111u;
            uint64_t changed = 0;
            int shift = 0;
            const auto word = [&](uint64_t n, uint64_t b) {
                h.mix(n);
                uint64_t d = n ^ b;
                d |= d >> 1;
                d |= d >> 2;
                changed |= (d & ones) << shift;
                if (++shift == 4) h.mix(changed), changed = 0, shift = 0;
            };
            for (int y = rect.y; y < rect.y + rect.h; ++y) {
                const uint8_t* a = &before.pixels[size_t(y) * rowBytes + first];
                const uint8_t* b = &now.pixels[size_t(y) * rowBytes + first];
                size_t i = 0;
                for (; i + 8 <= bytes; i += 8) {
                    uint64_t n, o;
                    std::memcpy(&n, b + i, 8);
                    std::memcpy(&o, a + i, 8);
                    word(n, o);
                }
                if (i < bytes) {
                    uint64_t n = 0, o = 0;
                    std::memcpy(&n, b + i, bytes - i);
                    std::memcpy(&o, a + i, bytes - i);
                    word(n, o);
                }
            }
            h.mix(changed);
            return h.digest();
        }
        key.clear();
        // Per byte of the frame the two pixels' colours and whether each
        // changed, in two bytes.
        std::array<uint8_t, colours> nowFirst{};
        std::array<uint16_t, colours> beforeColour{};
        for (int i = 0; i < colours; ++i) {
            nowFirst[i] = uint8_t(std::find(now.palette.begin(), now.palette.end(), now.palette[i]) - now.palette.begin());
            beforeColour[i] = before.palette[i];
        }
        std::array<uint8_t, 256> firstPair;
        for (int v = 0; v < 256; ++v) firstPair[v] = uint8_t(nowFirst[v >> 4] << 4 | nowFirst[v & 0x0F]);
        key.resize(2 * bytes * size_t(rect.h));
        auto* out = reinterpret_cast<uint8_t*>(key.data());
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
        h.add(key.data(), key.size());
        return h.digest();
    }

    static Digest digestOf(const Picture& p) {
        Hasher h;
        const int fields[] = {p.rect.x, p.rect.y, p.rect.w, p.rect.h, p.transparent, p.tableSize};
        h.add(fields, sizeof fields);
        h.add(p.pixels.data(), p.pixels.size());
        return h.digest();
    }

    bool find(const Digest& digest, Coded& coded) {
        std::lock_guard lock(mutex_);
        const auto it = map_.find(digest);
        if (it == map_.end()) return false;
        coded = it->second;
        return true;
    }
    void add(const Digest& digest, const Coded& coded) {
        std::lock_guard lock(mutex_);
        const size_t size = coded.bytes->size();
        if (!map_.emplace(digest, coded).second) return;
        order_.push_back(digest);
        size_ += size;
        while (size_ > cacheBytes) {
            const auto it = map_.find(order_.front());
            size_ -= it->second.bytes->size();
            map_.erase(it);
            order_.pop_front();
        }
    }

private:
    struct DigestHash {
        size_t operator()(const Digest& d) const { return size_t(d.a); }
    };
    std::mutex mutex_;
    std::unordered_map<Digest, Coded, DigestHash> map_;
    std::deque<Digest> order_;  // oldest first
    size_t size_ = 0;
};

// A giflib encoder of one worker, kept for all the frames it codes: after its
// screen descriptor (thrown away) each image record is caught in memory.
class Coder {
public:
    explicit Coder(int scale) : scale_(scale) {
        int error = 0;
        gif_ = EGifOpen(this, &Coder::collect, &error);
        if (!gif_) return;
        std::string header;
        out_ = &header;
        ColorMapObject* map = GifMakeMapObject(colours, nullptr);
        if (!map || EGifPutScreenDesc(gif_, width * scale, height * scale, 8, 0, map) == GIF_ERROR) close();
        GifFreeMapObject(map);
        out_ = nullptr;
    }
    ~Coder() { close(); }
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    // The image descriptor with its colour table and the LZW code size
    // into `head`, the LZW data into `body`. Without `body` only the head is
    // made, for a picture whose data was coded before: giflib starts each
    // image afresh, whether or not the one before got its pixels.
    bool code(const Picture& picture, std::string& head, std::string* body) {
        if (!gif_) return false;
        out_ = &head;
        head.clear();
        const Rect& r = picture.rect;
        ColorMapObject* local = picture.tableSize ? colourMap(picture.table.data(), picture.tableSize) : nullptr;
        // giflib frees the last image's table only when the next one has a
        // table too; without one it would forget it.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
        bool ok = (!picture.tableSize || local) &&
                  EGifPutImageDesc(gif_, r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_, false, local) != GIF_ERROR;
        GifFreeMapObject(local);
        out_ = body;
        if (body) body->clear();
        row_.resize(size_t(r.w) * scale_);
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
    bool code(const Picture& picture, std::string& bytes) {
        std::string body;
        if (!code(picture, bytes, &body)) return false;
        bytes += body;
        return true;
    }

private:
    static int collect(GifFileType* gif, const GifByteType* data, int size) {
        auto* self = static_cast<Coder*>(gif->UserData);
        if (self->out_) self->out_->append(reinterpret_cast<const char*>(data), size_t(size));
        return size;
    }
    void close() {
        if (!gif_) return;
        out_ = nullptr;  // the trailer is not wanted
        int error = 0;
        EGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }

    GifFileType* gif_ = nullptr;
    std::string* out_ = nullptr;
    std::vector<GifPixelType> row_;
    int scale_;
};

// The cores this process may run on: under `taskset` or a container's CPU
// set more coders than that would only take turns with the game's thread.
unsigned usableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t roundToHundredths(uint32_t ms) { return (uint64_t(ms) + 5) / 10; }

}  // namespace

struct GifCapture::State {
    // Frames no longer needed, kept for the next ones: a fresh 19 KB costs
    // the game's thread page faults, a recent one is still in the cache.
    // First, so that it goes last, after every frame has come back.
    struct Spare {
        std::mutex mutex;
        std::vector<Frame*> frames;
        ~Spare() {
            for (Frame* f : frames) delete f;
        }
    } spare;
    std::shared_ptr<Frame> newFrame() {
        Frame* frame = nullptr;
        {
            std::lock_guard lock(spare.mutex);
            if (!spare.frames.empty()) {
                frame = spare.frames.back();
                spare.frames.pop_back();
            }
        }
        // Not value-initialised: every byte is copied in.
        if (!frame) frame = new Frame;
        return std::shared_ptr<Frame>(frame, [this](Frame* f) {
            std::lock_guard lock(spare.mutex);
            spare.frames.push_back(f);
        });
    }

    std::string flag, path;
    int scale = 1;
    OutputFile file;
    GifFileType* gif = nullptr;  // the file's own records, written into `file`
    std::string writeError;      // set by the first write that failed
    bool failed = false;
    std::array<uint16_t, colours> globalPalette{};

    std::shared_ptr<const Frame> shown;  // the picture the clip shows after the last frame
    uint64_t frames = 0;
    uint32_t firstMs = 0, lastMs = 0, lastInterval = 0;
    uint64_t writtenCs = 0;  // sum of the delays written

    struct Pending {
        std::shared_ptr<Job> job;
        uint32_t startMs;
    };
    std::deque<Pending> pending;  // oldest first; only the newest has no end yet
    std::vector<std::shared_ptr<Job>> batch;  // not yet handed to the coders

    // Shared with the workers.
    std::mutex mutex;
    std::condition_variable workToDo, jobDone;
    std::deque<std::shared_ptr<Job>> queue;
    bool stopping = false;
    int idle = 0;  // coders waiting for work
    ChangeCache cache;     // whole image records, by what their pictures are made from
    ChangeCache pictures;  // LZW data, by the pixels and the size of the table
    std::vector<std::thread> workers;

    ~State() { stopWorkers(); closeGif(); }

    static int writeOut(GifFileType* gif, const GifByteType* data, int size) {
        auto* s = static_cast<State*>(gif->UserData);
        return s->write(std::string_view(reinterpret_cast<const char*>(data), size_t(size))) ? size : 0;
    }
    bool write(std::string_view bytes) {
        if (failed) return false;
        if (!writeError.empty()) return false;
        return file.write(bytes, writeError);
    }
    bool gifFailed(int code, std::string& error) {
        if (writeError.empty())
            writeError = "voran: " + flag + ": cannot write '" + path + "': " + (GifErrorString(code) ? GifErrorString(code) : "giflib failed");
        error = writeError;
        return false;
    }

    void closeGif() {
        if (!gif) return;
        int code = 0;
        EGifCloseFile(gif, &code);  // writes the trailer, if the file is still wanted
        gif = nullptr;
    }

    void startWorkers() {
        const unsigned cores = usableCores();
        const unsigned count = std::clamp(cores - 1, 1u, 8u);
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
    }
    void stopWorkers() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        workToDo.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
        queue.clear();
    }

    void work() {
        Coder coder(scale);
        Picture picture;
        std::vector<uint8_t> changed;
        std::string key;
        ChangeCache::Digest digest{};
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                ++idle;
                workToDo.wait(lock, [&] { return stopping || !queue.empty(); });
                --idle;
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
                // Each coder woken wakes the next while there is work, so
                // the game's thread wakes one a batch, not all of them.
                const bool more = !queue.empty() && idle > 0;
                lock.unlock();
                if (more) workToDo.notify_one();
            }
            const Rect rect = job->before ? changedRect(*job->before, *job->frame) : Rect{};
            ChangeCache::Coded coded;
            bool found = false;
            if (job->before) {
                digest = ChangeCache::keyOf(*job, rect, key);
                found = cache.find(digest, coded);
            }
            bool ok = found;
            if (!found) {
                choosePixels(*job, rect, picture, changed);
                // The same pixels in other colours code to the same data.
                const auto pixels = ChangeCache::digestOf(picture);
                auto record = std::make_shared<std::string>();
                ChangeCache::Coded data;
                if (pictures.find(pixels, data)) {
                    ok = coder.code(picture, *record, nullptr);
                } else {
                    auto body = std::make_shared<std::string>();
                    ok = coder.code(picture, *record, body.get());
                    data.bytes = body;
                    if (ok) pictures.add(pixels, data);
                }
                if (ok) *record += *data.bytes;
                coded = {std::move(record), picture.transparent};
                if (ok && job->before) cache.add(digest, coded);
            }
            job->bytes = std::move(coded.bytes);
            job->transparent = coded.transparent;
            job->ok = ok;
            job->done.store(true, std::memory_order_release);
            {
                std::lock_guard lock(mutex);  // the writer checks `done` and waits under it
            }
            jobDone.notify_all();
        }
    }

    // Hands the frames in `batch` to the coders.
    void handOver() {
        if (batch.empty()) return;
        bool wake;
        {
            std::lock_guard lock(mutex);
            for (auto& job : batch) queue.push_back(std::move(job));
            wake = idle > 0;
        }
        batch.clear();
        if (wake) workToDo.notify_one();
    }

    void waitFor(const Job& job) {
        if (job.done.load(std::memory_order_acquire)) return;
        handOver();
        std::unique_lock lock(mutex);
        jobDone.wait(lock, [&] { return job.done.load(std::memory_order_acquire); });
    }

    // Writes the oldest pending frame, which lasts until `endMs`.
    bool writeOldest(uint32_t endMs, std::string& error) {
        const Pending p = std::move(pending.front());
        pending.pop_front();
        waitFor(*p.job);
        if (!p.job->ok) return gifFailed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
        // Each frame ends where its true end rounds to, so the clip never
        // drifts from the game; a frame is never shorter than 2/100 s, the
        // least that viewers show as written.
        const uint64_t end = roundToHundredths(endMs - firstMs);
        uint64_t delay = end > writtenCs ? end - writtenCs : 0;
        if (delay < 2 && frames > 1) delay = 2;
        writtenCs += delay;
        uint64_t rest = delay;
        int transparent = p.job->transparent;
        const std::string* bytes = p.job->bytes.get();
        std::string blank;  // a transparent pixel, for delays longer than one GIF frame can hold
        do {
            const int part = int(std::min<uint64_t>(rest, longestDelay));
            rest -= uint64_t(part);
            GraphicsControlBlock control{DISPOSE_DO_NOT, false, part, transparent};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR ||
                !write(*bytes))
                return gifFailed(gif->Error, error);
            if (rest > 0 && blank.empty()) {
                Coder coder(scale);
                Picture dot{{0, 0, 1, 1}, 0, 0, {}, {0}};
                if (!coder.code(dot, blank)) return gifFailed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
                bytes = &blank;
                transparent = 0;
            }
        } while (rest > 0);
        return true;
    }
};

GifCapture::GifCapture() = default;
GifCapture::~GifCapture() { discard(); }

bool GifCapture::isOpen() const { return state_ != nullptr; }

const std::string& GifCapture::path() const {
    static const std::string none;
    return state_ ? state_->path : none;
}

bool GifCapture::open(const std::string& flag, const std::string& path, int scale, std::string& error) {
    discard();
    auto s = std::make_unique<State>();
    s->flag = flag;
    s->path = path;
    s->scale = std::clamp(scale, 1, maxScale);
    if (!s->file.open(flag, path, error)) return false;
    state_ = std::move(s);
    return true;
}

bool GifCapture::frame(const uint8_t* pixels, const uint16_t* palette565, uint32_t ms, std::string& error) {
    if (!state_) return true;
    State& s = *state_;
    if (s.failed) {
        error = s.writeError;
        return false;
    }
    if (s.frames == 0) {
        s.firstMs = ms;
        std::copy_n(palette565, colours, s.globalPalette.begin());
        int code = 0;
        s.gif = EGifOpen(&s, &State::writeOut, &code);
        if (!s.gif) return (s.failed = true, s.gifFailed(code, error));
        EGifSetGifVersion(s.gif, true);
        ColorMapObject* map = colourMap(s.globalPalette.data(), colours);
        // The application extension that makes viewers loop the clip forever.
        static const GifByteType loop[3] = {1, 0, 0};
        const bool ok = map && EGifPutScreenDesc(s.gif, width * s.scale, height * s.scale, 8, 0, map) != GIF_ERROR &&
                        EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
                        EGifPutExtensionBlock(s.gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
                        EGifPutExtensionBlock(s.gif, 3, loop) != GIF_ERROR &&
                        EGifPutExtensionTrailer(s.gif) != GIF_ERROR;
        GifFreeMapObject(map);
        if (!ok) return (s.failed = true, s.gifFailed(s.gif->Error, error));
        s.startWorkers();
    } else {
        s.lastInterval = ms - s.lastMs;
    }
    s.lastMs = ms;
    ++s.frames;
    if (s.shown && sameColours(*s.shown, pixels, palette565)) return true;  // the frame before lasts longer
    const std::shared_ptr<Frame> now = s.newFrame();
    std::memcpy(now->pixels.data(), pixels, now->pixels.size());
    std::copy_n(palette565, colours, now->palette.begin());

    // The frames before this one now know when they end.
    while (!s.pending.empty()) {
        const bool full = s.pending.size() >= maxInFlight;
        if (!full && !s.pending.front().job->done.load(std::memory_order_acquire)) break;
        const uint32_t end = s.pending.size() > 1 ? s.pending[1].startMs : ms;
        if (!s.writeOldest(end, error)) return (s.failed = true, false);
    }
    auto job = std::make_shared<Job>();
    job->before = s.shown;
    job->frame = now;
    job->localTable = now->palette != s.globalPalette;
    s.shown = now;
    s.pending.push_back({job, ms});
    s.batch.push_back(std::move(job));
    if (s.batch.size() >= batchSize) s.handOver();
    return true;
}

bool GifCapture::finish(std::string& error) {
    if (!state_) return true;
    State& s = *state_;
    bool ok = !s.failed;
    if (!ok) error = s.writeError;
    if (ok && s.frames == 0) {
        error = "voran: " + s.flag + ": no frame was shown, so '" + s.path + "' was not written";
        ok = false;
    }
    while (ok && !s.pending.empty()) {
        const uint32_t end = s.pending.size() > 1 ? s.pending[1].startMs : s.lastMs + s.lastInterval;
        ok = s.writeOldest(end, error);
    }
    if (ok) {
        s.closeGif();  // the trailer
        ok = s.writeError.empty() && s.file.commit(error);
        if (!s.writeError.empty()) error = s.writeError;
    }
    if (!ok) s.failed = true;
    discard();
    return ok;
}

void GifCapture::discard() {
    if (!state_) return;
    state_->stopWorkers();
    state_->failed = true;  // nothing more reaches the file
    state_->closeGif();
    state_->file.discard();
    state_.reset();
}

}  // namespace Handheld::Host
