// The rows of one bitmap that share their alignment, the unit of work of
// drawBitmap (Bitmap.cpp), and, on the console, the rows it draws in the
// Cortex-M0+'s own instructions (BitmapThumb.cpp).
#pragma once

#include "FrameBuffer.h"

#include <cstdint>

namespace Handheld::CoreInternal {

// The rows of one bitmap that share their alignment, and so their shift and
// their edge masks: `rows` rows from d and s on (d a destination word, s a
// source word), `words` destination words each, the row's pixels in the
// first and the last word given by `first` and `last`. Each row reads
// words + (Shift != 0) source words. Those of a row near the bitmap's first
// or last can reach outside its bytes [start, end): such rows go Guarded,
// with their source words as offsets from start (sAt), so that no pointer
// outside the bitmap is ever formed, reading those words a byte at a time,
// with zeros for the bytes outside
// (their pixels fall beside the row, which the edge masks leave out); on
// the console, where such a read cannot fault, only when it could leave the
// memory the bitmap lies in. With an invisible colour, a destination word
// that holds only that colour (inv, in every nibble) takes the source word
// as it is: its invisible pixels are the colour already there.
struct RowClass {
    uint8_t* d;
    const uint8_t* s;  // for rows that are not guarded
    int rows, words;
    int dStep, sStep;
    uint32_t first, last, inv;
    const uint8_t* start;
    const uint8_t* end;
    uint8_t* dEnd;  // d + rows * dStep, for the rows of six words
    int masked;     // whether there is an invisible colour
    bool guard;     // whether some reads may leave the memory they may read
    // s as an offset from start, which may lie outside the bitmap (last, so
    // that the console's rows find the other members where they expect).
    intptr_t sAt;
};

#if HANDHELD_CORTEX_M0
// Masked rows of three words or more at any shift other than 0, and opaque
// rows of three words or more at any shift other than 0.
template <unsigned Shift>
void maskedRows(uint8_t* d, const uint8_t* s, int rows, int words, int dStep, int sStep, uint32_t first,
                uint32_t last, uint32_t inv);
template <unsigned Shift>
void opaqueRows(uint8_t* d, const uint8_t* s, int rows, int words, int dStep, int sStep, uint32_t first,
                uint32_t last);
// Rows of exactly five or six destination words at every shift: opaque,
// and with the invisible colour 0. Each takes the RowClass in r0.
void opaque6Shift0(const RowClass*);
void opaque6Shift1(const RowClass*);
void opaque6Shift2(const RowClass*);
void opaque6Shift3(const RowClass*);
void opaque6Shift4(const RowClass*);
void opaque6Shift5(const RowClass*);
void opaque6Shift6(const RowClass*);
void opaque6Shift7(const RowClass*);
void opaque5Shift0(const RowClass*);
void opaque5Shift1(const RowClass*);
void opaque5Shift2(const RowClass*);
void opaque5Shift3(const RowClass*);
void opaque5Shift4(const RowClass*);
void opaque5Shift5(const RowClass*);
void opaque5Shift6(const RowClass*);
void opaque5Shift7(const RowClass*);
void masked0Words5Shift0(const RowClass*);
void masked0Words5Shift1(const RowClass*);
void masked0Words5Shift2(const RowClass*);
void masked0Words5Shift3(const RowClass*);
void masked0Words5Shift4(const RowClass*);
void masked0Words5Shift5(const RowClass*);
void masked0Words5Shift6(const RowClass*);
void masked0Words5Shift7(const RowClass*);
void masked0Words6Shift0(const RowClass*);
void masked0Words6Shift1(const RowClass*);
void masked0Words6Shift2(const RowClass*);
void masked0Words6Shift3(const RowClass*);
void masked0Words6Shift4(const RowClass*);
void masked0Words6Shift5(const RowClass*);
void masked0Words6Shift6(const RowClass*);
void masked0Words6Shift7(const RowClass*);
#endif

}  // namespace Handheld::CoreInternal
