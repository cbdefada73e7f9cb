// The one board printer of the tests: the sixteen cells' tile ids as four
// rows, the way a failing test shows the board it saw.
#pragma once

#include <sstream>
#include <string>

// `id(i)` is the tile id in cell i (0..15, row by row).
template <class IdOf>
std::string boardText(IdOf id) {
    std::ostringstream os;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) os << ' ' << static_cast<int>(id(4 * r + c));
        os << '\n';
    }
    return os.str();
}
