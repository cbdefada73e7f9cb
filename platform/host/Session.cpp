// The per-run file work behind both front ends: opening and checking every
// output before the game starts, then one dump, trace line and record line per
// shown frame, and putting the files in place at the end.
#include "Session.h"

#include "Handheld.h"
#include "HandheldPort.h"
#include "PngWriter.h"
#include "StateFile.h"
#include "TraceJson.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace Handheld::Host {

namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// stands for, or -1 for any other path.
int standardStream(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string_view p(prefix);
        uint64_t fd = 0;
        if (path.rfind(p, 0) == 0 && parseDecimal(std::string_view(path).substr(p.size()), 1 << 20, fd))
            return static_cast<int>(fd);
    }
    return -1;
}

// Two options naming one file would overwrite each other (or the script that
// is being replayed), whatever spelling of the path was used. Standard streams
// are told apart by number: stdout and stderr often lead to one terminal.
bool sameFile(const std::string& a, const std::string& b) {
    const int fa = standardStream(a), fb = standardStream(b);
    if (fa >= 0 || fb >= 0) return fa == fb;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    return !ec1 && !ec2 ? pa == pb : a == b;
}

}  // namespace

bool OutputFile::failWith(int err, std::string& error) {
    error = "voran: " + flag_ + ": cannot write " + inQuotes(path_) + ": " + std::strerror(err);
    discard();
    return false;
}

bool OutputFile::open(const std::string& flag, const std::string& path, std::string& error) {
    discard();
    flag_ = flag;
    path_ = path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        error = "voran: " + flag + ": " + inQuotes(path) + " is a directory";
        return false;
    }
    // Only a missing file or a plain file is replaced by renaming. Renaming
    // over a symbolic link would replace the link (for /dev/stdout, the
    // system's own link) instead of writing where it points.
    const fs::file_status linkStatus = fs::symlink_status(path, ec);
    const int fd = standardStream(path);
    inPlace_ = fd >= 0 || (fs::exists(linkStatus) && !fs::is_regular_file(linkStatus));
    temp_ = inPlace_ ? std::string() : path + ".tmp";
    if (fd >= 0) {
        // Reopening /dev/stdout would get a file position of its own, and the
        // shell's later output would overwrite the trace when stdout is a file;
        // a duplicate of the descriptor shares the position.
        const int copy = ::dup(fd);
        file_ = copy < 0 ? nullptr : ::fdopen(copy, "wb");
        if (copy >= 0 && !file_) ::close(copy);
    } else {
        file_ = std::fopen(inPlace_ ? path.c_str() : temp_.c_str(), "wb");
    }
    if (!file_) {
        error = "voran: " + flag + ": cannot write " + inQuotes(path) + ": " + std::strerror(errno);
        return false;
    }
    // A pipe or terminal gets whole lines as they are made, so that a trace
    // can be watched while the game runs.
    if (inPlace_ && !fs::is_regular_file(status)) std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
    return true;
}

bool OutputFile::write(std::string_view text, std::string& error) {
    if (!file_) return true;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return failWith(errno, error);
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!file_) return true;
    if (std::fflush(file_) != 0) return failWith(errno, error);
    const int closed = std::fclose(file_);
    const int closeErrno = errno;
    file_ = nullptr;
    if (closed != 0) return failWith(closeErrno, error);
    if (!inPlace_ && std::rename(temp_.c_str(), path_.c_str()) != 0) return failWith(errno, error);
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

Session::~Session() {
    if (!finished_) {
        trace_.discard();
        record_.discard();
        raw_.discard();
        gif_.discard();
        saveState_.discard();
        if (framesShown_ == 0) removeCreatedDirs();
    }
}

void Session::removeCreatedDirs() {
    // fs::remove takes only empty directories, so nothing put there by
    // anyone else can go with them.
    std::error_code ec;
    for (auto it = createdDirs_.rbegin(); it != createdDirs_.rend(); ++it) fs::remove(*it, ec);
    createdDirs_.clear();
}

bool Session::fail(std::string message, std::string& error) {
    failed_ = true;
    failure_ = std::move(message);
    error = failure_;
    trace_.discard();
    record_.discard();
    raw_.discard();
    gif_.discard();
    saveState_.discard();
    return false;
}

std::string Session::dumpPath(uint64_t frame) const {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
    return (fs::path(dumpDir_) / name).string();
}

bool Session::writeRawFrame(const uint8_t* frame, const uint16_t* palette565, std::string& error) {
    // The palette as little-endian words whatever this machine's byte order,
    // so that the firmware's file and this one compare byte for byte.
    char palette[32];
    for (int i = 0; i < 16; ++i) {
        palette[2 * i] = static_cast<char>(palette565[i] & 0xFF);
        palette[2 * i + 1] = static_cast<char>(palette565[i] >> 8);
    }
    return raw_.write(std::string_view(reinterpret_cast<const char*>(frame), Display::bufferSize), error) &&
           raw_.write(std::string_view(palette, sizeof palette), error);
}

