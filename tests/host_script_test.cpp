// Tests of the files a voran run reads and writes: input scripts (good and
// bad), the record that replays a session, the headless backend that drives
// them, the frame dumps (read back with libpng) and the JSON trace lines.
#include "HeadlessBackend.h"
#include "InputScript.h"
#include "PngWriter.h"
#include "Session.h"
#include "TraceJson.h"

#include "support/Buttons.h"
#include "support/Png.h"
#include "support/RefusedScripts.h"
#include "support/TempDir.h"

#include "Handheld.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Handheld;
using Host::InputScript;
using Host::Options;
using Host::Session;

namespace {

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Binary mode keeps line ends as given. The stream is a temporary that closes at the end of
    // its statement, so the text is in the file before the path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // A file that cannot be opened gives an empty string, so a missing file and an empty one read
    // alike here; fs::exists tells them apart.
    std::string read(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Takes bare names, one level deep, with leftover temporary files included. The set makes the
    // order in which the directory is read irrelevant.
    std::set<std::string> listing(const fs::path& where) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(where)) names.insert(e.path().filename().string());
        return names;
    }
    TempDir temp;
    // Bound to what temp hands out, so temp must be declared first: members are initialised in the
    // order of their declaration.
    const fs::path& dir = temp.path();
};

using namespace TestButtons;
constexpr uint8_t L = Left, U = Up, R = Right, D = Down;  // as the script letters write them

// The order in which the core uses a backend: sample at the start of each
// frame, present the finished frame, wait for the next one.
std::vector<uint8_t> drive(Port::Backend& backend, uint64_t limit) {
    static uint8_t frame[Display::bufferSize] = {};
    static uint16_t palette[16] = {};
    std::vector<uint8_t> sampled;
    // limit guards against a backend whose running() stays true. One button state is kept per
    // frame, so the size of the result is also the number of frames driven.
    while (backend.running() && sampled.size() < limit) {
        sampled.push_back(backend.sampleButtons());
        backend.present(frame, palette);
        backend.waitUntil(backend.millis() + 50);
    }
    return sampled;
}

}  // namespace

// ---------------------------------------------------------------- scripts

using ScriptFile = TempDirTest;

TEST_F(ScriptFile, ReadsSeedCommentsBlankLinesCrlfAndLooseWhitespace) {
    const std::string file = write("moves.txt",
                                   "# a replay\r\n"
                                   "\r\n"
                                   "   \t\r\n"
                                   "  # indented comment\n"
                                   "seed\t42  \r\n"
                                   "5 LA\r\n"
                                   "\n"
                                   "9\t\t-\t\r\n"
                                   "  12   CBDRUL \n"
                                   "40 R");  // no newline at the end
    InputScript script;
    std::string error;
    ASSERT_TRUE(Host::loadInputScript(file, script, error)) << error;
    EXPECT_EQ(script.seed, 42u);
    // Each change is looked up at its own frame and at the one before, where the older state must
    // still hold: 4 gives nothing, 5 and 8 give LA, 9 releases. CBDRUL shows that letters may come
    // in any order; frame 39 repeats its state as 0x6f, which is 0x7f without the 0x10 of A, and
    // so pins the bit values themselves. R holds from frame 40 up to the highest frame number.
    const std::vector<std::pair<uint64_t, uint8_t>> expected = {
        {0, 0}, {4, 0}, {5, L | A}, {8, L | A}, {9, 0}, {11, 0}, {12, L | U | R | D | B | C}, {39, 0x6f}, {40, R},
        {std::numeric_limits<uint64_t>::max(), R}};
    for (const auto& [frame, buttons] : expected) EXPECT_EQ(script.buttonsAt(frame), buttons) << "frame " << frame;
}

TEST_F(ScriptFile, EmptyAndCommentOnlyScriptsPressNothing) {
    // A seed line is no change of buttons, so the last text leaves the list empty as well, and
    // buttonsAt must cope with a list that has no entry to find.
    for (const char* text : {"", "\n\n", "# nothing\n", "seed 3\n"}) {
        InputScript script;
        std::string error;
        ASSERT_TRUE(Host::loadInputScript(write("s.txt", text), script, error)) << error;
        EXPECT_TRUE(script.changes.empty());
        EXPECT_EQ(script.buttonsAt(0), 0);
    }
}

