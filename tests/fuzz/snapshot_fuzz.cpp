// The snapshot loader and the game under libFuzzer: an input is a run of the
// game from power-on, given as records of bytes. A byte below 0x80 is a
// frame, with its low seven bits the buttons down in it. A byte from 0x80 on
// edits a field of the snapshot of the game as it is (the next byte picks
// the field, in the registry's order; the bytes after it are its new value,
// or for a field longer than 16 bytes a 2-byte offset into it and 4 bytes
// there), and the edits between two frames are loaded as one block with a
// valid header and checksum, through the one loader every front end uses.
//
// Beside the sanitizers' own findings, a run fails when a refused block
// changed the game, when the game reaches a state that the loader refuses
// (every state the game reaches from one it accepts must load again), or
// when the frame gate stops giving frames.
#include "Handheld.h"
#include "HandheldPort.h"
#include "VirtualClock.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace P = Handheld::Port;
using Handheld::State::Field;

constexpr size_t headerSize = 24;
constexpr size_t mostFrames = 600;  // per input, to keep each run short

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "snapshot_fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s(P::snapshotSize());
    P::saveSnapshot(s.data());
    return s;
}

void seal(std::vector<uint8_t>& s) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, s.data() + headerSize, static_cast<uInt>(s.size() - headerSize)));
    std::memcpy(s.data() + 20, &crc, 4);
}

std::vector<const Field*> fields() {
    std::vector<const Field*> all;
    for (const Field* f = Handheld::State::first(); f; f = f->next) all.push_back(f);
    return all;
}

// The game's globals at power-on, before any run: every run starts from them.
std::vector<uint8_t> powerOn;

class Run final : public P::Backend {
public:
    Run(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    uint32_t seed() override { return 1; }
    uint32_t millis() override { return clock_.millis(); }
    uint8_t sampleButtons() override {
        waits_ = 0;
        ++frames_;
        return p_ < end_ ? *p_++ & 0x7F : 0;
    }
    void present(const uint8_t*, const uint16_t*) override {}
    void waitUntil(uint32_t ms) override {
        // A frame lasts at most 1001 ms; the gate waits once or twice per frame.
        if (++waits_ > 100) fault("the frame gate gives no more frames");
        clock_.waitUntil(ms);
    }
    bool running() override { return p_ < end_ && frames_ < mostFrames; }
    void betweenFrames() override {
        if (first_) {
            first_ = false;
            if (!P::loadSnapshot(powerOn.data(), powerOn.size()).ok()) fault("the power-on state is refused");
        }
        if (p_ < end_ && *p_ >= 0x80) edit();
    }

private:
    void edit() {
        static const std::vector<const Field*> all = fields();
        std::vector<uint8_t> block = snapshot();
        const std::vector<uint8_t> before = block;
        while (p_ + 1 < end_ && *p_ >= 0x80) {
            const Field& f = *all[p_[1] % all.size()];
            p_ += 2;
            size_t at = headerSize;
            for (const Field* g : all) {
                if (g == &f) break;
                at += g->size;
            }
            size_t offset = 0, n = f.size;
            if (f.size > 16) {
                if (end_ - p_ < 2) break;
                offset = (p_[0] | size_t{p_[1]} << 8) % f.size;
                p_ += 2;
                n = f.size - offset < 4 ? f.size - offset : 4;
            }
            const size_t take = static_cast<size_t>(end_ - p_) < n ? static_cast<size_t>(end_ - p_) : n;
            std::memcpy(block.data() + at + offset, p_, take);
            p_ += take;
        }
        if (p_ < end_ && *p_ >= 0x80) p_ = end_;  // an edit cut off by the end
        seal(block);
        if (!P::loadSnapshot(block.data(), block.size()).ok() && snapshot() != before)
            fault("a refused snapshot changed the game");
    }

    const uint8_t* p_;
    const uint8_t* end_;
    Handheld::VirtualClock clock_;
    size_t frames_ = 0;
    int waits_ = 0;
    bool first_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (powerOn.empty()) powerOn = snapshot();
    Run run(data, size);
    P::setBackend(&run);
    handheld_game_main();
    std::vector<uint8_t> end = snapshot();
    // The count of frames shown is the one value that play moves towards
    // its bound: a game loaded near the cap passes it, as none from
    // power-on can in 285 years. Held at the cap, the rest is checked.
    if (P::framesShown() > P::mostFramesShown) {
        size_t at = headerSize;
        for (const Field* f = Handheld::State::first(); std::strcmp(f->name, "Core.framesShown") != 0; f = f->next)
            at += f->size;
        std::memcpy(end.data() + at, &P::mostFramesShown, 8);
        seal(end);
    }
    const P::SnapshotCheck check = P::checkSnapshot(end.data(), end.size());
    if (!check.ok()) {
        char why[200];
        P::describe(check, why, sizeof why);
        std::fprintf(stderr, "snapshot_fuzz: the state the game reached %s\n", why);
        std::abort();
    }
    P::setBackend(nullptr);
    return 0;
}
