// The per-run file work behind both front ends: opening and checking every
// output before the game starts, then one dump, trace line and record line per
// shown frame, and putting the files in place at the end.
#include "Session.h"

#include "Quoted.h"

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

void Session::noteFailure(const std::string& message) {
    // Each output fails on its own: the failed one is gone (OutputFile
    // discards itself), the others are completed when the session finishes.
    failed_ = true;
    if (!failure_.empty()) failure_ += '\n';
    failure_ += message;
}

bool Session::fail(const std::string& message, std::string& error) {
    noteFailure(message);
    error = failure_;
    return false;
}

std::string Session::dumpPath(uint64_t frame) const {
    // At least six digits, and as many as the run's last frame needs, so
    // that the names sort in frame order also past frame 999,999.
    char name[48];
    std::snprintf(name, sizeof name, "frame-%0*llu.png", dumpDigits_, static_cast<unsigned long long>(frame));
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
    // "-" is standard input for --input, which no output can be.
    for (size_t i = options.inputPath == "-" ? 1 : 0; i < std::size(files); ++i)
        for (size_t j = i + 1; j < std::size(files); ++j)
            if (!bothStates(i, j) && !files[i].second->empty() && !files[j].second->empty() && sameFile(*files[i].second, *files[j].second))
                return bad(std::string("voran: ") + files[i].first + " and " + files[j].first + " name the same file " +
                           inQuotes(*files[j].second));

    script_ = {};
    scripted_ = !options.inputPath.empty();
    if (scripted_ && !loadInputScript(options.inputPath, script_, error)) return false;
    seed_ = options.seed ? *options.seed : script_.seed ? *script_.seed : defaultSeed;
    frames_ = options.frames;
    // A recorded length counts from power-on, like the script's frames, so
    // it also holds after --load-state.
    scriptEnd_ = options.frames ? std::nullopt : script_.length;
    if (options.headless && !frames_ && !scriptEnd_)
        return bad("voran: --headless needs --frames N: " + inQuotes(options.inputPath) +
                   " has no 'frames N' line to say how long its session was");
    dumpFrames_ = options.dumpFrames;
    dumpDir_ = options.dumpDir;
    dumpDigits_ = 6;
    if (frames_ || scriptEnd_)
        for (uint64_t last = (frames_ ? *frames_ : *scriptEnd_) - 1; last >= 1000000; last /= 10) ++dumpDigits_;
    framesShown_ = firstFrame_ = 0;
    lastButtons_ = 0;
    loadState_.clear();
    if (!options.loadStatePath.empty() && !readStateFile("--load-state", options.loadStatePath, loadState_, error))
        return false;
    failed_ = finished_ = false;
    failure_.clear();

    // Everything is checked before anything is created, so that a refused
    // command line leaves every file as it was.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--trace", &options.tracePath}, {"--raw-frames", &options.rawFramesPath}, {"--record", &options.recordPath},
        {"--gif", &options.gifPath}, {"--save-state", &options.saveStatePath}};
    for (const auto& [flag, path] : outputs)
        if (!path->empty() && !OutputFile::check(flag, *path, error)) return bad(error);
    std::vector<std::string> missing;  // the dump path's directories to make, outermost first
    if (!dumpDir_.empty()) {
        std::error_code ec;
        fs::path dir = fs::path(dumpDir_).lexically_normal();
        if (dir.filename().empty()) dir = dir.parent_path();  // "out/" names "out"
        fs::path existing = dir;
        for (; !existing.empty() && !fs::exists(fs::symlink_status(existing, ec)); existing = existing.parent_path()) {
            missing.insert(missing.begin(), existing.string());
            if (existing == existing.parent_path()) break;
        }
        if (!existing.empty() && !fs::is_directory(existing, ec))
            return bad("voran: --dump: cannot create directory " + inQuotes(dumpDir_) + ": " +
                       inQuotes(existing.string()) + " is a file");
    }

    if (!options.tracePath.empty() && !trace_.open("--trace", options.tracePath, error)) return bad(error);
    if (!options.saveStatePath.empty() && !saveState_.open("--save-state", options.saveStatePath, error))
        return bad(error);
    if (!options.rawFramesPath.empty() && !raw_.open("--raw-frames", options.rawFramesPath, error)) return bad(error);
    if (!options.gifPath.empty() && !gif_.open("--gif", options.gifPath, options.gifScale, error)) return bad(error);
    // The record's seed line goes out with the first frame: a device that
    // cannot take it is a failure of the run, not bad input.
    if (!options.recordPath.empty() && !record_.open("--record", options.recordPath, error)) return bad(error);

    if (!dumpDir_.empty()) {
        std::error_code ec;
        createdDirs_ = missing;
        fs::create_directories(dumpDir_, ec);
        if (ec || !fs::is_directory(dumpDir_))
            return bad("voran: --dump: cannot create directory " + inQuotes(dumpDir_) + ": " +
                       (ec ? ec.message() : std::string("a file of that name is in the way")));
        // Root passes every permission check, so only making a file shows
        // that the directory (or its file system) takes files. Its name is
        // unique, so no file of the user's can be the one removed again.
        std::string probe = (fs::path(dumpDir_) / ".voran-write-test-XXXXXX").string();
        const int fd = ::mkstemp(probe.data());
        if (fd < 0) return bad("voran: --dump: cannot write in " + inQuotes(dumpDir_) + ": " + std::strerror(errno));
        ::close(fd);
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

    // Every output gets this whole frame even when another one fails in it,
    // so that each file that is kept ends at the same frame.
    std::string why;
    if (!dumpDir_.empty() && dumpFrames_.contains(k) && !writeFramePng(dumpPath(k), frame, palette565, why))
        noteFailure("voran: --dump: " + why.substr(std::string_view("voran: ").size()));
    if (trace_.isOpen() && !trace_.write(traceLine(k, Trace::first()), why)) noteFailure(why);
    if (raw_.isOpen() && !writeRawFrame(frame, palette565, why)) noteFailure(why);
    if (!gif_.frame(frame, palette565, ms, why)) {
        noteFailure(why);
        gif_.discard();
    }
    if (record_.isOpen() && framesShown_ == 0 && !record_.write("seed " + std::to_string(seed_) + "\n", why))
        noteFailure(why);
    if (record_.isOpen() && (framesShown_ == 0 || buttons != lastButtons_) &&
        !record_.write(std::to_string(k) + " " + formatButtons(buttons) + "\n", why))
        noteFailure(why);
    lastButtons_ = buttons;
    ++framesShown_;
    if (failed_) {
        error = failure_;
        return false;
    }
    return true;
}

