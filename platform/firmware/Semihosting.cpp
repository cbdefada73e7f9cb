// ARM semihosting calls for QEMU. Each call passes an operation number in r0
// and a pointer to its argument block in r1 and gets its result in r0; the
// BKPT with immediate 0xAB is the Thumb (and ARMv6-M) form of the trap.
#include "Semihosting.h"

#include <cstring>

namespace Firmware::Semihost {

namespace {

enum Op : uint32_t {
    SysOpen = 0x01,
    SysClose = 0x02,
    SysWrite = 0x05,
    SysRead = 0x06,
    SysRemove = 0x0E,
    SysRename = 0x0F,
    SysGetCmdline = 0x15,
    SysExitExtended = 0x20,
};

constexpr uint32_t ApplicationExit = 0x20026;  // ADP_Stopped_ApplicationExit

int32_t call(uint32_t op, const void* args) {
    register uint32_t r0 asm("r0") = op;
    register const void* r1 asm("r1") = args;
    // The host reads and writes the argument block and the buffers it points
    // to: everything in memory must be in place before, and re-read after.
    asm volatile("bkpt #0xab" : "+r"(r0) : "r"(r1) : "memory");
    return static_cast<int32_t>(r0);
}

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

Handle outHandle = -1, errHandle = -1;

void writeTo(Handle& h, Mode mode, const char* text) {
    if (h < 0) h = open(":tt", mode);
    if (h >= 0) write(h, text, std::strlen(text));
}

}  // namespace

Handle open(const char* path, Mode mode) {
    const uint32_t args[3] = {word(path), static_cast<uint32_t>(mode), static_cast<uint32_t>(std::strlen(path))};
    return call(SysOpen, args);
}

bool close(Handle h) {
    const uint32_t args[1] = {static_cast<uint32_t>(h)};
    return call(SysClose, args) == 0;
}

int32_t read(Handle h, void* buffer, size_t size) {
    const uint32_t args[3] = {static_cast<uint32_t>(h), word(buffer), static_cast<uint32_t>(size)};
    // The call answers with the number of bytes it did NOT read.
    const int32_t left = call(SysRead, args);
    if (left < 0 || static_cast<size_t>(left) > size) return -1;
    return static_cast<int32_t>(size - static_cast<size_t>(left));
}

bool write(Handle h, const void* data, size_t size) {
    const uint32_t args[3] = {static_cast<uint32_t>(h), word(data), static_cast<uint32_t>(size)};
    return call(SysWrite, args) == 0;  // bytes not written
}

bool remove(const char* path) {
    const uint32_t args[2] = {word(path), static_cast<uint32_t>(std::strlen(path))};
    return call(SysRemove, args) == 0;
}

bool rename(const char* from, const char* to) {
    const uint32_t args[4] = {word(from), static_cast<uint32_t>(std::strlen(from)), word(to),
                              static_cast<uint32_t>(std::strlen(to))};
    return call(SysRename, args) == 0;
}

bool commandLine(char* buffer, size_t size) {
    uint32_t args[2] = {word(buffer), static_cast<uint32_t>(size)};
    return call(SysGetCmdline, args) == 0;
}

void writeOut(const char* text) { writeTo(outHandle, Mode::ConsoleOut, text); }
void writeErr(const char* text) { writeTo(errHandle, Mode::ConsoleErr, text); }

void exit(int status) {
    const uint32_t args[2] = {ApplicationExit, static_cast<uint32_t>(status)};
    call(SysExitExtended, args);
    // Not reached under QEMU; on a board without a debugger, stop here.
    for (;;) asm volatile("wfi");
}

}  // namespace Firmware::Semihost
