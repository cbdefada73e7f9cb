// Tests of what every front end shares: the input-script reader fed in pieces
// of every size, the table of refused scripts with each message and line, the
// decimal parser and the virtual clock.
#include "Decimal.h"
#include "ScriptReader.h"
#include "ScriptReplay.h"
#include "VirtualClock.h"

#include "support/RefusedScripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace Handheld;

namespace {

// What one complete reading of a script leaves behind. For a refused script `changes` still holds
// the changes that came before the bad line, because the reader hands them out as it goes.
struct Outcome {
    std::vector<std::pair<uint64_t, uint8_t>> changes;
    bool hasSeed = false;
    uint32_t seed = 0;
    bool failed = false;
    uint64_t line = 0;
    std::string reason, message;
};

// Feeds `text` in pieces of `piece` bytes (0: all at once), pulling the
// changes as they come, as a front end streaming a file does.
Outcome readInPieces(const std::string& text, size_t piece) {
    Script::Reader reader("moves.txt");
    Outcome out;
    size_t fed = 0;
    for (;;) {
        Script::ButtonChange c{};
        const Script::Result r = reader.next(c);
        if (r == Script::Result::Change) {
            out.changes.emplace_back(c.frame, c.buttons);
        } else if (r == Script::Result::NeedMore) {
            // With all bytes fed, finish() tells the reader that nothing more will come, so a last
            // line without a line end can be read. Without it the loop would go on feeding zero
            // bytes and never end.
            if (fed == text.size()) {
                reader.finish();
                continue;
            }
            // The smaller of the two sizes keeps the last piece inside the text: 12 bytes in
            // pieces of 5 go in as 5, 5 and 2.
            const size_t n = piece == 0 ? text.size() - fed : std::min(piece, text.size() - fed);
            reader.feed(text.data() + fed, n);
            fed += n;
        } else {
            break;
        }
    }
    out.hasSeed = reader.hasSeed();
    out.seed = reader.seed();
    out.failed = reader.failed();
    out.line = reader.errorLine();
    out.reason = reader.reason();
    // The first call has no buffer and only gives the message's length, without the terminator.
    // The second may claim one byte more than size() because a std::string keeps room for its
    // closing zero. With no error the length is 0 and the message stays empty.
    out.message.resize(reader.formatError(nullptr, 0));
    reader.formatError(out.message.data(), out.message.size() + 1);
    return out;
}

// Makes line ends and tabs visible in failure messages, so that a script of several lines prints
// on one.
std::string shown(const std::string& text) {
    std::string s;
    for (char c : text) s += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    return s;
}

}  // namespace

TEST(ScriptReader, EveryRefusedScriptGivesItsLineAndReasonHoweverItIsFed) {
    for (const RefusedScript& c : refusedScripts()) {
        // Pieces of one byte split every word and every \r\n pair between two feeds; 2 and 5 put
        // the cuts elsewhere. The outcome must not depend on where they fall.
        for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
            const Outcome o = readInPieces(c.text, piece);
            ASSERT_TRUE(o.failed) << shown(c.text) << " in pieces of " << piece;
            EXPECT_EQ(o.line, uint64_t(c.line)) << shown(c.text);
            EXPECT_EQ(o.reason, c.reason) << shown(c.text) << " in pieces of " << piece;
            EXPECT_EQ(o.message, "voran: moves.txt:" + std::to_string(c.line) + ": " + c.reason);
        }
    }
}

