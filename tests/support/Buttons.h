// The seven buttons as bits of the per-frame button mask, for every test
// that presses them or reads them back.
#pragma once

#include "Handheld.h"

#include <cstdint>

namespace TestButtons {

constexpr uint8_t bit(int button) { return static_cast<uint8_t>(1u << button); }

constexpr uint8_t Left = bit(Handheld::Buttons::BTN_LEFT), Up = bit(Handheld::Buttons::BTN_UP),
                  Right = bit(Handheld::Buttons::BTN_RIGHT), Down = bit(Handheld::Buttons::BTN_DOWN),
                  A = bit(Handheld::Buttons::BTN_A), B = bit(Handheld::Buttons::BTN_B),
                  C = bit(Handheld::Buttons::BTN_C);

}  // namespace TestButtons
