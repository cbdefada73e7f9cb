// Single-precision sine and cosine of our own, made from float additions and
// multiplications only (no double, no library call), so that the outro's
// motion comes out bit for bit the same on the desktop and on the console:
// the C libraries' sinf and cosf differ there in the last bit for some angles.
// Within 2 ULP of the true value for |a| up to 6000 radians.
#pragma once

float SinF(float a);
float CosF(float a);
// Both at once, from one range reduction: the same values as SinF and CosF.
void SinCosF(float a, float& sine, float& cosine);
