// Reset and fault handling of the Cortex-M0+ firmware: the vector table, the
// copy of .data from flash, the clearing of .bss, the stack painting, the
// static constructors, and the handlers that end the run with a distinct
// status when something goes badly wrong. Then it calls firmwareMain().
#include "Startup.h"

#include "Semihosting.h"
#include "Text.h"

#include <cstring>

// Symbols of the linker script (voran.ld).
extern "C" {
extern uint32_t __data_start[], __data_end[], __data_load[];
extern uint32_t __bss_start[], __bss_end[];
extern uint32_t __stack_limit[], __stack_top[];
extern uint32_t __stack_reserve_size[];
using InitFn = void (*)();
extern InitFn __preinit_array_start[], __preinit_array_end[];
extern InitFn __init_array_start[], __init_array_end[];
}

namespace {

constexpr uint32_t stackPaint = 0x5EB7C0DEu;

}  // namespace

extern "C" {

[[noreturn]] void Reset_Handler();
void HardFault_Handler();
[[noreturn]] void hardFaultReport(const uint32_t* frame);
[[noreturn]] void unexpectedInterrupt();
[[noreturn]] void NMI_Handler();
// Ours in place of the runtime library's (see below).
[[noreturn]] void __cxa_pure_virtual();
[[noreturn]] void __assert_func(const char* file, int line, const char* function, const char* expression);
int atexit(void (*)());

// Runs on the reset stack before anything else: it may not rely on .data or
// .bss, which it sets up itself, nor call library code before that is done.
void Reset_Handler() {
    for (uint32_t *src = __data_load, *dst = __data_start; dst < __data_end;) *dst++ = *src++;
    for (uint32_t* p = __bss_start; p < __bss_end; ++p) *p = 0;

    // Paint the free stack below the current frame, so that the deepest
    // point the stack ever reached can be found at the end of the run. The
    // margin keeps this loop from painting over its own frame.
    uint32_t* sp;
    asm volatile("mov %0, sp" : "=r"(sp));
    for (uint32_t* p = __stack_limit; p < sp - 16; ++p) *p = stackPaint;

    for (InitFn* f = __preinit_array_start; f < __preinit_array_end; ++f) (*f)();
    for (InitFn* f = __init_array_start; f < __init_array_end; ++f) (*f)();

    Firmware::Semihost::exit(firmwareMain());
}

// The exception frame the processor pushed holds the faulting pc; pass it
// on. The firmware never leaves the main stack (MSP), so no PSP check.
__attribute__((naked)) void HardFault_Handler() {
    asm volatile(
        "mrs r0, msp\n"
        "ldr r1, =hardFaultReport\n"
        "bx r1\n"
        ".ltorg\n");
}

void hardFaultReport(const uint32_t* frame) {
    Handheld::Text t;
    t.add("voran: the processor faulted (HardFault) at pc ").hex(frame[6]).add(", lr ").hex(frame[5]);
    Firmware::fatal(t.c_str(), Firmware::exitHardFault);
}

void unexpectedInterrupt() { Firmware::fatal("voran: an interrupt that nothing enabled", Firmware::exitHardFault); }

// The C++ runtime's last resorts, kept here instead of the library's versions,
// which would bring in stdio and the heap.
[[noreturn]] void __cxa_pure_virtual() { Firmware::fatal("voran: a pure virtual function was called", Firmware::exitAbort); }

[[noreturn]] void __assert_func(const char* file, int line, const char* function, const char* expression) {
    Handheld::Text t;
    t.add("voran: assertion failed: ").add(expression).add(" in ").add(function ? function : "?").add(" at ")
        .add(file).add(":").add(static_cast<uint64_t>(line));
    Firmware::fatal(t.c_str(), Firmware::exitAbort);
}

[[noreturn]] void abort() { Firmware::fatal("voran: abort", Firmware::exitAbort); }

[[noreturn]] void NMI_Handler() { Firmware::fatal("voran: an NMI that nothing raises", Firmware::exitHardFault); }

// Cortex-M0+: the initial stack pointer, then 15 system exceptions, then the
// device's interrupts (the emulated board has 32).
#define VORAN_VECTOR(handler) reinterpret_cast<const void*>(&handler)
#define VORAN_UNEXPECTED_4 VORAN_VECTOR(unexpectedInterrupt), VORAN_VECTOR(unexpectedInterrupt), \
                           VORAN_VECTOR(unexpectedInterrupt), VORAN_VECTOR(unexpectedInterrupt)
__attribute__((section(".vectors"), used)) const void* const vectorTable[16 + 32] = {
    __stack_top,
    VORAN_VECTOR(Reset_Handler),
    VORAN_VECTOR(NMI_Handler),
    VORAN_VECTOR(HardFault_Handler),
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    VORAN_VECTOR(unexpectedInterrupt),  // SVCall
    nullptr, nullptr,
    VORAN_VECTOR(unexpectedInterrupt),  // PendSV
    VORAN_VECTOR(unexpectedInterrupt),  // SysTick
    // The device interrupts stay disabled; any that fires is a fault.
    VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4,
    VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4, VORAN_UNEXPECTED_4,
};
#undef VORAN_UNEXPECTED_4
#undef VORAN_VECTOR

}  // extern "C"

namespace Firmware {

StackUse stackUse() {
    // The lowest word that no longer holds the paint is the deepest the
    // stack has been; a bottom word already overwritten means it overflowed.
    const uint32_t* p = __stack_limit;
    while (p < __stack_top && *p == stackPaint) ++p;
    const auto top = reinterpret_cast<uintptr_t>(__stack_top);
    const auto limit = reinterpret_cast<uintptr_t>(__stack_limit);
    return StackUse{static_cast<uint32_t>(top - reinterpret_cast<uintptr_t>(p)), static_cast<uint32_t>(top - limit),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__stack_reserve_size))};
}

void fatal(const char* message, int status) {
    Semihost::writeErr(message);
    Semihost::writeErr("\n");
    Semihost::exit(status);
}

}  // namespace Firmware

// Nothing is ever allocated, but a class with a virtual destructor still
// names operator delete in its deleting destructor; these stand in for the
// library's, which would bring in free() and the heap.
void operator delete(void*) noexcept { Firmware::fatal("voran: operator delete was called", Firmware::exitAbort); }
void operator delete(void*, size_t) noexcept { Firmware::fatal("voran: operator delete was called", Firmware::exitAbort); }

// The firmware never returns from main (it ends the emulation, or on a board
// it would run until switched off), so static destructors need not be
// remembered: the library's atexit would keep a table for them, and may want
// the heap for it.
extern "C" int atexit(void (*)()) { return 0; }
