// The headless backend behind the core: a clock that moves only when the core
// waits, scripted buttons, and frames handed to the session's dump, trace and
// record instead of a screen.
#include "HeadlessBackend.h"

#include <cstdio>
#include <string>

namespace Handheld::Headless {

namespace {

class HeadlessBackend final : public Port::Backend {
public:
    explicit HeadlessBackend(Host::Session& session) : session_(session) {}

    uint32_t seed() override { return session_.seed(); }
    uint32_t millis() override { return now_; }

    uint8_t sampleButtons() override {
        // The script counts frames by samples: frame k is the k-th sample.
        last_ = session_.scripted() ? session_.scriptButtons(samples_) : 0;
        ++samples_;
        return last_;
    }

    void present(const uint8_t* frame, const uint16_t* palette565) override {
        if (stopped_ || session_.done()) return;
        std::string error;
        if (!session_.frameShown(frame, palette565, last_, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            stopped_ = true;
        }
    }

    void waitUntil(uint32_t ms) override {
        // Never backwards: the core may ask for a time that has already passed.
        // Compared as a wrapping difference, like the core's own frame gate,
        // so the clock keeps going when it passes 2^32 ms (about 86 million
        // frames at 20 per second) instead of stalling the run forever.
        if (static_cast<int32_t>(ms - now_) > 0) now_ = ms;
    }

    bool running() override { return !stopped_ && !session_.done(); }

private:
    Host::Session& session_;
    uint32_t now_ = 0;
    uint64_t samples_ = 0;
    uint8_t last_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<Port::Backend> makeBackend(Host::Session& session) {
    return std::make_unique<HeadlessBackend>(session);
}

}  // namespace Handheld::Headless
