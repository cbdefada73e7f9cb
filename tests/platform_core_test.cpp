// The frame gate, the button terms and the random source of the core, run
// through a front end whose clock and buttons the test controls.
#include "Handheld.h"
#include "support/ManualBackend.h"

#include <gtest/gtest.h>

#include <random>

namespace B = Handheld::Buttons;
using Handheld::Core::update;

namespace {
class Gate : public ::testing::Test, protected WithManualBackend {
protected:
    // Runs the gate until it opens the next frame; returns the clock then.
    uint32_t nextFrame() {
        for (int guard = 0; guard < 1000; ++guard) {
            if (update()) return port.clock;
            if (!port.waits.empty()) port.clock = port.waits.back();
        }
        ADD_FAILURE() << "the gate never opened";
        return 0;
    }
};
}  // namespace

TEST_F(Gate, OneFramePerFrameTimeAndAtLeast51msApart) {
    Handheld::Core::setFrameRate(20);
    EXPECT_TRUE(update());   // the first frame starts at once
    EXPECT_FALSE(update());  // shows it
    EXPECT_EQ(port.shown.size(), 1u);
    port.clock = 50;
    EXPECT_FALSE(update());  // 50 ms is not past the frame time
    EXPECT_EQ(port.waits.back(), 51u);
    port.clock = 51;
    EXPECT_TRUE(update());
    EXPECT_FALSE(update());
    EXPECT_EQ(port.shown.size(), 2u);
    // A late call starts the frame late; the next is due a frame time after it.
    port.clock = 200;
    EXPECT_TRUE(update());
    EXPECT_FALSE(update());
    port.clock = 251;
    EXPECT_TRUE(update());
    EXPECT_EQ(port.samples, 4);  // buttons sampled once per frame, at its start
}

TEST_F(Gate, FrameRateSetsTheFrameTime) {
    Handheld::Core::setFrameRate(10);
    const uint32_t t0 = nextFrame();
    update();
    EXPECT_EQ(nextFrame() - t0, 101u);
}

TEST_F(Gate, PressedInExactlyOneFrameHeldInAll) {
    struct Step {
        uint8_t down;
        bool pressedA, heldA, releasedA;
    };
    const Step steps[] = {
        {0, false, false, false},
        {1 << B::BTN_A, true, true, false},
        {1 << B::BTN_A, false, true, false},
        {1 << B::BTN_A | 1 << B::BTN_UP, false, true, false},
        {0, false, false, true},
        {1 << B::BTN_A, true, true, false},
    };
    int frame = 0;
    for (const Step& s : steps) {
        port.buttons = s.down;
        nextFrame();
        EXPECT_EQ(B::pressed(B::BTN_A), s.pressedA) << "frame " << frame;
        EXPECT_EQ(B::aBtn(), s.heldA) << "frame " << frame;
        EXPECT_EQ(B::released(B::BTN_A), s.releasedA) << "frame " << frame;
        EXPECT_EQ(B::pressed(B::BTN_UP), frame == 3) << "frame " << frame;
        EXPECT_EQ(B::upBtn(), frame == 3) << "frame " << frame;
        // The buttons do not change inside a frame, however often they are read.
        port.buttons = 0x7F;
        EXPECT_EQ(B::pressed(B::BTN_C), false);
        update();
        ++frame;
    }
    EXPECT_FALSE(B::pressed(200));
}

TEST(Random, OneDrawOfMinstdRandPerCall) {
    ManualBackend port;
    port.seedValue = 1;
    Handheld::Port::setBackend(&port);
    Handheld::Core::begin();
    // minstd_rand from seed 1 first yields its multiplier, 48271.
    EXPECT_EQ(random(0, 100), 71);
    std::minstd_rand mirror(1);
    mirror();
    for (auto [lo, hi] : {std::pair{10, 20}, {0, 6}, {0, 15}, {-5, 5}, {0, 4},
                          // spans of powers of two, drawn by a mask
                          {0, 1}, {0, 2}, {-8, 8}, {0, 64}, {-1073741824, 1073741824}}) {
        const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);  // hi - lo may not fit an int
        const int want = lo + static_cast<int>(mirror() % span);
        EXPECT_EQ(random(lo, hi), want);
    }
    EXPECT_EQ(random(15), static_cast<int>(mirror() % 15));
    // An empty range answers its minimum and leaves the sequence alone.
    EXPECT_EQ(random(5, 5), 5);
    EXPECT_EQ(random(0), 0);
    EXPECT_EQ(random(0, 7), static_cast<int>(mirror() % 7));

    port.seedValue = 4294967295u;  // the whole seed range is accepted
    Handheld::Core::begin();
    std::minstd_rand big(4294967295u);
    EXPECT_EQ(random(0, 1000), static_cast<int>(big() % 1000));

    // Long runs from seeds at the ends of the range (1, 2^31 - 2, the modulus
    // itself, which the engine makes 1, and 2^31), and from others: every
    // draw is the library engine's, whatever the state.
    for (uint32_t seed : {1u, 2u, 0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 12345u, 3000000000u}) {
        port.seedValue = seed;
        Handheld::Core::begin();
        std::minstd_rand engine(seed);
        for (int i = 0; i < 20000; ++i) {
            const auto want = static_cast<uint32_t>(engine());
            const auto got = static_cast<uint32_t>(random(0, 0x7FFFFFFF));
            ASSERT_EQ(got, want % 0x7FFFFFFFu) << "seed " << seed << ", draw " << i;
        }
    }
    Handheld::Port::setBackend(nullptr);
}
