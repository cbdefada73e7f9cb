// The firmware's own single-precision helpers (see SoftFloat.h), in place of
// the compiler's generic ones, which cost the outro's busiest frames about a
// tenth of their drawing: the conversions, and the sum and the product for
// every input, whose common cases SoftFloatFast.S takes in assembly. Written
// for Thumb-1: no 64-bit arithmetic (the product's 48 bits come from four
// 16 x 16 products, which the M0+ multiplies in one cycle each) and no count
// of leading zeros from the runtime.
//
// The layout every result is rounded from: the significand with its leading
// one at bit 30 and seven bits below its last, the lowest of which is sticky
// (set when anything nonzero was shifted out below it), and the biased
// exponent e from 1 to 254. A subnormal result has e = 1 and bit 30 clear:
// adding (e - 1) << 23 to the significand's top 24 bits then gives the
// exponent field either way, and a rounding that carries out of the
// significand carries into the exponent, up to infinity.
#include "SoftFloat.h"

#include <iterator>

namespace {
constexpr uint32_t signBit = 0x80000000u;
constexpr uint32_t infinity = 0x7F800000u;
constexpr uint32_t quietBit = 0x00400000u;
constexpr uint32_t defaultNaN = 0x7FC00000u;
constexpr uint32_t leadingOne = 1u << 30;

// Shifts x (not 0) left until its top bit is bit 31; returns the shift.
constexpr int normalize(uint32_t& x) {
    int n = 0;
    if (x >> 16 == 0) { x <<= 16; n += 16; }
    if (x >> 24 == 0) { x <<= 8; n += 8; }
    if (x >> 28 == 0) { x <<= 4; n += 4; }
    if (x >> 30 == 0) { x <<= 2; n += 2; }
    if (x >> 31 == 0) { x <<= 1; n += 1; }
    return n;
}

// x >> n, with bit 0 set when a nonzero bit was shifted out (n >= 1).
inline uint32_t shiftRightSticky(uint32_t x, uint32_t n) {
    if (n >= 32) return x != 0;
    return x >> n | (x << (32 - n) != 0);
}

// The rounded result from the layout above; e from 1 to 254.
constexpr uint32_t rounded(uint32_t sign, int e, uint32_t m) {
    // Adding 63 plus the last bit carries into the last bit exactly when the
    // seven bits below it are more than half, or half and the last bit is 1.
    m += 0x3F + ((m >> 7) & 1);
    return sign + (static_cast<uint32_t>(e - 1) << 23) + (m >> 7);
}

// The sum of a and b, |a| >= |b|, from their exponents (1 to 254, a
// subnormal's taken as 1) and significands in the layout above (a
// subnormal's without the leading one).
__attribute__((always_inline)) inline uint32_t addSignificands(uint32_t a, uint32_t b, int ea, int eb, uint32_t ma,
                                                              uint32_t mb) {
    uint32_t d = static_cast<uint32_t>(ea - eb);
    if (d > 25) return a;  // b is less than half a unit of a's last place
    // b aligned with a; every bit shifted out is folded into bit 0. (The
    // double shift is mb << (32 - d), and 0 when d is 0.)
    uint32_t lost = mb << 1 << (31 - d);
    mb = mb >> d | (lost != 0);
    uint32_t sign = a & signBit;
    uint32_t m;
    if (static_cast<int32_t>(a ^ b) >= 0) {
        m = ma + mb;
        if (m >> 31) {
            m = m >> 1 | (m & 1);
            if (++ea == 0xFF) return sign | infinity;
        }
    } else {
        // The sticky bit stands for less than one unit of bit 0; with ma's
        // low seven bits clear it keeps the difference off every halfway
        // point, on the exact difference's side of it.
        m = ma - mb;
        if ((m & leadingOne) == 0) {
            if (m == 0) return 0;  // x - x is +0
            if ((m & leadingOne >> 1) != 0 && ea > 1) {
                m <<= 1;
                --ea;
            } else {
                // Cancellation, which is exact; a result below the smallest
                // normal stays at e = 1, subnormal.
                uint32_t n = m;
                int s = normalize(n) - 1;
                if (s >= ea) s = ea - 1;
                m <<= s;
                ea -= s;
            }
        }
    }
    return rounded(sign, ea, m);
}

// The sum when a or b is a zero, a subnormal, an infinity or a NaN, and
// |a| >= |b|.
__attribute__((noinline)) uint32_t addSpecial(uint32_t a, uint32_t b) {
    uint32_t aa = a << 1;
    uint32_t bb = b << 1;
    if (aa >= infinity << 1) {
        if (aa > infinity << 1) return a | quietBit;
        if (bb == aa && (a ^ b) >> 31) return defaultNaN;  // infinity - infinity
        return a;
    }
    if (bb == 0) return aa == 0 ? (a & b) : a;  // -0 only for -0 + -0
    uint32_t ma = a << 9 >> 2;
    uint32_t mb = b << 9 >> 2;
    int ea = static_cast<int>(aa >> 24);
    int eb = static_cast<int>(bb >> 24);
    if (ea != 0) ma |= leadingOne; else ea = 1;
    if (eb != 0) mb |= leadingOne; else eb = 1;
    return addSignificands(a, b, ea, eb, ma, mb);
}

// The rounded product from the sum of the biased exponents and the
// significands (the leading one at bit 23) cut into their top 8 and low 16
// bits.
__attribute__((always_inline)) inline uint32_t multiplySignificands(uint32_t sign, int e, uint32_t ah, uint32_t al,
                                                                   uint32_t bh, uint32_t bl) {
    // The top 32 of the product's 48 bits, and whether the rest is 0.
    uint32_t low = al * bl;
    uint32_t m = (ah * bh << 16) + ah * bl + al * bh + (low >> 16);
    m |= (low << 16) != 0;
    e -= 126;
    if (m >> 31) m = m >> 1 | (m & 1); else --e;
    if (static_cast<unsigned>(e - 1) >= 0xFE) {
        if (e >= 0xFF) return sign | infinity;
        m = shiftRightSticky(m, static_cast<uint32_t>(1 - e));
        e = 1;
    }
    return rounded(sign, e, m);
}

// The product when a or b is a zero, a subnormal, an infinity or a NaN.
__attribute__((noinline)) uint32_t multiplySpecial(uint32_t a, uint32_t b) {
    uint32_t sign = (a ^ b) & signBit;
    uint32_t aa = a << 1;
    uint32_t bb = b << 1;
    if (aa > infinity << 1) return a | quietBit;
    if (bb > infinity << 1) return b | quietBit;
    if (aa >= infinity << 1 || bb >= infinity << 1) return aa == 0 || bb == 0 ? defaultNaN : sign | infinity;
    if (aa == 0 || bb == 0) return sign;
    // Subnormals: their significands brought up to the leading one at bit
    // 23, their exponents below 1 by as much.
    int ea = static_cast<int>(aa >> 24);
    int eb = static_cast<int>(bb >> 24);
    uint32_t ma = (a << 8 | signBit) >> 8;
    uint32_t mb = (b << 8 | signBit) >> 8;
    if (ea == 0) {
        ma = a << 9;
        ea = -normalize(ma);
        ma >>= 8;
    }
    if (eb == 0) {
        mb = b << 9;
        eb = -normalize(mb);
        mb >>= 8;
    }
    return multiplySignificands(sign, ea + eb, ma >> 16, ma & 0xFFFF, mb >> 16, mb & 0xFFFF);
}

// The float of sign | m, m not 0. Out of line, so that the table's case
// saves no registers.
__attribute__((noinline)) constexpr uint32_t fromMagnitude(uint32_t sign, uint32_t m) {
    int n = normalize(m);
    int e = 127 + 31 - n;
    if (n >= 8) return sign + (static_cast<uint32_t>(e - 1) << 23) + (m >> 8);  // 24 bits or fewer: exact
    return rounded(sign, e, m >> 1 | (m & 1));
}

// The floats of 0 to 255, which are most of the game's conversions: a load
// in place of the count of leading zeros.
struct SmallMagnitudes {
    uint32_t bits[256];
};
constexpr SmallMagnitudes makeSmallMagnitudes() {
    SmallMagnitudes table{};
    for (uint32_t m = 1; m < std::size(table.bits); ++m) table.bits[m] = fromMagnitude(0, m);
    return table;
}
constexpr SmallMagnitudes smallMagnitudes = makeSmallMagnitudes();
}  // namespace

