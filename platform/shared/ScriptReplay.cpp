// The replay of a checked script (see ScriptReplay.h).
#include "ScriptReplay.h"

namespace Handheld::Script {

// Refills chunk_ only once the reader has used up every byte in it, since the reader points into
// it; NeedMore returned from here therefore means a failed read.
Result Replay::pull(ByteSource& source, ButtonChange& change) {
    Result r;
    while ((r = reader_->next(change)) == Result::NeedMore) {
        const int32_t n = source.read(chunk_, sizeof chunk_);
        if (n < 0) return Result::NeedMore;  // the caller reports the source's failure
        if (n == 0)
            reader_->finish();
        else
            reader_->feed(chunk_, static_cast<size_t>(n));
    }
    return r;
}

Result Replay::check(ByteSource& source) {
    reader_.emplace(name_);
    if (!source.rewind()) return Result::NeedMore;
    ButtonChange change{};
    Result r;
    while ((r = pull(source, change)) == Result::Change) {}
    if (r == Result::End) {
        // Copied out because start() replaces the reader, and the seed it had read goes with it.
        hasSeed_ = reader_->hasSeed();
        seed_ = reader_->seed();
    }
    return r;
}

bool Replay::start(ByteSource& source) {
    source_ = &source;
    pending_ = readFailed_ = false;
    current_ = 0;
    reader_.emplace(name_);
    if (!source.rewind()) return !(readFailed_ = true);
    advance();
    return !readFailed_;
}

void Replay::advance() {
    const Result r = pull(*source_, next_);
    pending_ = r == Result::Change;
    // The text was checked whole, so only the source can fail here.
    if (r == Result::NeedMore || r == Result::Error) readFailed_ = true;
}

uint8_t Replay::buttonsAt(uint64_t frame) {
    // A loop, since a jump in frames can pass several changes. With "0 -" and "12 RA", frames 0 to
    // 11 give 0 and frame 12 gives 20 (bits 2 and 4).
    while (pending_ && next_.frame <= frame) {
        current_ = next_.buttons;
        advance();
    }
    return current_;
}

}  // namespace Handheld::Script
