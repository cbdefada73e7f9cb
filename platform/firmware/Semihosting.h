// The firmware's only way to the outside world under QEMU: ARM semihosting
// calls (BKPT 0xAB), which the emulator answers with files, the command line
// and the exit status of the build machine. Everything here is a thin call
// with no buffering and no heap; the rest of the firmware sees files as
// handles and byte counts. A console with a real display and real buttons
// would not link this unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Firmware::Semihost {

// A semihosting file handle; negative means "not open".
using Handle = int32_t;

// Modes of SYS_OPEN as fopen spells them: "rb", "wb"; on the console file
// ":tt", "w" is standard output and "a" standard error.
enum class Mode : uint32_t { ReadBinary = 1, WriteBinary = 5, ConsoleOut = 4, ConsoleErr = 8 };

Handle open(const char* path, Mode mode);
bool close(Handle h);
// Bytes read (0 at the end of the file), or -1 on an error.
int32_t read(Handle h, void* buffer, size_t size);
// True when all `size` bytes were written.
bool write(Handle h, const void* data, size_t size);
bool remove(const char* path);
bool rename(const char* from, const char* to);
// The command line QEMU was given (arg=... values joined by spaces), or false
// when it does not fit `size` bytes with its terminating zero.
bool commandLine(char* buffer, size_t size);

// The emulator's standard output and standard error (opened on first use).
void writeOut(const char* text);
void writeErr(const char* text);

// Ends the emulation with `status` as QEMU's exit status.
[[noreturn]] void exit(int status);

}  // namespace Firmware::Semihost