extern "C" {
uint32_t voranSoftFloatAdd(uint32_t a, uint32_t b) {
    if (a << 1 < b << 1) {
        uint32_t t = a;
        a = b;
        b = t;
    }
    int ea = static_cast<int>(a << 1 >> 24);
    int eb = static_cast<int>(b << 1 >> 24);
    if (eb == 0 || ea == 0xFF) return addSpecial(a, b);
    return addSignificands(a, b, ea, eb, (a << 8 | signBit) >> 1, (b << 8 | signBit) >> 1);
}

uint32_t voranSoftFloatMultiply(uint32_t a, uint32_t b) {
    int ea = static_cast<int>(a << 1 >> 24);
    int eb = static_cast<int>(b << 1 >> 24);
    if (static_cast<unsigned>(ea - 1) >= 0xFE || static_cast<unsigned>(eb - 1) >= 0xFE) return multiplySpecial(a, b);
    // The significands' top 8 bits are their leading one and the fraction's
    // top 7; the low 16 are the float's own.
    return multiplySignificands((a ^ b) & signBit, ea + eb, (a << 9 >> 25) + 0x80, a & 0xFFFF, (b << 9 >> 25) + 0x80,
                                b & 0xFFFF);
}

uint32_t VORAN_SOFT_FLOAT(i2f)(int32_t x) {
    uint32_t sign = static_cast<uint32_t>(x) & signBit;
    uint32_t m = sign ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    if (m < std::size(smallMagnitudes.bits)) return smallMagnitudes.bits[m] | sign;
    return fromMagnitude(sign, m);
}

int32_t VORAN_SOFT_FLOAT(f2iz)(uint32_t a) {
    uint32_t e = a << 1 >> 24;
    if (e < 127) return 0;  // |a| < 1
    if (e >= 127 + 31) {    // |a| >= 2^31, an infinity or a NaN
        if (a << 1 > infinity << 1) return 0;
        return static_cast<int32_t>(a) < 0 ? INT32_MIN : INT32_MAX;
    }
    uint32_t m = (a << 8 | signBit) >> (127 + 31 - e);
    return static_cast<int32_t>(static_cast<int32_t>(a) < 0 ? 0u - m : m);
}
}
