// SinF and CosF against the double-precision library over the angles the
// outro produces: sweeps of |a| <= 20, the reflections the outro makes
// (a -> -a, a -> pi - a, in float as it does them) which pile up next to
// multiples of pi where the result is nearly zero, and the special values.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "Outro.h"
#include "Trig.h"

namespace {

// Error of `got` in units in the last place of the correctly rounded result.
double UlpError(float got, double exact) {
    const auto rounded = static_cast<float>(exact);
    const float mag = std::fabs(rounded);
    double ulp = static_cast<double>(std::nextafter(mag, std::numeric_limits<float>::infinity())) - mag;
    return std::fabs(static_cast<double>(got) - exact) / ulp;
}

struct Worst {
    double ulps = 0;
    float angle = 0;
    void see(double e, float a) {
        if (e > ulps) {
            ulps = e;
            angle = a;
        }
    }
};

constexpr double kMaxUlps = 2.0;

void ExpectClose(float a, Worst& sinWorst, Worst& cosWorst) {
    sinWorst.see(UlpError(SinF(a), std::sin(static_cast<double>(a))), a);
    cosWorst.see(UlpError(CosF(a), std::cos(static_cast<double>(a))), a);
}

TEST(Trig, WithinTwoUlpOverEveryTenThousandthFloatUpToTwenty) {
    Worst s, c;
    // Every 10000th float from 0 to 20 radians, both signs: about 200,000 angles
    // across every binade the outro can reach, from tiny to large.
    uint32_t bits = 0;
    for (float a = 0; a <= 20.0f;) {
        ExpectClose(a, s, c);
        ExpectClose(-a, s, c);
        bits += 10000;
        std::memcpy(&a, &bits, sizeof a);
    }
    EXPECT_LE(s.ulps, kMaxUlps) << "SinF at " << std::hexfloat << s.angle;
    EXPECT_LE(c.ulps, kMaxUlps) << "CosF at " << std::hexfloat << c.angle;
}

TEST(Trig, WithinTwoUlpNextToMultiplesOfHalfPi) {
    // The floats closest to k * pi/2 give the smallest results; a sloppy
    // reduction shows there first, as thousands of ULP.
    Worst s, c;
    for (int k = -200; k <= 200; ++k) {
        auto a = static_cast<float>(k * (M_PI / 2));
        for (int step = 0; step < 8; ++step) a = std::nextafter(a, -1e9f);
        for (int step = 0; step < 16; ++step, a = std::nextafter(a, 1e9f)) ExpectClose(a, s, c);
    }
    EXPECT_LE(s.ulps, kMaxUlps) << "SinF at " << std::hexfloat << s.angle;
    EXPECT_LE(c.ulps, kMaxUlps) << "CosF at " << std::hexfloat << c.angle;
}

TEST(Trig, WithinTwoUlpAlongOutroReflections) {
    // The outro's walls turn an angle into -a or OutroPi - a; chains of them
    // walk the angle through k * pi +- a0 with float rounding at each step.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> start(-OutroPi, OutroPi);
    std::bernoulli_distribution side(0.5);
    Worst s, c;
    for (int chain = 0; chain < 2000; ++chain) {
        float a = start(rng);
        for (int bounce = 0; bounce < 12; ++bounce) {
            a = side(rng) ? -a : OutroPi - a;
            ExpectClose(a, s, c);
        }
    }
    EXPECT_LE(s.ulps, kMaxUlps) << "SinF at " << std::hexfloat << s.angle;
    EXPECT_LE(c.ulps, kMaxUlps) << "CosF at " << std::hexfloat << c.angle;
}

TEST(Trig, SpecialValues) {
    EXPECT_EQ(SinF(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(SinF(-0.0f))) << "sin(-0) is -0";
    EXPECT_EQ(CosF(0.0f), 1.0f);
    EXPECT_EQ(CosF(-0.0f), 1.0f);
    EXPECT_EQ(SinF(1e-30f), 1e-30f);
    EXPECT_EQ(SinF(std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(SinF(bad))) << bad;
        EXPECT_TRUE(std::isnan(CosF(bad))) << bad;
    }
}

TEST(Trig, OddAndEven) {
    // Exact symmetry, not just closeness: the outro reflects by negating.
    for (float a : {0.1f, 0.785398f, 1.0f, 2.5f, OutroPi, 7.0f, 10.0f, 16.566372f}) {
        EXPECT_EQ(SinF(-a), -SinF(a)) << a;
        EXPECT_EQ(CosF(-a), CosF(a)) << a;
    }
}

TEST(Trig, SinCosGivesTheSameBitsAsSinAndCos) {
    // The outro takes both from one reduction; they must be the very values
    // SinF and CosF give, tiny angles, zeros of either sign and
    // non-finite ones included.
    std::vector<float> angles = {0.0f, -0.0f, 1e-5f, -1e-5f, 0x1p-12f, -0x1p-12f, OutroPi, -OutroPi, 1e30f,
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float a = -20.0f; a < 20.0f; a += 0.0137f) angles.push_back(a);
    for (float a : angles) {
        float s = 0, c = 0;
        OutroSinCos(a, s, c);
        const float ws = SinF(a), wc = CosF(a);
        if (std::isnan(ws)) {
            EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << a;
            continue;
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(ws)) << a;
        EXPECT_EQ(std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(wc)) << a;
    }
}

}  // namespace
