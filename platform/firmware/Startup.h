// What the start-up code leaves for the rest of the firmware to ask: how deep
// the stack has gone since reset, found from the pattern painted over it.
#pragma once

#include <cstdint>

namespace Firmware {

struct StackUse {
    uint32_t peak;       // bytes of the stack ever written since reset
    uint32_t available;  // bytes between the end of .bss and the top of RAM
    uint32_t reserve;    // bytes the linker script guarantees at least
};

StackUse stackUse();

}  // namespace Firmware

// The firmware's own main (Entry.cpp), which the start-up calls once RAM is
// set up; the run ends with its result as the exit status.
int firmwareMain();

namespace Firmware {

// Reports a fatal error on the emulator's standard error and ends the run
// with `status`.
[[noreturn]] void fatal(const char* message, int status);

// Exit statuses of the firmware beyond the game's own result.
inline constexpr int exitRunFailed = 1;     // an output could not be written
inline constexpr int exitBadInput = 2;      // command line or input script
inline constexpr int exitHardFault = 3;     // the processor faulted
inline constexpr int exitAbort = 4;         // an assertion or a pure virtual call
inline constexpr int exitStackOverflow = 5; // the stack ran past its region

}  // namespace Firmware
