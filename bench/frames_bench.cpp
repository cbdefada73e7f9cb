// One frame of each screen, from the handler's first drawing call to the
// cleared buffer, as the game runs it: what a frame costs the machine. And a
// snapshot taken and put back, which rewinding front ends do every frame.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "HandheldPort.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct IdleBackend final : Handheld::Port::Backend {
    uint32_t seed() override { return 1; }
    uint32_t millis() override { return 0; }
    uint8_t sampleButtons() override { return 0; }
    void present(const uint8_t*, const uint16_t*) override {}
    void waitUntil(uint32_t) override {}
    bool running() override { return true; }
};

void start() {
    static IdleBackend port;
    Handheld::Port::setBackend(&port);
    Handheld::Core::begin();
    Handheld::Display::setInvisibleColor(0);
}

// A level's board after its shuffle, as the player first sees it.
void shuffled(int level) {
    LevelActive = static_cast<int8_t>(level);
    InitTiles();
    ShuffleCount = static_cast<uint8_t>((level + 1) * 20);
    while (ShuffleCount) ShuffleTiles();
    ssm = 2;
}

void TitleFrame(benchmark::State& state) {
    start();
    for (auto _ : state) {
        StateIntro();
        Handheld::Display::clear();
        ++FrameCount;
    }
}

void PlayFrame(benchmark::State& state, bool highlight) {
    start();
    shuffled(static_cast<int>(state.range(0)));
    HighlightNumbers = highlight;
    for (auto _ : state) {
        StateGame();
        Handheld::Display::clear();
    }
}

void PlayFrameNumbers(benchmark::State& state) { PlayFrame(state, false); }
void PlayFrameHighlighted(benchmark::State& state) { PlayFrame(state, true); }

// A snapshot of level 4 in play, taken and then put back.
void Snapshot(benchmark::State& state, bool load) {
    start();
    shuffled(4);
    std::vector<uint8_t> bytes(Handheld::Port::snapshotSize());
    Handheld::Port::saveSnapshot(bytes.data());
    for (auto _ : state) {
        if (load) {
            benchmark::DoNotOptimize(Handheld::Port::loadSnapshot(bytes.data(), bytes.size()));
        } else {
            Handheld::Port::saveSnapshot(bytes.data());
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void SnapshotSave(benchmark::State& state) { Snapshot(state, false); }
void SnapshotLoad(benchmark::State& state) { Snapshot(state, true); }

}  // namespace

BENCHMARK(SnapshotSave);
BENCHMARK(SnapshotLoad);
BENCHMARK(TitleFrame);
BENCHMARK(PlayFrameNumbers)->DenseRange(0, 7);
BENCHMARK(PlayFrameHighlighted)->Arg(0)->Arg(4);
