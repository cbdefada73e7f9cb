// The soak test: the real game run in-process for 131,072 frames per seed on
// random buttons, best under the address and undefined-behaviour sanitizers
// (the asan preset), with the game's own invariants checked after every
// frame: the board's ids stay a permutation of 0..15, the screen number stays
// 0..6, the level 0..8, and the menu leaves its row in 0..3. The buttons are
// random but weighted so that every screen comes round again and again (A
// and B to leave the title, the level-complete screen and the outro, UP+A to
// skip levels, C for the menu). Each seed runs in a child process, because
// the game's globals start from their power-on values only once per process.
#include "Board.h"
#include "Globals.h"
#include "Handheld.h"
#include "HandheldPort.h"

#include "support/BoardText.h"
#include "support/Buttons.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace TestButtons;

constexpr long kFramesPerSeed = 131072;

// What the child leaves for the parent in shared memory: where it was when
// it stopped (also when a sanitizer killed it mid-frame) and what it saw.
struct Shared {
    long frame = 0;        // frames finished
    int screen = -1;       // screen of the frame being run
    std::array<int8_t, 16> board{};
    std::array<long, 7> framesOnScreen{};
    char fault[512] = {};  // the first broken invariant, empty when none
};

std::string boardOf(const std::array<int8_t, 16>& b) {
    return boardText([&b](int i) { return b[static_cast<size_t>(i)]; });
}

class SoakBackend final : public Handheld::Port::Backend {
public:
    SoakBackend(uint32_t seed, long frames, Shared& shared)
        : seed_(seed), frames_(frames), shared_(shared), rng_(seed ^ 0x5eed5eedu) {}

    uint32_t seed() override { return seed_; }
    uint32_t millis() override { return clock_; }
    void waitUntil(uint32_t ms) override {
        if (static_cast<int32_t>(ms - clock_) > 0) clock_ = ms;
    }
    bool running() override { return shared_.frame < frames_ && !shared_.fault[0]; }

    uint8_t sampleButtons() override {
        // The handler about to run is the one of the screen current now.
        screenAtStart_ = ssm;
        if (ssm == 1) boardSetUp_ = true;
        shared_.screen = ssm;
        if (ssm < 7) ++shared_.framesOnScreen[ssm];
        return nextButtons();
    }

    void present(const uint8_t*, const uint16_t*) override {
        for (int i = 0; i < 16; ++i) shared_.board[static_cast<size_t>(i)] = tiles[i].id;
        check();
        ++shared_.frame;
    }

private:
    uint32_t draw(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    // A button set held for 1 to 3 frames, then none for 1 or 2, so that
    // every set is a fresh press.
    uint8_t nextButtons() {
        if (left_ > 0) {
            --left_;
            return held_;
        }
        if (held_ != 0) {
            held_ = 0;
            left_ = static_cast<int>(draw(2));
            return 0;
        }
        const uint32_t roll = draw(100);
        static constexpr uint8_t directions[4] = {Left, Up, Right, Down};
        if (roll < 55) {
            held_ = directions[draw(4)];
        } else if (roll < 67) {
            held_ = A;
        } else if (roll < 75) {
            held_ = B;
        } else if (roll < 78) {
            held_ = C;
        } else if (roll < 82) {
            held_ = Up | A;  // the level skip
        } else if (roll < 87) {
            held_ = static_cast<uint8_t>(1 + draw(127));  // anything at once
        } else {
            held_ = 0;  // a longer pause, which also lets screens time out
        }
        left_ = static_cast<int>(draw(3));
        return held_;
    }

    // Keeps the first broken invariant; `value` is what was found, if any.
    void fail(const char* what, long value = LONG_MIN) {
        char found[32] = "";
        if (value != LONG_MIN) std::snprintf(found, sizeof found, " %ld", value);
        std::snprintf(shared_.fault, sizeof shared_.fault, "seed %u, frame %ld (screen %d when it began): %s%s\n%s", seed_,
                      shared_.frame, screenAtStart_, what, found, boardOf(shared_.board).c_str());
    }

    void check() {
        if (ssm > 6) return fail("ssm is", ssm);
        if (LevelActive < 0 || LevelActive > 8) return fail("LevelActive is", LevelActive);
        if (screenAtStart_ == 3 && menuItem > 3) return fail("menuItem is", menuItem);
        // Until the first level is set up the board is still all power-on
        // zeros; from then on it is always a permutation.
        std::array<int, 16> seen{};
        for (int8_t id : shared_.board) {
            if (id < 0 || id > 15) return fail("a tile has id", id);
            ++seen[static_cast<size_t>(id)];
        }
        if (!boardSetUp_) {
            if (seen[0] != 16) return fail("the board changed before any level was set up");
            return;
        }
        for (int n : seen)
            if (n != 1) return fail("the board's ids are not a permutation of 0..15");
    }

    uint32_t seed_;
    long frames_;
    Shared& shared_;
    std::mt19937 rng_;
    uint32_t clock_ = 0;
    int screenAtStart_ = 0;
    bool boardSetUp_ = false;
    uint8_t held_ = 0;
    int left_ = 0;
};

class Soak : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Soak, RandomButtonsKeepTheGameSound) {
    const uint32_t seed = GetParam();
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork: " << std::strerror(errno);
    if (child == 0) {
        SoakBackend backend(seed, kFramesPerSeed, *shared);
        Handheld::Port::setBackend(&backend);
        handheld_game_main();
        Handheld::Port::setBackend(nullptr);
        _exit(shared->fault[0] ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    const Shared seen = *shared;
    munmap(memory, sizeof(Shared));
    const bool exited = WIFEXITED(status);
    std::ostringstream death;
    death << "seed " << seed << ": the game died ("
          << (exited ? "exit status " : "signal ") << (exited ? WEXITSTATUS(status) : WTERMSIG(status)) << ") in frame "
          << seen.frame << " on screen " << seen.screen << "; the board after the frame before:\n" << boardOf(seen.board);
    ASSERT_TRUE(exited && WEXITSTATUS(status) == 0 && !seen.fault[0]) << (seen.fault[0] ? std::string(seen.fault) : death.str());
    EXPECT_EQ(seen.frame, kFramesPerSeed) << "seed " << seed;

    // The weights must have taken the game through every screen, or the
    // invariants above were checked on only part of it.
    std::ostringstream counts;
    for (int s = 0; s < 7; ++s) {
        const long n = seen.framesOnScreen[static_cast<size_t>(s)];
        counts << ' ' << s << ':' << n;
        EXPECT_GT(n, 0) << "seed " << seed << " never ran screen " << s;
    }
    std::printf("seed %u, frames per screen:%s\n", seed, counts.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::Values(1u, 2u, 3u, 2026u, 31337u, 65535u, 123456789u, 4000000000u));

}  // namespace