TEST(ScriptReader, AcceptedScriptReadsTheSameInPiecesOfAnySize) {
    const std::string text =
        "# a replay\r\n\r\n   \t\r\n  # indented comment\n"
        "seed\t42  \r\n5 LA\r\n\n9\t\t-\t\r\n  12   CBDRUL \n"
        "13 R\r\r\n# a comment long enough to pass the 32 characters a field keeps\n"
        "40 R";  // no line end at the end
    // LEFT is bit 0 and A bit 4, so LA is 1 | 16. The letters may come in any order: CBDRUL is 64
    // + 32 + 8 + 4 + 2 + 1 = 0x6f, every button but A. The line for frame 40 holds the same button
    // as frame 13 and is still handed out as a change.
    const std::vector<std::pair<uint64_t, uint8_t>> expected = {{5, 1 | 16}, {9, 0}, {12, 0x6f}, {13, 4}, {40, 4}};
    // Growing the piece a byte at a time moves the cuts through the text; 0 and text.size() both
    // feed it whole.
    for (size_t piece = 0; piece <= text.size(); ++piece) {
        const Outcome o = readInPieces(text, piece);
        ASSERT_FALSE(o.failed) << "pieces of " << piece << ": " << o.message;
        EXPECT_EQ(o.changes, expected) << "pieces of " << piece;
        EXPECT_TRUE(o.hasSeed);
        EXPECT_EQ(o.seed, 42u);
        EXPECT_EQ(o.message, "") << "no error, no message";
    }
}

TEST(ScriptReader, CommentsFollowContentWhereAWordStartsWithAHash) {
    const Outcome o = readInPieces("seed 7 # the seed\n0 - #none\n3 RA\t# right and A\n4 -#\n", 1);
    ASSERT_TRUE(o.failed) << "'-#' is a word with a hash inside, not a comment";
    EXPECT_EQ(o.line, 4u);
    const Outcome ok = readInPieces("seed 7 # the seed\n0 - #none\n3 RA\t# right and A\n4 - #\r\n", 1);
    ASSERT_FALSE(ok.failed) << ok.message;
    EXPECT_EQ(ok.seed, 7u);
    EXPECT_EQ(ok.changes, (std::vector<std::pair<uint64_t, uint8_t>>{{0, 0}, {3, 4 | 16}, {4, 0}}));
}

// The example the README gives is a script the reader takes as it stands.
TEST(ScriptReader, TheReadmeExampleReadsAsItSays) {
    std::ifstream in(std::string(VORAN_SOURCE_DIR) + "/README.md");
    std::string text, line;
    bool inSection = false, inBlock = false;
    while (std::getline(in, line)) {
        // rfind at position 0 asks whether the line starts with the text, so an opening fence may
        // carry a language name. The first fence after the heading opens the example and the next
        // one ends the search.
        if (line.rfind("### Input scripts", 0) == 0) inSection = true;
        else if (inSection && line.rfind("```", 0) == 0) {
            if (inBlock) break;
            inBlock = true;
        } else if (inBlock) {
            // getline drops the line end, which the script needs back to keep its lines apart.
            text += line + "\n";
        }
    }
    // A README that can't be opened ends up here too. An empty script is accepted by the reader,
    // so it has to be caught before the reading.
    ASSERT_FALSE(text.empty()) << "no example under '### Input scripts' in README.md";
    const Outcome o = readInPieces(text, 0);
    ASSERT_FALSE(o.failed) << o.message << "\n" << text;
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.changes, (std::vector<std::pair<uint64_t, uint8_t>>{{0, 0}, {30, 4 | 16}, {31, 0}}));
}

TEST(ScriptReader, EmptyScriptsEndAtOnceAndEndAndErrorLast) {
    for (const char* text : {"", "\n\n", "# nothing\n", "seed 3", "\r\n \t\n"}) {
        const Outcome o = readInPieces(text, 0);
        EXPECT_FALSE(o.failed) << shown(text);
        EXPECT_TRUE(o.changes.empty()) << shown(text);
    }
    Script::Reader done("a");
    done.finish();
    Script::ButtonChange c{};
    EXPECT_EQ(done.next(c), Script::Result::End);
    done.feed("0 L\n", 4);  // bytes after the end are not read
    EXPECT_EQ(done.next(c), Script::Result::End);

    Script::Reader bad("b");
    // The good first line is handed out before the bad second one is met. A caller that acts on
    // changes as they come may therefore have acted on part of a script that is refused later.
    bad.feed("0 L\nx\n1 R\n", 10);
    EXPECT_EQ(bad.next(c), Script::Result::Change);
    EXPECT_EQ(bad.next(c), Script::Result::Error);
    bad.feed("2 U\n", 4);
    bad.finish();
    EXPECT_EQ(bad.next(c), Script::Result::Error) << "a refused script stays refused";
    EXPECT_EQ(bad.errorLine(), 2u);
}

