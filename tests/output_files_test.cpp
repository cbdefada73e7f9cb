// What a run leaves on disk, through the real program: a refused command
// line changes no file, temporary files never take a user's file's place,
// links are written through, and one output failing (a full disk) costs
// only that output, above all not the record of the session.
#include "support/RunVoran.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
// String literals as std::string: a two-entry {{"a", "b"}, {"c", "d"}} of
// plain literals can also be read as one pair of strings made from the
// character ranges a..b and c..d.
using namespace std::string_literals;

namespace {

// Every file under `dir` (links as "-> target"), with its content.
std::map<std::string, std::string> contents(const fs::path& dir) {
    // Keys are sorted relative paths, so two snapshots compare with a plain ==. Directories get an
    // entry too, so even an empty one that a run creates shows as a difference.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        // The link test has to come first: is_regular_file follows links, so a link to a file
        // would otherwise be listed by its target's content, and a link replaced by a plain file
        // would go unnoticed.
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[name] = readFile(e.path());
        else
            out[name] = "<dir>";
    }
    return out;
}

}  // namespace

// Each case builds its files, takes a snapshot, runs the program and takes another. The second
// must equal the first with only `changed` applied, so leftover temporary files, lost files and
// replaced links all fail the same comparison.
TEST(OutputFiles, EachSituationLeavesExactlyWhatItShould) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // made before the run; "-> x" makes a link to x
        std::vector<std::string> args;             // after --headless --frames 3; "@x" is the directory's x
        int status;
        std::string said;                          // the start of standard error ("" for nothing)
        std::map<std::string, std::string> changed;  // files whose content differs afterwards ("" = any)
    };
    // Where an output goes through a link, `changed` names the target (t.jsonl) and not the link
    // (tl), so the link itself must survive. In the full-disk trace case the record must close
    // with "frames 1" although three frames are asked for: the run has to stop at the frame it
    // could not trace.
    const Case cases[] = {
        {"links and a later refused flag",
         {{"t.jsonl"s, "trace kept\n"s}, {"r.txt"s, "record kept\n"s}, {"tl"s, "-> t.jsonl"s}, {"rl"s, "-> r.txt"s},
          {"afile"s, "x"s}},
         {"--trace", "@tl", "--record", "@rl", "--dump", "@afile/sub"}, 2,
         "voran: --dump: cannot create directory '@afile/sub': '@afile' is a file", {}},
        {"a script named like a temporary file of the trace",
         {{"moves.tmp", "0 -\n1 R\n"}},
         {"--input", "@moves.tmp", "--trace", "@moves"}, 0, "", {{"moves", ""}}},
        {"the user's out.tmp and a refused dump",
         {{"out.tmp"s, "notes\n"s}, {"afile"s, "x"s}},
         {"--trace", "@out", "--dump", "@afile"}, 2, "voran: --dump: cannot create directory '@afile': '@afile' is a file",
         {}},
        {"the user's files where the dump's write probe and temporary file went",
         {{"d/.voran-write-test"s, "mine\n"s}, {"d/frame-000000.png.tmp"s, "mine too\n"s}},
         {"--dump", "@d", "--dump-frames", "0"}, 0, "", {{"d/frame-000000.png", ""}}},
        {"an existing trace is replaced only at the end, through its link",
         {{"t.jsonl"s, "old\n"s}, {"tl"s, "-> t.jsonl"s}},
         {"--trace", "@tl"}, 0, "", {{"t.jsonl", ""}}},
        {"a full disk under the trace keeps the record",
         {},
         {"--trace", "/dev/full", "--record", "@rec.txt"}, 1,
         "voran: --trace: cannot write '/dev/full': No space left on device", {{"rec.txt", "seed 1\n0 -\nframes 1\n"}}},
        {"a full disk under the record keeps the trace",
         {},
         {"--record", "/dev/full", "--trace", "@t.jsonl"}, 1,
         "voran: --record: cannot write '/dev/full': No space left on device", {{"t.jsonl", ""}}},
        {"a trace into a missing directory",
         {{"kept.txt", "k\n"}},
         {"--record", "@rec.txt", "--trace", "@nodir/t.jsonl"}, 2,
         "voran: --trace: cannot write '@nodir/t.jsonl': No such file or directory", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto at = [&](std::string s) {
            // Each pass searches from the start again, so the directory's own path must hold no
            // '@'. With the directory /tmp/a, "'@afile/sub': '@afile'" becomes
            // "'/tmp/a/afile/sub': '/tmp/a/afile'".
            for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir.path().string() + "/");
            return s;
        };
        for (const auto& [name, content] : c.files) {
            // Names such as d/frame-000000.png.tmp need their directory first; for a plain name
            // the parent is the case's directory, which already exists.
            fs::create_directories((dir / name).parent_path());
            // rfind from position 0 can match only at the start, so it is a prefix test. The
            // target is stored as written, relative, and so resolves beside the link.
            if (content.rfind("-> ", 0) == 0)
                fs::create_symlink(content.substr(3), dir / name);
            else
                writeFile(dir / name, content);
        }
        const auto before = contents(dir.path());
        std::vector<std::string> args = {"--headless", "--frames", "3"};
        for (const std::string& a : c.args) args.push_back(at(a));
        const RunResult r = runVoran(args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            // Only the start is compared, with '@' expanded as in the arguments; the newline count
            // then rules out a second complaint, for instance about the other output.
            EXPECT_EQ(r.err.rfind(at(c.said), 0), 0u) << c.what << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        }
        // Starting from the earlier snapshot means a case lists only what changes; with an empty
        // `changed`, the directory must be exactly as it was.
        auto expected = before;
        for (const auto& [name, content] : c.changed) expected[name] = content;
        auto after = contents(dir.path());
        // An empty content stands for "anything new": the file must differ from its old content,
        // or be non-empty if it did not exist, and is then blanked to match `expected`. The
        // count() check comes before after[name], which would otherwise insert the missing file
        // and hide its absence.
        for (const auto& [name, content] : c.changed)
            if (content.empty() && after.count(name)) {
                EXPECT_NE(after[name], before.count(name) ? before.at(name) : "") << c.what << ": " << name;
                after[name] = "";
            }
        EXPECT_EQ(after, expected) << c.what;
    }
}

