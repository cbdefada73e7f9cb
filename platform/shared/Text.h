// A fixed-size text line for messages made without a heap (the firmware's and
// the input-script reader's): appends strings and numbers and cuts the text
// off (with "...") when it is full, so that a message is always a complete,
// terminated line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Handheld {

// How a message shows one byte of what the user gave (a script's field, a
// file name, a flag's value): printable ASCII as it is, a carriage return
// as \r, a tab as \t, anything else (NUL, escape sequences that would
// retitle or clear the terminal, bytes of other encodings) as \xNN, so that
// every message is one printable line. Writes 1 to 4 characters and a
// terminating 0 into `out`; returns how many characters.
size_t escapeByte(unsigned char c, char (&out)[5]);

class Text {
public:
    static constexpr size_t capacity = 240;

    Text& add(const char* text);
    Text& add(const char* text, size_t length);
    Text& add(uint64_t number);
    // 'text' in single quotes, like the host front end's messages, each
    // byte shown by escapeByte().
    Text& quoted(const char* text, size_t length);
    // `text` shown by escapeByte(), without quotes.
    Text& escaped(const char* text, size_t length);
    Text& hex(uint32_t number);  // 0x followed by eight digits
    const char* c_str() const { return text_; }
    size_t size() const { return size_; }
    void clear();

private:
    void put(char c);
    char text_[capacity + 1] = {};
    size_t size_ = 0;
    bool full_ = false;
};

}  // namespace Handheld
