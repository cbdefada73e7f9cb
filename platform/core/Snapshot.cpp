// Snapshots of the whole running game: the registry of state fields and the
// one block they are saved into. The block is fixed in size for a build:
//
//   0   8 bytes  "VORANSNP"
//   8   u32      format version
//   12  u32      layout: a hash of every field's name and size, in order
//   16  u32      payload size
//   20  u32      CRC-32 of the payload
//   24  payload  the fields in name order, each at its own width
//
// Numbers are little-endian, as on every machine the game runs on. A block is
// checked whole before any field takes its value, so a block that is refused
// leaves the running game as it was.
#include "Handheld.h"
#include "HandheldPort.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "snapshots store fields as they lie in memory");

namespace Handheld::State {

namespace {
const Field* head = nullptr;

void insertInNameOrder(Field* f) {
    // Static objects of different files are built in an order the linker
    // picks; name order makes the layout the same in every program.
    const Field** link = &head;
    while (*link && std::strcmp((*link)->name, f->name) < 0) link = &(*link)->next;
    f->next = *link;
    *link = f;
}
}  // namespace

Field::Field(const char* n, uint16_t s, SaveFn sv, LoadFn ld) : name(n), size(s), save(sv), load(ld) {
    insertInNameOrder(this);
}

Field::Field(const char* n, void* b, uint16_t s, bool boolean) : name(n), size(s), bytes(b), isBool(boolean) {
    insertInNameOrder(this);
}

const Field* first() { return head; }

}  // namespace Handheld::State

namespace Handheld::Port {

namespace {

using State::Field;

constexpr char magic[8] = {'V', 'O', 'R', 'A', 'N', 'S', 'N', 'P'};
constexpr uint32_t headerSize = 24;

// CRC-32 (the polynomial of zip and PNG), a byte at a time: rewinding front
// ends take a snapshot every frame.
constexpr auto crcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t payloadSize() {
    uint32_t n = 0;
    for (const Field* f = State::first(); f; f = f->next) n += f->size;
    return n;
}

uint32_t layoutHash() {
    uint32_t h = 2166136261u;  // FNV-1a
    const auto mix = [&](uint8_t b) { h = (h ^ b) * 16777619u; };
    for (const Field* f = State::first(); f; f = f->next) {
        for (const char* c = f->name; *c; ++c) mix(static_cast<uint8_t>(*c));
        mix(0);
        mix(static_cast<uint8_t>(f->size));
        mix(static_cast<uint8_t>(f->size >> 8));
    }
    return h;
}

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool fieldTakes(const Field& f, const uint8_t* in, bool apply) {
    if (f.load) return f.load(in, apply);
    if (f.isBool && in[0] > 1) return false;
    if (apply) std::memcpy(f.bytes, in, f.size);
    return true;
}

// The display's state, read and written through its own interface. The
// frame buffer is the core's own storage, handed out read-only to drawing's
// readers; a snapshot is the one writer from outside.
namespace D = Handheld::Display;
const Field stateBuffer("Display.buffer", const_cast<uint8_t*>(D::buffer()), D::bufferSize);
const Field statePalette(
    "Display.palette", 32, [](uint8_t* out) { std::memcpy(out, D::palette(), 32); },
    [](const uint8_t* in, bool apply) {
        if (apply) {
            uint16_t p[16];
            std::memcpy(p, in, sizeof p);
            D::load565Palette(p);
        }
        return true;
    });
const Field stateColor("Display.color", D::color);
const Field stateBgcolor("Display.bgcolor", D::bgcolor);
const Field stateInvisible("Display.invisiblecolor", D::invisiblecolor);
const Field statePersistence("Display.persistence", D::persistence);
const Field stateCursorX("Display.cursorX", D::cursorX);
const Field stateCursorY("Display.cursorY", D::cursorY);
const Field stateFontWidth("Display.fontWidth", D::fontWidth);
const Field stateFontHeight("Display.fontHeight", D::fontHeight);
// The font as which of the library's fonts it is: 0 none, 1 fontC64.
const Field stateFont(
    "Display.font", 1, [](uint8_t* out) { out[0] = D::font == fontC64 ? 1 : 0; },
    [](const uint8_t* in, bool apply) {
        if (in[0] > 1) return false;
        if (apply) D::font = in[0] ? fontC64 : nullptr;
        return true;
    });

}  // namespace

size_t snapshotSize() { return headerSize + payloadSize(); }

void saveSnapshot(uint8_t* out) {
    std::memcpy(out, magic, sizeof magic);
    put32(out + 8, snapshotVersion);
    put32(out + 12, layoutHash());
    put32(out + 16, payloadSize());
    uint8_t* p = out + headerSize;
    for (const Field* f = State::first(); f; f = f->next) {
        if (f->save) {
            f->save(p);
        } else {
            std::memcpy(p, f->bytes, f->size);
        }
        p += f->size;
    }
    put32(out + 20, crc32(out + headerSize, payloadSize()));
}

SnapshotError checkSnapshot(const uint8_t* data, size_t size) {
    // A block cut off inside its header is still told apart from a file
    // that never was a snapshot, by as much of the mark as it has.
    const size_t markBytes = size < sizeof magic ? size : sizeof magic;
    if (size == 0 || std::memcmp(data, magic, markBytes) != 0) return SnapshotError::NotSnapshot;
    if (size < headerSize) return SnapshotError::Truncated;
    const uint32_t version = get32(data + 8);
    if (version < snapshotVersion) return SnapshotError::Older;
    if (version > snapshotVersion) return SnapshotError::Newer;
    if (get32(data + 12) != layoutHash() || get32(data + 16) != payloadSize()) return SnapshotError::OtherBuild;
    if (size < snapshotSize()) return SnapshotError::Truncated;
    if (size > snapshotSize()) return SnapshotError::TooLong;
    if (crc32(data + headerSize, payloadSize()) != get32(data + 20)) return SnapshotError::Corrupt;
    const uint8_t* p = data + headerSize;
    for (const Field* f = State::first(); f; f = f->next) {
        if (!fieldTakes(*f, p, false)) return SnapshotError::BadValue;
        p += f->size;
    }
    return SnapshotError::None;
}

SnapshotError loadSnapshot(const uint8_t* data, size_t size) {
    const SnapshotError e = checkSnapshot(data, size);
    if (e != SnapshotError::None) return e;
    const uint8_t* p = data + headerSize;
    for (const Field* f = State::first(); f; f = f->next) {
        fieldTakes(*f, p, true);
        p += f->size;
    }
    return SnapshotError::None;
}

const char* describe(SnapshotError e) {
    switch (e) {
    case SnapshotError::None: return "is a good snapshot";
    case SnapshotError::NotSnapshot: return "is not a Voran snapshot";
    case SnapshotError::Older: return "is a snapshot of an older version of Voran, which this one cannot read";
    case SnapshotError::Newer: return "is a snapshot of a newer version of Voran, which this one cannot read";
    case SnapshotError::OtherBuild: return "is a snapshot of a different build of Voran, which holds other state";
    case SnapshotError::Truncated: return "is a truncated snapshot";
    case SnapshotError::TooLong: return "is a snapshot with bytes after its end";
    case SnapshotError::Corrupt: return "is a corrupt snapshot (its checksum does not match)";
    case SnapshotError::BadValue: return "is a corrupt snapshot (it holds a value the game cannot take)";
    }
    return "is not a snapshot";
}

}  // namespace Handheld::Port
