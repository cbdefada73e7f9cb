// The one decimal parser of the front ends: command-line numbers, the frame
// and seed numbers of input scripts, descriptor numbers in /dev/fd/N paths.
// Portable and heap-free, so the console's build uses it as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace Handheld {

// A plain decimal number in 0..max: digits only, no sign, no spaces, not
// empty. On failure `out` is left alone.
bool parseDecimal(std::string_view text, uint64_t max, uint64_t& out);

// Whether `text` is one or more digits and nothing else (a number that may
// be too large for parseDecimal).
bool allDigits(std::string_view text);

}  // namespace Handheld
