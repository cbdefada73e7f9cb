// SinF, CosF and SinCosF against the nearest float of the exact value
// (tools/trig-check/Nearest.h: the C library's double sin and cos, and
// libquadmath's where those lie too close to a midpoint): sweeps of
// |a| <= 20, the floats next to multiples of pi/2, the reflections the outro
// makes, arguments where C libraries' sinf and cosf round the other way, the
// hardest cases of all floats, the special values, and the memo. The proof
// over every float is tools/trig-check; these are the cases worth naming.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Nearest.h"
#include "Outro.h"
#include "Trig.h"

namespace {

// Counts the results that are not the nearest float, keeping the first.
struct Misses {
    int count = 0;
    float angle = 0;
    const char* what = "";
    float got = 0, want = 0;
    void see(const char* name, float a, float g, float w) {
        if (std::bit_cast<uint32_t>(g) == std::bit_cast<uint32_t>(w)) return;
        if (count++ == 0) angle = a, what = name, got = g, want = w;
    }
    void check(float a) {
        see("SinF", a, SinF(a), nearest::Sin(a).value);
        see("CosF", a, CosF(a), nearest::Cos(a).value);
    }
};

std::ostream& operator<<(std::ostream& os, const Misses& m) {
    if (m.count == 0) return os << "none";
    return os << m.count << " wrong, the first " << m.what << "(" << std::hexfloat << m.angle << ") = " << m.got
              << ", the nearest float is " << m.want << std::defaultfloat;
}

TEST(Trig, NearestFloatOverEveryTenThousandthFloatUpToTwenty) {
    // Every 10000th float from 0 to 20 radians, both signs: about 200,000
    // angles across every binade the outro can reach, from tiny to large.
    Misses m;
    for (uint32_t bits = 0; std::bit_cast<float>(bits) <= 20.0f; bits += 10000) {
        m.check(std::bit_cast<float>(bits));
        m.check(-std::bit_cast<float>(bits));
    }
    EXPECT_EQ(m.count, 0) << m;
}

TEST(Trig, NearestFloatNextToMultiplesOfHalfPi) {
    // The floats closest to k * pi/2 give the smallest results; a sloppy
    // reduction shows there first, as thousands of ULP.
    Misses m;
    for (int k = -200; k <= 200; ++k) {
        auto a = static_cast<float>(k * (M_PI / 2));
        for (int step = 0; step < 8; ++step) a = std::nextafter(a, -1e9f);
        for (int step = 0; step < 16; ++step, a = std::nextafter(a, 1e9f)) m.check(a);
    }
    // Far out, where the reduction needs the deep bits of 2/pi.
    for (float a : {0x1.921fb6p+24f, 0x1.921fb6p+60f, 0x1.921fb6p+100f, 0x1.921fb6p+127f, 3.4028235e38f}) {
        for (int step = 0; step < 4; ++step) a = std::nextafter(a, 0.0f);
        for (int step = 0; step < 8; ++step, a = std::nextafter(a, 1e38f)) m.check(a), m.check(-a);
    }
    EXPECT_EQ(m.count, 0) << m;
}

TEST(Trig, NearestFloatAlongOutroReflections) {
    // The outro's walls turn an angle into -a or OutroPi - a; chains of them
    // walk the angle through k * pi +- a0 with float rounding at each step.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> start(-OutroPi, OutroPi);
    std::bernoulli_distribution side(0.5);
    Misses m;
    for (int chain = 0; chain < 2000; ++chain) {
        float a = start(rng);
        for (int bounce = 0; bounce < 12; ++bounce) {
            a = side(rng) ? -a : OutroPi - a;
            m.check(a);
        }
    }
    EXPECT_EQ(m.count, 0) << m << " (seed 12345)";
}

TEST(Trig, BeforeRoundingWithinTheirBounds) {
    // The table of hard cases is complete only while the double that is
    // rounded to float stays within 2^-50 of the exact value, and the fixed
    // point decides a float only while it stays within its bound; an error
    // far too small to turn many roundings shows here in every argument. The
    // C library's double sin and cos are within 2^-52 themselves.
    struct Path {
        const char* name;
        double bound;
        bool (*approx)(float, double&, double&);
    };
    const Path paths[] = {
        {"double", 0x1p-50, [](float a, double& s, double& c) { SinCosApprox(a, s, c); return true; }},
        {"fixed point", SinCosFixedBound() - 0x1p-51, SinCosFixedApprox},
    };
    for (const Path& path : paths) {
        double sineWorst = 0, cosineWorst = 0;
        float sineAt = 0, cosineAt = 0;
        for (uint32_t bits = 0x3A800000u; bits < 0x43000000u; bits += 997) {  // 2^-10 to 128
            const float a = std::bit_cast<float>(bits);
            double s, c;
            path.approx(a, s, c);
            const double es = std::fabs(s / std::sin(static_cast<double>(a)) - 1);
            const double ec = std::fabs(c / std::cos(static_cast<double>(a)) - 1);
            if (es > sineWorst) sineWorst = es, sineAt = a;
            if (ec > cosineWorst) cosineWorst = ec, cosineAt = a;
        }
        EXPECT_LE(sineWorst, path.bound) << path.name << ": sin at " << std::hexfloat << sineAt;
        EXPECT_LE(cosineWorst, path.bound) << path.name << ": cos at " << std::hexfloat << cosineAt;
    }
}

TEST(Trig, WhereTheFixedPointLeavesTheRoundingOpenTheDoubleDecides) {
    // Every float from 2 to 4 (the outro's angles are of this size): the few
    // whose fixed-point value lies within its bound of a midpoint must still
    // come out as the nearest float, through the double path.
    Misses m;
    int open = 0;
    for (uint32_t bits = 0x40000000u; bits < 0x40800000u; ++bits) {
        const float a = std::bit_cast<float>(bits);
        double s, c;
        if (SinCosFixedApprox(a, s, c)) continue;
        ++open;
        m.check(a);
        m.check(-a);
    }
    EXPECT_GT(open, 0) << "no float from 2 to 4 takes the double path: this test tries nothing";
    EXPECT_EQ(m.count, 0) << m << " of the " << open << " left to the double path";
}

struct Pinned {
    bool sine;
    float angle, nearest;
    const char* other;  // what a C library gives
};

TEST(Trig, PinnedWhereCLibrariesRoundTheOtherWay) {
    // The nearest floats, each checked at 300 bits; C libraries give the
    // neighbour on the other side of the midpoint.
    const Pinned cases[] = {
        {false, 0x1.690fdcp+3f, 0x1.22788p-2f, "glibc 2.36: 0x1.227882p-2"},
        {false, -0x1.690fdcp+3f, 0x1.22788p-2f, "glibc 2.36: 0x1.227882p-2"},
        {false, 0x1.096f56p+1f, -0x1.ed8c58p-2f, "glibc 2.36: -0x1.ed8c56p-2"},
        {true, 0x1.362cb4p+1f, 0x1.50f87ep-1f, "glibc 2.36: 0x1.50f88p-1"},
        {true, -0x1.090fdcp+4f, 0x1.837bbap-1f, "newlib: 0x1.837bbcp-1"},
        {true, 0x1.090fdcp+4f, -0x1.837bbap-1f, "newlib: -0x1.837bbcp-1"},
    };
    for (const Pinned& c : cases) {
        float s, co;
        SinCosF(c.angle, s, co);
        const float got = c.sine ? s : co;
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.nearest))
            << (c.sine ? "sin" : "cos") << "(" << std::hexfloat << c.angle << ") = " << got << ", not " << c.nearest
            << " (" << c.other << ")";
        const float reference = c.sine ? nearest::Sin(c.angle).value : nearest::Cos(c.angle).value;
        EXPECT_EQ(reference, c.nearest) << "the pinned value itself, at " << std::hexfloat << c.angle;
    }
}

