// Quoting for messages; see Quoted.h.
#include "Quoted.h"

#include "Text.h"

namespace Handheld::Host {

std::string inQuotes(std::string_view text) {
    constexpr size_t longest = 200;
    std::string out(1, '\'');
    for (char c : text) {
        // The size counts the opening quote and escaped text, so 200 plain characters pass uncut,
        // and an escape is never split.
        if (out.size() > longest) {
            out += "...";
            break;
        }
        // Holds the longest escape, \xNN, and its terminating NUL.
        char shown[5];
        escapeByte(static_cast<unsigned char>(c), shown);
        out += shown;
    }
    out += '\'';
    return out;
}

}  // namespace Handheld::Host