bool Session::open(const Options& options, uint32_t defaultSeed, std::string& error) {
    const auto bad = [&](std::string message) {
        trace_.discard();
        record_.discard();
        raw_.discard();
        gif_.discard();
        saveState_.discard();
        removeCreatedDirs();
        error = std::move(message);
        return false;
    };

    const std::pair<const char*, const std::string*> files[] = {
        {"--input", &options.inputPath}, {"--trace", &options.tracePath}, {"--record", &options.recordPath},
        {"--raw-frames", &options.rawFramesPath}, {"--gif", &options.gifPath},
        {"--save-state", &options.saveStatePath}, {"--load-state", &options.loadStatePath}};

    // --load-state and --save-state may name one file: it is read whole
    // before the game starts and replaced only when the run ends.
    const auto bothStates = [&](size_t i, size_t j) { return i == std::size(files) - 2 && j == i + 1; };
    for (size_t i = 0; i < std::size(files); ++i)
        for (size_t j = i + 1; j < std::size(files); ++j)
            if (!bothStates(i, j) && !files[i].second->empty() && !files[j].second->empty() && sameFile(*files[i].second, *files[j].second))
                return bad(std::string("voran: ") + files[i].first + " and " + files[j].first + " name the same file " +
                           inQuotes(*files[j].second));

    script_ = {};
    scripted_ = !options.inputPath.empty();
    if (scripted_ && !loadInputScript(options.inputPath, script_, error)) return false;
    seed_ = options.seed ? *options.seed : script_.seed ? *script_.seed : defaultSeed;
    frames_ = options.frames;
    dumpFrames_ = options.dumpFrames;
    dumpDir_ = options.dumpDir;
    framesShown_ = firstFrame_ = 0;
    lastButtons_ = 0;
    loadState_.clear();
    if (!options.loadStatePath.empty() && !readStateFile("--load-state", options.loadStatePath, loadState_, error))
        return false;
    failed_ = finished_ = false;
    failure_.clear();

    if (!options.tracePath.empty() && !trace_.open("--trace", options.tracePath, error)) return bad(error);
    if (!options.saveStatePath.empty() && !saveState_.open("--save-state", options.saveStatePath, error))
        return bad(error);
    if (!options.rawFramesPath.empty() && !raw_.open("--raw-frames", options.rawFramesPath, error)) return bad(error);
    if (!options.gifPath.empty() && !gif_.open("--gif", options.gifPath, options.gifScale, error)) return bad(error);
    if (!options.recordPath.empty()) {
        if (!record_.open("--record", options.recordPath, error)) return bad(error);
        if (!record_.write("seed " + std::to_string(seed_) + "\n", error)) return bad(error);
    }

    if (!dumpDir_.empty()) {
        std::error_code ec;
        createdDirs_.clear();
        fs::path missing = fs::path(dumpDir_).lexically_normal();
        if (missing.filename().empty()) missing = missing.parent_path();  // "out/" names "out"
        for (; !missing.empty() && !fs::exists(fs::symlink_status(missing, ec)); missing = missing.parent_path()) {
            createdDirs_.insert(createdDirs_.begin(), missing.string());
            if (missing == missing.parent_path()) break;
        }
        fs::create_directories(dumpDir_, ec);
        if (ec || !fs::is_directory(dumpDir_))
            return bad("voran: --dump: cannot create directory " + inQuotes(dumpDir_) + ": " +
                       (ec ? ec.message() : std::string("a file of that name is in the way")));
        // Root passes every permission check, so only writing a file shows
        // that the directory (or its file system) takes files.
        const std::string probe = (fs::path(dumpDir_) / ".voran-write-test").string();
        std::FILE* file = std::fopen(probe.c_str(), "wb");
        if (!file) return bad("voran: --dump: cannot write in " + inQuotes(dumpDir_) + ": " + std::strerror(errno));
        std::fclose(file);
        std::remove(probe.c_str());
    }
    return true;
}

bool Session::frameShown(const uint8_t* frame, const uint16_t* palette565, uint8_t buttons, uint32_t ms,
                         std::string& error) {
    if (failed_) {
        error = failure_;
        return false;
    }
    if (done() || finished_) return true;
    const uint64_t k = frameIndex();

    if (!dumpDir_.empty() && dumpFrames_.contains(k)) {
        std::string why;
        if (!writeFramePng(dumpPath(k), frame, palette565, why))
            return fail("voran: --dump: " + why.substr(std::string_view("voran: ").size()), error);
    }
    std::string why;
    if (trace_.isOpen() && !trace_.write(traceLine(k, Trace::first()), why)) return fail(why, error);
    if (raw_.isOpen() && !writeRawFrame(frame, palette565, why)) return fail(why, error);
    if (!gif_.frame(frame, palette565, ms, why)) return fail(why, error);
    if (record_.isOpen() && (framesShown_ == 0 || buttons != lastButtons_) &&
        !record_.write(std::to_string(k) + " " + formatButtons(buttons) + "\n", why))
        return fail(why, error);
    lastButtons_ = buttons;
    ++framesShown_;
    return true;
}

bool Session::betweenFrames(std::string& error) {
    if (failed_) {
        error = failure_;
        return false;
    }
    if (loadState_.empty()) return true;
    // Checked whole when the session was opened; nothing has changed it since.
    const Port::SnapshotError e = Port::loadSnapshot(loadState_.data(), loadState_.size());
    loadState_.clear();
    if (e != Port::SnapshotError::None) return fail(std::string("voran: --load-state: ") + Port::describe(e), error);
    continueAt(Port::framesShown());
    return true;
}

bool Session::finish(std::string& error) {
    if (failed_) {
        error = failure_;
        return false;
    }
    if (finished_) return true;
    std::string why;
    if (saveState_.isOpen()) {
        const std::vector<uint8_t> state = takeSnapshot();
        if (!saveState_.write(std::string_view(reinterpret_cast<const char*>(state.data()), state.size()), why) ||
            !saveState_.commit(why))
            return fail(why, error);
    }
    if (!trace_.commit(why) || !record_.commit(why) || !raw_.commit(why) || !gif_.finish(why)) return fail(why, error);
    finished_ = true;
    return true;
}

}  // namespace Handheld::Host
