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
// Numbers are little-endian, as on every machine the game runs on. The layout
// is the fields' names and byte widths and nothing of the build (its pointer
// size, its compiler, how it pads a struct): a block saved by the 64-bit
// desktop loads in the 32-bit page and the other way round. A block is
// checked whole before any field takes its value (its header, its checksum,
// then every field against the values it says the game can reach, then the
// rules between fields), so a block that is refused leaves the running game
// as it was.
#include "Handheld.h"
#include "HandheldPort.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "snapshots store fields as they lie in memory");
// A bool field is one byte in every build's layout.
static_assert(sizeof(bool) == 1, "a bool field's width would differ between builds");

namespace Handheld::State {

namespace {
const Field* head = nullptr;
const Rule* rules = nullptr;
// The payload being checked, while the rules are asked.
const uint8_t* incomingPayload = nullptr;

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

Field::Field(const char* n, void* b, uint16_t s) : name(n), size(s), bytes(b) { insertInNameOrder(this); }

Field::Field(const char* n, void* b, uint16_t s, bool sign, int64_t lo, int64_t hi)
    : name(n), size(s), bytes(b), ranged(true), isSigned(sign), least(lo), most(hi) {
    insertInNameOrder(this);
}

const Field* first() { return head; }

Rule::Rule(const char* f, HoldsFn h) : fields(f), holds(h) {
    next = rules;
    rules = this;
}

const uint8_t* incomingBytes(const char* name, uint16_t size) {
    assert(incomingPayload && "fields are read only while a rule is asked");
    const uint8_t* p = incomingPayload;
    for (const Field* f = head; f; p += f->size, f = f->next)
        if (std::strcmp(f->name, name) == 0) {
            assert(f->size == size && "a rule reads a field at its own width");
            return p;
        }
    assert(false && "a rule names a field that is not registered");
    return nullptr;
}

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

// A plain integer's bytes against its range.
bool inRange(const Field& f, const uint8_t* in) {
    const auto read = [&]<typename T>(T) {
        T v;
        std::memcpy(&v, in, sizeof v);
        return v;
    };
    int64_t v = 0;
    switch (f.size) {
    case 1: v = f.isSigned ? read(int8_t{}) : read(uint8_t{}); break;
    case 2: v = f.isSigned ? read(int16_t{}) : read(uint16_t{}); break;
    case 4: v = f.isSigned ? read(int32_t{}) : read(uint32_t{}); break;
    case 8:
        if (f.isSigned) {
            v = read(int64_t{});
        } else {
            const uint64_t u = read(uint64_t{});
            if (u > uint64_t{INT64_MAX}) return false;  // beyond every range a field can state
            v = static_cast<int64_t>(u);
        }
        break;
    default: return false;
    }
    return v >= f.least && v <= f.most;
}

bool fieldTakes(const Field& f, const uint8_t* in, bool apply) {
    if (f.load) return f.load(in, apply);
    if (f.ranged && !inRange(f, in)) return false;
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
// What the game can reach: colours are palette indices (setColor keeps four
// bits, and the game assigns no other value); the invisible colour is an
// index (the game's is 0) or noInvisibleColor; the buffer is kept or not
// (the game sets 1 and 0).
const Field stateColor("Display.color", D::color, uint8_t{0}, uint8_t{15});
const Field stateBgcolor("Display.bgcolor", D::bgcolor, uint8_t{0}, uint8_t{15});
const Field stateInvisible(
    "Display.invisiblecolor", 2, [](uint8_t* out) { std::memcpy(out, &D::invisiblecolor, 2); },
    [](const uint8_t* in, bool apply) {
        uint16_t c;
        std::memcpy(&c, in, 2);
        if (c > 15 && c != D::noInvisibleColor) return false;
        if (apply) D::invisiblecolor = c;
        return true;
    });
const Field statePersistence("Display.persistence", D::persistence, uint8_t{0}, uint8_t{1});
// Text starts at 8-bit positions (print's x and y, the game's setCursor
// calls) and moves the cursor right within the screen's width, wrapping
// at its edge, and down a line at a time: less than 256 rows below where it
// started for any text the game prints.
const Field stateCursorX("Display.cursorX", D::cursorX, int16_t{0}, int16_t{255});
const Field stateCursorY("Display.cursorY", D::cursorY, int16_t{0}, int16_t{511});
// The cell of the library's one font, which begin sets and nothing changes.
const Field stateFontWidth("Display.fontWidth", D::fontWidth, uint8_t{9}, uint8_t{9});
const Field stateFontHeight("Display.fontHeight", D::fontHeight, uint8_t{9}, uint8_t{9});
// The font as which of the library's fonts it is: 1 fontC64, the only one
// (0, no font, was never the game's: it sets the font before it prints).
const Field stateFont(
    "Display.font", 1, [](uint8_t* out) { out[0] = D::font == fontC64 ? 1 : 0; },
    [](const uint8_t* in, bool apply) {
        if (in[0] != 1) return false;
        if (apply) D::font = fontC64;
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

SnapshotCheck checkSnapshot(const uint8_t* data, size_t size) {
    using E = SnapshotError;
    // A block cut off inside its header is still told apart from a file
    // that never was a snapshot, by as much of the mark as it has.
    const size_t markBytes = size < sizeof magic ? size : sizeof magic;
    if (size == 0 || std::memcmp(data, magic, markBytes) != 0) return {E::NotSnapshot};
    if (size < headerSize) return {E::Truncated};
    const uint32_t version = get32(data + 8);
    if (version < snapshotVersion) return {E::Older};
    if (version > snapshotVersion) return {E::Newer};
    if (get32(data + 12) != layoutHash() || get32(data + 16) != payloadSize()) return {E::OtherBuild};
    if (size < snapshotSize()) return {E::Truncated};
    if (size > snapshotSize()) return {E::TooLong};
    if (crc32(data + headerSize, payloadSize()) != get32(data + 20)) return {E::Corrupt};
    const uint8_t* p = data + headerSize;
    for (const Field* f = State::first(); f; f = f->next) {
        if (!fieldTakes(*f, p, false)) return {E::BadValue, f->name};
        p += f->size;
    }
    State::incomingPayload = data + headerSize;
    const State::Rule* broken = State::rules;
    while (broken && broken->holds()) broken = broken->next;
    State::incomingPayload = nullptr;
    if (broken) return {E::BadValue, broken->fields, true};
    return {};
}

SnapshotCheck loadSnapshot(const uint8_t* data, size_t size) {
    const SnapshotCheck c = checkSnapshot(data, size);
    if (!c.ok()) return c;
    const uint8_t* p = data + headerSize;
    for (const Field* f = State::first(); f; f = f->next) {
        fieldTakes(*f, p, true);
        p += f->size;
    }
    return c;
}

namespace {
const char* reason(SnapshotError e) {
    switch (e) {
    case SnapshotError::None: return "is a good snapshot";
    case SnapshotError::NotSnapshot: return "is not a Voran snapshot";
    case SnapshotError::Older: return "is a snapshot of an older version of Voran, which this one cannot read";
    case SnapshotError::Newer: return "is a snapshot of a newer version of Voran, which this one cannot read";
    case SnapshotError::OtherBuild: return "is a snapshot of a different build of Voran, which holds other state";
    case SnapshotError::Truncated: return "is a truncated snapshot";
    case SnapshotError::TooLong: return "is a snapshot with bytes after its end";
    case SnapshotError::Corrupt: return "is a corrupt snapshot (its checksum does not match)";
    case SnapshotError::BadValue: return "holds a value that the game cannot reach";
    }
    return "is not a snapshot";
}
}  // namespace

void describe(const SnapshotCheck& c, char* out, size_t capacity) {
    if (capacity == 0) return;
    // Pieces joined by hand: snprintf would bring the C library's whole
    // formatter (20 KB) into the page's module.
    size_t n = 0;
    const auto add = [&](const char* piece) {
        while (*piece && n + 1 < capacity) out[n++] = *piece++;
    };
    if (c.error != SnapshotError::BadValue || !c.field) {
        add(reason(c.error));
    } else if (c.byRule) {
        add("holds values that the game cannot reach together in ");
        add(c.field);
    } else {
        add(reason(c.error));
        add(" in ");
        add(c.field);
    }
    out[n] = 0;
}

}  // namespace Handheld::Port
