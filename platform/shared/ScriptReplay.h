// A script's buttons replayed frame by frame, shared by the front ends that
// read a script from a byte source as the game goes (the console's firmware
// through semihosting, the web page through its host). The whole script is
// checked first, so that a typo on its last line stops the run before the
// first frame; then it is read again from the start, one change ahead of the
// game, so that a script of any length needs only this object. No heap.
//
//   Script::Replay replay("moves.txt");
//   if (replay.check(source) != Script::Result::End) ...  // the reader's error, or a read error
//   replay.start(source);                                  // read from the start again
//   uint8_t buttons = replay.buttonsAt(frame);             // frames in increasing order
#pragma once

#include "ScriptReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Handheld::Script {

// Where a script's bytes come from.
class ByteSource {
public:
    // Goes back to the first byte; false when the source cannot be read again.
    virtual bool rewind() = 0;
    // Up to `size` bytes into `out`: how many, 0 at the end, < 0 on a read error.
    virtual int32_t read(char* out, size_t size) = 0;

protected:
    ~ByteSource() = default;
};

class Replay {
public:
    explicit Replay(const char* name) : name_(name) {}

    // Reads the whole script from the start of `source`: End when it is good
    // (its seed line then shows in hasSeed() and seed()), Error with the
    // reader's message in formatError(), NeedMore when the source failed.
    Result check(ByteSource& source);
    // Starts the replay from the start of `source`, which must stay alive;
    // false when the source cannot be read again.
    bool start(ByteSource& source);
    // The buttons down in `frame`; frames are asked in increasing order.
    uint8_t buttonsAt(uint64_t frame);

    bool hasSeed() const { return hasSeed_; }
    uint32_t seed() const { return seed_; }
    // The source failed during the replay (the text itself was checked).
    bool readFailed() const { return readFailed_; }
    void formatError(char* out, size_t size) const { reader_->formatError(out, size); }

private:
    Result pull(ByteSource& source, ButtonChange& change);
    void advance();

    const char* name_;
    std::optional<Reader> reader_;
    ByteSource* source_ = nullptr;
    char chunk_[256];
    ButtonChange next_{};
    bool pending_ = false, hasSeed_ = false, readFailed_ = false;
    uint32_t seed_ = 0;
    uint8_t current_ = 0;
};

}  // namespace Handheld::Script
