// The float nearest sin(a) and cos(a), for checking the game's SinF and CosF
// on the build machine: the C library's double sin and cos (within one unit
// in the last place of a double), and GCC's libquadmath sinq and cosq (113
// bits) where the double lies too close to a midpoint between two floats to
// tell which way the exact value rounds.
#pragma once

#include <cmath>
#include <cstdint>

#include <quadmath.h>

namespace nearest {

enum class Source { Double, Quad, Unresolved };

struct Result {
    float value;
    Source source;
};

// The float that every value within `margin` of v rounds to, if there is one.
template <typename T>
inline bool RoundsAlike(T v, T margin, float& out) {
    const auto below = static_cast<float>(v - margin), above = static_cast<float>(v + margin);
    out = static_cast<float>(v);
    return below == above && std::signbit(below) == std::signbit(above);
}

// d from the double function, q from the quad one, both of the same float a.
inline Result Nearest(float a, double (*d)(double), __float128 (*q)(__float128)) {
    float out;
    const double vd = d(static_cast<double>(a));
    if (a == 0) return {static_cast<float>(vd), Source::Double};  // sin(+-0) = +-0, cos(+-0) = 1
    // Four ulps of a double: the library promises one.
    if (RoundsAlike(vd, std::fabs(vd) * 0x1p-50, out)) return {out, Source::Double};
    const __float128 vq = q(static_cast<__float128>(a));
    const __float128 mq = (vq < 0 ? -vq : vq) * static_cast<__float128>(0x1p-108);
    if (RoundsAlike(vq, mq, out)) return {out, Source::Quad};
    return {static_cast<float>(vq), Source::Unresolved};
}

inline Result Sin(float a) { return Nearest(a, std::sin, sinq); }
inline Result Cos(float a) { return Nearest(a, std::cos, cosq); }

}  // namespace nearest
