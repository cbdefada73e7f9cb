// The one reader of Voran's input scripts, shared by every front end (the
// headless runner and the window through the host's files, the console's
// firmware, the web page). It is portable and needs no heap: bytes are fed in
// as they come, in pieces of any size, and button changes are pulled out one
// at a time, so a script of any length needs only this object.
//
//   # comment                 blank lines and '#' lines are ignored
//   seed 42                   optional, at most once, before any frame line
//   0 -                       FRAME BUTTONS, frames strictly increasing
//   12 RA   # jump            BUTTONS is '-' or letters from LURDABC
//   frames 140                optional, last: the session was 140 frames long
//
// A '#' that starts a word starts a comment to the end of the line, after
// a line's content too ("12 RA # jump"); inside a word it is no comment
// ("12 RA#" names a button '#'). A line's buttons are down from its frame until the next line's frame; before
// the first line none is. Frame k is the k-th frame the game was given.
//
// The reader is strict about the lines it keeps (a typo in a replay should
// stop the run, not press the wrong buttons) and lenient about whitespace and
// line ends, which editors change without asking. Only the first three fields
// of a line are kept, each up to 32 characters: every valid line fits, and an
// overlong field is wrong whatever its end (messages show it cut, with "...").
//
//   Script::Reader reader("moves.txt");
//   reader.feed(bytes, size);  ...  reader.finish();   // as the bytes come
//   for (Script::ButtonChange c; reader.next(c) == Script::Result::Change;) use(c);
//   if (reader.failed()) { char m[300]; reader.formatError(m, sizeof m); show(m); }
//                        // "voran: moves.txt:7: frame 12 is not after frame 12"
#pragma once

#include "Text.h"

#include <cstddef>
#include <cstdint>

namespace Handheld::Script {

// The buttons' letters in bit order: bit n of a button state is letter n.
inline constexpr char buttonLetters[] = "LURDABC";

struct ButtonChange {
    uint64_t frame;
    uint8_t buttons;  // bit n = button n: 0 LEFT, 1 UP, 2 RIGHT, 3 DOWN, 4 A, 5 B, 6 C
};

// Writes the letters of `buttons` in LURDABC order, or "-" for none, with a
// terminating 0 (at most 8 bytes); returns the number of letters.
size_t formatButtons(uint8_t buttons, char (&out)[8]);

enum class Result {
    Change,    // the next button change is in the argument of next()
    NeedMore,  // every byte fed so far is read: feed() more, or finish()
    End,       // finish() was called and the whole script is read
    Error,     // the script is refused: see error(); stays so
};

class Reader {
public:
    // `name` is what messages call the script; it must outlive the reader.
    explicit Reader(const char* name) : name_(name) {}

    // The next bytes of the script. The reader keeps the pointer, not the
    // bytes: they must stay where they are until next() answers NeedMore.
    void feed(const char* data, size_t size);
    // There are no more bytes: a last line without a line end is read too.
    void finish() { finished_ = true; }

    // The next frame line's change. A seed line before it is taken on the
    // way and shows in hasSeed()/seed().
    Result next(ButtonChange& change);

    bool failed() const { return result_ == Result::Error; }
    // The whole message, "voran: NAME:LINE: REASON", into `out` as far as
    // `capacity` allows (always terminated when capacity > 0); returns its
    // full length, so formatError(nullptr, 0) sizes a buffer for it.
    size_t formatError(char* out, size_t capacity) const;
    // Its parts, for a front end that shows them its own way.
    uint64_t errorLine() const { return failed() ? line_ : 0; }
    const char* reason() const { return reason_.c_str(); }
    const char* name() const { return name_; }

    bool hasSeed() const { return seedLine_ != 0; }
    uint32_t seed() const { return seed_; }
    // The session's length from a "frames N" line, if the script has one.
    bool hasLength() const { return lengthLine_ != 0; }
    uint64_t length() const { return length_; }

private:
    static constexpr size_t fieldCapacity = 32;  // longer fields are only ever wrong
    struct Field {
        char text[fieldCapacity];
        size_t length;  // characters kept
        bool cut;       // the field was longer than fieldCapacity
    };

    void take(char c);
    void endLine();
    bool lineDone(ButtonChange& change);  // false when the line gave no change
    void fail();
    void addQuoted(const Field& f);

    const char* name_;
    const char* data_ = nullptr;
    size_t size_ = 0;
    bool finished_ = false;

    // The line being read.
    Field fields_[3] = {};
    int fieldCount_ = 0;
    bool inField_ = false, skipping_ = false, comment_ = false, lineOpen_ = false, lineReady_ = false;

    uint64_t line_ = 0, seedLine_ = 0, firstFrameLine_ = 0, lengthLine_ = 0, length_ = 0;
    uint32_t seed_ = 0;
    bool haveFrame_ = false;
    uint64_t lastFrame_ = 0;
    Result result_ = Result::NeedMore;
    Text reason_;  // at most about 100 characters: fields are cut at 32
};

}  // namespace Handheld::Script
