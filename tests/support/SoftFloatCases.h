// The cases the tests of the firmware's float helpers put to them, and this
// machine's own binary32 arithmetic as the answer they must give: the same
// tables and seeded random operands for the C source built here
// (soft_float_test) and for the firmware's entry points under QEMU
// (soft_float_firmware_test). A NaN result must be a quiet NaN; its payload
// may differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace SoftFloatCases {
using Bits = uint32_t;

// The firmware's check program reads these numbers (SoftFloatCheck.cpp).
enum class Op : uint32_t { Add = 0, Sub = 1, Rsub = 2, Mul = 3, FromInt = 4, ToInt = 5 };
constexpr const char* opNames[] = {"fadd", "fsub", "frsub", "fmul", "i2f", "f2iz"};

struct Case {
    Op op;
    Bits a, b;
};

inline float toFloat(Bits b) { return std::bit_cast<float>(b); }
inline Bits toBits(float f) { return std::bit_cast<Bits>(f); }
inline bool isNaN(Bits b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }

// The host's answer, through volatile operands so that nothing is worked out
// at compile time. Out of range, where C++ gives no integer, the rule that
// SoftFloat.h states.
inline Bits expected(const Case& c) {
    volatile float x = toFloat(c.a), y = toFloat(c.b);
    switch (c.op) {
    case Op::Add: return toBits(x + y);
    case Op::Sub: return toBits(x - y);
    case Op::Rsub: return toBits(y - x);
    case Op::Mul: return toBits(x * y);
    case Op::FromInt: {
        volatile int32_t i = static_cast<int32_t>(c.a);
        return toBits(static_cast<float>(i));
    }
    case Op::ToInt:
        if (isNaN(c.a)) return 0;
        if (x >= 2147483648.0f) return INT32_MAX;
        if (x < -2147483648.0f) return static_cast<Bits>(INT32_MIN);
        return static_cast<Bits>(static_cast<int32_t>(x));
    }
    return 0;
}

inline bool same(const Case& c, Bits want, Bits got) {
    if (c.op == Op::FromInt || c.op == Op::ToInt || !isNaN(want)) return want == got;
    return isNaN(got) && (got & 0x00400000u) != 0;
}

inline std::string show(Bits b) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08" PRIX32 " (%.9g)", b, static_cast<double>(toFloat(b)));
    return text;
}

inline std::string describe(const Case& c, Bits want, Bits got) {
    const std::string name = opNames[static_cast<int>(c.op)];
    if (c.op == Op::FromInt || c.op == Op::ToInt) {
        char text[160];
        std::snprintf(text, sizeof text, "%s(0x%08" PRIX32 ") = 0x%08" PRIX32 ", not 0x%08" PRIX32, name.c_str(), c.a,
                      got, want);
        return text;
    }
    return name + "(" + show(c.a) + ", " + show(c.b) + ") = " + show(got) + ", not " + show(want);
}

// Counts the cases that differ and keeps the first one's report.
struct Faults {
    uint64_t count = 0;
    uint64_t cases = 0;
    std::string first;
    void check(const std::vector<Case>& cases_, const std::vector<Bits>& results) {
        for (size_t i = 0; i < cases_.size(); ++i) {
            Bits want = expected(cases_[i]);
            if (!same(cases_[i], want, results[i]) && count++ == 0) first = describe(cases_[i], want, results[i]);
        }
        cases += cases_.size();
    }
};

// Subnormals must reach the host's arithmetic unflushed.
inline void requireExactHostArithmetic() {
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() & ~0x8040u);  // flush-to-zero and denormals-are-zero off
#endif
    volatile float smallest = toFloat(0x00000001u);
    ASSERT_EQ(toBits(smallest * 1.0f), 0x00000001u) << "this machine flushes subnormals";
}

inline void addBinaries(std::vector<Case>& out, Bits a, Bits b) {
    for (Op op : {Op::Add, Op::Sub, Op::Rsub, Op::Mul}) out.push_back({op, a, b});
}

