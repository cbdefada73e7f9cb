// SinF and CosF, correctly rounded. The angle is reduced exactly enough in
// integer arithmetic (a = k * pi/2 + r, |r| <= pi/4, from 256 bits of 2/pi),
// sin(r) and cos(r) come from polynomials in double whose error is a few
// units in the last place of a double, far below half a float's, and the
// double is rounded to float. That rounding lands on the wrong side of a
// midpoint between two floats only where the exact value lies within a few
// double ulps of that midpoint; those arguments were found by trying every
// finite float (tools/trig-check) and their results are in a table.
// Every floating step is one IEEE operation in a fixed order; the game is
// built with -ffp-contract=off, so none is fused into a multiply-add.
#include "Trig.h"

#include <bit>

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

// The high 64 bits of a 64 x 64 bit product (the console has no 128-bit type).
inline uint64_t MulHigh64(uint64_t a, uint64_t b) {
    const uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32;
    const uint64_t b0 = static_cast<uint32_t>(b), b1 = b >> 32;
    const uint64_t p01 = a0 * b1, p10 = a1 * b0;
    const uint64_t mid = ((a0 * b0) >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    return a1 * b1 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// Reduces |a| >= pi/4 (given as its bits u, sign cleared): returns the
// quadrant count k mod 4 and r = |a| - k * pi/2 as rh + rl, |r| <= pi/4.
// |a| = m * 2^e with m the 24-bit significand. The fraction of
// m * 2^e * 2/pi / 4 is that of m * W, with W the 128 bits of 2/pi that
// start at the one worth 2^(1-e); the bits before W only add multiples of
// four quadrants. The result is within 2^-60 of r relative to r, for every
// float: none comes closer to a multiple of pi/2 than about 2^-30.
int Reduce(uint32_t u, double& rh, double& rl) {
    const int e = static_cast<int>(u >> 23) - 150;  // -24 .. 104
    const uint64_t m = (u & 0x7FFFFFu) | 0x800000u;
    const int b0 = e + 30;  // bit of the table where W starts, 6 .. 134
    const int j = b0 >> 5, sh = b0 & 31;
    uint32_t w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = sh == 0 ? TwoOverPi[j + i] : (TwoOverPi[j + i] << sh) | (TwoOverPi[j + i + 1] >> (32 - sh));
    // Z = m * W mod 2^128, in four words from the most significant.
    uint32_t z[4];
    uint64_t acc = 0;
    for (int i = 3; i >= 0; --i) {
        acc += m * w[i];
        z[i] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    uint64_t hi = uint64_t{z[0]} << 32 | z[1], lo = uint64_t{z[2]} << 32 | z[3];
    // The top two bits are the quadrant; the rest, read as a signed
    // fraction of a quadrant in [-1/2, 1/2), is r / (pi/2).
    int k = static_cast<int>(hi >> 62);
    hi = hi << 2 | lo >> 62;
    lo <<= 2;
    bool negative = false;
    if (hi >> 63) {
        ++k;
        negative = true;
        hi = ~hi;
        lo = ~lo + 1;
        if (lo == 0) ++hi;
    }
    // Normalise: n holds the 64 leading bits, |fraction| = n * 2^(-64-shift).
    int shift = 0;
    if (hi == 0) {
        hi = lo;
        lo = 0;
        shift = 64;
    }
    const int lz = __builtin_clzll(hi);
    const uint64_t n = lz == 0 ? hi : hi << lz | lo >> (64 - lz);
    shift += lz;
    // |r| = fraction * pi/2 = p * 2^(-63-shift), p = n * pi/4 * 2^-64 >= 2^62.
    const uint64_t p = MulHigh64(n, PiOver4Q64);
    // p in two parts, each exact in a double.
    rh = Scaled(p & ~uint64_t{0x7FF}, -63 - shift);
    rl = Scaled(p & 0x7FF, -63 - shift);
    if (negative) rh = -rh, rl = -rl;
    return k & 3;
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
        k = Reduce(absBits, rh, rl);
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

constexpr uint32_t SignBit = 0x80000000u;

inline bool Finite(uint32_t absBits) { return absBits < 0x7F800000u; }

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

void SinCosF(float a, float& sine, float& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    if (!Finite(absBits)) {
        sine = cosine = a - a;  // NaN for infinities and NaN
        return;
    }
    double s, c;
    ApproxAbs(absBits, s, c);
    uint32_t sineBits = Bits(static_cast<float>(s)), cosineBits = Bits(static_cast<float>(c));
    Lookup(SineExceptions, SineCount, absBits, sineBits);
    Lookup(CosineExceptions, CosineCount, absBits, cosineBits);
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
// hash, the one used last kept when a third comes.
struct MemoEntry {
    uint32_t absBits = 0xFFFFFFFFu;  // no magnitude has the sign bit
    float sine = __builtin_nanf(""), cosine = __builtin_nanf("");
};
struct MemoSet {
    MemoEntry recent, older;
};
MemoSet trigMemo[32];

// The correctly rounded sine and cosine, as SinCosF gives them (the trig
// test holds the two equal), of the magnitudes of the angles the tiles start
// from, the whole angles 0 to 5, and of those they take when they first turn
// off the top or the bottom, pi - 0 to pi - 5 (pi the float nearest it): the
// outro's first frames meet them all within a few frames, and on the console
// each costs thousands of cycles of double arithmetic.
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

void MemoSinCosF(float a, float& sine, float& cosine) {
    const uint32_t u = Bits(a), absBits = u & ~SignBit;
    MemoSet& set = trigMemo[(absBits * 2654435761u) >> 27];
    if (absBits != set.recent.absBits) {
        const MemoEntry evicted = set.older;
        set.older = set.recent;
        if (absBits == evicted.absBits) {
            set.recent = evicted;
        } else {
            set.recent.absBits = absBits;
            SinCosOfNew(absBits, set.recent.sine, set.recent.cosine);
        }
    }
    // As SinCosF: odd and even, NaN for a NaN of either sign.
    sine = FromBits(Bits(set.recent.sine) ^ (u & SignBit));
    cosine = set.recent.cosine;
}