TEST(ScriptReader, MessagesAreCutToTheBufferAndStillTerminated) {
    Script::Reader reader("moves.txt");
    reader.feed("0 LL\n", 5);
    reader.finish();
    Script::ButtonChange c{};
    ASSERT_EQ(reader.next(c), Script::Result::Error);
    const std::string whole = "voran: moves.txt:1: button 'L' is given twice in 'LL'";
    // The length returned is that of the whole message, whatever the buffer holds, so a caller can
    // tell a cut message by comparing it with the buffer's size.
    EXPECT_EQ(reader.formatError(nullptr, 0), whole.size());
    char small[12];
    // Filled with a non-zero byte, so the terminator found below must have been written by
    // formatError. Twelve bytes leave room for 11 characters, "voran: move".
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(reader.formatError(small, sizeof small), whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, sizeof small - 1));
}

TEST(ScriptReader, ButtonLettersRoundTripForEveryState) {
    std::string text;
    for (unsigned b = 0; b < 128; ++b) {
        // Seven letters at most, and the terminator.
        char letters[8];
        const size_t n = Script::formatButtons(uint8_t(b), letters);
        EXPECT_EQ(n, std::strlen(letters));
        // The mask doubles as the frame number, which keeps the frames rising and puts state b at
        // index b of the changes. Mask 5, for example, gives the line "5 LR".
        text += std::to_string(b) + " " + letters + "\n";
    }
    const Outcome o = readInPieces(text, 3);
    ASSERT_FALSE(o.failed) << o.message;
    ASSERT_EQ(o.changes.size(), 128u);
    for (unsigned b = 0; b < 128; ++b) EXPECT_EQ(o.changes[b].second, b);
    char letters[8];
    Script::formatButtons(0, letters);
    EXPECT_STREQ(letters, "-");
    Script::formatButtons(0x7f, letters);
    EXPECT_STREQ(letters, "LURDABC");
}