TEST_F(ScriptFile, EveryButtonStateSurvivesWritingAndReading) {
    std::string text;
    // Seven buttons make 128 states. Each gets an even frame, such as state 5 at frame 10, so that
    // the odd frame after it, 11, can show the state being held. State 0 has no letters and is
    // written as a dash.
    for (unsigned b = 0; b < 128; ++b) text += std::to_string(b * 2) + " " + Host::formatButtons(uint8_t(b)) + "\n";
    InputScript script;
    std::string error;
    ASSERT_TRUE(Host::loadInputScript(write("all.txt", text), script, error)) << error;
    for (unsigned b = 0; b < 128; ++b) {
        EXPECT_EQ(script.buttonsAt(b * 2), b);
        EXPECT_EQ(script.buttonsAt(b * 2 + 1), b);  // held until the next line
    }
    EXPECT_EQ(Host::formatButtons(0), "-");
    EXPECT_EQ(Host::formatButtons(0x7f), "LURDABC");
}

TEST_F(ScriptFile, RefusedScriptsNameFileLineAndReason) {
    for (const RefusedScript& c : refusedScripts()) {
        const std::string file = write("moves.txt", c.text);
        InputScript script;
        // 77 is a mark: it must still be there after the call, so the loader may not hand over a
        // seed from a file that it goes on to refuse.
        script.seed = 77;
        std::string error;
        EXPECT_FALSE(Host::loadInputScript(file, script, error)) << c.text;
        EXPECT_EQ(error, "voran: " + file + ":" + std::to_string(c.line) + ": " + c.reason) << c.text;
        EXPECT_EQ(script.seed, 77u) << "a refused script must not be half read";
    }
}

TEST_F(ScriptFile, UnreadableFilesNameTheFlagAndThePath) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(Host::loadInputScript(path("missing.txt"), script, error));
    EXPECT_EQ(error, "voran: --input: cannot read '" + path("missing.txt") + "': No such file or directory");
    // On Linux a directory can be opened for reading like a file and gives an error only when it
    // is read, so the loader has to tell this case apart to name a clear reason.
    EXPECT_FALSE(Host::loadInputScript(dir.string(), script, error));
    EXPECT_EQ(error, "voran: --input: '" + dir.string() + "' is a directory, not a script");
}

// ---------------------------------------------------------------- sessions

using SessionFiles = TempDirTest;

TEST_F(SessionFiles, RecordReplaysTheSessionExactly) {
    Options first;
    first.headless = true;
    first.frames = 12;
    // Repeated states (frames 2 and 6) are not changes and must not be recorded.
    first.inputPath = write("in.txt", "seed 9\n2 -\n3 RA\n6 RA\n8 U\n10 -\n");
    first.recordPath = path("rec.txt");
    Session one;
    std::string error;
    ASSERT_TRUE(one.open(first, 1, error)) << error;
    auto backend = Headless::makeBackend(one);
    const std::vector<uint8_t> played = drive(*backend, 100);
    EXPECT_EQ(played.size(), 12u);
    EXPECT_FALSE(fs::exists(first.recordPath)) << "the record appears only when the session is finished";
    ASSERT_TRUE(one.finish(error)) << error;
    // The record holds the states played, not a copy of the script: the dash at frame 2 repeats
    // the released state from the start and RA at 6 repeats frame 3, so neither appears, while
    // frame 0 is written although the script begins at 2. The closing frames line must be
    // something the script reader accepts, since this file is the next session's input.
    EXPECT_EQ(read(first.recordPath), "seed 9\n0 -\n3 RA\n8 U\n10 -\nframes 12\n");
    EXPECT_FALSE(fs::exists(first.recordPath + ".tmp"));

    Options again = first;
    again.inputPath = first.recordPath;
    again.recordPath = path("rec2.txt");
    Session two;
    ASSERT_TRUE(two.open(again, 1, error)) << error;
    EXPECT_EQ(two.seed(), 9u);
    auto replay = Headless::makeBackend(two);
    EXPECT_EQ(drive(*replay, 100), played);
    ASSERT_TRUE(two.finish(error)) << error;
    EXPECT_EQ(read(again.recordPath), read(first.recordPath));
}

