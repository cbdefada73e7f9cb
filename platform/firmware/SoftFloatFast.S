/* The firmware's float sum and product entry points in Thumb-1: the common
 * case, two normal numbers, with no more work than it needs. Everything else
 * (subnormal operands and sums, infinities, NaNs, zeros multiplied) goes to
 * the same operation in C (SoftFloat.cpp), which handles every input and
 * which the host's test holds to the host's arithmetic. The firmware's own
 * test (tests/firmware_soft_float_test.sh) holds these entry points to it.
 *
 * The layout is SoftFloat.cpp's: the significand with its leading one at bit
 * 30, seven bits below the last place, bit 0 sticky. Results are put
 * together as base + rounded significand, base being the sign and the
 * exponent less one, so that the leading one and a rounding carry add into
 * the exponent. */
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .text.voranSoftFloatAdd,"ax",%progbits
    .global __aeabi_frsub
    .global __aeabi_fsub
    .global __aeabi_fadd
    .type __aeabi_frsub, %function
    .type __aeabi_fsub, %function
    .type __aeabi_fadd, %function
    .p2align 2

    .thumb_func
__aeabi_frsub:                  @ b - a
    movs r2, #1
    lsls r2, r2, #31
    eors r0, r2
    b __aeabi_fadd

    .thumb_func
__aeabi_fsub:                   @ a - b
    movs r2, #1
    lsls r2, r2, #31
    eors r1, r2
    @ on into the sum

    .thumb_func
__aeabi_fadd:                   @ a + b: r0 = a, r1 = b
    lsls r2, r0, #1
    lsls r3, r1, #1
    cmp r2, r3
    bhs 1f
    eors r0, r1                 @ a made the larger in magnitude
    eors r1, r0
    eors r0, r1
    eors r2, r3
    eors r3, r2
    eors r2, r3
1:  lsrs r3, r3, #24            @ b's exponent
    beq .Ladd_small             @ b is a zero or a subnormal
    lsrs r2, r2, #24            @ a's exponent
    cmp r2, #255
    beq .Ladd_any               @ a is an infinity or a NaN
    subs r3, r2, r3             @ d, the exponents' difference
    cmp r3, #25
    bhi .Ladd_a                 @ b is less than half a unit of a's last place
    push {r4, r5, r6}
    movs r6, #1
    lsls r6, r6, #31
    lsls r4, r1, #8             @ b's significand
    orrs r4, r6
    lsrs r4, r4, #1
    lsls r5, r0, #8             @ a's significand
    orrs r5, r6
    lsrs r5, r5, #1
    movs r6, #32
    subs r6, r6, r3
    movs r2, r4
    lsls r2, r2, r6             @ the bits of b shifted out (0 for d = 0: a shift by 32)
    lsrs r4, r4, r3             @ b aligned with a
    subs r6, r2, #1             @ carry set when any bit was shifted out
    sbcs r2, r2, r6             @ 1 when one was, else 0
    orrs r4, r2
    lsrs r3, r0, #23            @ base
    subs r3, r3, #1
    lsls r3, r3, #23
    eors r1, r0
    bmi .Ladd_differ
    adds r5, r5, r4
    bmi .Ladd_carry
.Ladd_round:                    @ r3 = base, r5 = the significand
    lsls r2, r5, #24
    lsrs r2, r2, #31            @ the last place's bit
    adds r2, #63                @ carries in when more than half, or half and odd
    adds r5, r5, r2
    lsrs r5, r5, #7
    adds r0, r3, r5
    pop {r4, r5, r6}
.Ladd_a:
    bx lr

.Ladd_carry:                    @ the sum reached bit 31: one place down, sticky kept
    movs r2, #1
    ands r2, r5
    lsrs r5, r5, #1
    orrs r5, r2
    movs r2, #1
    lsls r2, r2, #23
    adds r3, r3, r2
    lsls r2, r3, #1
    lsrs r2, r2, #24
    cmp r2, #254
    bne .Ladd_round
    lsrs r0, r0, #31            @ beyond the largest exponent: infinity
    lsls r0, r0, #31
    ldr r2, =0x7F800000
    orrs r0, r2
    pop {r4, r5, r6}
    bx lr

.Ladd_differ:                   @ signs differ: |a| - |b|, not below 0
    subs r5, r5, r4
    lsls r2, r5, #1
    bmi .Ladd_round             @ the leading one still at bit 30
    beq .Ladd_zero              @ x - x is +0
    lsls r2, r5, #2
    bpl .Ladd_cancelled         @ more than one bit cancelled
    lsls r2, r3, #1
    beq .Ladd_back              @ a's exponent is 1: the result is subnormal
    lsls r5, r5, #1             @ one place up
    movs r2, #1
    lsls r2, r2, #23
    subs r3, r3, r2
    b .Ladd_round
.Ladd_cancelled:
    @ More than one bit cancelled, so b was shifted by at most one place and
    @ the difference is exact: it only moves up, counted in r6, until its
    @ leading one reaches bit 31.
    movs r6, #0
    lsrs r2, r5, #16
    bne 2f
    lsls r5, r5, #16
    adds r6, #16
2:  lsrs r2, r5, #24
    bne 3f
    lsls r5, r5, #8
    adds r6, #8
3:  lsrs r2, r5, #28
    bne 4f
    lsls r5, r5, #4
    adds r6, #4
4:  lsrs r2, r5, #30
    bne 5f
    lsls r5, r5, #2
    adds r6, #2
