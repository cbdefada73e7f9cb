// SinF and CosF: the angle is reduced to r in [-pi/4, pi/4] and a quadrant,
// then a short polynomial gives sin(r) or cos(r). Every step is a single
// IEEE float operation in a fixed order, which every conforming machine
// rounds alike; the game is built with -ffp-contract=off, so no step is
// fused into a multiply-add on machines that have one.
#include "Trig.h"

#include <cstdint>

namespace {

// pi/2 as P1 + P2 + P3 + P4 (to about 1e-21). P1 to P3 have 12 significant
// bits, so k * Pn is exact for every quadrant count k below 4096 and the
// reduction loses nothing even when the angle is close to a multiple of pi/2.
constexpr float P1 = 0x1.922p+0f;
constexpr float P2 = -0x1.2aep-18f;
constexpr float P3 = -0x1.deap-31f;
constexpr float P4 = 0x1.184698p-44f;
constexpr float TwoOverPi = 0x1.45f306p-1f;

// Minimax polynomials for |r| <= pi/4.
inline float SinPoly(float r) {
    const float z = r * r;
    const float p = (-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f;
    return r + (r * z) * p;
}

inline float CosPoly(float r) {
    const float z = r * r;
    const float q = (2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f;
    return ((q * z) * z - 0.5f * z) + 1.0f;
}

// r = a - k * pi/2 with k the nearest whole number to a * 2/pi; returns k.
inline int32_t Reduce(float a, float& r) {
    const float t = a * TwoOverPi;
    const auto k = static_cast<int32_t>(t >= 0.0f ? t + 0.5f : t - 0.5f);
    const auto kf = static_cast<float>(k);
    r = ((a - kf * P1) - kf * P2) - kf * P3 - kf * P4;
    return k;
}

inline bool Finite(float a) { return a - a == 0.0f; }  // false for infinities and NaN

}  // namespace

float SinF(float a) {
    if (!Finite(a)) return a - a;
    // Below this sin(a) rounds to a itself; returning it keeps -0 as -0.
    if (a > -0x1p-12f && a < 0x1p-12f) return a;
    float r = 0.0f;
    switch (Reduce(a, r) & 3) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
    }
}

float CosF(float a) {
    if (!Finite(a)) return a - a;
    float r = 0.0f;
    switch (Reduce(a, r) & 3) {
    case 0: return CosPoly(r);
    case 1: return -SinPoly(r);
    case 2: return -CosPoly(r);
    default: return SinPoly(r);
    }
}

void SinCosF(float a, float& sine, float& cosine) {
    if (!Finite(a)) {
        sine = cosine = a - a;
        return;
    }
    float r = 0.0f;
    const int32_t quadrant = Reduce(a, r) & 3;
    const float s = SinPoly(r), c = CosPoly(r);
    switch (quadrant) {
    case 0: sine = s, cosine = c; break;
    case 1: sine = c, cosine = -s; break;
    case 2: sine = -s, cosine = -c; break;
    default: sine = -c, cosine = s; break;
    }
    if (a > -0x1p-12f && a < 0x1p-12f) sine = a;  // as SinF: sin(a) rounds to a
}
