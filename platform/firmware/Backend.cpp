// The firmware's virtual-clock backend and the frame markers; see Backend.h.
//
// A frame is measured from the sampling of its buttons to the sampling of the
// next frame's: that covers the screen's handler, the hand-over of the
// finished picture and the clearing of the buffer for the next one, which is
// what the console has to do within one frame time.
#include "Backend.h"

#include "DisplayTransfer.h"
#include "Handheld.h"

// Kept apart and alive so that the plugin finds each at its own address:
// noinline and noipa keep the calls, distinct bodies keep the linker and the
// compiler's identical-code folding from merging the two.
namespace {
volatile uint32_t framesBegun = 0;
volatile uint32_t framesEnded = 0;
}  // namespace

extern "C" {
__attribute__((noinline, noipa, used)) void voran_frame_begin(void) { framesBegun = framesBegun + 1; }
__attribute__((noinline, noipa, used)) void voran_frame_end(void) { framesEnded = framesEnded + 2; }
}

namespace Firmware {

void VirtualClockBackend::endFrame() {
    if (!frameOpen_) return;
    frameOpen_ = false;
    voran_frame_end();
    if (!sink_.frameEnded(samples_ - 1, screen_)) failed_ = true;
}

uint8_t VirtualClockBackend::sampleButtons() {
    endFrame();
    // The screen named here is the one that runs in this frame: the core
    // samples the buttons just before the game picks its screen's handler.
    screen_ = Handheld::Trace::screen();
    frameOpen_ = true;
    voran_frame_begin();
    return buttons_.buttonsAt(samples_++);
}

void VirtualClockBackend::present(const uint8_t* frame, const uint16_t* palette565) {
    // What a device does with every finished frame, whatever else happens.
    voran_display_transfer(frame, palette565);
    if (failed_ || shown_ >= frames_) return;
    if (!sink_.show(frame, palette565)) {
        failed_ = true;
        return;
    }
    ++shown_;
}

void VirtualClockBackend::finish() { endFrame(); }

}  // namespace Firmware
