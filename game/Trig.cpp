// SinF and CosF, correctly rounded. The angle is reduced exactly enough in
// integer arithmetic (a = k * pi/2 + r, |r| <= pi/4, from 256 bits of 2/pi).
// sin(r) and cos(r) come from polynomials evaluated in fixed point, with
// 32-bit multiplications (the console's one-cycle MULS) and 64-bit sums,
// to within 2^-41 of the result; its 24 leading bits make the float unless
// the bits below lie within that bound of a midpoint between two floats.
// For those (about one argument in 30,000) the same polynomials are
// evaluated in double, whose error is a few units in the last place of a
// double, far below half a float's, and the double is rounded to float.
// That rounding lands on the wrong side of a midpoint only where the exact
// value lies within a few double ulps of that midpoint; those arguments were
// found by trying every finite float (tools/trig-check) and their results
// are in a table. Every floating step is one IEEE operation in a fixed
// order; the game is built with -ffp-contract=off, so none is fused into a
// multiply-add.
#include "Trig.h"

#include <bit>

// The console's Cortex-M0+ has neither a long multiply nor CLZ, so there
// products and leading zeros are made of short steps (the same values).
// trig-check is built a second time with VORAN_TRIG_SHORT_STEPS, to prove
// those steps on the build machine too.
#if defined(__ARM_ARCH_6M__) || defined(VORAN_TRIG_SHORT_STEPS)
#define VORAN_TRIG_SHORT 1
#else
#define VORAN_TRIG_SHORT 0
#endif

