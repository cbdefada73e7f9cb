// Snapshots made as an attacker makes them: a good snapshot with the bytes of
// one field (or two) changed and its checksum made right again, with zlib's
// CRC-32 rather than the game's. One table for every front end's test: each
// case is refused in one line naming its field, or (at a bound the game can
// reach) taken and played on. The test links the game, so that the fields'
// places are this build's own registry's.
#pragma once

#include "Handheld.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

struct CraftedSnapshot {
    std::string name;
    std::string bytes;
    std::string refusedFor;  // the name the refusal gives; empty when the game takes it
};

namespace crafted {

inline constexpr size_t headerSize = 24;

inline const Handheld::State::Field& field(const char* name, size_t& offset) {
    offset = headerSize;
    for (const Handheld::State::Field* f = Handheld::State::first(); f; f = f->next) {
        if (std::strcmp(f->name, name) == 0) return *f;
        offset += f->size;
    }
    throw std::runtime_error(std::string("no snapshot field ") + name);
}

inline void seal(std::string& s) {
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()) + headerSize, static_cast<uInt>(s.size() - headerSize)));
    std::memcpy(s.data() + 20, &crc, 4);
}

// `n` bytes of `value` put `at` bytes into the field `name`.
inline std::string withBytes(std::string s, const char* name, const void* value, size_t n, size_t at = 0) {
    size_t offset;
    const auto& f = field(name, offset);
    if (at + n > f.size) throw std::runtime_error(std::string("past the end of ") + name);
    std::memcpy(s.data() + offset + at, value, n);
    seal(s);
    return s;
}

template <typename T>
std::string with(const std::string& s, const char* name, T value, size_t at = 0) {
    return withBytes(s, name, &value, sizeof value, at);
}

template <typename T>
T get(const std::string& s, const char* name, size_t at = 0) {
    size_t offset;
    field(name, offset);
    T v;
    std::memcpy(&v, s.data() + offset + at, sizeof v);
    return v;
}

// A plain integer field's value as its bytes (two's complement, little-endian).
inline std::string with(const std::string& s, const Handheld::State::Field& f, int64_t value) {
    return withBytes(s, f.name, &value, f.size);
}

}  // namespace crafted

