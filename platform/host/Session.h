// One run's files, shared by the window and the headless runner: the input
// script that drives the buttons, the frame dumps, the trace and the record of
// the buttons. Everything that can be checked before the game starts is
// checked in open(), so a bad path stops the program before the first frame.
#pragma once

#include "GifCapture.h"
#include "InputScript.h"
#include "Options.h"
#include "OutputFile.h"
#include "StopSignals.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Handheld::Host {

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // An unfinished session leaves no temporary files behind, nor the dump
    // directories it made if no frame went into them.
    ~Session();

    // Reads and checks the input script, creates the dump directory, opens the
    // trace and record files. defaultSeed is used when neither --seed nor the
    // script's seed line gives one (1 headless, the time in the window).
    bool open(const Options& options, uint32_t defaultSeed, std::string& error);
    uint32_t seed() const { return seed_; }
    bool scripted() const { return scripted_; }  // an --input script drives the buttons
    bool recording() const { return record_.isOpen(); }  // --record writes the buttons
    // Buttons down in frame k (bit n = button n: 0 LEFT, 1 UP, 2 RIGHT, 3 DOWN, 4 A, 5 B, 6 C).
    uint8_t scriptButtons(uint64_t frame) const { return script_.buttonsAt(frame); }
    // Called once per shown frame, in order, with the frame buffer, its palette,
    // the buttons sampled for it and the clock's time when it was shown (in
    // ms): writes the dump PNG (if selected), the trace line, the raw frame,
    // the GIF frame and the record line (when the buttons changed). Frames past
    // --frames N are ignored. After a failure it keeps returning false.
    bool frameShown(const uint8_t* frame, const uint16_t* palette565, uint8_t buttons, uint32_t ms,
                    std::string& error);
    uint64_t framesShown() const { return framesShown_; }
    // The number of the next frame: frames count from power-on, so after
    // --load-state they go on from the snapshot's frame, and so do the
    // script, the trace, the dumps and the record.
    uint64_t frameIndex() const { return firstFrame_ + framesShown_; }
    // The backend calls this between frames (Port::Backend::betweenFrames):
    // the --load-state snapshot is put back before the first frame.
    bool betweenFrames(std::string& error);
    // After a snapshot was put back mid-run: the next frame is its number.
    void continueAt(uint64_t frame) { firstFrame_ = frame - framesShown_; }
    // --frames N reached, the recorded length of an --input script reached,
    // or a stop signal arrived (StopSignals.h).
    bool done() const {
        return (frames_ && framesShown_ >= *frames_) || (scriptEnd_ && frameIndex() >= *scriptEnd_) ||
               stopSignal() != 0;
    }
    // Writes the --save-state snapshot (the game as it is now, between
    // frames), flushes and puts the trace, record, raw and GIF files in place:
    // after a failed output the others too, and then it returns that failure.
    bool finish(std::string& error);

    // Ends the run for a reason outside the outputs (the window went away):
    // the session counts as failed with `message`, and finish() still puts
    // every output in place.
    void stopWith(const std::string& message) { noteFailure(message); }
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    const InputScript& script() const { return script_; }
    // Where frame k's dump goes: DIR/frame-NNNNNN.png.
    std::string dumpPath(uint64_t frame) const;

private:
    void noteFailure(const std::string& message);
    bool fail(const std::string& message, std::string& error);
    bool writeRawFrame(const uint8_t* frame, const uint16_t* palette565, std::string& error);
    void removeCreatedDirs();

    InputScript script_;
    bool scripted_ = false;
    uint32_t seed_ = 1;
    std::optional<uint64_t> frames_;
    std::string dumpDir_;
    int dumpDigits_ = 6;  // of the frame numbers in dump names
    std::optional<uint64_t> scriptEnd_;  // the --input script's "frames N", without --frames
    FrameSet dumpFrames_;
    OutputFile trace_, record_, raw_, saveState_;
    GifCapture gif_;
    std::vector<uint8_t> loadState_;  // the --load-state snapshot until it is put back
    uint64_t framesShown_ = 0, firstFrame_ = 0;
    uint8_t lastButtons_ = 0;
    bool failed_ = false, finished_ = false;
    std::string failure_;
    std::vector<std::string> createdDirs_;  // made by open(), outermost first
};

}  // namespace Handheld::Host
