// A firmware of its own for the test of the float helpers
// (tests/firmware_soft_float_test.sh): it reads operations from a file of
// the build machine, works each one out with the firmware's own entry points
// (the ones the compiler calls for the game's floats) and writes the results
// to another file, which the host's side compares with its own arithmetic.
//
//   QEMU ... -semihosting-config enable=on,arg=soft-float-check,arg=IN,arg=OUT
//
// IN holds records of three little-endian words: the operation (0 a + b,
// 1 a - b, 2 frsub(a, b) = b - a, 3 a * b, 4 int a to float, 5 float a to int)
// and the operands a and b; OUT gets one word per record.
#include "Semihosting.h"
#include "SoftFloat.h"
#include "Startup.h"

#include <cstring>

namespace {
namespace Semihost = Firmware::Semihost;

constexpr size_t batch = 256;
uint32_t records[batch * 3];
uint32_t results[batch];

uint32_t evaluate(uint32_t op, uint32_t a, uint32_t b) {
    switch (op) {
    case 0: return __aeabi_fadd(a, b);
    case 1: return __aeabi_fsub(a, b);
    case 2: return __aeabi_frsub(a, b);
    case 3: return __aeabi_fmul(a, b);
    case 4: return __aeabi_i2f(static_cast<int32_t>(a));
    case 5: return static_cast<uint32_t>(__aeabi_f2iz(a));
    default: Firmware::fatal("soft-float-check: an operation beyond 5", Firmware::exitBadInput);
    }
}

// The command line's second and third words, cut in place.
bool paths(char* line, const char*& in, const char*& out) {
    char* words[3] = {};
    int n = 0;
    for (char* p = line; *p != '\0' && n < 3;) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        words[n++] = p;
        while (*p != ' ' && *p != '\0') ++p;
        if (*p == ' ') *p++ = '\0';
    }
    in = words[1];
    out = words[2];
    return n == 3;
}
}  // namespace

int firmwareMain() {
    static char line[512];
    const char* in = nullptr;
    const char* out = nullptr;
    if (!Semihost::commandLine(line, sizeof line) || !paths(line, in, out))
        Firmware::fatal("soft-float-check: needs the arguments IN OUT", Firmware::exitBadInput);
    const Semihost::Handle input = Semihost::open(in, Semihost::Mode::ReadBinary);
    if (input < 0) Firmware::fatal("soft-float-check: cannot read IN", Firmware::exitBadInput);
    const Semihost::Handle output = Semihost::open(out, Semihost::Mode::WriteBinary);
    if (output < 0) Firmware::fatal("soft-float-check: cannot write OUT", Firmware::exitRunFailed);
    for (;;) {
        const int32_t got = Semihost::read(input, records, sizeof records);
        if (got < 0) Firmware::fatal("soft-float-check: IN could not be read", Firmware::exitRunFailed);
        if (got == 0) break;
        if (got % 12 != 0) Firmware::fatal("soft-float-check: IN ends within a record", Firmware::exitBadInput);
        const size_t n = static_cast<size_t>(got) / 12;
        for (size_t i = 0; i < n; ++i) results[i] = evaluate(records[3 * i], records[3 * i + 1], records[3 * i + 2]);
        if (!Semihost::write(output, results, n * 4))
            Firmware::fatal("soft-float-check: OUT could not be written", Firmware::exitRunFailed);
    }
    Semihost::close(input);
    return Semihost::close(output) ? 0 : Firmware::exitRunFailed;
}