// Each class of operand with both signs: zeros, subnormals, the smallest and
// largest normals, values one unit either side of a power of two, a half
// unit of 1 and of the largest normal (halfway sums), square roots of the
// smallest subnormal and of the overflow (halfway products), infinities,
// quiet and signalling NaNs; and each one's neighbours a unit below and above.
inline std::vector<Bits> edgeOperands() {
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

// Every pair of edge operands, through every operation of two operands.
inline std::vector<Case> edgePairs() {
    const std::vector<Bits> operands = edgeOperands();
    std::vector<Case> out;
    for (Bits a : operands)
        for (Bits b : operands) addBinaries(out, a, b);
    return out;
}

// Integers around every power of two, where a float's spacing changes, and
// the halfway points and their neighbours where the integer has more than
// 24 bits; floats below 1, around 2^31 and beyond, and the specials.
inline std::vector<Case> edgeConversions() {
    std::vector<Case> out;
    auto fromInt = [&out](int64_t v) {
        if (v >= INT32_MIN && v <= INT32_MAX) out.push_back({Op::FromInt, static_cast<Bits>(v), 0});
    };
    for (int k = 0; k < 32; ++k) {
        int64_t p = int64_t{1} << k;
        std::vector<int64_t> values = {p - 3, p - 2, p - 1, p, p + 1, p + 2, p + 3};
        if (k > 24)
            for (int64_t half : {p >> 24, (p >> 24) * 3, (p >> 24) * 5})
                for (int64_t d : {-1, 0, 1}) values.push_back(p + half + d), values.push_back(p - half / 2 + d);
        for (int64_t v : values) fromInt(v), fromInt(-v);
    }
    for (int64_t i : {int64_t{INT32_MIN}, int64_t{INT32_MAX} - 64, int64_t{INT32_MAX} - 63, int64_t{0x7FFFFF80},
                      int64_t{0x7FFFFF7F}, int64_t{0x7FFFFFC0}, int64_t{-0x7FFFFFC0}})
        fromInt(i);
    for (Bits a : edgeOperands()) out.push_back({Op::ToInt, a, 0});
    for (Bits m : {0x3F7FFFFFu, 0x3F800001u, 0x4EFFFFFFu, 0x4F000000u, 0x4F000001u, 0x4F800000u, 0x4B3FFFFFu,
                   0x4AFFFFFFu, 0x3FBFFFFFu, 0x7F7FFFFFu})
        for (Bits sign : {0u, 0x80000000u}) out.push_back({Op::ToInt, m | sign, 0});
    return out;
}

// An exponent near `e`: mostly within a few, sometimes anywhere, kept to the
// field's range.
inline Bits exponentNear(std::mt19937& random, int e) {
    int r = static_cast<int>(random() % 16);
    int d = r < 8 ? r - 4 : r < 14 ? static_cast<int>(random() % 61) - 30 : 0;
    return static_cast<Bits>(std::clamp(e + d, 0, 255));
}

// A significand: random, or one with long runs of ones or zeros at the
// bottom, which make halfway and carrying cases common.
inline Bits significand(std::mt19937& random) {
    Bits m = random() & 0x7FFFFF;
    switch (random() & 7) {
    case 0: return m & ~((1u << (random() % 24)) - 1);
    case 1: return m | ((1u << (random() % 24)) - 1);
    default: return m;
    }
}

inline Bits operand(std::mt19937& random, Bits exponent) {
    return (random() & 0x80000000u) | exponent << 23 | significand(random);
}

// `pairs` random pairs, each through every operation of two operands: any
// bits at all; exponents close together (alignment, carries, cancellation);
// products near the subnormals or near overflow.
inline std::vector<Case> randomPairs(std::mt19937& random, size_t pairs) {
    std::vector<Case> out;
    out.reserve(pairs * 4);
    for (size_t i = 0; i < pairs; ++i) {
        Bits a, b;
        switch (i & 3) {
        case 0:
            a = static_cast<Bits>(random());
            b = static_cast<Bits>(random());
            break;
        case 1:
        case 2:
            a = operand(random, random() % 256);
            b = operand(random, exponentNear(random, static_cast<int>(a >> 23 & 0xFF)));
            break;
        default: {
            Bits ea = random() % 256;
            int target = random() & 1 ? 127 : 127 + 254;
            a = operand(random, ea);
            b = operand(random, exponentNear(random, target - static_cast<int>(ea)));
            break;
        }
        }
        addBinaries(out, a, b);
    }
    return out;
}

// Integers of every length; floats mostly with exponents where the
// truncation keeps some bits, up to out of range.
inline std::vector<Case> randomConversions(std::mt19937& random, size_t count) {
    std::vector<Case> out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        Bits r = static_cast<Bits>(random());
        Bits magnitude = r >> (random() % 32);
        out.push_back({Op::FromInt, r & 1 ? 0u - magnitude : magnitude, 0});
        out.push_back(
            {Op::ToInt, i & 1 ? r : operand(random, exponentNear(random, 127 + static_cast<int>(random() % 32))), 0});
    }
    return out;
}

// A seed from the system, or VORAN_SOFT_FLOAT_SEED's; printed either way.
inline uint32_t seedFor(const char* what) {
    uint32_t seed = std::random_device{}();
    if (const char* fixed = std::getenv("VORAN_SOFT_FLOAT_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0));
    std::printf("%s: seed %" PRIu32 " (VORAN_SOFT_FLOAT_SEED=%" PRIu32 " repeats it)\n", what, seed, seed);
    return seed;
}
}  // namespace SoftFloatCases