namespace {

// Starts `voran ARGS...` with standard error into `errFile`; returns its pid.
pid_t startVoran(const std::vector<std::string>& args, const fs::path& errFile) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string program = VORAN_PATH;
        argv.push_back(program.data());
        // execv takes pointers to mutable characters, so the arguments are copied. The vector is
        // complete before any pointer is taken, since growing it later could move the strings.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The redirected descriptor survives execv, so the program's own messages land in errFile.
        // The child leaves by _exit, which neither runs the test process's exit handlers nor
        // flushes its copied buffers; 120 and 121 tell a failed start from the program's own
        // statuses.
        if (FILE* err = std::freopen(errFile.c_str(), "w", stderr); !err) ::_exit(120);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    return pid;
}

// Death by a signal is kept apart from an exit status that reports one: for SIGTERM (15), a
// program that stops in order and exits gives 143, one that is killed gives 1015.
int waitStatus(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

}  // namespace

TEST(OutputFiles, AStopSignalEndsTheRunWithEveryOutputWholeUpToTheLastFrame) {
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        TempDir dir;
        // Buttons that change often, so the record has something to replay.
        std::string script;
        // Entry k takes effect at frame 3k, alternating R and nothing: "0 R", "3 -", "6 R", up to
        // "59997 -".
        for (int k = 0; k < 20000; ++k) script += std::to_string(k * 3) + (k % 2 ? " -\n" : " R\n");
        writeFile(dir / "in.txt", script);
        const pid_t pid = startVoran({"--headless", "--frames", "100000000", "--input", (dir / "in.txt").string(),
                                      "--record", (dir / "rec.txt").string(), "--trace", (dir / "t.jsonl").string()},
                                     dir / "err.txt");
        // This must stop the test before the kill below: a failed fork returns -1, and kill(-1,
        // ...) signals every process the user may signal.
        ASSERT_GT(pid, 0);
        ::usleep(300000);
        ::kill(pid, signal);
        // Waiting comes before any file is read, so the outputs are in their final state.
        EXPECT_EQ(waitStatus(pid), 128 + signal) << strsignal(signal);

        const std::string said = readFile(dir / "err.txt");
        const auto trace = readLines(dir / "t.jsonl");
        ASSERT_FALSE(trace.empty()) << said;
        // The frame count in the message is checked against the lines really in the trace, since
        // how far the run gets before the signal varies.
        EXPECT_EQ(said, "voran: stopped by SIG" + std::string(sigabbrev_np(signal)) + " after " +
                            std::to_string(trace.size()) + " frames; the outputs hold every one of them\n");
        // Frames count from 0, so a trace of N lines must end with frame N - 1; together with the
        // closing brace this shows that the last line is not cut short.
        EXPECT_EQ(trace.back().rfind("{\"frame\":" + std::to_string(trace.size() - 1) + ",", 0), 0u) << trace.back();
        EXPECT_EQ(trace.back().back(), '}');
        std::set<std::string> names;
        // The exact set of names also catches a temporary file left behind by the stop.
        for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"err.txt", "in.txt", "rec.txt", "t.jsonl"}));

        // The record replays to the very same frames.
        const RunResult again = runVoran({"--headless", "--frames", std::to_string(trace.size()), "--input",
                                          (dir / "rec.txt").string(), "--trace", (dir / "again.jsonl").string()});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(readLines(dir / "again.jsonl"), trace) << strsignal(signal);
    }
}