TEST_F(SessionFiles, UnscriptedHeadlessRunPressesNothing) {
    Options options;
    options.headless = true;
    options.frames = 3;
    options.recordPath = path("rec.txt");
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    EXPECT_FALSE(session.scripted());
    auto backend = Headless::makeBackend(session);
    EXPECT_EQ(drive(*backend, 100), std::vector<uint8_t>(3, 0));
    ASSERT_TRUE(session.finish(error)) << error;
    EXPECT_EQ(read(options.recordPath), "seed 1\n0 -\nframes 3\n");
}

TEST_F(SessionFiles, SeedComesFromTheFlagThenTheScriptThenTheDefault) {
    const std::string seeded = write("seeded.txt", "seed 500\n0 -\n");
    const std::string plain = write("plain.txt", "0 -\n");
    struct Case {
        std::optional<uint32_t> flag;
        std::string input;
        uint32_t expected;
    };
    // The flag is an optional so that 0 differs from no flag: the second case must give 0, not the
    // script's 500. The last two fall back to 1234, once for a script without a seed line and once
    // for no script at all.
    const Case cases[] = {{7, seeded, 7}, {0, seeded, 0}, {{}, seeded, 500}, {{}, plain, 1234}, {{}, "", 1234}};
    for (const Case& c : cases) {
        Options options;
        options.seed = c.flag;
        options.inputPath = c.input;
        Session session;
        std::string error;
        ASSERT_TRUE(session.open(options, 1234, error)) << error;
        EXPECT_EQ(session.seed(), c.expected) << c.input;
    }
}

TEST_F(SessionFiles, HeadlessClockIsVirtualAndStopsAfterTheLastFrame) {
    Options options;
    options.frames = 2;
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    auto backend = Headless::makeBackend(session);
    EXPECT_EQ(backend->millis(), 0u);
    backend->waitUntil(2000000000u);  // never sleeps, however far ahead
    EXPECT_EQ(backend->millis(), 2000000000u);
    backend->waitUntil(1999999000u);  // and never goes back
    EXPECT_EQ(backend->millis(), 2000000000u);
    // On a clock that wraps after 32 bits, ahead and behind are told apart by the difference. From
    // 2000000000 straight to 4294967290 is 2294967290, more than half of the 4294967296 values,
    // and could be read as a step back; the stop at 4000000000 keeps both steps below half.
    backend->waitUntil(4000000000u);
    backend->waitUntil(4294967290u);
    EXPECT_EQ(backend->millis(), 4294967290u);
    // 45 minus 4294967290, taken in 32 bits, is 51: a small step forward.
    backend->waitUntil(45u);  // the next frame's time after the 32-bit clock wrapped
    EXPECT_EQ(backend->millis(), 45u);
    // Seen from 45 this is 46 back or 4294967250 ahead, and the shorter way counts.
    backend->waitUntil(4294967295u);  // just before the wrap: in the past
    EXPECT_EQ(backend->millis(), 45u);

    static const uint8_t frame[Display::bufferSize] = {};
    static const uint16_t palette[16] = {};
    EXPECT_TRUE(backend->running());
    backend->present(frame, palette);
    EXPECT_TRUE(backend->running());
    backend->present(frame, palette);
    EXPECT_FALSE(backend->running());
    backend->present(frame, palette);  // a late frame is not counted
    EXPECT_EQ(session.framesShown(), 2u);
    EXPECT_TRUE(session.done());
}

TEST_F(SessionFiles, DumpsOnlyTheListedFramesNamedSoThatTheySortInFrameOrder) {
    struct Case {
        uint64_t frames;
        const char* dir;  // made with its parents when missing
        const char* list;
        std::set<std::string> names;
    };
    // Six frames are numbered 0 to 5, so 100 is listed but not reached: no file and no error,
    // whereas the command line refuses such a list. In the second case the last frame is 1000000,
    // with seven digits, so 999999 gets a leading zero; without it frame-1000000 would sort before
    // frame-999999.
    const Case cases[] = {
        {6, "out/a/b", "1,3-4,100", {"frame-000001.png", "frame-000003.png", "frame-000004.png"}},
        // Seven digits for every name of a run past frame 999,999.
        {1000001, "d", "999999-1000000", {"frame-0999999.png", "frame-1000000.png"}},
    };
    static const uint8_t frame[Display::bufferSize] = {};
    static const uint16_t palette[16] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--frames ") + std::to_string(c.frames) + " --dump-frames " + c.list);
        Options options;
        options.frames = c.frames;
        options.dumpDir = path(c.dir);
        std::string why;
        ASSERT_TRUE(Host::FrameSet::parse(c.list, options.dumpFrames, why)) << why;
        Session session;
        std::string error;
        ASSERT_TRUE(session.open(options, 1, error)) << error;
        while (!session.done()) ASSERT_TRUE(session.frameShown(frame, palette, 0, 0, error)) << error;
        ASSERT_TRUE(session.finish(error)) << error;
        EXPECT_EQ(listing(options.dumpDir), c.names);
    }
}