// A script's bytes from memory, in pieces of `piece` bytes, failing once
// `failAt` bytes have been read (never when it is past the end).
class MemorySource final : public Handheld::Script::ByteSource {
public:
    MemorySource(std::string text, size_t piece, size_t failAt = std::string::npos)
        : text_(std::move(text)), piece_(piece), failAt_(failAt) {}
    bool rewind() override {
        at_ = 0;
        ++rewinds;
        return true;
    }
    int32_t read(char* out, size_t size) override {
        // Tested before the copy, so a read that starts below `failAt` may run past it; with
        // pieces of one byte exactly `failAt` bytes come through. The default is never reached.
        if (at_ >= failAt_) return -1;
        // `at_` never passes the end of the text, so the subtraction can't wrap; at the end the
        // read returns 0, which is distinct from the -1 of a failure.
        const size_t n = std::min({size, piece_, text_.size() - at_});
        std::memcpy(out, text_.data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int rewinds = 0;

private:
    std::string text_;
    size_t piece_, at_ = 0, failAt_;
};

TEST(ScriptReplay, ChecksTheWholeScriptThenGivesEachFramesButtons) {
    using Handheld::Script::Result;
    // Buttons stay down until the next line changes them: UA, 2 + 16 = 0x12, holds in frames 10
    // and 11 and ends at 12. Frames after the last line keep its state.
    const std::string text = "seed 9\n0 -\n3 R\n4 -\n10 UA  # jump\n12 -\n";
    // Frame: buttons as a mask of LEFT UP RIGHT DOWN A B C.
    const std::vector<uint8_t> expected = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0x12, 0x12, 0, 0, 0};
    for (size_t piece : {size_t{1}, size_t{3}, size_t{256}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        MemorySource source(text, piece);
        Handheld::Script::Replay replay("moves.txt");
        ASSERT_EQ(replay.check(source), Result::End);
        EXPECT_TRUE(replay.hasSeed());
        EXPECT_EQ(replay.seed(), 9u);
        ASSERT_TRUE(replay.start(source));
        // The source is gone through twice, once for the check and once for the replay, so it must
        // be able to start over.
        EXPECT_EQ(source.rewinds, 2);
        for (size_t frame = 0; frame < expected.size(); ++frame)
            EXPECT_EQ(replay.buttonsAt(frame), expected[frame]) << "frame " << frame;
        EXPECT_FALSE(replay.readFailed());
    }
}

TEST(ScriptReplay, ABadLineOrASourceThatFailsIsReported) {
    using Handheld::Script::Result;
    MemorySource bad("0 -\n5 R\n5 L\n", 4);
    Handheld::Script::Replay refused("moves.txt");
    ASSERT_EQ(refused.check(bad), Result::Error);
    char message[200];
    refused.formatError(message, sizeof message);
    EXPECT_STREQ(message, "voran: moves.txt:3: frame 5 is not after frame 5");

    // The source gives "0 -" and then fails. check() reports this as NeedMore, apart from the
    // Error of a bad line, so a caller must not take "not Error" to mean that the script is good.
    MemorySource broken("0 -\n5 R\n", 1, 3);
    Handheld::Script::Replay unread("moves.txt");
    EXPECT_EQ(unread.check(broken), Result::NeedMore);
}

TEST(Decimal, DigitsOnlyUpToTheLimit) {
    constexpr uint64_t u64 = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    // The limit itself is allowed. 18446744073709551616 and 18446744073709551619 would wrap to 0
    // and 3 in 64 bits, both within the limit, so a comparison made only after the overflow would
    // let them pass.
    const Case cases[] = {
        {"0", 0, true, 0},           {"7", 6, false, 0},          {"6", 6, true, 6},
        {"007", 10, true, 7},        {"4294967295", 4294967295u, true, 4294967295u},
        {"4294967296", 4294967295u, false, 0},                    {"18446744073709551615", u64, true, u64},
        {"18446744073709551616", u64, false, 0},                  {"99999999999999999999", u64, false, 0},
        {"18446744073709551619", u64, false, 0},                  {"18446744073709551620", u64, false, 0},
        {"184467440737095516150", u64, false, 0},                 {"1844674407370955161", u64 / 10, true, u64 / 10},
        {"", u64, false, 0},         {"-1", u64, false, 0},       {"+1", u64, false, 0},
        {" 1", u64, false, 0},       {"1 ", u64, false, 0},       {"1e3", u64, false, 0},
        {"0x1", u64, false, 0},      {"32", 32, true, 32},        {"33", 32, false, 0},
    };
    for (const Case& c : cases) {
        // A start value that no case expects, so a write by a refused parse shows.
        uint64_t out = 12345;
        EXPECT_EQ(parseDecimal(c.text, c.max, out), c.ok) << '"' << c.text << "\" max " << c.max;
        EXPECT_EQ(out, c.ok ? c.value : 12345u) << '"' << c.text << "\": a refused number leaves the value alone";
    }
    EXPECT_TRUE(allDigits("0123456789"));
    EXPECT_FALSE(allDigits(""));
    EXPECT_FALSE(allDigits("12a"));
}

TEST(VirtualClock, JumpsAheadNeverBackAndKeepsGoingPastTheWrap) {
    VirtualClock clock;
    EXPECT_EQ(clock.millis(), 0u);
    // One clock runs through all the steps, so their order matters. Times compare modulo 2^32:
    // from 4294967290, 45 is 51 ms ahead, while from 45, 4294967295 is 46 ms behind. Each jump
    // ahead here is shorter than 2^31 ms, half the clock's range.
    const std::pair<uint32_t, uint32_t> steps[] = {
        {2000000000u, 2000000000u},  // never sleeps, however far ahead
        {1999999000u, 2000000000u},  // and never goes back
        {4000000000u, 4000000000u}, {4294967290u, 4294967290u},
        {45u, 45u},                  // the next frame's time after the 32-bit clock wrapped
        {4294967295u, 45u},          // just before the wrap: in the past
    };
    for (const auto& [asked, now] : steps) {
        clock.waitUntil(asked);
        EXPECT_EQ(clock.millis(), now) << "after waiting until " << asked;
    }
}
