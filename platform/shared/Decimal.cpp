// Decimal numbers for every front end; see Decimal.h.
#include "Decimal.h"

namespace Handheld {

bool parseDecimal(std::string_view text, uint64_t max, uint64_t& out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit <= max, written so that it cannot overflow and
        // divides only by a constant (a 64-bit division is a library call of
        // hundreds of cycles on the console, which reads a script line in
        // some frames).
        uint64_t next;
        if (value > UINT64_MAX / 10 || __builtin_add_overflow(value * 10, digit, &next) || next > max) return false;
        value = next;
    }
    out = value;
    return true;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace Handheld
