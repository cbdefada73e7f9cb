// The virtual clock of the runs that have no real time (the headless runner,
// the firmware under QEMU, any front end that replays a script as fast as it
// can): it starts at 0 and moves only when the core waits, jumping straight
// to the time asked for, so a run repeats exactly and never sleeps.
#pragma once

#include <cstdint>

namespace Handheld {

class VirtualClock {
public:
    uint32_t millis() const { return now_; }

    void waitUntil(uint32_t ms) {
        // Never backwards: the core may ask for a time that has already passed.
        // Compared as a wrapping difference, like the core's own frame gate,
        // so the clock keeps going when it passes 2^32 ms (about 86 million
        // frames at 20 per second) instead of stalling the run forever.
        if (static_cast<int32_t>(ms - now_) > 0) now_ = ms;
    }

private:
    uint32_t now_ = 0;
};

}  // namespace Handheld
