// Reads input scripts line by line from a byte stream; see ScriptReader.h.
// Only the first three fields of a line are kept, each up to 32 characters:
// every valid line fits, and an overlong field is wrong whatever its end.
#include "ScriptReader.h"

#include <cstring>

namespace Firmware {

namespace {

// Turns a script's bytes into button changes, one per call of next(), and stops for good at the
// first mistake. Bytes come through a small refillable buffer, readLine() cuts them into at most
// three fields, and next() checks those against what earlier lines left behind: the last frame,
// and the line numbers of the seed and of the first frame, where 0 means none yet. A letter's
// place in the string below is its bit number in the result.
constexpr char buttonLetters[] = "LURDABC";

bool isBlank(int c) { return c == ' ' || c == '\t'; }

// Decimal digits only, no sign, at most `max`.
bool parseDecimal(const char* text, size_t length, uint64_t max, uint64_t& out) {
    if (length == 0) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit > max without overflowing. For max 4294967295 and value
        // 429496729, digit 5 gives the limit 429496729 and passes; digit 6 gives 429496728 and is
        // refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool allDigits(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

// Bytes come back as 0 to 255, so the negative answers cannot be mistaken for data. Once the
// source has reported its end, it is not read again.
int ScriptReader::nextByte() {
    if (pos_ == filled_) {
        if (ended_) return -1;
        const int32_t n = source_.read(buffer_, sizeof buffer_);
        if (n < 0) return -2;
        if (n == 0) {
            ended_ = true;
            return -1;
        }
        pos_ = 0;
        filled_ = static_cast<size_t>(n);
    }
    return buffer_[pos_++];
}

// One line into fields_; false at the end of the script (no line left) or on
// a read error (broken_).
bool ScriptReader::readLine(int& fieldCount) {
    fieldCount = 0;
    int c = nextByte();
    if (c == -1) return false;
    // Counted only when a byte was there, so a last line without a newline has a number but the
    // end of the script does not.
    ++lineNumber_;
    bool inField = false;
    for (; c >= 0 && c != '\n'; c = nextByte()) {
        if (isBlank(c)) {
            inField = false;
            continue;
        }
        if (!inField) {
            inField = true;
            // The count stays at 3, which is enough for next() to refuse the line, unless it is a
            // comment.
            if (fieldCount == 3) {
                // Past the third field nothing more is needed; skip to the end.
                while (c >= 0 && c != '\n') c = nextByte();
                break;
            }
            fields_[fieldCount++] = Field{{}, 0, false};
        }
        Field& f = fields_[fieldCount - 1];
        if (f.length < fieldCapacity) {
            f.text[f.length++] = static_cast<char>(c);
        } else {
            f.cut = true;
        }
    }
    // A line broken off by a read error is dropped, not parsed as if it were whole.
    if (c == -2) {
        broken_ = true;
        return false;
    }
    // Trailing carriage returns (and blanks between them) belong to the line
    // end, as editors on other systems write it.
    while (fieldCount > 0) {
        Field& last = fields_[fieldCount - 1];
        // The kept characters do not reach the end of a cut field, so a carriage return among them
        // is not a trailing one.
        if (last.cut) break;
        while (last.length > 0 && last.text[last.length - 1] == '\r') --last.length;
        if (last.length > 0) break;
        // A field of carriage returns alone disappears: '12 RA' followed by a blank and a carriage
        // return goes from three fields to two, and a line with only a carriage return counts as
        // blank.
        --fieldCount;
    }
    return true;
}

// why_ must hold the reason already. Setting final_ makes each later next() answer Error again
// with the same message.
ScriptReader::Result ScriptReader::fail() {
    error_.clear();
    error_.add("voran: ").add(name_).add(":").add(lineNumber_).add(": ").add(why_.c_str());
    final_ = Result::Error;
    return final_;
}

ScriptReader::Result ScriptReader::next(ButtonChange& change) {
    // Change doubles as the mark for a script still being read; only End and Error are ever stored
    // later.
    if (final_ != Result::Change) return final_;
    for (;;) {
        int count = 0;
        if (!readLine(count)) {
            if (broken_) {
                error_.clear();
                error_.add("voran: --input: cannot read '").add(name_).add("'");
                final_ = Result::Error;
                return final_;
            }
            final_ = Result::End;
            return final_;
        }
        // Only a '#' that starts the first field makes a comment: '12 RA #x' is refused for its
        // third field.
        if (count == 0 || fields_[0].text[0] == '#') continue;
        why_.clear();
        const Field& first = fields_[0];
        const auto quotedField = [this](const Field& f) -> Text& {
            why_.add("'").add(f.text, f.length);
            if (f.cut) why_.add("...");
            return why_.add("'");
        };

        if (!first.cut && first.length == 4 && std::memcmp(first.text, "seed", 4) == 0) {
            if (seedLine_) {
                why_.add("a second seed line (the first is line ").add(seedLine_).add(")");
                return fail();
            }
            if (firstFrameLine_) {
                why_.add("the seed line must come before the first frame line (line ").add(firstFrameLine_).add(")");
                return fail();
            }
            uint64_t value = 0;
            // The count is tested first, because with one field fields_[1] may still hold text
            // from an earlier line.
            if (count != 2 || fields_[1].cut || !parseDecimal(fields_[1].text, fields_[1].length, 0xFFFFFFFFu, value)) {
                why_.add("write the seed as 'seed N' with N from 0 to 4294967295");
                return fail();
            }
            seed_ = static_cast<uint32_t>(value);
            seedLine_ = lineNumber_;
            continue;
        }

        uint64_t frame = 0;
        if (first.cut || !parseDecimal(first.text, first.length, UINT64_MAX, frame)) {
            // Digits alone can fail only by size, so 18446744073709551616 is called too large,
            // while 12x is called no frame number.
            if (allDigits(first.text, first.length)) {
                why_.add("frame ").add(first.text, first.length);
                if (first.cut) why_.add("...");
                why_.add(" is too large");
            } else {
                quotedField(first).add(" is not a frame number (lines are 'FRAME BUTTONS' or 'seed N')");
            }
            return fail();
        }
        if (count == 1) {
            why_.add("frame ").add(frame).add(" has no buttons (write '-' for none)");
            return fail();
        }
        if (count > 2) {
            why_.add("unexpected ");
            quotedField(fields_[2]).add(" after the buttons of frame ").add(frame);
            return fail();
        }
        // Without haveFrame_, a script starting at frame 0 would be refused, as lastFrame_ is 0
        // from the start.
        if (haveFrame_ && frame <= lastFrame_) {
            why_.add("frame ").add(frame).add(" is not after frame ").add(lastFrame_);
            return fail();
        }

        const Field& b = fields_[1];
        uint8_t buttons = 0;
        // Needs no check for a cut field: there are seven letters, so by the eighth character one
        // is unknown or repeated.
        if (!(b.length == 1 && !b.cut && b.text[0] == '-')) {
            for (size_t i = 0; i < b.length; ++i) {
                const char c = b.text[i];
                const char* at = std::strchr(buttonLetters, c);
                // strchr also finds the string's terminating zero, so a zero byte in the script
                // has to be refused separately.
                if (!at || c == 0) {
                    if (c == '-') {
                        why_.add("'-' stands alone: it cannot be mixed with buttons in ");
                    } else {
                        why_.add("unknown button ").quoted(&c, 1).add(" in ");
                    }
                    quotedField(b);
                    if (c != '-') why_.add(" (write '-' or capital letters from LURDABC)");
                    return fail();
                }
                // For RA, R is at index 2 and A at 4, which gives 4 + 16 = 20.
                const auto bit = static_cast<uint8_t>(1u << (at - buttonLetters));
                if (buttons & bit) {
                    why_.add("button ").quoted(&c, 1).add(" is given twice in ");
                    quotedField(b);
                    return fail();
                }
                buttons = static_cast<uint8_t>(buttons | bit);
            }
        }
        // Recorded once the whole line has passed, like the frame below; change is likewise
        // written only for a valid line.
        if (!firstFrameLine_) firstFrameLine_ = lineNumber_;
        haveFrame_ = true;
        lastFrame_ = frame;
        change = ButtonChange{frame, buttons};
        return Result::Change;
    }
}

}  // namespace Firmware
