// What a run leaves on disk, through the real program: a refused command
// line changes no file, temporary files never take a user's file's place,
// links are written through, one output failing (a full disk, a size limit)
// costs only that output, above all not the record of the session, and no
// file is replaced that a shell's '>' could not write or that is another
// user's where anyone may replace files.
#include "support/RunVoran.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <sys/stat.h>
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
    // Keys are paths relative to `dir`, so two snapshots of one directory compare directly. An
    // extra key in the later one is a file the run made and left behind, such as a temporary file.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        // The link test has to come first, because is_regular_file() follows links and would store
        // the target's content under the link's name. A link replaced by a plain file would then
        // look unchanged.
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

// Each case builds a directory, takes a snapshot, runs the program and takes another. What is
// expected is the first snapshot with only the listed changes applied, so a file that is missing,
// altered or left over fails the case without being named in it.
TEST(OutputFiles, EachSituationLeavesExactlyWhatItShould) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // made before the run; "-> x" makes a link to x
        std::vector<std::string> args;             // after --headless --frames 3; "@x" is the directory's x
        int status;
        std::string said;                          // the start of standard error ("" for nothing)
        std::map<std::string, std::string> changed;  // files whose content differs afterwards ("" = any)
    };
    // A link that is written through shows up as a change of its target only: with `changed`
    // naming "t.jsonl", the entry "tl" must still read "-> t.jsonl". In the first full-disk case
    // the record is expected to end with "frames 1" although 3 were asked for, since the failing
    // trace ends the run early with status 1.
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
            // '@'. "'@afile'" becomes "'", the directory, "/afile'", which lets one helper serve
            // both arguments and expected messages.
            for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir.path().string() + "/");
            return s;
        };
        for (const auto& [name, content] : c.files) {
            // Names such as "d/frame-000000.png.tmp" need their directory first. For a plain name
            // the parent is the temporary directory itself and nothing is made.
            fs::create_directories((dir / name).parent_path());
            // rfind() with position 0 is a test for a prefix. The three characters of "-> " are
            // cut off and the rest becomes the link's text, so "t.jsonl" is resolved relative to
            // the directory of the link.
            if (content.rfind("-> ", 0) == 0)
                fs::create_symlink(content.substr(3), dir / name);
            else
                writeFile(dir / name, content);
        }
        // Taken after the setup and before the run, so the files the case itself made count as the
        // state to keep.
        const auto before = contents(dir.path());
        std::vector<std::string> args = {"--headless", "--frames", "3"};
        for (const std::string& a : c.args) args.push_back(at(a));
        const RunResult r = runVoran(args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        // An empty `said` demands complete silence. Otherwise only the start of the message is
        // compared, and the newline count makes sure that one line was printed and no second
        // complaint followed it.
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            EXPECT_EQ(r.err.rfind(at(c.said), 0), 0u) << c.what << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        }
        auto expected = before;
        // This overwrites a file that was there or adds one that is new. An entry with "" stands
        // for any content and is settled below.
        for (const auto& [name, content] : c.changed) expected[name] = content;
        auto after = contents(dir.path());
        // For an entry of "" the real content must differ from what was there before, or be
        // non-empty if the file is new. It is then blanked so that it equals the "" in `expected`.
        // A file that was never made is skipped here and fails the final comparison, because its
        // key is missing from `after`.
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
    // The child turns into the program and never returns from here. A failed fork gives -1, which
    // the caller has to check before it uses the value as a process id.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string program = VORAN_PATH;
        argv.push_back(program.data());
        // execv() wants pointers to writable characters, which the const `args` cannot give.
        // `program` and `copies` must stay unchanged once their pointers are in `argv`, and the
        // closing nullptr marks the end of the list.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        // _exit() skips the exit handlers and the buffered output that the child inherited from
        // the test process. Codes 120 and 121 tell a failed redirection from a failed start of the
        // program.
        if (FILE* err = std::freopen(errFile.c_str(), "w", stderr); !err) ::_exit(120);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    return pid;
}

// Blocks until the child has ended, and also reaps it.
int waitStatus(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // The offset of 1000 keeps a death by signal apart from an exit status that reports one. For
    // SIGTERM (15) a program that handles it and exits gives 143, while one that is simply killed
    // gives 1015.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

}  // namespace

