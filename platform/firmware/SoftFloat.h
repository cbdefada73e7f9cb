// The firmware's single-precision arithmetic: the Cortex-M0+ has no FPU, so
// the compiler turns each float sum, product and conversion into a call of
// one of these. They give the IEEE 754 binary32 results, rounded to nearest
// with ties to even, for every input: signed zeros, subnormals in and out,
// overflow to infinity, infinities and NaNs (a NaN result is a quiet NaN).
// The arguments and results are the floats' bits, as the soft-float calling
// convention passes them in core registers.
//
// Why not libgcc's own routines, which are IEEE and round to nearest too:
// speed where the frame budget is tightest. Measured by the firmware check
// on the whole scripted game (scripts/firmware-check.sh with these sources
// left out of the link, so that libgcc's are used; the frames stay the
// same): the outro's worst frame draws in 100,336 estimated cycles with
// these and 109,249 with libgcc's (8.2 % fewer), the mean drawing frame in
// 90,236 and 92,382 (2.3 % fewer); the worst frame of the whole game is
// 102,245 cycles against 109,249, of a budget of 120,000. They cost 320
// bytes of flash more.
//
// The host's test builds the C source with VORAN_SOFT_FLOAT_TEST defined,
// which gives the functions names of their own, and compares them with the
// host's own float arithmetic; the firmware's test compares the firmware's
// entry points, assembly included, with the same under QEMU.
#pragma once

#include <cstdint>

#ifdef VORAN_SOFT_FLOAT_TEST
#define VORAN_SOFT_FLOAT(name) voranSoftFloat_##name
#else
#define VORAN_SOFT_FLOAT(name) __aeabi_##name
#endif

extern "C" {
// a + b and a * b for any a and b. On the firmware, __aeabi_fadd,
// __aeabi_fsub, __aeabi_frsub and __aeabi_fmul (SoftFloatFast.S) take the
// common case in assembly and hand the rest to these.
uint32_t voranSoftFloatAdd(uint32_t a, uint32_t b);
uint32_t voranSoftFloatMultiply(uint32_t a, uint32_t b);
uint32_t VORAN_SOFT_FLOAT(i2f)(int32_t x);                 // the float nearest x
// a truncated toward zero; out of range it saturates to INT32_MIN or
// INT32_MAX by a's sign, and a NaN gives 0 (as the FPU of a Cortex-M4 does).
int32_t VORAN_SOFT_FLOAT(f2iz)(uint32_t a);
#ifndef VORAN_SOFT_FLOAT_TEST
uint32_t __aeabi_fadd(uint32_t a, uint32_t b);   // a + b
uint32_t __aeabi_fsub(uint32_t a, uint32_t b);   // a - b
uint32_t __aeabi_frsub(uint32_t a, uint32_t b);  // b - a
uint32_t __aeabi_fmul(uint32_t a, uint32_t b);   // a * b
#endif
}
