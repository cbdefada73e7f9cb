// What the window's tests share: an environment variable set for one test,
// a 4-bit frame to show and a palette to show it in, and the sanitizer's
// word on D-Bus.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Screen.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORAN_DESKTOP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORAN_DESKTOP_TEST_ASAN 1
#endif
#endif
#ifdef VORAN_DESKTOP_TEST_ASAN
// Each window test program includes this header once. Whenever SDL talks to
// an X display (a real one, or one that does not answer) it asks D-Bus for
// the session bus, and libdbus keeps one buffer for the life of the process;
// that is not the window's leak.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace WindowTest {

using Handheld::Desktop::screenHeight;
using Handheld::Desktop::screenWidth;

// Sets (or, with nullptr, removes) an environment variable for one test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A frame of one colour index, with single pixels set where asked.
struct Frame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(screenWidth / 2 * screenHeight);
    explicit Frame(uint8_t fill) { std::fill(bytes.begin(), bytes.end(), uint8_t(fill << 4 | fill)); }
    void set(int x, int y, uint8_t index) {
        uint8_t& byte = bytes[size_t(y * screenWidth / 2 + x / 2)];
        byte = x % 2 ? uint8_t((byte & 0xF0) | index) : uint8_t((byte & 0x0F) | index << 4);
    }
};

// Sixteen clearly different colours that survive the 565 round trip.
inline std::vector<uint16_t> testPalette() {
    std::vector<uint16_t> palette(16);
    for (int i = 0; i < 16; ++i) palette[size_t(i)] = uint16_t((i * 2) << 11 | (i * 4) << 5 | (31 - i * 2));
    return palette;
}

}  // namespace WindowTest
