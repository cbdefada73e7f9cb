// What a front end provides to the platform core: a clock, the buttons, a
// place to show finished frames, and a way to wait. The window, the headless
// runner and the firmware each implement one Backend; the core never knows
// which one it is talking to. Games do not include this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Handheld::Port {

class Backend {
public:
    virtual ~Backend() = default;
    // Seed for the random source, read once by Core::begin.
    virtual uint32_t seed() = 0;
    // Milliseconds since the front end started (real or virtual).
    virtual uint32_t millis() = 0;
    // Called once at the start of every frame: bit n set while button n is down.
    virtual uint8_t sampleButtons() = 0;
    // A finished frame: bufferSize bytes of 4-bit pixels and the 16 RGB565
    // colours that were loaded last. Called once per frame.
    virtual void present(const uint8_t* frame, const uint16_t* palette565) = 0;
    // Nothing is due before `ms`: sleep, or move a virtual clock forward.
    virtual void waitUntil(uint32_t ms) = 0;
    virtual bool running() = 0;
    // The moment between two frames: before the first frame of a run, and
    // after each frame was shown and its buffer cleared. The one moment a
    // front end may take or put back a snapshot.
    virtual void betweenFrames() {}

    // What a front end holds between two frames besides the clock, for front
    // ends whose time and input come in steps of their own (the libretro
    // core: its front end's refreshes, on which the game's frames do not
    // start): snapshots carry it, so that a state put back starts the next
    // frames on the same steps with the same buttons. The other front ends
    // keep nothing and take no notice of it.
    struct Pending {
        uint32_t aheadMicros = 0;  // how far its time has run past millis(), at most mostAheadMicros
        uint8_t buttons = 0;       // buttons seen down since the last frame started, for the next one
    };
    static constexpr uint32_t mostAheadMicros = 1001 * 1000;
    virtual Pending pending() { return {}; }
    virtual void setPending(const Pending&) {}
};

// The front end installs its backend before it calls the game's main.
void setBackend(Backend* backend);
Backend* backend();

// Puts the core back to its power-on state (frame gate, buttons, display
// state), for tools and tests that run the platform more than once.
void resetCore();

}  // namespace Handheld::Port

// Snapshots of the whole running game (see Handheld::State). A snapshot is
// taken and put back only between frames: before the first update, in
// Backend::betweenFrames, or after the game's loop has ended.
namespace Handheld::Port {

inline constexpr uint32_t snapshotVersion = 1;

enum class SnapshotError { None, NotSnapshot, Older, Newer, OtherBuild, Truncated, TooLong, Corrupt, BadValue };

// What a check found: for BadValue also the field whose value the game
// cannot reach, or the fields that a rule binds (byRule) when their values
// cannot be reached together.
struct SnapshotCheck {
    SnapshotError error = SnapshotError::None;
    const char* field = nullptr;
    bool byRule = false;
    bool ok() const { return error == SnapshotError::None; }
};

// Bytes of every snapshot of this build.
size_t snapshotSize();
void saveSnapshot(uint8_t* out);
// Checks the whole block, every field against what the game can reach
// included, then puts every field back; a refused block changes nothing.
SnapshotCheck checkSnapshot(const uint8_t* data, size_t size);
SnapshotCheck loadSnapshot(const uint8_t* data, size_t size);
// The reason as the end of a sentence about the file, into `out` (always
// terminated): "is a truncated snapshot", "holds a value that the game
// cannot reach in Core.frameTime".
void describe(const SnapshotCheck& check, char* out, size_t capacity);

// Frames shown since power-on (begin), carried by snapshots: it is the
// index of the next frame, which front ends use to continue their input
// scripts and frame numbers.
uint64_t framesShown();
// The most frames a snapshot may have shown.
inline constexpr uint64_t mostFramesShown = uint64_t{1} << 53;

// Milliseconds from one frame's start to the next on a clock that wakes on
// time: the gate waits until the frame time has passed, so 20 frames a
// second (50 ms) give one frame every 51 ms. At most 1001.
uint32_t framePeriod();

// Between frames: milliseconds on the backend's clock until the gate starts
// the next frame, 0 when it starts it at once. For front ends that choose
// when to let the game go on.
uint32_t untilNextFrame();

}  // namespace Handheld::Port