TEST_F(SessionFiles, BadOutputPathsAreRefusedBeforeAnythingRuns) {
    write("file", "x");
    fs::create_directory(path("adir"));
    struct Case {
        const char* what;
        Options options;
        std::string message;
    };
    std::vector<Case> cases;
    Options o;
    o.dumpDir = path("file/sub");
    cases.push_back({"dump under a file", o, "voran: --dump: cannot create directory '" + path("file/sub") + "'"});
    o = {};
    o.dumpDir = path("file");
    cases.push_back({"dump is a file", o, "voran: --dump: cannot create directory '" + path("file") + "'"});
    o = {};
    o.tracePath = path("nodir/t.jsonl");
    cases.push_back({"trace in a missing directory", o,
                     "voran: --trace: cannot write '" + path("nodir/t.jsonl") + "': No such file or directory"});
    o = {};
    o.recordPath = path("adir");
    cases.push_back({"record is a directory", o, "voran: --record: '" + path("adir") + "' is a directory"});
    o = {};
    o.inputPath = write("in.txt", "0 -\n");
    // The /./ spells the same file in another way, so comparing the two path strings would miss
    // it.
    o.tracePath = dir.string() + "/./in.txt";
    cases.push_back({"trace over the script", o, "voran: --input and --trace name the same file"});
    o = {};
    o.tracePath = path("same.txt");
    // Neither file exists yet, so there is nothing on disk to match the two by; adir/.. has to be
    // resolved in the path first.
    o.recordPath = path("adir/../same.txt");
    cases.push_back({"trace and record", o, "voran: --trace and --record name the same file"});
    o = {};
    o.inputPath = path("missing.txt");
    cases.push_back({"missing script", o, "voran: --input: cannot read"});
    // The trace opens fine here; the dump directory then fails, and the
    // trace's temporary file must go again.
    o = {};
    o.tracePath = path("later.jsonl");
    o.dumpDir = path("file");
    cases.push_back({"trace then a bad dump", o, "voran: --dump: cannot create directory"});

    // Taken after the last case is built, since write puts in.txt into the same directory. Each
    // refused open must leave this listing as it was, which for the last case means that the
    // trace's temporary file is gone.
    const std::set<std::string> before = listing(dir);
    for (const Case& c : cases) {
        Session session;
        std::string error;
        EXPECT_FALSE(session.open(c.options, 1, error)) << c.what;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << "\n  got: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(listing(dir), before) << c.what << ": a refused session left files behind";
    }
}

namespace {
long long watchedValue = 0;
// No session is told of this watch: constructing it is enough for its name and value to appear in
// the trace lines. The lambda reads watchedValue when it is called, not when the watch is made, so
// a line can show the value of its own frame.
Trace::Field hostTestWatch("hostTestWatch", [](Trace::Writer& w) { w.integer(watchedValue); });
}  // namespace

