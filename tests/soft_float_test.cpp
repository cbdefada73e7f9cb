// The firmware's single-precision helpers (platform/firmware/SoftFloat.cpp,
// built here under names of their own) against this machine's own binary32
// arithmetic, which is exact IEEE 754 with subnormals: a table of edge cases
// in every combination, then millions of seeded random operands, biased to
// the exponents where rounding, carries, cancellation and underflow happen.
// A NaN result must be a quiet NaN; its payload may differ.
#include "SoftFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {
using Bits = uint32_t;

float toFloat(Bits b) { return std::bit_cast<float>(b); }
Bits toBits(float f) { return std::bit_cast<Bits>(f); }
bool isNaN(Bits b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }

std::string show(Bits b) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08" PRIX32 " (%.9g)", b, static_cast<double>(toFloat(b)));
    return text;
}

// The host's arithmetic, through volatile operands so that nothing is
// worked out at compile time.
Bits hostAdd(Bits a, Bits b) { volatile float x = toFloat(a), y = toFloat(b); return toBits(x + y); }
Bits hostSub(Bits a, Bits b) { volatile float x = toFloat(a), y = toFloat(b); return toBits(x - y); }
Bits hostMul(Bits a, Bits b) { volatile float x = toFloat(a), y = toFloat(b); return toBits(x * y); }
Bits hostFromInt(int32_t i) { volatile int32_t v = i; return toBits(static_cast<float>(v)); }
// In range, the host's truncation; beyond it, where C++ gives no result, the
// rule SoftFloat.h states.
int32_t hostToInt(Bits a) {
    volatile float f = toFloat(a);
    if (isNaN(a)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// The same result: equal bits, or both NaN with ours quiet.
bool same(Bits expected, Bits got) {
    if (isNaN(expected)) return isNaN(got) && (got & 0x00400000u) != 0;
    return expected == got;
}

struct Binary {
    const char* name;
    Bits (*ours)(Bits, Bits);
    Bits (*host)(Bits, Bits);
};
Bits ourRsub(Bits a, Bits b) { return voranSoftFloat_frsub(b, a); }  // a - b as frsub computes it
const Binary binaries[] = {
    {"fadd", voranSoftFloat_fadd, hostAdd},
    {"fsub", voranSoftFloat_fsub, hostSub},
    {"frsub", ourRsub, hostSub},
    {"fmul", voranSoftFloat_fmul, hostMul},
};

// Counts the operands that differ and keeps the first one's report.
struct Faults {
    uint64_t count = 0;
    std::string first;
    void binary(const Binary& op, Bits a, Bits b, Bits expected, Bits got) {
        if (count++ == 0)
            first = std::string(op.name) + "(" + show(a) + ", " + show(b) + ") = " + show(got) + ", not " +
                    show(expected);
    }
    template <typename In, typename Out>
    void unary(const char* name, In in, Out expected, Out got) {
        if (count++ != 0) return;
        char text[160];
        std::snprintf(text, sizeof text, "%s(0x%08" PRIX32 ") = 0x%08" PRIX32 ", not 0x%08" PRIX32, name,
                      static_cast<uint32_t>(in), static_cast<uint32_t>(got), static_cast<uint32_t>(expected));
        first = text;
    }
};

void checkBinaries(Faults& faults, Bits a, Bits b) {
    for (const Binary& op : binaries) {
        Bits expected = op.host(a, b);
        Bits got = op.ours(a, b);
        if (!same(expected, got)) faults.binary(op, a, b, expected, got);
    }
}

void checkFromInt(Faults& faults, int32_t i) {
    Bits expected = hostFromInt(i);
    Bits got = voranSoftFloat_i2f(i);
    if (expected != got) faults.unary("i2f", static_cast<uint32_t>(i), expected, got);
}

void checkToInt(Faults& faults, Bits a) {
    int32_t expected = hostToInt(a);
    int32_t got = voranSoftFloat_f2iz(a);
    if (expected != got) faults.unary("f2iz", a, expected, got);
}

// Subnormals must reach the host's arithmetic unflushed.
class SoftFloat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(_mm_getcsr() & ~0x8040u);  // flush-to-zero and denormals-are-zero off
#endif
        ASSERT_EQ(toBits(toFloat(0x00000001u) * 1.0f), 0x00000001u) << "this machine flushes subnormals";
    }
};

// Each class of operand with both signs: zeros, subnormals, the smallest and
// largest normals, values one unit either side of a power of two, a half
// unit of 1 and of the largest normal (halfway sums), square roots of the
// smallest subnormal and of the overflow (halfway products), infinities,
// quiet and signalling NaNs; and each one's neighbours a unit below and above.
std::vector<Bits> edgeOperands() {
    const Bits magnitudes[] = {
        0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x00400000, 0x007FFFFF, 0x00800000, 0x00800001,
        0x00FFFFFF, 0x01000000, 0x0C000000, 0x1A000000, 0x1A3504F3, 0x33800000, 0x34000000, 0x3F000000,
        0x3F800000, 0x3FC00000, 0x3FFFFFFF, 0x40000000, 0x40400000, 0x4B000000, 0x4B7FFFFF, 0x4B800000,
        0x5F800000, 0x5F3504F3, 0x73000000, 0x73800000, 0x7F000000, 0x7F7FFFFF, 0x7F800000, 0x7F800001,
        0x7FC00000, 0x7FFFFFFF, 0x3EAAAAAB, 0x40490FDB,
    };
    std::vector<Bits> out;
    for (Bits m : magnitudes)
        for (Bits sign : {0u, 0x80000000u})
            for (int step : {-1, 0, 1}) {
                Bits near = m + static_cast<Bits>(step);
                if ((near ^ m) >> 31 == 0) out.push_back(near | sign);
            }
    return out;
}

