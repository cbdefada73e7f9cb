// 300 KB of constant data, more than the console's 256 KB of flash, linked
// only into voran-firmware-overflow: the test firmware_flash_overflow_stops_link
// checks that such a firmware does not link (voran.ld stops it with a
// message) instead of failing on the device.
#include <cstdint>

extern "C" {
extern const uint8_t voranFirmwareBloat[300 * 1024];
__attribute__((used)) const uint8_t voranFirmwareBloat[300 * 1024] = {1};
}
