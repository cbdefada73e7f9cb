// Reads input scripts from bytes fed in pieces; see ScriptReader.h. Each byte
// goes through take() once; a line is judged when its line end (or the end of
// the script) arrives, from the fields kept of it.
#include "ScriptReader.h"

#include "Decimal.h"

#include <cstring>
#include <string_view>

namespace Handheld::Script {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The search stops at the terminating 0 of buttonLetters, so a letter's place in the string is its
// bit: 'R' gives 2, while 'r' or '-' gives -1.
int buttonBit(char c) {
    for (int bit = 0; buttonLetters[bit]; ++bit)
        if (buttonLetters[bit] == c) return bit;
    return -1;
}

// Appends for formatError: counts everything, stores what fits.
struct Out {
    char* out;
    size_t capacity, length = 0;
    void put(const char* text) {
        // The test is `length + 1 < capacity` rather than a subtraction, so a capacity of 0 cannot
        // wrap round; nothing is then stored, and a null `out` is never touched. One byte stays
        // free for the terminating 0.
        for (; *text; ++text, ++length)
            if (length + 1 < capacity) out[length] = *text;
    }
};

}  // namespace

// Bit 7 has no letter and is ignored, so at most seven letters and the 0 fill `out` exactly. 0x14
// gives "RA" and returns 2; no buttons gives "-" and returns 1.
size_t formatButtons(uint8_t buttons, char (&out)[8]) {
    size_t n = 0;
    for (int bit = 0; buttonLetters[bit]; ++bit)
        if (buttons & (1u << bit)) out[n++] = buttonLetters[bit];
    if (n == 0) out[n++] = '-';
    out[n] = 0;
    return n;
}

// Replaces the piece outright, so bytes of an earlier one not yet read would be lost. The state of
// an open line is kept, so a line may span pieces.
void Reader::feed(const char* data, size_t size) {
    data_ = data;
    size_ = size;
}

void Reader::take(char c) {
    // A line opens at its first byte, not at the line end before it. An empty line is therefore
    // counted, but a script that ends in '\n' leaves no extra line open for next() to judge.
    if (!lineOpen_) {
        lineOpen_ = true;
        ++line_;
        fieldCount_ = 0;
        inField_ = skipping_ = comment_ = false;
    }
    // Tested before comment_ and skipping_, because a line end closes those states too.
    if (c == '\n') {
        lineReady_ = true;
        return;
    }
    if (comment_) return;
    if (isBlank(c)) {
        inField_ = false;
        return;
    }
    if (skipping_) return;
    if (!inField_ && c == '#') {
        // A '#' that starts a field starts a comment, after content too.
        comment_ = true;
        return;
    }
    if (!inField_) {
        inField_ = true;
        if (fieldCount_ == 3) {
            // Past the third field nothing more is needed: the line is wrong.
            skipping_ = true;
            return;
        }
        fields_[fieldCount_++] = Field{{}, 0, false};
    }
    Field& f = fields_[fieldCount_ - 1];
    // Bytes past the 32nd are dropped and only `cut` remembers them, so code that compares or
    // parses a field has to look at `cut` as well.
    if (f.length < fieldCapacity) {
        f.text[f.length++] = c;
    } else {
        f.cut = true;
    }
}

// Callers fill reason_ first. line_ stays at the refused line for the message, and the caller's
// bytes are let go, since next() answers Error from here on without reading.
void Reader::fail() {
    result_ = Result::Error;
    data_ = nullptr;
    size_ = 0;
}

size_t Reader::formatError(char* out, size_t capacity) const {
    Out o{out, capacity};
    if (failed()) {
        Text line;
        line.add(line_);
        o.put("voran: ");
        for (const char* c = name_; *c; ++c) {
            char shown[5];
            escapeByte(static_cast<unsigned char>(*c), shown);
            o.put(shown);
        }
        o.put(":");
        o.put(line.c_str());
        o.put(": ");
        o.put(reason_.c_str());
    }
    // A message that does not fit gets its 0 in the last byte: with capacity 10 and length 25 that
    // is out[9]. Without a failure the result is an empty string.
    if (capacity > 0) out[o.length < capacity ? o.length : capacity - 1] = 0;
    return o.length;
}

void Reader::addQuoted(const Field& f) {
    reason_.add("'").escaped(f.text, f.length);
    if (f.cut) reason_.add("...");
    reason_.add("'");
}