// The frame at which the signal lands is not known beforehand, so the number of trace lines serves
// as the measure: the message, the last frame's number and a replay of the record must all agree
// with it.
TEST(OutputFiles, AStopSignalEndsTheRunWithEveryOutputWholeUpToTheLastFrame) {
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        TempDir dir;
        // Buttons that change often, so the record has something to replay.
        std::string script;
        // Gives "0 R", "3 -", "6 R" and so on up to "59997 -", a change every third frame.
        for (int k = 0; k < 20000; ++k) script += std::to_string(k * 3) + (k % 2 ? " -\n" : " R\n");
        writeFile(dir / "in.txt", script);
        // The frame count is far beyond what runs in the 0.3 seconds before the signal, so the run
        // is still going when it arrives.
        const pid_t pid = startVoran({"--headless", "--frames", "100000000", "--input", (dir / "in.txt").string(),
                                      "--record", (dir / "rec.txt").string(), "--trace", (dir / "t.jsonl").string()},
                                     dir / "err.txt");
        // This must stop the test before kill() is reached, since kill() with a pid of -1 signals
        // every process the user may signal.
        ASSERT_GT(pid, 0);
        ::usleep(300000);
        ::kill(pid, signal);
        // The program has to catch the signal and exit by itself. SIGINT (2) must give 130, where
        // an uncaught one would give 1002 from waitStatus().
        EXPECT_EQ(waitStatus(pid), 128 + signal) << strsignal(signal);

        const std::string said = readFile(dir / "err.txt");
        const auto trace = readLines(dir / "t.jsonl");
        // Must be an ASSERT, because the checks below use trace.back() and trace.size() - 1, which
        // need at least one line.
        ASSERT_FALSE(trace.empty()) << said;
        // sigabbrev_np() returns the name without its prefix, "TERM" for SIGTERM, so "SIG" is put
        // in front.
        EXPECT_EQ(said, "voran: stopped by SIG" + std::string(sigabbrev_np(signal)) + " after " +
                            std::to_string(trace.size()) + " frames; the outputs hold every one of them\n");
        // Frames count from 0, so a trace of 500 lines has to end with the line that starts
        // `{"frame":499,`. The closing brace checked next shows that this line was not cut off in
        // the middle.
        EXPECT_EQ(trace.back().rfind("{\"frame\":" + std::to_string(trace.size() - 1) + ",", 0), 0u) << trace.back();
        EXPECT_EQ(trace.back().back(), '}');
        // The exact set of names also proves that no temporary file of the record or the trace
        // stayed behind.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"err.txt", "in.txt", "rec.txt", "t.jsonl"}));

        // The record replays to the very same frames.
        const RunResult again = runVoran({"--headless", "--frames", std::to_string(trace.size()), "--input",
                                          (dir / "rec.txt").string(), "--trace", (dir / "again.jsonl").string()});
        // Without a successful replay there may be no again.jsonl to compare, so the test stops
        // here.
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(readLines(dir / "again.jsonl"), trace) << strsignal(signal);
    }
}

// `head -1` leaves after one line while the program still has frames to write, so a later write to
// standard output finds no reader.
TEST(OutputFiles, AClosedPipeEndsTheRunAndKeepsTheRecord) {
    TempDir dir;
    // Without pipefail the pipeline would report the status of `head`, which is 0. The `2>` stands
    // before the pipe and so catches the program's messages alone.
    const std::string cmd = "set -o pipefail; " + shellQuote(VORAN_PATH) + " --headless --frames 100000000 --record " +
                            shellQuote((dir / "rec.txt").string()) + " --trace /dev/stdout 2>" +
                            shellQuote((dir / "err.txt").string()) + " | head -1 > /dev/null";
    // The paths are quoted for bash, and the whole command is quoted once more for the shell that
    // system() starts.
    const int raw = std::system(("bash -c " + shellQuote(cmd)).c_str());
    // Bash reports 141 both for a program that exits with it and for one killed by SIGPIPE. The
    // message checked next tells them apart, as it can only be printed by a program that outlived
    // the failed write.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 128 + SIGPIPE);
    EXPECT_EQ(readFile(dir / "err.txt"), "voran: --trace: cannot write '/dev/stdout': Broken pipe\n");
    const auto rec = readLines(dir / "rec.txt");
    // How many frames run before the pipe breaks depends on buffering, so only the two fixed
    // opening lines are compared, and they must exist first.
    ASSERT_GE(rec.size(), 2u);
    EXPECT_EQ(rec[0], "seed 1");
    EXPECT_EQ(rec[1], "0 -");
}

