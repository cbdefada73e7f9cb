// The firmware's files on the build machine, through semihosting: the input
// script that presses the buttons, the raw frame file that the check compares
// with the host build's, and the log of each frame's screen state for the
// measurements. Output files are written to FILE.tmp and renamed over FILE
// when the run ends well, so a failed run leaves no half-written file.
#pragma once

#include "Backend.h"
#include "ScriptReader.h"
#include "ScriptReplay.h"
#include "Semihosting.h"
#include "Text.h"

#include <cstdint>
#include <optional>

namespace Firmware {

using Handheld::Text;

// A file opened for reading.
class HostInputFile {
public:
    HostInputFile() = default;
    HostInputFile(const HostInputFile&) = delete;
    HostInputFile& operator=(const HostInputFile&) = delete;
    ~HostInputFile() { close(); }
    bool open(const char* path);
    void close();
    // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 on an error.
    int32_t read(uint8_t* buffer, size_t size);

private:
    Semihost::Handle handle_ = -1;
};

class HostOutputFile {
public:
    HostOutputFile() = default;
    HostOutputFile(const HostOutputFile&) = delete;
    HostOutputFile& operator=(const HostOutputFile&) = delete;
    ~HostOutputFile() { discard(); }

    // `flag` names the option in messages ("voran: --raw-frames: cannot write 'x'").
    bool open(const char* flag, const char* path, Text& error);
    bool write(const void* data, size_t size, Text& error);
    bool commit(Text& error);
    void discard();
    bool isOpen() const { return handle_ >= 0; }

private:
    bool failed(Text& error);
    const char* flag_ = "";
    const char* path_ = "";
    char temp_[200] = {};
    Semihost::Handle handle_ = -1;
};

// Buttons from an input script that was checked in full beforehand: a second
// reader walks it again, one change ahead of the frame being asked for.
class ScriptButtons final : public ButtonSource, private Handheld::Script::ByteSource {
public:
    ScriptButtons() = default;
    // Checks the whole script at `path` and then opens it for replay; the
    // seed line, if any, shows in hasSeed()/seed().
    bool open(const char* path, Text& error);
    uint8_t buttonsAt(uint64_t frame) override;
    bool hasSeed() const { return replay_ && replay_->hasSeed(); }
    uint32_t seed() const { return replay_ ? replay_->seed() : 0; }
    bool failed() const { return failed_; }

private:
    bool rewind() override { return file_.open(path_); }
    int32_t read(char* out, size_t size) override { return file_.read(reinterpret_cast<uint8_t*>(out), size); }
    void readFailed(Text& error);

    const char* path_ = "";
    HostInputFile file_;
    std::optional<Handheld::Script::Replay> replay_;
    bool failed_ = false;
};

// No buttons at all, for a run without a script.
class NoButtons final : public ButtonSource {
public:
    uint8_t buttonsAt(uint64_t) override { return 0; }
};

// Each frame's buffer and palette into the raw frame file (when one was
// asked for), the name of each frame's screen as one line into the screen log.
class HostFrameSink final : public FrameSink {
public:
    HostFrameSink(HostOutputFile& raw, HostOutputFile& screens) : raw_(raw), screens_(screens) {}
    bool show(const uint8_t* frame, const uint16_t* palette565) override;
    bool frameEnded(uint64_t frame, const char* screen) override;
    bool flush();
    const Text& error() const { return error_; }

private:
    HostOutputFile& raw_;
    HostOutputFile& screens_;
    char log_[512];
    size_t logged_ = 0;
    Text error_;
};

}  // namespace Firmware