// Judges the fields take() kept. False means either a line without a change or a refused one, so
// next() checks failed() afterwards. The shared checks come first, then the keywords, then the
// frame line.
bool Reader::lineDone(ButtonChange& change) {
    lineOpen_ = lineReady_ = false;
    // Trailing carriage returns (and blanks between them) belong to the line
    // end, as editors on other systems write it. A line cut short after its
    // third field goes on past it, so its end is not the third field's.
    while (fieldCount_ > 0 && !skipping_) {
        // "12 RA\r" becomes "12" and "RA"; in "12 RA \r" the third field shrinks to nothing and is
        // dropped, which leaves the same two.
        Field& last = fields_[fieldCount_ - 1];
        if (last.cut) break;
        while (last.length > 0 && last.text[last.length - 1] == '\r') --last.length;
        if (last.length > 0) break;
        --fieldCount_;
    }
    // Blank lines and lines with only a comment end here, before the lengthLine_ check, so they
    // may still follow the frames line.
    if (fieldCount_ == 0) return false;

    reason_.clear();
    // Two ways an editor saves a script that reads as nonsense field by
    // field; they are named for what they are.
    if (line_ == 1 && fields_[0].length >= 3 && std::memcmp(fields_[0].text, "\xEF\xBB\xBF", 3) == 0) {
        reason_.add("the script starts with a byte-order mark (save it as plain text without one)");
        fail();
        return false;
    }
    for (int i = 0; i < fieldCount_; ++i) {
        // Trailing carriage returns are gone by now, so one found here has text after it: "0 -\r5
        // R" arrives as a single line whose second field is "-\r5".
        if (std::memchr(fields_[i].text, '\r', fields_[i].length)) {
            reason_.add("the lines end in a carriage return alone (save the script with LF or CRLF line ends)");
            fail();
            return false;
        }
    }
    const Field& first = fields_[0];
    const std::string_view firstText(first.text, first.length);
    if (lengthLine_) {
        reason_.add("nothing may follow the frames line (line ").add(lengthLine_).add(")");
        fail();
        return false;
    }
    if (!first.cut && firstText == "seed") {
        if (seedLine_) {
            reason_.add("a second seed line (the first is line ").add(seedLine_).add(")");
            fail();
            return false;
        }
        if (firstFrameLine_) {
            reason_.add("the seed line must come before the first frame line (line ").add(firstFrameLine_).add(")");
            fail();
            return false;
        }
        uint64_t value = 0;
        if (fieldCount_ != 2 || skipping_ || fields_[1].cut ||
            !parseDecimal(std::string_view(fields_[1].text, fields_[1].length), 0xFFFFFFFFu, value)) {
            reason_.add("write the seed as 'seed N' with N from 0 to 4294967295");
            fail();
            return false;
        }
        seed_ = static_cast<uint32_t>(value);
        seedLine_ = line_;
        return false;
    }

    if (!first.cut && firstText == "frames") {
        uint64_t value = 0;
        if (fieldCount_ != 2 || skipping_ || fields_[1].cut ||
            !parseDecimal(std::string_view(fields_[1].text, fields_[1].length), UINT64_MAX, value) || value == 0) {
            reason_.add("write the length as 'frames N' with N from 1 to 18446744073709551615");
            fail();
            return false;
        }
        // Frames count from 0, so a length of 140 accepts 139 as the last frame and refuses 140.
        if (haveFrame_ && lastFrame_ >= value) {
            reason_.add("frame ").add(lastFrame_).add(" is past the script's length of ").add(value).add(" frames");
            fail();
            return false;
        }
        length_ = value;
        lengthLine_ = line_;
        return false;
    }

    uint64_t frame = 0;
    if (first.cut || !parseDecimal(firstText, UINT64_MAX, frame)) {
        // A number such as 18446744073709551616 fails to parse though it is all digits; telling it
        // apart here gives it a message of its own.
        if (allDigits(firstText)) {
            reason_.add("frame ").add(first.text, first.length);
            if (first.cut) reason_.add("...");
            reason_.add(" is too large");
        } else {
            addQuoted(first);
            reason_.add(" is not a frame number (lines are 'FRAME BUTTONS', 'seed N' or 'frames N')");
        }
        fail();
        return false;
    }
    if (fieldCount_ == 1) {
        reason_.add("frame ").add(frame).add(" has no buttons (write '-' for none)");
        fail();
        return false;
    }
    if (fieldCount_ > 2) {
        reason_.add("unexpected ");
        addQuoted(fields_[2]);
        reason_.add(" after the buttons of frame ").add(frame);
        fail();
        return false;
    }
    // haveFrame_ is needed because lastFrame_ starts at 0: without it a first line for frame 0
    // would be refused.
    if (haveFrame_ && frame <= lastFrame_) {
        reason_.add("frame ").add(frame).add(" is not after frame ").add(lastFrame_);
        fail();
        return false;
    }

    const Field& b = fields_[1];
    uint8_t buttons = 0;
    if (!(b.length == 1 && !b.cut && b.text[0] == '-')) {
        // `cut` needs no check of its own: there are seven letters, so by the eighth character an
        // unknown or repeated one has been refused.
        for (size_t i = 0; i < b.length; ++i) {
            const char c = b.text[i];
            const int bit = buttonBit(c);
            if (bit < 0) {
                if (c == '-') {
                    reason_.add("'-' stands alone: it cannot be mixed with buttons in ");
                    addQuoted(b);
                } else {
                    reason_.add("unknown button ").quoted(&c, 1).add(" in ");
                    addQuoted(b);
                    reason_.add(" (write '-' or capital letters from LURDABC)");
                }
                fail();
                return false;
            }
            // In "RAR" the first two letters make 0x14, and the second R finds bit 2 already set.
            if (buttons & (1u << bit)) {
                reason_.add("button ").quoted(&c, 1).add(" is given twice in ");
                addQuoted(b);
                fail();
                return false;
            }
            buttons = static_cast<uint8_t>(buttons | (1u << bit));
        }
    }
    if (!firstFrameLine_) firstFrameLine_ = line_;
    haveFrame_ = true;
    lastFrame_ = frame;
    // `change` is written only here, once every check has passed; otherwise the caller's value is
    // left alone.
    change = ButtonChange{frame, buttons};
    return true;
}

Result Reader::next(ButtonChange& change) {
    if (result_ == Result::Error || result_ == Result::End) return result_;
    for (;;) {
        while (size_ > 0) {
            // The byte is consumed before it is judged, so after a Change the next call goes on
            // right behind that line's end.
            const char c = *data_++;
            --size_;
            take(c);
            if (!lineReady_) continue;
            if (lineDone(change)) return Result::Change;
            if (failed()) return result_;
        }
        if (!finished_) return Result::NeedMore;
        // lineDone() closes the line, so if the last one gave no change, the loop comes round once
        // more and leaves here.
        if (!lineOpen_) break;
        // The last line has no line end.
        if (lineDone(change)) return Result::Change;
        if (failed()) return result_;
    }
    result_ = Result::End;
    return result_;
}

}  // namespace Handheld::Script
