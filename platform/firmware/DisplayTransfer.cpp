// The display transfer; see DisplayTransfer.h. Two pixels are one byte, and
// a table from each of the 256 bytes to its two colours in one word turns
// them with one load: a byte costs a load, a table load and two stores. The
// table is made again only when the palette changes.
#include "DisplayTransfer.h"

#include "Handheld.h"

#include <cstring>

extern "C" {
volatile uint16_t voranDisplayData;
}

namespace {
uint32_t pairColours[256];  // byte -> left pixel's colour, right pixel's colour << 16
uint16_t tablePalette[16];
bool tableMade = false;

// The register takes the low halfword of each store: the left pixel's colour,
// then, shifted down, the right one's.
inline void sendPair(uint32_t colours) {
    asm volatile("strh %0, [%1]" : : "l"(colours), "l"(&voranDisplayData) : "memory");
    asm volatile("strh %0, [%1]" : : "l"(colours >> 16), "l"(&voranDisplayData) : "memory");
}
}  // namespace

extern "C" __attribute__((noinline, used)) void voran_display_transfer(const uint8_t* frame,
                                                                        const uint16_t* palette565) {
    bool same = tableMade;
    for (int i = 0; i < 16 && same; ++i) same = tablePalette[i] == palette565[i];
    if (!same) {
        for (int i = 0; i < 16; ++i) tablePalette[i] = palette565[i];
        for (int b = 0; b < 256; ++b)
            pairColours[b] = palette565[b >> 4] | static_cast<uint32_t>(palette565[b & 15]) << 16;
        tableMade = true;
    }
    // Offsets into the table are the bytes times four, taken from the word
    // with one shift and one mask each.
    const auto* table = reinterpret_cast<const uint8_t*>(pairColours);
    auto colours = [table](uint32_t offset) {
        uint32_t c;
        std::memcpy(&c, __builtin_assume_aligned(table + offset, 4), 4);
        return c;
    };
    static_assert(Handheld::Display::bufferSize % 4 == 0);
    const uint8_t* end = frame + Handheld::Display::bufferSize;
    for (const uint8_t* p = frame; p != end; p += 4) {
        uint32_t w;
        std::memcpy(&w, __builtin_assume_aligned(p, 4), 4);
        sendPair(colours((w << 2) & 0x3FC));
        sendPair(colours((w >> 6) & 0x3FC));
        sendPair(colours((w >> 14) & 0x3FC));
        sendPair(colours((w >> 22) & 0x3FC));
    }
}
