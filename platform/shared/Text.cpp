// Fixed-size message text; see Text.h.
#include "Text.h"

namespace Handheld {

void Text::put(char c) {
    if (full_) return;
    // With 237 characters stored, the next one is replaced by the dots: size_ becomes 240 and the
    // 0 goes into text_[240], the extra byte of the array. full_ then refuses all later text.
    if (size_ + 3 >= capacity) {
        // Room is kept for the "..." that shows the line was cut.
        text_[size_++] = '.';
        text_[size_++] = '.';
        text_[size_++] = '.';
        full_ = true;
    } else {
        text_[size_++] = c;
    }
    text_[size_] = 0;
}

Text& Text::add(const char* text) {
    // A null pointer adds nothing.
    for (; text && *text; ++text) put(*text);
    return *this;
}

Text& Text::add(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) put(text[i]);
    return *this;
}

Text& Text::add(uint64_t number) {
    // 20 digits hold the largest 64-bit number. They come out lowest first and are put in reverse;
    // the do loop makes 0 give "0".
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    while (n) put(digits[--n]);
    return *this;
}

size_t escapeByte(unsigned char c, char (&out)[5]) {
    size_t n = 0;
    if (c >= 0x20 && c < 0x7f) {
        out[n++] = static_cast<char>(c);
    } else if (c == '\r' || c == '\t') {
        out[n++] = '\\';
        out[n++] = c == '\r' ? 'r' : 't';
    } else {
        out[n++] = '\\';
        out[n++] = 'x';
        // `c` is unsigned, so the shift yields 0 to 15: byte 0xEF gives \xef.
        out[n++] = "0123456789abcdef"[c >> 4];
        out[n++] = "0123456789abcdef"[c & 0xF];
    }
    out[n] = 0;
    return n;
}

Text& Text::escaped(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char shown[5];
        escapeByte(static_cast<unsigned char>(text[i]), shown);
        add(shown);
    }
    return *this;
}

Text& Text::quoted(const char* text, size_t length) {
    put('\'');
    escaped(text, length);
    put('\'');
    return *this;
}

Text& Text::hex(uint32_t number) {
    add("0x");
    // Highest digit first, leading zeros included: 255 gives 0x000000ff.
    for (int shift = 28; shift >= 0; shift -= 4) put("0123456789abcdef"[(number >> shift) & 0xF]);
    return *this;
}

void Text::clear() {
    size_ = 0;
    // Without this reset, put() would go on refusing text after a cut message.
    full_ = false;
    text_[0] = 0;
}

}  // namespace Handheld
