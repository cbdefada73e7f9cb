// Single-precision sine and cosine, correctly rounded: for every finite float
// the result is the float nearest the exact value (ties to even), the best a
// sinf can give and the one answer that is the same on every machine. Made
// from IEEE float and double operations and integer arithmetic only (no
// library call, no long double, no fused multiply-add), so the desktop, the
// console and any later port give the same bits. tools/trig-check/ proves
// it against a higher-precision reference over every float.
#pragma once

#include <cstdint>

float SinF(float a);
float CosF(float a);
// Both at once, from one range reduction: the same values as SinF and CosF.
void SinCosF(float a, float& sine, float& cosine);

// SinCosF through a small memo keyed by the bits of the angle's magnitude
// (the sine of -a is exactly minus that of a): the outro's tiles
// keep their angle for many frames, and on the console every evaluation costs
// over a thousand cycles of integer arithmetic. Same values as SinCosF.
void MemoSinCosF(float a, float& sine, float& cosine);

// The angles the memo knows without computing them, for the test that holds
// their values equal to SinCosF's: positive, and by the bits of their floats.
struct KnownSinCos {
    float angle, sine, cosine;
};
struct KnownSinCosTable {
    const KnownSinCos* entries;
    int count;
};
KnownSinCosTable MemoKnownSinCos();

// For the proof tool: sin and cos of a in double, before the rounding to
// float and before the table of arguments where that rounding goes the wrong
// way. Accurate to a few units in the last place of a double.
void SinCosApprox(float a, double& sine, double& cosine);

// For the proof tool: sin and cos of a from the fixed-point path, before the
// rounding, for finite |a| >= 2^-12 (false below, where SinF and CosF give a
// and 1). Returns whether that rounding decides both floats, which it does
// unless one lies within SinCosFixedBound() of a midpoint between two
// floats; SinCosF then takes SinCosApprox's. The bound is relative.
bool SinCosFixedApprox(float a, double& sine, double& cosine);
double SinCosFixedBound();

// The arguments whose rounded approximation is not the nearest float, with
// the nearest float, by the bits of |a| in increasing order.
struct TrigException {
    uint32_t absBits;
    uint32_t valueBits;  // of sin(|a|) or cos(|a|)
};
struct TrigExceptions {
    const TrigException* sine;
    int sineCount;
    const TrigException* cosine;
    int cosineCount;
};
TrigExceptions TrigExceptionTable();