// The table, from a snapshot of a game in play on level 1 after its
// shuffle (ssm 2, LevelActive 0, ShuffleCount 0, the tiles a permutation).
inline std::vector<CraftedSnapshot> craftedSnapshots(const std::string& play) {
    using crafted::with;
    std::vector<CraftedSnapshot> t;
    const auto refused = [&](std::string name, std::string bytes, std::string field) {
        t.push_back({std::move(name), std::move(bytes), std::move(field)});
    };
    const auto taken = [&](std::string name, std::string bytes) { t.push_back({std::move(name), std::move(bytes), ""}); };

    // Every integer field just past each end of its range, as its registry
    // states it.
    for (const Handheld::State::Field* f = Handheld::State::first(); f; f = f->next) {
        if (!f->ranged) continue;
        const int bits = 8 * f->size;
        const int64_t lowest = f->isSigned ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
        const int64_t highest = bits == 64 ? INT64_MAX : f->isSigned ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
        if (f->least > lowest)
            refused(std::string(f->name) + " = " + std::to_string(f->least - 1), with(play, *f, f->least - 1), f->name);
        if (f->most < highest)
            refused(std::string(f->name) + " = " + std::to_string(f->most + 1), with(play, *f, f->most + 1), f->name);
    }

    // The values that crashed, hung or ran impossible games before they
    // were checked, and the other fields' own bounds.
    refused("no font", with(play, "Display.font", uint8_t{0}), "Display.font");
    refused("font 2", with(play, "Display.font", uint8_t{2}), "Display.font");
    refused("frame time 2^32 - 1", with(play, "Core.frameTime", uint32_t{0xFFFFFFFF}), "Core.frameTime");
    refused("frame time 2^30", with(play, "Core.frameTime", uint32_t{0x40000000}), "Core.frameTime");
    taken("frame time 3 (255 frames a second)", with(play, "Core.frameTime", uint32_t{3}));
    taken("frame time 1000 (frame rate 0)", with(play, "Core.frameTime", uint32_t{1000}));
    refused("screen 9", with(play, "ssm", uint8_t{9}), "ssm");
    refused("frames shown near 2^64", with(play, "Core.framesShown", uint64_t{0xFFFFFFFFFFFFFFF0u}), "Core.framesShown");
    // (A game loaded at the cap itself passes it as it goes on, as no game
    // from power-on can in 285 years.)
    taken("frames shown 1000 short of 2^53", with(play, "Core.framesShown", (uint64_t{1} << 53) - 1000));
    // A front end's pending time and buttons: at most the longest frame
    // period, and the seven buttons.
    refused("front end 1,001,001 us ahead", with(play, "Core.pending", uint32_t{1001001}), "Core.pending");
    refused("a pending eighth button", with(play, "Core.pending", uint8_t{0x80}, 4), "Core.pending");
    taken("front end 1,001,000 us ahead with every button pending",
          with(with(play, "Core.pending", uint32_t{1001000}), "Core.pending", uint8_t{0x7F}, 4));
    refused("invisible colour 16", with(play, "Display.invisiblecolor", uint16_t{16}), "Display.invisiblecolor");
    refused("invisible colour 254", with(play, "Display.invisiblecolor", uint16_t{254}), "Display.invisiblecolor");
    taken("no invisible colour (255)", with(play, "Display.invisiblecolor", uint16_t{255}));
    refused("credit of level 9", with(play, "AuthorActive", uint8_t{8}), "AuthorActive");
    refused("random state 0", with(play, "Core.random", uint32_t{0}), "Core.random");
    refused("random state 2^31 - 1", with(play, "Core.random", uint32_t{0x7FFFFFFF}), "Core.random");
    taken("cursor at (255, 511)", with(with(play, "Display.cursorX", int16_t{255}), "Display.cursorY", int16_t{511}));
    taken("buffer kept", with(play, "Display.persistence", uint8_t{1}));

    // The tiles: 16 records of id, colour, x, y, speed and angle.
    constexpr size_t tile = 18;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    refused("tile x NaN", with(play, "tiles", nan, 3 * tile + 2), "tiles");
    refused("tile y 10^6", with(play, "tiles", 1e6f, 5 * tile + 6), "tiles");
    refused("tile y -221", with(play, "tiles", -221.0f, 5 * tile + 6), "tiles");
    refused("tile speed -1", with(play, "tiles", -1.0f, 7 * tile + 10), "tiles");
    refused("tile speed 20", with(play, "tiles", 20.0f, 7 * tile + 10), "tiles");
    refused("tile angle infinite", with(play, "tiles", inf, 9 * tile + 14), "tiles");
    refused("tile angle 257", with(play, "tiles", 257.0f, 9 * tile + 14), "tiles");
    const auto id0 = crafted::get<int8_t>(play, "tiles"), id1 = crafted::get<int8_t>(play, "tiles", tile);
    refused("two tiles of one id",
            with(with(play, "tiles", id0, tile), "tiles", static_cast<uint8_t>(id0), tile + 1), "tiles");
    refused("tile id 16", with(with(play, "tiles", int8_t{16}), "tiles", uint8_t{16}, 1), "tiles");
    refused("tile colour not its id", with(play, "tiles", static_cast<uint8_t>(id1), 1), "tiles");
    taken("tiles at the reach's edge",
          with(with(with(with(play, "tiles", 220.0f, 2), "tiles", -220.0f, tile + 6), "tiles", 19.0f, 2 * tile + 10),
               "tiles", -256.0f, 3 * tile + 14));

    // Values that each field takes but not together.
    refused("final screen on level 1", with(play, "ssm", uint8_t{6}), "LevelActive and ssm");
    refused("level complete past the last level",
            with(with(play, "ssm", uint8_t{4}), "LevelActive", int8_t{8}), "LevelActive and ssm");
    taken("final screen", with(with(play, "ssm", uint8_t{6}), "LevelActive", int8_t{8}));
    taken("menu from the final screen", with(with(play, "ssm", uint8_t{3}), "LevelActive", int8_t{8}));
    refused("a longer shuffle than the level's", with(play, "ShuffleCount", uint8_t{21}),
            "ShuffleCount, LevelActive and ssm");
    refused("a shuffle on the title", with(with(play, "ssm", uint8_t{0}), "ShuffleCount", uint8_t{1}),
            "ShuffleCount, LevelActive and ssm");
    const std::string noBoard(16 * tile, '\0');
    refused("the board before any set-up, in the outro",
            with(crafted::withBytes(play, "tiles", noBoard.data(), noBoard.size()), "ssm", uint8_t{5}), "tiles and ssm");
    taken("the board before any set-up, on the title",
          with(crafted::withBytes(play, "tiles", noBoard.data(), noBoard.size()), "ssm", uint8_t{0}));
    taken("the board before any set-up, at the set-up",
          with(crafted::withBytes(play, "tiles", noBoard.data(), noBoard.size()), "ssm", uint8_t{1}));
    refused("the board before any set-up, in play",
            with(crafted::withBytes(play, "tiles", noBoard.data(), noBoard.size()), "ssm", uint8_t{2}), "tiles and ssm");
    taken("the level's whole shuffle", with(play, "ShuffleCount", uint8_t{20}));
    taken("the last level's whole shuffle",
          with(with(play, "LevelActive", int8_t{7}), "ShuffleCount", uint8_t{160}));
    return t;
}