TEST_F(SoftFloat, EveryPairOfEdgeCasesGivesTheHostsResult) {
    const std::vector<Bits> operands = edgeOperands();
    Faults faults;
    for (Bits a : operands)
        for (Bits b : operands) checkBinaries(faults, a, b);
    EXPECT_EQ(faults.count, 0u) << "first: " << faults.first << " (" << operands.size() << " operands)";
}

TEST_F(SoftFloat, ConversionsOfEdgeCasesGiveTheHostsResult) {
    Faults faults;
    // Around every power of two, where a float's spacing changes; the halfway
    // points and their neighbours where the integer has more than 24 bits.
    for (int k = 0; k < 32; ++k) {
        int64_t p = int64_t{1} << k;
        std::vector<int64_t> values = {p - 3, p - 2, p - 1, p, p + 1, p + 2, p + 3};
        if (k > 24)
            for (int64_t half : {p >> 24, (p >> 24) * 3, (p >> 24) * 5})
                for (int64_t d : {-1, 0, 1}) values.push_back(p + half + d), values.push_back(p - half / 2 + d);
        for (int64_t v : values)
            for (int64_t s : {v, -v})
                if (s >= INT32_MIN && s <= INT32_MAX) checkFromInt(faults, static_cast<int32_t>(s));
    }
    for (int32_t i : {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 64, INT32_MAX - 63, 0x7FFFFF80,
                      0x7FFFFF7F, 0x7FFFFFC0, -0x7FFFFFC0})
        checkFromInt(faults, i);
    // Truncation: below 1, around 2^31 and beyond, the specials.
    for (Bits a : edgeOperands()) checkToInt(faults, a);
    for (Bits m : {0x3F7FFFFFu, 0x3F800001u, 0x4EFFFFFFu, 0x4F000000u, 0x4F000001u, 0x4F800000u, 0x4B3FFFFFu,
                   0x4AFFFFFFu, 0x3FBFFFFFu, 0x7F7FFFFFu})
        for (Bits sign : {0u, 0x80000000u}) checkToInt(faults, m | sign);
    EXPECT_EQ(faults.count, 0u) << "first: " << faults.first;
}

// An exponent near `e`: mostly within a few, sometimes anywhere, kept to the
// field's range.
Bits exponentNear(std::mt19937& random, int e) {
    std::uniform_int_distribution<int> roll(0, 15);
    int r = roll(random);
    int d = r < 8 ? r - 4 : r < 14 ? std::uniform_int_distribution<int>(-30, 30)(random) : 0;
    return static_cast<Bits>(std::clamp(e + d, 0, 255));
}

// A significand: random, or one with long runs of ones or zeros at the bottom,
// which make halfway and carrying cases common.
Bits significand(std::mt19937& random) {
    Bits m = random() & 0x7FFFFF;
    switch (random() & 7) {
    case 0: return m & ~((1u << (random() % 24)) - 1);
    case 1: return m | ((1u << (random() % 24)) - 1);
    default: return m;
    }
}

Bits operand(std::mt19937& random, Bits exponent) {
    return (random() & 0x80000000u) | exponent << 23 | significand(random);
}

uint32_t seedFor(const char* what) {
    uint32_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("VORAN_SOFT_FLOAT_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0));
    std::printf("%s: seed %" PRIu32 " (VORAN_SOFT_FLOAT_SEED=%" PRIu32 " repeats it)\n", what, seed, seed);
    return seed;
}

constexpr int randomPairs = 8'000'000;

TEST_F(SoftFloat, RandomOperandsGiveTheHostsResult) {
    uint32_t seed = seedFor("random operands");
    std::mt19937 random(seed);
    Faults faults;
    for (int i = 0; i < randomPairs; ++i) {
        Bits a, b;
        switch (i & 3) {
        case 0:  // any bits at all
            a = static_cast<Bits>(random());
            b = static_cast<Bits>(random());
            break;
        case 1:
        case 2: {  // exponents close together: alignment, carries, cancellation
            a = operand(random, random() % 256);
            b = operand(random, exponentNear(random, static_cast<int>(a >> 23 & 0xFF)));
            break;
        }
        default: {  // products near the subnormals or near overflow
            Bits ea = random() % 256;
            int target = random() & 1 ? 127 : 127 + 254;
            a = operand(random, ea);
            b = operand(random, exponentNear(random, target - static_cast<int>(ea)));
            break;
        }
        }
        checkBinaries(faults, a, b);
    }
    EXPECT_EQ(faults.count, 0u) << "seed " << seed << ", first: " << faults.first;
}

TEST_F(SoftFloat, RandomConversionsGiveTheHostsResult) {
    uint32_t seed = seedFor("random conversions");
    std::mt19937 random(seed);
    Faults faults;
    for (int i = 0; i < randomPairs; ++i) {
        // Integers of every length; floats mostly with exponents where the
        // truncation keeps some bits, up to out of range.
        Bits r = static_cast<Bits>(random());
        Bits magnitude = r >> (random() % 32);
        checkFromInt(faults, static_cast<int32_t>(r & 1 ? 0u - magnitude : magnitude));
        checkToInt(faults, i & 1 ? r : operand(random, exponentNear(random, 127 + static_cast<int>(random() % 32))));
    }
    EXPECT_EQ(faults.count, 0u) << "seed " << seed << ", first: " << faults.first;
}
}  // namespace
