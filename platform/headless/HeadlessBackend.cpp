// The headless backend behind the core: a clock that moves only when the core
// waits, scripted buttons, and frames handed to the session's dump, trace and
// record instead of a screen.
#include "HeadlessBackend.h"

#include "VirtualClock.h"

#include <cstdio>
#include <string>

namespace Handheld::Headless {

namespace {

class HeadlessBackend final : public Port::Backend {
public:
    explicit HeadlessBackend(Host::Session& session) : session_(session) {}

    uint32_t seed() override { return session_.seed(); }
    uint32_t millis() override { return clock_.millis(); }

    uint8_t sampleButtons() override {
        // The script counts frames by samples: frame k is the k-th sample.
        last_ = session_.scripted() ? session_.scriptButtons(samples_) : 0;
        ++samples_;
        return last_;
    }

    void present(const uint8_t* frame, const uint16_t* palette565) override {
        if (stopped_ || session_.done()) return;
        std::string error;
        if (!session_.frameShown(frame, palette565, last_, clock_.millis(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            stopped_ = true;
        }
        // A loaded snapshot brings its own frame number.
        samples_ = session_.frameIndex();
    }

    void waitUntil(uint32_t ms) override { clock_.waitUntil(ms); }

    bool running() override { return !stopped_ && !session_.done(); }

    void betweenFrames() override {
        std::string error;
        if (!stopped_ && !session_.betweenFrames(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            stopped_ = true;
        }
        // A loaded snapshot brings its own frame number.
        samples_ = session_.frameIndex();
    }

private:
    Host::Session& session_;
    VirtualClock clock_;
    uint64_t samples_ = 0;
    uint8_t last_ = 0;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<Port::Backend> makeBackend(Host::Session& session) {
    return std::make_unique<HeadlessBackend>(session);
}

}  // namespace Handheld::Headless