TEST_F(SessionFiles, TraceHasOneLinePerFrameWithTheWatchesAndAppearsAtTheEnd) {
    Options options;
    options.frames = 3;
    options.tracePath = path("run.jsonl");
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    static const uint8_t frame[Display::bufferSize] = {};
    static const uint16_t palette[16] = {};
    // The value moves in step with the frames: 40 for frame 0, 41 for frame 1, 42 for frame 2. A
    // value read too early or too late would not match the 40 + k expected below.
    for (watchedValue = 40; !session.done(); ++watchedValue) ASSERT_TRUE(session.frameShown(frame, palette, 0, 0, error));
    EXPECT_FALSE(fs::exists(options.tracePath));
    ASSERT_TRUE(session.finish(error)) << error;
    std::istringstream lines(read(options.tracePath));
    std::string line;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.rfind("{\"frame\":" + std::to_string(k) + ",", 0), 0u) << line;
        EXPECT_NE(line.find("\"hostTestWatch\":" + std::to_string(40 + k)), std::string::npos) << line;
        EXPECT_EQ(line.back(), '}');
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(SessionFiles, LinksAndStreamsAreWrittenThroughNotReplaced) {
    // Renaming a finished file over a symbolic link would replace the link;
    // over /dev/stdout it would replace the system's own link.
    write("real.jsonl", "old\n");
    fs::create_symlink("real.jsonl", path("link.jsonl"));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    Options options;
    options.frames = 2;
    options.tracePath = path("link.jsonl");
    // The write end of the pipe, named as a path, stands for a stream like /dev/stdout. The record
    // is short enough to fit the pipe's buffer, so it can be written before anyone reads.
    options.recordPath = "/dev/fd/" + std::to_string(pipeEnds[1]);
    {
        Session session;
        std::string error;
        ASSERT_TRUE(session.open(options, 5, error)) << error;
        static const uint8_t frame[Display::bufferSize] = {};
        static const uint16_t palette[16] = {};
        ASSERT_TRUE(session.frameShown(frame, palette, U, 0, error)) << error;
        ASSERT_TRUE(session.frameShown(frame, palette, 0, 0, error)) << error;
        ASSERT_TRUE(session.finish(error)) << error;
    }
    // read returns 0 only once every write end is closed. The session must have closed what it
    // opened by the end of its block, and this closes the end held here; without it the loop below
    // would wait for ever.
    close(pipeEnds[1]);
    std::string piped;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) piped.append(chunk, size_t(n));
    close(pipeEnds[0]);
    EXPECT_EQ(piped, "seed 5\n0 U\n1 -\nframes 2\n");
    EXPECT_TRUE(fs::is_symlink(path("link.jsonl")));
    const std::string traced = read(path("real.jsonl"));
    EXPECT_EQ(traced.rfind("{\"frame\":0,", 0), 0u) << traced;
    EXPECT_NE(traced.find("\n{\"frame\":1,"), std::string::npos) << traced;
    EXPECT_EQ(listing(dir), (std::set<std::string>{"link.jsonl", "real.jsonl"}));
}

TEST_F(SessionFiles, UnfinishedSessionLeavesNoFiles) {
    {
        Options options;
        options.tracePath = path("t.jsonl");
        options.recordPath = path("r.txt");
        Session session;
        std::string error;
        ASSERT_TRUE(session.open(options, 1, error)) << error;
        static const uint8_t frame[Display::bufferSize] = {};
        static const uint16_t palette[16] = {};
        // One shown frame gives both files something to hold. finish is then left out, and the end
        // of the block destroys the session, which has to clear up by itself.
        ASSERT_TRUE(session.frameShown(frame, palette, R, 0, error));
    }
    EXPECT_TRUE(listing(dir).empty());

    // The window failing to open: the dump directories made for it go again,
    // but not one that was there before.
    fs::create_directory(path("kept"));
    // The trailing slash gives the first path an empty last part, and both made and deeper still
    // have to go.
    for (const char* dump : {"made/deeper/", "kept/new"}) {
        Options options;
        options.dumpDir = path(dump);
        Session session;
        std::string error;
        ASSERT_TRUE(session.open(options, 1, error)) << error;
        EXPECT_TRUE(fs::is_directory(options.dumpDir));
    }
    EXPECT_EQ(listing(dir), std::set<std::string>{"kept"});
    EXPECT_TRUE(listing(path("kept")).empty());
}

TEST_F(SessionFiles, FullDiskStopsTheRunWithOneLine) {
    ASSERT_TRUE(fs::exists("/dev/full")) << "this test needs /dev/full, the device that is always full";
    Options options;
    options.frames = 1000;
    // /dev/full opens like any file, so open succeeds and the error comes only with a write, which
    // buffering may delay. The number of frames is therefore checked against an upper bound and
    // not an exact value.
    options.tracePath = "/dev/full";
    Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    testing::internal::CaptureStderr();
    auto backend = Headless::makeBackend(session);
    const size_t frames = drive(*backend, 1000).size();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(frames, 1000u) << "the run went on after the write failed";
    EXPECT_TRUE(session.failed());
    EXPECT_EQ(said, "voran: --trace: cannot write '/dev/full': No space left on device\n");
    // finish gives the same error again, without the newline, so a caller that looks only at
    // finish still learns of it.
    EXPECT_FALSE(session.finish(error));
    EXPECT_EQ(error + "\n", said);
}

// ---------------------------------------------------------------- PNG