TEST(OutputFiles, AClosedPipeEndsTheRunAndKeepsTheRecord) {
    TempDir dir;
    // head leaves after one line, which breaks the pipe under the trace. Without pipefail the
    // pipeline would report head's status, 0, instead of the program's.
    const std::string cmd = "set -o pipefail; " + shellQuote(VORAN_PATH) + " --headless --frames 100000000 --record " +
                            shellQuote((dir / "rec.txt").string()) + " --trace /dev/stdout 2>" +
                            shellQuote((dir / "err.txt").string()) + " | head -1 > /dev/null";
    // system() runs sh, which may not know pipefail, so bash is started explicitly and the whole
    // command is quoted a second time for it.
    const int raw = std::system(("bash -c " + shellQuote(cmd)).c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 128 + SIGPIPE);
    // The shell reports 141 for a program killed by SIGPIPE as well; this message shows that it
    // lived to handle the failed write.
    EXPECT_EQ(readFile(dir / "err.txt"), "voran: --trace: cannot write '/dev/stdout': Broken pipe\n");
    const auto rec = readLines(dir / "rec.txt");
    // The record's length depends on when the pipe broke, so only its first two lines are
    // compared.
    ASSERT_GE(rec.size(), 2u);
    EXPECT_EQ(rec[0], "seed 1");
    EXPECT_EQ(rec[1], "0 -");
}

TEST(OutputFiles, AnOutputInAReadOnlyDirectoryIsRefusedBeforeAnythingIsMade) {
    // Root writes into any directory, so as root the program runs as the
    // unprivileged user, as a player would run it.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const struct {
        std::vector<std::string> args;  // "@" is the read-only directory
        std::string said;
    } cases[] = {
        {{"--trace", "@/t.jsonl"}, "voran: --trace: cannot create a file in '@': Permission denied\n"},
        {{"--record", "@/r.txt"}, "voran: --record: cannot create a file in '@': Permission denied\n"},
        {{"--gif", "@/c.gif"}, "voran: --gif: cannot create a file in '@': Permission denied\n"},
        {{"--save-state", "@/s.state"}, "voran: --save-state: cannot create a file in '@': Permission denied\n"},
        {{"--dump", "@/dumps"}, "voran: --dump: cannot create directory '@/dumps': Permission denied\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path ro = dir / "ro", open = dir / "open";
        fs::create_directories(ro);
        fs::create_directories(open);
        writeFile(ro / "t.jsonl", "the user's trace\n");
        // The files are made before the permissions change. Others get search permission here so
        // that the unprivileged user can reach both directories below.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        // Writable by everyone, so if nothing appears here the early refusal is the reason, not a
        // lack of permission.
        fs::permissions(open, fs::perms::all);
        const auto at = [&](std::string s) {
            if (const size_t p = s.find('@'); p != std::string::npos) s.replace(p, 1, ro.string());
            return s;
        };
        // A writable output beside it, which must not be made either.
        const bool record = c.args[0] == "--record";
        // The extra output uses whichever flag the case does not, so none is given twice, and
        // stands first, so it is named before the output that gets refused.
        std::vector<std::string> args = {"--headless", "--frames", "3", record ? "--trace" : "--record",
                                         (open / "beside").string()};
        for (const std::string& a : c.args) args.push_back(at(a));
        const RunResult r = runVoran(args, VORAN_PATH, asUser);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, at(c.said)) << c.args[0];
        EXPECT_TRUE(fs::is_empty(open)) << c.args[0] << ": an output was made before the refusal";
        EXPECT_EQ(readFile(ro / "t.jsonl"), "the user's trace\n") << c.args[0];
        // The one entry is the user's t.jsonl; a leftover temporary or probe file would make it
        // two.
        EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1) << c.args[0];
    }
}