TEST(OutputFiles, AnOutputInAReadOnlyDirectoryIsRefusedBeforeAnythingIsMade) {
    // Root writes into any directory, so as root the program runs as the
    // unprivileged user, as a player would run it.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    // The first four cases name a file, and the message names the directory that cannot take it.
    // For --dump the argument is itself the directory to be made, so the message names that.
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
        // The file has to be written before the directory loses its write permission below, which
        // would stop a test run without root.
        writeFile(ro / "t.jsonl", "the user's trace\n");
        // Others get only the right to pass through, which user 65534 needs to reach `ro` and
        // `open` at all.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        // Anyone may write here, so if `open` stays empty it is because of the program's refusal
        // and not because of missing permission.
        fs::permissions(open, fs::perms::all);
        const auto at = [&](std::string s) {
            // Replaces the first '@' only, since each argument and message holds at most one.
            if (const size_t p = s.find('@'); p != std::string::npos) s.replace(p, 1, ro.string());
            return s;
        };
        // A writable output beside it, which must not be made either.
        const bool record = c.args[0] == "--record";
        // The case that tests --record uses --trace for the output beside it, so that no flag is
        // given twice. This output comes first on the command line, so a program that opened its
        // outputs one by one would have made it before meeting the refusal.
        std::vector<std::string> args = {"--headless", "--frames", "3", record ? "--trace" : "--record",
                                         (open / "beside").string()};
        for (const std::string& a : c.args) args.push_back(at(a));
        const RunResult r = runVoran(args, VORAN_PATH, asUser);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, at(c.said)) << c.args[0];
        EXPECT_TRUE(fs::is_empty(open)) << c.args[0] << ": an output was made before the refusal";
        EXPECT_EQ(readFile(ro / "t.jsonl"), "the user's trace\n") << c.args[0];
        // Only t.jsonl may be there, so a temporary file or a half-made output would raise the
        // count to 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1) << c.args[0];
    }
}

