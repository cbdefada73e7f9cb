// A front end driven by the test itself: a clock the test sets, buttons the
// test holds down, and a record of every frame the core showed. It lets the
// tests run the real core (frame gate, buffer, buttons) step by step.
#pragma once

#include "Handheld.h"
#include "HandheldPort.h"

#include <array>
#include <cstring>
#include <vector>

struct ManualBackend final : Handheld::Port::Backend {
    uint32_t seedValue = 1;
    uint32_t clock = 0;
    uint8_t buttons = 0;
    bool alive = true;
    int samples = 0;
    std::vector<uint32_t> waits;
    std::vector<std::array<uint8_t, Handheld::Display::bufferSize>> shown;

    uint32_t seed() override { return seedValue; }
    uint32_t millis() override { return clock; }
    uint8_t sampleButtons() override {
        ++samples;
        return buttons;
    }
    void present(const uint8_t* frame, const uint16_t*) override {
        auto& f = shown.emplace_back();
        std::memcpy(f.data(), frame, f.size());
    }
    void waitUntil(uint32_t ms) override { waits.push_back(ms); }
    bool running() override { return alive; }
};

// Installs a ManualBackend and puts the core back to power-on for each test.
struct WithManualBackend {
    ManualBackend port;
    WithManualBackend() {
        Handheld::Port::setBackend(&port);
        Handheld::Core::begin();
    }
    ~WithManualBackend() { Handheld::Port::setBackend(nullptr); }
};