bool Session::betweenFrames(std::string& error) {
    if (failed_) {
        error = failure_;
        return false;
    }
    if (loadState_.empty()) return true;
    // Checked whole when the session was opened; nothing has changed it since.
    const Port::SnapshotCheck check = Port::loadSnapshot(loadState_.data(), loadState_.size());
    loadState_.clear();
    if (!check.ok()) {
        char why[200];
        Port::describe(check, why, sizeof why);
        return fail(std::string("voran: --load-state: the snapshot ") + why, error);
    }
    continueAt(Port::framesShown());
    return true;
}

bool Session::finish(std::string& error) {
    if (finished_) {
        error = failure_;
        return !failed_;
    }
    // After a failed output the others are still put in place: a full disk
    // under the trace must not cost the record of the session.
    std::string why;
    if (saveState_.isOpen()) {
        const std::vector<uint8_t> state = takeSnapshot();
        if (!saveState_.write(std::string_view(reinterpret_cast<const char*>(state.data()), state.size()), why) ||
            !saveState_.commit(why))
            noteFailure(why);
    }
    if (framesShown_ == 0 && record_.isOpen() && !record_.write("seed " + std::to_string(seed_) + "\n", why))
        noteFailure(why);
    // The record ends with the session's length, so that --input replays it
    // for exactly as long without --frames.
    if (framesShown_ > 0 && record_.isOpen() && !record_.write("frames " + std::to_string(frameIndex()) + "\n", why))
        noteFailure(why);
    if (!trace_.commit(why)) noteFailure(why);
    if (!record_.commit(why)) noteFailure(why);
    if (!raw_.commit(why)) noteFailure(why);
    if (!gif_.finish(why)) noteFailure(why);
    finished_ = true;
    error = failure_;
    return !failed_;
}

}  // namespace Handheld::Host