// Each case runs a bash command line and compares the status and the whole of standard error
// before its own check looks at the files. Going through bash allows limits, pipes, background
// runs and signals within a single string.
TEST(OutputFiles, FilesOfOtherUsersLinksLimitsFifosDashesAndLeftovers) {
    // Root passes every permission check, so as root the runs that need a
    // user of their own run as nobody (65534), as another player would.
    const bool root = ::geteuid() == 0;
    // The space at the end matters: this text is put directly in front of the quoted program path.
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const auto dead = [] {
        // The id of a process that has ended (and been reaped).
        const pid_t pid = ::fork();
        // Until the parent reaps it, the ended child would still hold its id as a zombie and could
        // pass for a living process. waitpid() therefore comes before the id is used.
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return std::to_string(pid);
    }();
    // The test process itself lives through the whole run, so its id stands for an owner that is
    // still at work.
    const std::string alive = std::to_string(::getpid());
    struct Case {
        std::string what;
        bool asNobody;  // needs root: the run is another user's
        std::function<void(const fs::path&)> setup;
        std::string command;  // for bash: V is voran, @ the directory
        int status;
        std::string said;  // standard error, "@" the directory
        std::function<void(const fs::path&)> check;
    };
    // Sets user and group of this one path to the same id and does not descend into a directory.
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this lambda.
    const auto chownAll = [](const fs::path& p, uid_t uid) {
        ASSERT_EQ(::chown(p.c_str(), uid, uid), 0) << p;
    };
    // Opening a FIFO to read blocks until someone opens it to write, so the signal in those cases
    // reaches a program stuck in that open. Bash without job control starts background commands
    // with SIGINT ignored, so the SIGINT case also needs the program to take the signal up again.
    // `wait $!` then hands on its status.
    const Case cases[] = {
        {"a trace its owner made read-only", true,
         [&](const fs::path& d) {
             // The directory goes to the user who runs the program, so a new file could be renamed
             // over t.jsonl. Only the mode of the file itself, set last, stands against the write.
             chownAll(d, 65534);
             writeFile(d / "t.jsonl", "kept\n");
             chownAll(d / "t.jsonl", 65534);
             fs::permissions(d / "t.jsonl", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "V --headless --frames 3 --record @/r.txt --trace @/t.jsonl", 2,
         "voran: --trace: cannot write '@/t.jsonl': Permission denied\n",
         [](const fs::path& d) {
             EXPECT_EQ(readFile(d / "t.jsonl"), "kept\n");
             // --record comes first and could have been written, yet a refusal of the trace must
             // leave it unmade.
             EXPECT_FALSE(fs::exists(d / "r.txt"));
         }},
        {"another user's writable file in a directory anyone may change", true,
         [&](const fs::path& d) {
             fs::permissions(d, fs::perms::all);
             writeFile(d / "t.jsonl", "root's\n");
             // Leaves mode 0666, so the other user could write the file with '>'. The refusal
             // therefore has to come from the ownership and the directory without a sticky bit,
             // not from the file's permissions.
             fs::permissions(d / "t.jsonl", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                ~fs::perms::others_exec);
         },
         "V --headless --frames 3 --trace @/t.jsonl", 2,
         "voran: --trace: will not replace '@/t.jsonl': it is another user's, in '@', where anyone may replace files "
         "(no sticky bit)\n",
         [](const fs::path& d) {
             struct stat st;
             ASSERT_EQ(::stat((d / "t.jsonl").c_str(), &st), 0);
             // The owner gives away a replacement even where the content is the same, because a
             // new file put in its place would belong to 65534.
             EXPECT_EQ(st.st_uid, 0u);
             EXPECT_EQ(readFile(d / "t.jsonl"), "root's\n");
         }},
        {"another user's read-only file there", true,
         [&](const fs::path& d) {
             // The directory is as open as in the case before, but the file keeps the mode it was
             // created with. The plain "Permission denied" is expected here, not the message about
             // another user's file.
             fs::permissions(d, fs::perms::all);
             writeFile(d / "s.state", "root's\n");
         },
         "V --headless --frames 3 --save-state @/s.state", 2, "voran: --save-state: cannot write '@/s.state': Permission denied\n",
         [](const fs::path& d) { EXPECT_EQ(readFile(d / "s.state"), "root's\n"); }},
        {"one's own file in a directory anyone may change, with the sticky bit", false,
         [&](const fs::path& d) {
             // With the sticky bit set, others cannot rename or remove this file, and it belongs
             // to the user who runs the program, so replacing it is allowed.
             fs::permissions(d, fs::perms::all | fs::perms::sticky_bit);
             writeFile(d / "t.jsonl", "old\n");
         },
         "V --headless --frames 3 --trace @/t.jsonl", 0, "",
         [](const fs::path& d) { EXPECT_EQ(readLines(d / "t.jsonl").size(), 3u); }},
        {"one file under two hard links", false,
         [&](const fs::path& d) {
             writeFile(d / "a.txt", "0 R\n");
             // Both names lead to one inode, so comparing paths would not notice that the record
             // is about to overwrite its own input.
             fs::create_hard_link(d / "a.txt", d / "b.txt");
         },
         "V --headless --frames 3 --input @/a.txt --record @/b.txt", 2,
         "voran: --input and --record name the same file '@/b.txt'\n",
         [](const fs::path& d) { EXPECT_EQ(readFile(d / "a.txt"), "0 R\n"); }},
        {"a file-size limit under the trace", false, [](const fs::path&) {},
         "ulimit -f 20; V --headless --frames 2000 --trace @/t.jsonl --record @/r.txt", 1,
         "voran: --trace: cannot write '@/t.jsonl': File too large\n",
         [](const fs::path& d) {
             // Bash counts `ulimit -f` in units of 1024 bytes, so 20 allows 20 KiB per file. The
             // 2000 trace lines go beyond that while the record stays below it. A trace cut short
             // must not appear under its final name.
             EXPECT_FALSE(fs::exists(d / "t.jsonl"));
             const auto rec = readLines(d / "r.txt");
             ASSERT_FALSE(rec.empty());
             // The number after "frames " depends on where the limit struck, so only the start of
             // the closing line is compared.
             EXPECT_EQ(rec.back().rfind("frames ", 0), 0u) << rec.back();
         }},
        {"a signal while --input opens a FIFO that no one writes", false,
         [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0); },
         "V --headless --frames 3 --input @/fifo --trace @/t.jsonl & sleep 0.3; kill -INT $!; wait $!", 128 + SIGINT,
         "voran: stopped by SIGINT before the first frame\n",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "t.jsonl")); }},
        {"a signal while --load-state opens a FIFO", false,
         [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0); },
         "V --headless --frames 3 --load-state @/fifo & sleep 0.3; kill -TERM $!; wait $!", 128 + SIGTERM,
         "voran: stopped by SIGTERM before the first frame\n", [](const fs::path&) {}},
        {"- for standard input and output", false, [](const fs::path&) {},
         "cd @ && printf 'seed 5\\n0 R\\n' | V --headless --frames 3 --input - --trace - --record @/r.txt > @/out", 0, "",
         [](const fs::path& d) {
             // The command changes into the directory first, so a program that took "-" for a file
             // name would create it where this check sees it.
             EXPECT_FALSE(fs::exists(d / "-"));
             EXPECT_EQ(readLines(d / "out").size(), 3u);
             // The seed comes from the script on standard input, which shows that "-" was really
             // read and that the record carries its seed on.
             EXPECT_EQ(readLines(d / "r.txt").at(0), "seed 5");
         }},
        {"- for the record", false, [](const fs::path&) {},
         "cd @ && V --headless --frames 2 --record - > @/out", 0, "",
         [](const fs::path& d) {
             EXPECT_FALSE(fs::exists(d / "-"));
             EXPECT_EQ(readFile(d / "out"), "seed 1\n0 -\nframes 2\n");
         }},
        {"temporary files left by runs that are gone, and files of other names", false,
         [&](const fs::path& d) {
             // The first two names have the full form: a dot, an output's name, ".voran-", the id
             // of a dead process, a dash and six characters. The others each miss one point: a
             // living process, no id, no leading dot, five characters, something after the end.
             // One element is a std::string literal because the list needs a single element type.
             for (const std::string& name :
                  {".t.jsonl.voran-" + dead + "-aB3dE9", ".other.voran-" + dead + "-xY7zQ1", ".t.jsonl.voran-" + alive + "-aB3dE9",
                   ".t.jsonl.voran-aB3dE9"s, "t.jsonl.voran-" + dead + "-aB3dE9", ".t.jsonl.voran-" + dead + "-aB3dE",
                   ".t.jsonl.voran-" + dead + "-aB3dE9.bak"})
                 writeFile(d / name, "left\n");
         },
         "V --headless --frames 3 --trace @/t.jsonl", 0, "",
         [&](const fs::path& d) {
             std::set<std::string> names;
             for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
             // Both files of the dead process are gone, also the one for "other", which this run
             // does not write. The five near misses must stay.
             EXPECT_EQ(names, (std::set<std::string>{"t.jsonl", ".t.jsonl.voran-" + alive + "-aB3dE9", ".t.jsonl.voran-aB3dE9",
                                                     "t.jsonl.voran-" + dead + "-aB3dE9", ".t.jsonl.voran-" + dead + "-aB3dE",
                                                     ".t.jsonl.voran-" + dead + "-aB3dE9.bak"}));
         }},
        {"the temporary files of a killed run", false, [](const fs::path&) {},
         "V --headless --frames 100000000 --trace @/t.jsonl --record @/r.txt & sleep 0.3; kill -KILL $!; { wait $!; } 2>/dev/null; "
         "ls -a @ | grep -c '^\\.[rt]\\..*\\.voran-[0-9]*-......$' >&2; V --headless --frames 3 --trace @/t.jsonl", 0,
         "2\n",
         [](const fs::path& d) {
             // SIGKILL cannot be caught, so the first run leaves two temporary files, and `grep
             // -c` sends the expected "2" to standard error. The notice bash prints for the killed
             // job is discarded, as it would spoil that comparison. The second run writes only the
             // trace but must clear away the record's leftover too.
             std::set<std::string> names;
             for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
             EXPECT_EQ(names, (std::set<std::string>{"t.jsonl"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changing owner and user takes root. `continue` passes over this case alone, where
        // GTEST_SKIP() would end the whole test.
        if (c.asNobody && !root) {
            std::printf("skipped without root, which it needs to run as another user: %s\n", c.what.c_str());
            continue;
        }
        TempDir dir;
        c.setup(dir.path());
        const auto at = [&](const std::string& s, const std::string& voran) {
            std::string out;
            // Every 'V' and '@' is replaced, so a command may use these characters for nothing
            // else. Inserted text is not searched again. The expected message goes through here
            // with an empty `voran`, so it must not contain a capital V.
            for (char ch : s) out += ch == '@' ? dir.path().string() : ch == 'V' ? voran : std::string(1, ch);
            return out;
        };
        const std::string voran = (c.asNobody ? nobody : "") + shellQuote(VORAN_PATH);
        // Kept beside the directory, because several checks list every name inside it. It is
        // therefore not removed along with the directory and is deleted by hand below.
        const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
        // The redirection applies to bash as a whole, so messages from the shell itself are
        // compared as well as those of the program.
        const int raw = std::system(("bash -c " + shellQuote(at(c.command, voran)) + " 2>" + shellQuote(err.string())).c_str());
        const std::string said = readFile(err);
        fs::remove(err);
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << said;
        EXPECT_EQ(said, at(c.said, "")) << c.command;
        c.check(dir.path());
    }
}
