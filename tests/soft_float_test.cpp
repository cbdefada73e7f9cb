// The firmware's single-precision helpers in C (platform/firmware/
// SoftFloat.cpp, built here under names of their own) against this
// machine's own binary32 arithmetic, which is exact IEEE 754 with
// subnormals: a table of edge cases in every combination, then millions of
// seeded random operands, biased to the exponents where rounding, carries,
// cancellation and underflow happen (support/SoftFloatCases.h).
#include "SoftFloat.h"
#include "support/SoftFloatCases.h"

#include <gtest/gtest.h>

using namespace SoftFloatCases;

namespace {
// The C source's answer; a difference is a sum with b's sign turned, as the
// firmware's entry points make it.
std::vector<Bits> ours(const std::vector<Case>& cases) {
    constexpr Bits sign = 0x80000000u;
    std::vector<Bits> out;
    out.reserve(cases.size());
    for (const Case& c : cases) {
        switch (c.op) {
        case Op::Add: out.push_back(voranSoftFloatAdd(c.a, c.b)); break;
        case Op::Sub: out.push_back(voranSoftFloatAdd(c.a, c.b ^ sign)); break;
        case Op::Rsub: out.push_back(voranSoftFloatAdd(c.a ^ sign, c.b)); break;
        case Op::Mul: out.push_back(voranSoftFloatMultiply(c.a, c.b)); break;
        case Op::FromInt: out.push_back(voranSoftFloat_i2f(static_cast<int32_t>(c.a))); break;
        case Op::ToInt: out.push_back(static_cast<Bits>(voranSoftFloat_f2iz(c.a))); break;
        }
    }
    return out;
}

class SoftFloat : public ::testing::Test {
protected:
    void SetUp() override { requireExactHostArithmetic(); }

    static void expectHostsResults(const std::vector<Case>& cases, const std::string& context) {
        Faults faults;
        faults.check(cases, ours(cases));
        EXPECT_EQ(faults.count, 0u) << context << "first: " << faults.first;
    }
};

TEST_F(SoftFloat, EveryPairOfEdgeCasesGivesTheHostsResult) { expectHostsResults(edgePairs(), ""); }

TEST_F(SoftFloat, ConversionsOfEdgeCasesGiveTheHostsResult) { expectHostsResults(edgeConversions(), ""); }

// Eight million random pairs (32 million operations), or eight million of
// each conversion, a million at a time.
template <typename Generate>
void expectHostsResultsOnRandomCases(const char* what, Generate generate) {
    uint32_t seed = seedFor(what);
    std::mt19937 random(seed);
    Faults faults;
    for (int chunk = 0; chunk < 8 && faults.count == 0; ++chunk) {
        std::vector<Case> cases = generate(random, 1'000'000);
        faults.check(cases, ours(cases));
    }
    EXPECT_EQ(faults.count, 0u) << "seed " << seed << ", first: " << faults.first;
}

TEST_F(SoftFloat, RandomOperandsGiveTheHostsResult) {
    expectHostsResultsOnRandomCases("random operands", randomPairs);
}

TEST_F(SoftFloat, RandomConversionsGiveTheHostsResult) {
    expectHostsResultsOnRandomCases("random conversions", randomConversions);
}
}  // namespace
