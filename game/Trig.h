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

// SinCosF through a small memo keyed by the angle's bits: the outro's tiles
// keep their angle for many frames, and on the console every evaluation costs
// thousands of cycles of software floating point. Same values as SinCosF.
void MemoSinCosF(float a, float& sine, float& cosine);

// The memo's table of the whole angles 0, 1, 2 ... the tiles start from,
// sine and cosine of angle n at index n; for the test that holds them equal
// to SinCosF.
struct WholeAngleSinCos {
    float sine, cosine;
};
struct WholeAngleTable {
    const WholeAngleSinCos* entries;
    int count;
};
WholeAngleTable WholeAngleSinCosTable();

// For the proof tool: sin and cos of a in double, before the rounding to
// float and before the table of arguments where that rounding goes the wrong
// way. Accurate to a few units in the last place of a double.
void SinCosApprox(float a, double& sine, double& cosine);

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