namespace {

// The bits of 2/pi after the binary point, 32 to a word, behind a word of
// zeros so that arguments below 2 read their leading zeros from the table.
constexpr uint32_t TwoOverPi[9] = {0,          0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                   0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561};
// pi/4 * 2^64, truncated.
constexpr uint64_t PiOver4Q64 = 0xC90FDAA22168C234u;

inline uint32_t Bits(float a) { return std::bit_cast<uint32_t>(a); }
inline float FromBits(uint32_t u) { return std::bit_cast<float>(u); }

// v * 2^e for v of at most 53 significant bits, the result normal; made
// from the bits, as on the console an integer conversion and a
// multiplication cost hundreds of cycles each.
inline double Scaled(uint64_t v, int e) {
    if (v == 0) return 0;
    const int lead = 63 - __builtin_clzll(v);  // v = 1.f * 2^lead
    const uint64_t fraction = (lead > 52 ? v >> (lead - 52) : v << (52 - lead)) & ((uint64_t{1} << 52) - 1);
    return std::bit_cast<double>(static_cast<uint64_t>(lead + e + 1023) << 52 | fraction);
}

// z / 2 for a normal z whose half is normal (z = r^2 >= 2^-298 here): one
// less in the exponent.
inline double Half(double z) { return std::bit_cast<double>(std::bit_cast<uint64_t>(z) - (uint64_t{1} << 52)); }

// a * b in full; on the console from four 16 x 16 bit products, each one
// MULS, in place of a call to the runtime's 64 x 64 bit multiply.
inline uint64_t Mul32(uint32_t a, uint32_t b) {
#if VORAN_TRIG_SHORT
    const uint32_t a0 = a & 0xFFFFu, a1 = a >> 16, b0 = b & 0xFFFFu, b1 = b >> 16;
    const uint32_t low = a0 * b0, cross0 = a0 * b1, cross1 = a1 * b0;
    uint32_t high = a1 * b1;
    const uint32_t cross = cross0 + cross1;
    high += (cross >> 16) + (cross < cross0 ? 0x10000u : 0);
    const uint32_t lowSum = low + (cross << 16);
    high += lowSum < low;
    return uint64_t{high} << 32 | lowSum;
#else
    return uint64_t{a} * b;
#endif
}

// The high word of a * b, less up to 2 (the low 16 x 16 bit product and the
// carries are left out): three MULS on the console, and the same value on
// every machine.
inline uint32_t MulHi32(uint32_t a, uint32_t b) {
    const uint32_t a1 = a >> 16, b1 = b >> 16;
    return a1 * b1 + ((a1 * (b & 0xFFFFu)) >> 16) + (((a & 0xFFFFu) * b1) >> 16);
}

// The high 64 bits of a 64 x 64 bit product, exact.
inline uint64_t MulHigh64(uint64_t a, uint64_t b) {
    const auto a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
    const auto b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
    const uint64_t p01 = Mul32(a0, b1), p10 = Mul32(a1, b0);
    const uint64_t mid = (Mul32(a0, b0) >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    return Mul32(a1, b1) + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// The same to within 2^18 below: of the cross products only the high
// halves' product is kept, two MULS in place of six on the console (the
// values taken this way need about 45 bits).
inline uint64_t MulHi64(uint64_t a, uint64_t b) {
    const auto a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
    const auto b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
    return Mul32(a1, b1) + (a1 >> 16) * (b0 >> 16) + (a0 >> 16) * (b1 >> 16);
}

// The leading zeros of v > 0; on the console a search by halves, inline,
// in place of two calls into the runtime.
inline int LeadingZeros(uint64_t v) {
#if VORAN_TRIG_SHORT
    int n = 0;
    auto h = static_cast<uint32_t>(v >> 32);
    if (h == 0) h = static_cast<uint32_t>(v), n = 32;
    if (!(h >> 16)) h <<= 16, n += 16;
    if (!(h >> 24)) h <<= 8, n += 8;
    if (!(h >> 28)) h <<= 4, n += 4;
    if (!(h >> 30)) h <<= 2, n += 2;
    return n + static_cast<int>(!(h >> 31));
#else
    return __builtin_clzll(v);
#endif
}

// An angle reduced to |r| <= pi/4, as a fraction of a quadrant:
// |r| / (pi/2) = n * 2^(-64-shift) with n >= 2^63, r < 0 when negative, and
// the quadrant count k mod 4.
struct Reduced {
    uint64_t n;
    int shift;
    int k;
    bool negative;
};

// Reduces |a| >= pi/4 (given as its bits u, sign cleared).
// |a| = m * 2^e with m the 24-bit significand. The fraction of
// m * 2^e * 2/pi / 4 is that of m * W, with W the 128 bits of 2/pi that
// start at the one worth 2^(1-e); the bits before W only add multiples of
// four quadrants. The fraction is within 2^-60 of r / (pi/2) relative to
// it, for every float: none comes closer to a multiple of pi/2 than about
// 2^-30.
Reduced Reduce(uint32_t u) {
    const int e = static_cast<int>(u >> 23) - 150;  // -24 .. 104
    const uint32_t m = (u & 0x7FFFFFu) | 0x800000u;
    const int b0 = e + 30;  // bit of the table where W starts, 6 .. 134
    const int sh = b0 & 31;
    const uint32_t* const t = TwoOverPi + (b0 >> 5);
    // W's word i; the next table word's bits come in by two shifts, so that
    // none is by 32 when sh = 0.
    auto w = [&](int i) { return (t[i] << sh) | ((t[i + 1] >> 1) >> (31 - sh)); };
    // Z = m * W mod 2^128, in four words from the most significant; of the
    // first product only the low word counts.
    uint32_t z[4];
    uint64_t acc = 0;
    for (int i = 3; i >= 1; --i) {
        acc += Mul32(m, w(i));
        z[i] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    z[0] = m * w(0) + static_cast<uint32_t>(acc);
    uint64_t hi = uint64_t{z[0]} << 32 | z[1], lo = uint64_t{z[2]} << 32 | z[3];
    // The top two bits are the quadrant; the rest, read as a signed
    // fraction of a quadrant in [-1/2, 1/2), is r / (pi/2).
    Reduced r;  // each part set below (an empty initialiser costs a memset on the console)
    r.k = static_cast<int>(hi >> 62);
    r.negative = false;
    r.shift = 0;
    hi = hi << 2 | lo >> 62;
    lo <<= 2;
    if (hi >> 63) {
        ++r.k;
        r.negative = true;
        hi = ~hi;
        lo = ~lo + 1;
        if (lo == 0) ++hi;
    }
    r.k &= 3;
    // Normalise: n holds the 64 leading bits, |fraction| = n * 2^(-64-shift).
    if (hi == 0) {
        hi = lo;
        lo = 0;
        r.shift = 64;
    }
    const int lz = LeadingZeros(hi);
    r.n = lz == 0 ? hi : hi << lz | lo >> (64 - lz);
    r.shift += lz;
    return r;
}

// sin(r) = r + r^3 * S(r^2) and cos(r) = 1 - r^2/2 + r^4 * C(r^2), with S
// and C of degree 5 fitted to the Chebyshev nodes of r^2 in [0, (pi/4)^2]:
// within 2^-55 and 2^-59 of the result, below a double's last place.
constexpr double S1 = -0x1.5555555555555p-3, S2 = 0x1.1111111110bb2p-7, S3 = -0x1.a01a019e83aaep-13,
                 S4 = 0x1.71de37968a100p-19, S5 = -0x1.ae600b02b6262p-26, S6 = 0x1.5e0b19f8b1451p-33;
constexpr double C1 = 0x1.5555555555555p-5, C2 = -0x1.6c16c16c16967p-10, C3 = 0x1.a01a019f4eb01p-16,
                 C4 = -0x1.27e4fa17da09ep-22, C5 = 0x1.1eeb68e93b64cp-29, C6 = -0x1.907da367a37cbp-37;

// sin(rh + rl) and cos(rh + rl), |rl| tiny beside |rh|: the small part only
// enters to first order, where it is far below a double's last place.
// halfZ is z / 2, made exactly from z's bits.
inline double SinPoly(double rh, double rl, double z) {
    const double p = ((((S6 * z + S5) * z + S4) * z + S3) * z + S2) * z + S1;
    return rh + (rl + (rh * z) * p);
}

inline double CosPoly(double rh, double rl, double z, double halfZ) {
    const double q = ((((C6 * z + C5) * z + C4) * z + C3) * z + C2) * z + C1;
    return (1.0 - halfZ) + ((z * z) * q - rh * rl);
}

// The arguments where the rounded double is not the nearest float, each
// table closed by an entry no finite argument matches. Every finite float
// was tried: `trig-check --all --find` lists them.
constexpr TrigException SineExceptions[] = {
    {0x46199998u, 0xBEB1FA5Du},  // sin(0x1.33333p+13) = -0x1.63f4bap-2
    {0xFFFFFFFFu, 0},
};
constexpr TrigException CosineExceptions[] = {
    {0x5F18B878u, 0x3F7F14BBu},  // cos(0x1.3170fp+63) = 0x1.fe2976p-1
    {0x6115CB11u, 0x3F78142Fu},  // cos(0x1.2b9622p+67) = 0x1.f0285ep-1
    {0xFFFFFFFFu, 0},
};
constexpr int SineCount = sizeof SineExceptions / sizeof *SineExceptions - 1;
constexpr int CosineCount = sizeof CosineExceptions / sizeof *CosineExceptions - 1;

// The nearest float's bits from the table for |a| = absBits, if listed.
bool Lookup(const TrigException* table, int count, uint32_t absBits, uint32_t& value) {
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (table[mid].absBits < absBits) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo < count && table[lo].absBits == absBits) {
        value = table[lo].valueBits;
        return true;
    }
    return false;
}

// sin|a| and cos|a| in double; a is finite.
void ApproxAbs(uint32_t absBits, double& sine, double& cosine) {
    double rh, rl = 0;
    int k = 0;
    if (absBits < 0x3F490FDBu) {  // |a| < pi/4: no reduction
        rh = static_cast<double>(FromBits(absBits));
    } else {
        const Reduced r = Reduce(absBits);
        // |r| = fraction * pi/2 = p * 2^(-63-shift), p = n * pi/4 * 2^-64 >= 2^62,
        // in two parts, each exact in a double.
        const uint64_t p = MulHigh64(r.n, PiOver4Q64);
        rh = Scaled(p & ~uint64_t{0x7FF}, -63 - r.shift);
        rl = Scaled(p & 0x7FF, -63 - r.shift);
        if (r.negative) rh = -rh, rl = -rl;
        k = r.k;
    }
    const double z = rh * rh;
    const double s = SinPoly(rh, rl, z), c = CosPoly(rh, rl, z, z != 0 ? Half(z) : 0.0);
    switch (k) {
    case 0: sine = s, cosine = c; break;
    case 1: sine = c, cosine = -s; break;
    case 2: sine = -s, cosine = -c; break;
    default: sine = -c, cosine = s; break;
    }
}

// The fixed-point path, which nearly every argument takes: the same
// polynomials in integers, from the same reduction, to within 2^-41, with
// 32-bit products where a term is small and 64-bit ones (made of 32-bit
// ones) where it is not. Its result decides the float unless it lies within
// that bound of a midpoint between two floats; then the double path above
// decides (about one argument in 30,000).

// A coefficient's magnitude in 32 bits, scaled by 2^scale to use them all.
struct Coefficient {
    uint32_t q;
    int scale;
};
constexpr Coefficient Fixed32(double c) {
    if (c < 0) c = -c;
    int scale = 0;
    double v = c;
    while (v * 2 < 0x1p32) v *= 2, ++scale;
    return {static_cast<uint32_t>(v + 0.5), scale};
}
// A magnitude below 1 in 64 bits, times 2^64 (the coefficients' 53 bits are
// exact there).
constexpr uint64_t Fixed64(double c) { return static_cast<uint64_t>((c < 0 ? -c : c) * 0x1p64); }

// One step of a Horner scheme of alternating signs, every partial sum
// positive: c - z * p, p scaled as `from`, the result as c, rounded.
inline uint32_t Step(uint32_t z32, uint32_t p, Coefficient from, Coefficient c) {
    const int shift = from.scale - c.scale;
    return c.q - ((MulHi32(z32, p) + (1u << (shift - 1))) >> shift);
}

constexpr Coefficient FS3 = Fixed32(S3), FS4 = Fixed32(S4), FS5 = Fixed32(S5), FS6 = Fixed32(S6);
constexpr Coefficient FC2 = Fixed32(C2), FC3 = Fixed32(C3), FC4 = Fixed32(C4), FC5 = Fixed32(C5), FC6 = Fixed32(C6);
static_assert(FS3.scale >= 32 && FS3.scale < 96 && FC2.scale >= 32 && FC2.scale < 64);
static_assert(FS3.scale < FS4.scale && FS4.scale < FS5.scale && FS5.scale < FS6.scale);  // Step shifts by 1 or more
static_assert(FC2.scale < FC3.scale && FC3.scale < FC4.scale && FC4.scale < FC5.scale && FC5.scale < FC6.scale);

// A positive value m * 2^(e-64), m >= 2^63.
struct Unrounded {
    uint64_t m;
    int e;
};

// sin(r) and cos(r) for |r| = X * 2^(-64-t), X >= 2^63, t >= 0.
// z = r^2 = Z * 2^-64 (from the high words of X^2, less up to 8 units);
// sin(r) = r * (1 - z * V), V = |S1| - z * U, U = |S2| - z * (|S3| - ...);
// cos(r) = 1 - z * H, H = 1/2 - z * W, W = |C1| - z * (|C2| - ...).
// The inner sums, from |S3| and from |C2| on, are small, so 32 bits do for
// them (z and each step rounded to 32 bits); U, V, W, H and the
// products that make the results take 64.
void FixedPolys(uint64_t x, int t, Unrounded& sine, Unrounded& cosine) {
    const auto xh = static_cast<uint32_t>(x >> 32), xl = static_cast<uint32_t>(x);
    uint64_t zz = Mul32(xh, xh) + 2 * uint64_t{MulHi32(xh, xl)};
    zz = 2 * t < 64 ? zz >> (2 * t) : 0;
    const auto z32 = static_cast<uint32_t>((zz + 0x80000000u) >> 32);  // z < 0.62: no overflow

    uint32_t u = FS6.q;
    u = Step(z32, u, FS6, FS5);
    u = Step(z32, u, FS5, FS4);
    u = Step(z32, u, FS4, FS3);
    const uint64_t u2 = Fixed64(S2) - (Mul32(z32, u) >> (FS3.scale - 32));
    const uint64_t v = Fixed64(S1) - MulHi64(zz, u2);
    uint64_t s = x - MulHi64(x, MulHi64(zz, v));
    int se = -t;
    if (!(s >> 63)) s <<= 1, --se;  // sin(r) / r > 0.89
    sine = {s, se};

    uint32_t w = FC6.q;
    w = Step(z32, w, FC6, FC5);
    w = Step(z32, w, FC5, FC4);
    w = Step(z32, w, FC4, FC3);
    w = Step(z32, w, FC3, FC2);
    const uint64_t wide = Fixed64(C1) - (Mul32(z32, w) >> (FC2.scale - 32));
    const uint64_t h = (uint64_t{1} << 63) - MulHi64(zz, wide);
    const uint64_t oneLess = MulHi64(zz, h);
    cosine = oneLess == 0 ? Unrounded{uint64_t{1} << 63, 1} : Unrounded{0 - oneLess, 0};
}

// The fixed-point path's error bound, relative to the result: its
// results lie within it of the exact sine and cosine for every float of
// |a| >= 2^-12 (trig-check measures the largest error over them all).
constexpr double FixedBound = 0x1p-41;
// The same in units of m (value < 2^e = 2^64 units).
constexpr uint64_t FixedBoundUnits = static_cast<uint64_t>(FixedBound * 0x1p64);
constexpr uint64_t HalfUlp = uint64_t{1} << 39;  // m's 24 leading bits make the float

// The float bits of a positive value, if it lies far enough from every
// midpoint between two floats that the error cannot turn its rounding.
inline bool Round(Unrounded v, uint32_t& bits) {
    const uint64_t rest = v.m & (2 * HalfUlp - 1);
    if ((rest > HalfUlp ? rest - HalfUlp : HalfUlp - rest) <= FixedBoundUnits) return false;
    bits = (static_cast<uint32_t>(v.e + 125) << 23) + static_cast<uint32_t>(v.m >> 40) + (rest > HalfUlp);
    return true;
}

constexpr uint32_t SignBit = 0x80000000u;

// |sin r| and cos r for 2^-12 <= |a| finite, with the quadrant and the sign
// of r: sin|a| is (k odd ? cos r : sin r), negated for k = 2 and 3, and
// cos|a| is (k odd ? sin r : cos r), negated for k = 1 and 2.
struct FixedParts {
    Unrounded sine, cosine;
    int k;
    bool negative;
};
void FixedAbs(uint32_t absBits, FixedParts& f) {
    uint64_t x;
    int t;
    if (absBits < 0x3F490FDBu) {  // |a| < pi/4: |a| = m * 2^(E-150)
        x = uint64_t{(absBits & 0x7FFFFFu) | 0x800000u} << 40;
        t = 126 - static_cast<int>(absBits >> 23);
        f.k = 0;
        f.negative = false;
    } else {
        const Reduced r = Reduce(absBits);
        // p as in the double path, less up to 2^18 in its last bits.
        const uint64_t p = MulHi64(r.n, PiOver4Q64);
        x = p >> 63 ? p : p << 1;
        t = p >> 63 ? r.shift - 1 : r.shift;
        f.k = r.k;
        f.negative = r.negative;
    }
    FixedPolys(x, t, f.sine, f.cosine);
}

// sin|a| and cos|a| from the signed sin r and cos r of quadrant k, as above;
// T is the bits of a float or a double, with `sign` its sign bit.
template <typename T>
inline void ByQuadrant(int k, T sine, T cosine, T sign, T& sinA, T& cosA) {
    sinA = ((k & 1) ? cosine : sine) ^ ((k & 2) ? sign : 0);
    cosA = ((k & 1) ? sine : cosine) ^ (((k + 1) & 2) ? sign : 0);
}

// Below 2^-12 the nearest floats are a and 1: sin a = a - a^3/6 + ... lies
// within a^2/6 < 2^-26 of a relative to a, and cos a = 1 - a^2/2 + ...
// above 1 - 2^-25, the midpoint below 1.
constexpr uint32_t TinyEnd = 0x39800000u;  // bits of 2^-12

inline bool Finite(uint32_t absBits) { return absBits < 0x7F800000u; }

inline uint64_t DoubleBits(Unrounded v) { return std::bit_cast<uint64_t>(Scaled(v.m >> 11, v.e - 53)); }

}  // namespace

void SinCosApprox(float a, double& sine, double& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    if (!Finite(absBits)) {
        sine = cosine = static_cast<double>(a - a);
        return;
    }
    ApproxAbs(absBits, sine, cosine);
    if (u & SignBit) sine = -sine;
}

bool SinCosFixedApprox(float a, double& sine, double& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    if (!Finite(absBits) || absBits < TinyEnd) return false;
    FixedParts f;
    FixedAbs(absBits, f);
    constexpr uint64_t DoubleSign = uint64_t{1} << 63;
    uint64_t s, c;
    ByQuadrant(f.k, DoubleBits(f.sine) | (f.negative ? DoubleSign : 0), DoubleBits(f.cosine), DoubleSign, s, c);
    sine = std::bit_cast<double>(s ^ (u & SignBit ? DoubleSign : 0));
    cosine = std::bit_cast<double>(c);
    uint32_t bits;
    return Round(f.sine, bits) && Round(f.cosine, bits);
}

double SinCosFixedBound() { return FixedBound; }

void SinCosF(float a, float& sine, float& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    if (!Finite(absBits)) {
        sine = cosine = a - a;  // NaN for infinities and NaN
        return;
    }
    uint32_t sineBits, cosineBits;
    if (absBits < TinyEnd) {
        sineBits = absBits;
        cosineBits = Bits(1.0f);
    } else {
        FixedParts f;
        FixedAbs(absBits, f);
        uint32_t rs, rc;
        if (Round(f.sine, rs) && Round(f.cosine, rc)) {
            ByQuadrant(f.k, rs | (f.negative ? SignBit : 0), rc, SignBit, sineBits, cosineBits);
        } else {
            double s, c;
            ApproxAbs(absBits, s, c);
            sineBits = Bits(static_cast<float>(s));
            cosineBits = Bits(static_cast<float>(c));
            Lookup(SineExceptions, SineCount, absBits, sineBits);
            Lookup(CosineExceptions, CosineCount, absBits, cosineBits);
        }
    }
    // Odd and even: the sine of -a is exactly minus that of a, -0 included.
    sine = FromBits(sineBits ^ (u & SignBit));
    cosine = FromBits(cosineBits);
}

float SinF(float a) {
    float s, c;
    SinCosF(a, s, c);
    return s;
}

float CosF(float a) {
    float s, c;
    SinCosF(a, s, c);
    return c;
}

TrigExceptions TrigExceptionTable() {
    return {SineExceptions, SineCount, CosineExceptions, CosineCount};
}

namespace {

// Sines and cosines already computed, by the bits of the angle's magnitude
// (the sine of -a is exactly minus that of a, the cosine the same), so that
// a tile turned back from a side wall finds its new angle there: the tiles
// start from the six whole angles 0 to 5 and change theirs only when they
// turn, and a tile resting on the bottom turns back and forth between two.
// A long outro meets about 60 angles, 16 of them at a time; two places per
// hash, the one used last kept when a third comes. A hit in either place
// only notes which it was (tiles that share a set take turns every frame).
struct MemoEntry {
    uint32_t absBits = 0xFFFFFFFFu;  // no magnitude has the sign bit
    float sine = __builtin_nanf(""), cosine = __builtin_nanf("");
};
struct MemoSet {
    MemoEntry place[2];
    uint32_t usedLast = 0;  // the index of the place
};
MemoSet trigMemo[32];

// The correctly rounded sine and cosine, as SinCosF gives them (the trig
// test holds the two equal), of the magnitudes of the angles the tiles start
// from, the whole angles 0 to 5, and of those they take when they first turn
// off the top or the bottom, pi - 0 to pi - 5 (pi the float nearest it): the
// outro's first frames meet them all within a few frames, and on the console
// each costs over a thousand cycles.
constexpr KnownSinCos Known[] = {
    {0x0p+0f, 0x0p+0f, 0x1p+0f},                        // 0
    {0x1p+0f, 0x1.aed548p-1f, 0x1.14a28p-1f},           // 1
    {0x1p+1f, 0x1.d18f6ep-1f, -0x1.aa2266p-2f},         // 2
    {0x1.8p+1f, 0x1.210386p-3f, -0x1.fae04cp-1f},       // 3
    {0x1p+2f, -0x1.837b9ep-1f, -0x1.4eaa6p-1f},         // 4
    {0x1.4p+2f, -0x1.eaf82p-1f, 0x1.227858p-2f},        // 5
    {0x1.921fb6p+1f, -0x1.777a5cp-24f, -0x1p+0f},       // pi
    {0x1.121fb6p+1f, 0x1.aed548p-1f, -0x1.14a284p-1f},  // pi - 1
    {0x1.243f6cp+0f, 0x1.d18f7p-1f, 0x1.aa226p-2f},     // pi - 2
    {0x1.21fb6p-3f, 0x1.210392p-3f, 0x1.fae04cp-1f},    // pi - 3
    {0x1.b78128p-1f, 0x1.837b9cp-1f, 0x1.4eaa62p-1f},   // 4 - pi
    {0x1.dbc094p+0f, 0x1.eaf82p-1f, -0x1.227852p-2f},   // 5 - pi
};
constexpr int KnownCount = sizeof Known / sizeof Known[0];

// SinCosF of a magnitude, from the table above where it has it.
void SinCosOfNew(uint32_t absBits, float& sine, float& cosine) {
    for (const KnownSinCos& k : Known)
        if (absBits == Bits(k.angle)) {
            sine = k.sine;
            cosine = k.cosine;
            return;
        }
    SinCosF(FromBits(absBits), sine, cosine);
}

}  // namespace

KnownSinCosTable MemoKnownSinCos() { return {Known, KnownCount}; }

namespace {

// The place of a magnitude in the memo, by Fibonacci hashing. On the console
// GCC would make the multiplication by a constant of sixteen shifts and adds;
// the constant hidden in a register makes it one MULS.
inline uint32_t MemoHash(uint32_t absBits) {
    uint32_t golden = 2654435761u;
#if defined(__ARM_ARCH_6M__)
    asm("" : "+r"(golden));
#endif
    return (absBits * golden) >> 27;
}

// A magnitude in neither place of its set: a new entry in place of the one
// used before the last. Apart from MemoSinCosF, so that a hit (nearly every
// call) saves and restores few registers.
[[gnu::noinline]] const MemoEntry* MemoMiss(MemoSet& set, uint32_t absBits) {
    set.usedLast ^= 1;
    MemoEntry& entry = set.place[set.usedLast];
    entry.absBits = absBits;
    SinCosOfNew(absBits, entry.sine, entry.cosine);
    return &entry;
}

}  // namespace

void MemoSinCosF(float a, float& sine, float& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    MemoSet& set = trigMemo[MemoHash(absBits)];
    const MemoEntry* entry;
    if (absBits == set.place[0].absBits) {
        entry = &set.place[0];
        set.usedLast = 0;
    } else if (absBits == set.place[1].absBits) {
        entry = &set.place[1];
        set.usedLast = 1;
    } else {
        entry = MemoMiss(set, absBits);
    }
    // As SinCosF: odd and even, NaN for a NaN of either sign.
    sine = FromBits(Bits(entry->sine) ^ (u & SignBit));
    cosine = entry->cosine;
}
