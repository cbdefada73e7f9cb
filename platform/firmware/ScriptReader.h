// The input scripts of the headless runner, read on the console without a
// heap: a stream of "FRAME BUTTONS" changes taken line by line from any
// source of bytes, so that a script of any length needs only a small buffer.
//
//   # comment                 blank lines and '#' lines are ignored
//   seed 42                   optional, at most once, before any frame line
//   0 -                       FRAME BUTTONS, frames strictly increasing
//   12 RA                     BUTTONS is '-' or letters from LURDABC
//
// The rules and the messages are the host reader's (platform/host/
// InputScript.cpp), so a script that one accepts the other accepts too.
#pragma once

#include "Text.h"

#include <cstddef>
#include <cstdint>

namespace Firmware {

class ByteSource {
public:
    // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 on an error.
    virtual int32_t read(uint8_t* buffer, size_t size) = 0;

protected:
    ~ByteSource() = default;
};

struct ButtonChange {
    uint64_t frame;
    uint8_t buttons;  // bit n = button n: 0 LEFT, 1 UP, 2 RIGHT, 3 DOWN, 4 A, 5 B, 6 C
};

class ScriptReader {
public:
    enum class Result { Change, End, Error };

    // `name` is what messages call the script ("voran: moves.txt:7: ...").
    ScriptReader(ByteSource& source, const char* name) : source_(source), name_(name) {}

    // The next frame line. A seed line before it is taken on the way and
    // shows in hasSeed()/seed(). After End or Error it keeps answering so.
    Result next(ButtonChange& change);
    bool hasSeed() const { return seedLine_ != 0; }
    uint32_t seed() const { return seed_; }
    const char* error() const { return error_.c_str(); }

private:
    static constexpr size_t fieldCapacity = 32;  // longer fields are only ever wrong
    struct Field {
        char text[fieldCapacity];
        size_t length;     // characters kept
        bool cut;          // the field was longer than fieldCapacity
    };

    int nextByte();  // -1 at the end, -2 on a read error
    bool readLine(int& fieldCount);
    Result fail();

    ByteSource& source_;
    const char* name_;
    uint8_t buffer_[256];
    size_t pos_ = 0, filled_ = 0;
    bool ended_ = false, broken_ = false;
    Field fields_[3];
    uint64_t lineNumber_ = 0, seedLine_ = 0, firstFrameLine_ = 0;
    uint32_t seed_ = 0;
    bool haveFrame_ = false;
    uint64_t lastFrame_ = 0;
    Result final_ = Result::Change;
    Text why_, error_;
};

}  // namespace Firmware