TEST(Trig, HardestCasesComeOutRightAndEachTableEntryIsNeeded) {
    // The arguments whose exact sine or cosine lies within 2^-55 of a
    // midpoint between two floats, where the double before rounding lands on
    // the wrong side: the table must set each right, and without it each
    // would be wrong, so no entry is dead weight.
    const TrigExceptions t = TrigExceptionTable();
    ASSERT_GT(t.sineCount + t.cosineCount, 0);
    auto check = [](const TrigException& e, bool sine) {
        for (float a : {std::bit_cast<float>(e.absBits), -std::bit_cast<float>(e.absBits)}) {
            const float want = sine ? nearest::Sin(a).value : nearest::Cos(a).value;
            float s, c;
            SinCosF(a, s, c);
            EXPECT_EQ(sine ? s : c, want) << (sine ? "sin" : "cos") << "(" << std::hexfloat << a << ")";
            double ds, dc;
            SinCosApprox(a, ds, dc);
            EXPECT_NE(static_cast<float>(sine ? ds : dc), want)
                << "the table lists " << (sine ? "sin" : "cos") << "(" << std::hexfloat << a
                << "), which rounds right without it";
        }
        EXPECT_EQ(std::bit_cast<float>(e.valueBits), sine ? nearest::Sin(std::bit_cast<float>(e.absBits)).value
                                                           : nearest::Cos(std::bit_cast<float>(e.absBits)).value);
    };
    for (int i = 0; i < t.sineCount; ++i) check(t.sine[i], true);
    for (int i = 0; i < t.cosineCount; ++i) check(t.cosine[i], false);
    for (int i = 1; i < t.sineCount; ++i) EXPECT_LT(t.sine[i - 1].absBits, t.sine[i].absBits) << "sorted";
    for (int i = 1; i < t.cosineCount; ++i) EXPECT_LT(t.cosine[i - 1].absBits, t.cosine[i].absBits) << "sorted";
}

