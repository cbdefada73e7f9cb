// Hooks between the core's units: the frame gate in Core.cpp calls the
// display and the buttons at the moments a frame is sampled and shown.
#pragma once

#include <cstdint>

namespace Handheld::CoreInternal {
void resetDisplay();
void afterFrameShown();
void resetButtons();
void latchButtons(uint8_t sampled);
}  // namespace Handheld::CoreInternal
