// Semihosted files for the firmware under QEMU; see HostIo.h.
#include "HostIo.h"

#include "Handheld.h"

#include <cstring>

namespace Firmware {

bool HostInputFile::open(const char* path) {
    // rewind() reopens the script through this method, so the previous handle has to be released
    // first or it would leak.
    close();
    handle_ = Semihost::open(path, Semihost::Mode::ReadBinary);
    return handle_ >= 0;
}

void HostInputFile::close() {
    if (handle_ >= 0) Semihost::close(handle_);
    handle_ = -1;
}

int32_t HostInputFile::read(uint8_t* buffer, size_t size) {
    return handle_ < 0 ? -1 : Semihost::read(handle_, buffer, size);
}

bool HostOutputFile::failed(Text& error) {
    error.clear();
    error.add("voran: ").add(flag_).add(": cannot write '").add(path_).add("'");
    discard();
    return false;
}

bool HostOutputFile::open(const char* flag, const char* path, Text& error) {
    discard();
    // Both pointers are kept, not copied: the strings must outlive this object's use, since
    // commit() and later error messages read them.
    flag_ = flag;
    path_ = path;
    const size_t n = std::strlen(path);
    // The 5 covers ".tmp" and its terminating zero, so a path of 195 characters just fits the 200
    // bytes and one of 196 is refused.
    if (n + 5 > sizeof temp_) {
        error.clear();
        error.add("voran: ").add(flag).add(": the path '").add(path).add("' is too long");
        return false;
    }
    std::memcpy(temp_, path, n);
    std::memcpy(temp_ + n, ".tmp", 5);
    handle_ = Semihost::open(temp_, Semihost::Mode::WriteBinary);
    if (handle_ < 0) {
        // With the name cleared, the discard() inside failed() removes nothing, as no temporary
        // file was opened here.
        temp_[0] = 0;
        return failed(error);
    }
    return true;
}

bool HostOutputFile::write(const void* data, size_t size, Text& error) {
    // An output that was not opened takes writes as successful no-ops. The same holds after a
    // failure, because failed() drops the handle, so callers must act on the first false.
    if (handle_ < 0) return true;
    return Semihost::write(handle_, data, size) || failed(error);
}

bool HostOutputFile::commit(Text& error) {
    if (handle_ < 0) return true;
    const bool closed = Semihost::close(handle_);
    // The handle is spent even when closing fails; temp_ stays set so that failed() still removes
    // the temporary file.
    handle_ = -1;
    if (!closed || !Semihost::rename(temp_, path_)) return failed(error);
    temp_[0] = 0;
    return true;
}

void HostOutputFile::discard() {
    if (handle_ >= 0) Semihost::close(handle_);
    handle_ = -1;
    if (temp_[0]) Semihost::remove(temp_);
    temp_[0] = 0;
}

void ScriptButtons::readFailed(Text& error) {
    error.clear();
    error.add("voran: --input: cannot read '").add(path_).add("'");
}

bool ScriptButtons::open(const char* path, Text& error) {
    using Handheld::Script::Result;
    // Set before check(), because rewind() opens path_.
    path_ = path;
    replay_.emplace(path);
    const Result r = replay_->check(*this);
    if (r == Result::Error) {
        char message[Text::capacity + 1];
        replay_->formatError(message, sizeof message);
        error.clear();
        error.add(message);
        return false;
    }
    // A script error brought its own message above; any other result short of End is reported as a
    // read failure.
    if (r != Result::End || !replay_->start(*this)) {
        readFailed(error);
        return false;
    }
    return true;
}

uint8_t ScriptButtons::buttonsAt(uint64_t frame) {
    const uint8_t buttons = replay_ ? replay_->buttonsAt(frame) : 0;
    // Tested after buttonsAt(), which may have just read further. The override cannot return an
    // error, so failed_ records it and limits the message to one.
    if (replay_ && replay_->readFailed() && !failed_) {
        Text error;
        readFailed(error);
        Semihost::writeErr(error.c_str());
        Semihost::writeErr("\n");
        failed_ = true;
    }
    return buttons;
}

bool HostFrameSink::show(const uint8_t* frame, const uint16_t* palette565) {
    if (!raw_.isOpen()) return true;
    // The palette goes out as 16 little-endian words, which is how this
    // processor holds them.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return raw_.write(frame, Handheld::Display::bufferSize, error_) && raw_.write(palette565, 32, error_);
}

bool HostFrameSink::frameEnded(uint64_t, const char* screen) {
    if (!screens_.isOpen()) return true;
    Text line;
    line.add(screen ? screen : "unknown").add("\n");
    // Buffered: one semihosting call per few dozen frames, not one each.
    if (logged_ + line.size() > sizeof log_ && !flush()) return false;
    // With 505 bytes held, an 8-byte line makes 513, over 512, so the flush comes first and the
    // line lands at offset 0.
    std::memcpy(log_ + logged_, line.c_str(), line.size());
    logged_ += line.size();
    return true;
}

// Must be called before the screen log is committed, or the last buffered lines are missing. A
// failed write drops its lines.
bool HostFrameSink::flush() {
    const bool ok = screens_.write(log_, logged_, error_);
    logged_ = 0;
    return ok;
}

}  // namespace Firmware