TEST(Trig, SpecialValues) {
    EXPECT_EQ(SinF(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(SinF(-0.0f))) << "sin(-0) is -0";
    EXPECT_FALSE(std::signbit(SinF(0.0f)));
    EXPECT_EQ(CosF(0.0f), 1.0f);
    EXPECT_EQ(CosF(-0.0f), 1.0f);
    EXPECT_EQ(SinF(1e-30f), 1e-30f);
    EXPECT_EQ(SinF(std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(SinF(-std::numeric_limits<float>::denorm_min()), -std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(CosF(std::numeric_limits<float>::min()), 1.0f);
    // The largest float, reduced through the last bits of 2/pi in the table.
    EXPECT_EQ(SinF(std::numeric_limits<float>::max()), nearest::Sin(std::numeric_limits<float>::max()).value);
    EXPECT_EQ(CosF(std::numeric_limits<float>::max()), nearest::Cos(std::numeric_limits<float>::max()).value);
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(SinF(bad))) << bad;
        EXPECT_TRUE(std::isnan(CosF(bad))) << bad;
    }
}

TEST(Trig, OddAndEven) {
    // Exact symmetry, not just closeness: the outro reflects by negating.
    for (float a : {0.1f, 0.785398f, 1.0f, 2.5f, OutroPi, 7.0f, 10.0f, 16.566372f, 0x1.33333p+13f, 1e30f}) {
        EXPECT_EQ(SinF(-a), -SinF(a)) << a;
        EXPECT_EQ(CosF(-a), CosF(a)) << a;
    }
}

TEST(Trig, TheAnglesTheMemoKnowsAreSinCos) {
    // The memo's table must hold the bits SinCosF gives, looked up through
    // the memo too, for each angle and then its negative (found under the
    // same magnitude), twice each.
    const KnownSinCosTable table = MemoKnownSinCos();
    for (int i = 0; i < table.count; ++i) {
        const KnownSinCos& k = table.entries[i];
        float s = 0, c = 0;
        SinCosF(k.angle, s, c);
        EXPECT_EQ(std::bit_cast<uint32_t>(k.sine), std::bit_cast<uint32_t>(s)) << "sin " << k.angle;
        EXPECT_EQ(std::bit_cast<uint32_t>(k.cosine), std::bit_cast<uint32_t>(c)) << "cos " << k.angle;
        for (float a : {k.angle, -k.angle}) {
            SinCosF(a, s, c);
            for (int look = 0; look < 2; ++look) {
                float ms = 0, mc = 0;
                OutroSinCos(a, ms, mc);
                EXPECT_EQ(std::bit_cast<uint32_t>(ms), std::bit_cast<uint32_t>(s)) << "memo sin " << a;
                EXPECT_EQ(std::bit_cast<uint32_t>(mc), std::bit_cast<uint32_t>(c)) << "memo cos " << a;
            }
        }
    }
    // It is there for the angles the tiles start from (one draw of
    // random(0, 6) each, the whole angles 0 to 5) and for those they take
    // off the top or the bottom at first, pi - 0 to pi - 5.
    auto known = [&](float a) {
        for (int i = 0; i < table.count; ++i)
            if (std::bit_cast<uint32_t>(table.entries[i].angle) == std::bit_cast<uint32_t>(std::fabs(a))) return true;
        return false;
    };
    for (int n = 0; n < 6; ++n) {
        EXPECT_TRUE(known(static_cast<float>(n))) << n;
        EXPECT_TRUE(known(OutroPi - static_cast<float>(n))) << "pi - " << n;
    }
}

TEST(Trig, SinCosAndTheMemoGiveTheSameBitsAsSinAndCos) {
    // The outro takes both from one reduction, through the memo; they must
    // be the very values SinF and CosF give, tiny angles, zeros of either
    // sign and non-finite ones included.
    std::vector<float> angles = {0.0f, -0.0f, 1e-5f, -1e-5f, 0x1p-12f, -0x1p-12f, OutroPi, -OutroPi, 1e30f,
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 std::bit_cast<float>(0xFFFFFFFFu)};  // the NaN the memo's empty places hold
    for (float a = -20.0f; a < 20.0f; a += 0.0137f) angles.push_back(a);
    // Twice over, and then back and forth between pairs, as tiles resting on
    // the bottom do: many angles meet in the memo's places.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < angles.size(); ++i) {
            for (float a : {angles[i], angles[i / 2], angles[i], angles[angles.size() - 1 - i]}) {
                float s = 0, c = 0, ms = 0, mc = 0;
                SinCosF(a, s, c);
                OutroSinCos(a, ms, mc);
                const float ws = SinF(a), wc = CosF(a);
                if (std::isnan(ws)) {
                    EXPECT_TRUE(std::isnan(s) && std::isnan(c) && std::isnan(ms) && std::isnan(mc)) << a;
                    continue;
                }
                EXPECT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(ws)) << a;
                EXPECT_EQ(std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(wc)) << a;
                EXPECT_EQ(std::bit_cast<uint32_t>(ms), std::bit_cast<uint32_t>(ws)) << "memo " << a;
                EXPECT_EQ(std::bit_cast<uint32_t>(mc), std::bit_cast<uint32_t>(wc)) << "memo " << a;
            }
        }
}

}  // namespace