5:  lsls r2, r5, #1
    bcs 6f
    movs r5, r2
    adds r6, #1
6:  subs r6, #1                 @ the places beyond bit 30
    lsls r2, r3, #1             @ a's exponent less 1, the most it may come down
    lsrs r2, r2, #24
    cmp r6, r2
    bhi .Ladd_back              @ the result is subnormal
    lsls r6, r6, #23
    subs r3, r3, r6
    lsrs r5, r5, #8             @ the leading one at bit 23
    adds r0, r3, r5
    pop {r4, r5, r6}
    bx lr
.Ladd_zero:
    movs r0, #0
    pop {r4, r5, r6}
    bx lr
.Ladd_back:
    eors r1, r0                 @ b again
    pop {r4, r5, r6}
.Ladd_small:                    @ b is a zero or a subnormal; r2 = |a| << 1
    lsls r3, r1, #1
    bne .Ladd_any               @ a subnormal b
    cmp r2, #0
    beq .Ladd_zeros
    lsrs r3, r2, #24
    cmp r3, #255
    beq .Ladd_any               @ an infinity or a NaN + 0
    bx lr                       @ a + 0 is a
.Ladd_zeros:
    ands r0, r1                 @ -0 only for -0 + -0
    bx lr
.Ladd_any:
    push {r4, lr}
    bl voranSoftFloatAdd
    pop {r4, pc}
    .size __aeabi_fadd, . - __aeabi_fadd
    .size __aeabi_fsub, . - __aeabi_fsub
    .size __aeabi_frsub, . - __aeabi_frsub
    .ltorg

    .section .text.__aeabi_fmul,"ax",%progbits
    .global __aeabi_fmul
    .type __aeabi_fmul, %function
    .p2align 2
    .thumb_func
__aeabi_fmul:                   @ a * b: r0 = a, r1 = b
    lsls r2, r0, #1
    lsrs r2, r2, #24
    subs r2, #1                 @ a's exponent less 1
    cmp r2, #253
    bhi .Lmul_any               @ a is a zero, a subnormal, an infinity or a NaN
    lsls r3, r1, #1
    lsrs r3, r3, #24
    subs r3, #1
    cmp r3, #253
    bhi .Lmul_any               @ so is b
    adds r2, r2, r3             @ the exponents' sum less 2
    push {r4, r5, r6}
    movs r6, r0
    eors r6, r1                 @ the product's sign at bit 31
    @ Each significand as its top 8 bits (the leading one and the fraction's
    @ top 7) and its low 16; the four products give the top 32 of its 48 bits.
    lsls r4, r0, #9
    lsrs r4, r4, #25
    adds r4, #128
    uxth r0, r0
    lsls r5, r1, #9
    lsrs r5, r5, #25
    adds r5, #128
    uxth r1, r1
    movs r3, r0
    muls r3, r1                 @ low x low
    muls r1, r4                 @ high x low
    muls r0, r5                 @ low x high
    muls r4, r5                 @ high x high
    adds r0, r0, r1
    lsls r4, r4, #16
    adds r0, r0, r4
    lsrs r1, r3, #16
    adds r0, r0, r1
    lsls r3, r3, #16            @ the bits below those 32
    subs r1, r3, #1
    sbcs r3, r3, r1             @ 1 when any is set
    orrs r0, r3
    bpl 1f                      @ the leading one at bit 30 already
    movs r3, #1                 @ else at 31: one place down, sticky kept
    ands r3, r0
    lsrs r0, r0, #1
    orrs r0, r3
    adds r2, #1
1:  subs r2, #126               @ the product's exponent less 1
    cmp r2, #253
    bhi .Lmul_range             @ beyond the normal range
    lsls r2, r2, #23
.Lmul_round:                    @ r0 = the significand, r2 = the exponent part of the base
    lsrs r6, r6, #31
    lsls r6, r6, #31
    adds r2, r2, r6             @ base
    lsls r3, r0, #24
    lsrs r3, r3, #31            @ the last place's bit
    adds r3, #63
    adds r0, r0, r3
    lsrs r0, r0, #7
    adds r0, r0, r2
    pop {r4, r5, r6}
    bx lr

.Lmul_range:                    @ r2 = exponent less 1, as a signed number
    cmp r2, #0
    bgt .Lmul_infinity
    @ Subnormal (or zero): the significand moves down 1 - e = -r2 places,
    @ every bit shifted out folded into bit 0, at the smallest exponent.
    rsbs r2, r2, #0
    cmp r2, #31
    bhi .Lmul_tiny
    movs r3, #32
    subs r3, r3, r2
    movs r1, r0
    lsls r1, r1, r3             @ the bits shifted out
    lsrs r0, r0, r2
    subs r3, r1, #1
    sbcs r1, r1, r3
    orrs r0, r1
    movs r2, #0
    b .Lmul_round
.Lmul_tiny:                     @ less than a quarter of the smallest subnormal
    movs r0, #1
    movs r2, #0
    b .Lmul_round
.Lmul_infinity:
    lsrs r0, r6, #31
    lsls r0, r0, #31
    ldr r1, =0x7F800000
    orrs r0, r1
    pop {r4, r5, r6}
    bx lr

.Lmul_any:
    push {r4, lr}
    bl voranSoftFloatMultiply
    pop {r4, pc}
    .size __aeabi_fmul, . - __aeabi_fmul
    .ltorg
