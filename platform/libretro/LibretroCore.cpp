// Voran as a libretro core: the front end (RetroArch or any other) calls
// retro_run once per game frame, and the core hands back the frame as
// 220 x 176 RGB565, a frame's worth of silence, and polls the joypad.
//
// The game is a program with a loop of its own, so it runs on a thread of
// its own, and the two threads take turns: retro_run lets the game run until
// its next frame is shown and the core is between frames, where the game
// waits for the next retro_run. Only one of them runs at any time, so a run
// is as deterministic as the headless runner's, and every snapshot (save
// states, rewind, run-ahead) is taken between two frames.
#include "LibretroApi.h"

#define HANDHELD_NO_MAIN_RENAME
#include "Handheld.h"
#include "HandheldPort.h"
#include "VirtualClock.h"
#include "VoranVersion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace L = Libretro;
namespace D = Handheld::Display;

// Audio is silence at this rate; a frame of 51 ms is a whole number of samples.
constexpr double sampleRate = 48000;

struct Callbacks {
    L::EnvironmentFn environment = nullptr;
    L::VideoRefreshFn video = nullptr;
    L::AudioSampleFn sample = nullptr;
    L::AudioSampleBatchFn batch = nullptr;
    L::InputPollFn poll = nullptr;
    L::InputStateFn input = nullptr;
    L::LogFn log = nullptr;
} cb;

// One line to the front end's log, or to standard error without one.
void logError(const char* line) {
    if (cb.log)
        cb.log(L::logError, "%s\n", line);
    else
        std::fprintf(stderr, "%s\n", line);
}

// The game on its thread, and the backend it sees: a virtual clock like the
// headless runner's, the buttons of the current retro_run, and the frames.
class Game final : public Handheld::Port::Backend {
public:
    explicit Game(uint32_t seed) : seed_(seed) {}

    // Starts the game and lets it run up to its first frame.
    void start() {
        Handheld::Port::setBackend(this);
        thread_ = std::thread([this] {
            handheld_game_main();
            std::lock_guard lock(mutex_);
            ended_ = true;
            gameTurn_ = false;
            turn_.notify_all();
        });
        wait();
    }

    // One frame: the game samples `buttons`, draws and shows the frame.
    void runFrame(uint8_t buttons) {
        buttons_ = buttons;
        std::unique_lock lock(mutex_);
        if (ended_) return;
        gameTurn_ = true;
        turn_.notify_all();
        turn_.wait(lock, [this] { return !gameTurn_; });
    }

    void stop() {
        if (!thread_.joinable()) return;
        quit_ = true;
        runFrame(0);
        thread_.join();
        Handheld::Port::setBackend(nullptr);
    }

    const uint16_t* video() const { return video_.data(); }

    uint32_t seed() override { return seed_; }
    uint32_t millis() override { return clock_.millis(); }
    uint8_t sampleButtons() override { return buttons_; }
    void present(const uint8_t* frame, const uint16_t* palette565) override {
        // The 4-bit frame becomes RGB565 here, at the edge: the palette
        // already holds RGB565 colours.
        for (int i = 0; i < D::bufferSize; ++i) {
            video_[2 * i] = palette565[frame[i] >> 4];
            video_[2 * i + 1] = palette565[frame[i] & 15];
        }
    }
    void waitUntil(uint32_t ms) override { clock_.waitUntil(ms); }
    bool running() override { return !quit_; }
    void betweenFrames() override {
        std::unique_lock lock(mutex_);
        gameTurn_ = false;
        turn_.notify_all();
        turn_.wait(lock, [this] { return gameTurn_; });
    }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [this] { return !gameTurn_; });
    }

    uint32_t seed_;
    Handheld::VirtualClock clock_;
    uint8_t buttons_ = 0;
    bool quit_ = false;
    std::vector<uint16_t> video_ = std::vector<uint16_t>(D::width * D::height);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable turn_;
    bool gameTurn_ = true;  // the game runs first, up to its first frame
    bool ended_ = false;
};

Game* game = nullptr;
// The game's power-on state, taken before its first frame: a reset puts it
// back and starts the game again.
std::vector<uint8_t> powerOn;

std::string seedChoices() {
    // The description ends at the first "; ", so it holds no semicolon.
    std::string values = "Seed of the random source, 0 for the time (on restart); 0";
    for (int s = 1; s <= 999; ++s) {
        values += '|';
        values += std::to_string(s);
    }
    return values;
}
const std::string seedOption = seedChoices();

uint32_t chosenSeed() {
    L::Variable v{"voran_seed", nullptr};
    if (cb.environment && cb.environment(L::envGetVariable, &v) && v.value) {
        char* end = nullptr;
        const unsigned long long s = std::strtoull(v.value, &end, 10);
        if (end != v.value && *end == '\0' && s > 0 && s <= 0xFFFFFFFFull) return static_cast<uint32_t>(s);
    }
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    const auto mixed = static_cast<uint64_t>(ns);
    const auto seed = static_cast<uint32_t>(mixed ^ (mixed >> 32));
    return seed ? seed : 1;
}

void startGame() {
    game = new Game(chosenSeed());
    game->start();
}

void stopGame() {
    if (!game) return;
    game->stop();
    delete game;
    game = nullptr;
}

uint8_t readButtons() {
    using namespace Handheld::Buttons;
    const auto down = [](unsigned id) { return cb.input && cb.input(0, L::deviceJoypad, 0, id) != 0; };
    uint8_t b = 0;
    if (down(L::joypadLeft)) b |= 1u << BTN_LEFT;
    if (down(L::joypadUp)) b |= 1u << BTN_UP;
    if (down(L::joypadRight)) b |= 1u << BTN_RIGHT;
    if (down(L::joypadDown)) b |= 1u << BTN_DOWN;
    if (down(L::joypadA) || down(L::joypadX)) b |= 1u << BTN_A;
    if (down(L::joypadB) || down(L::joypadY)) b |= 1u << BTN_B;
    if (down(L::joypadStart)) b |= 1u << BTN_C;
    return b;
}

}  // namespace

#define VORAN_EXPORT extern "C" __attribute__((visibility("default")))

VORAN_EXPORT unsigned retro_api_version() { return L::apiVersion; }

VORAN_EXPORT void retro_set_environment(L::EnvironmentFn fn) {
    cb.environment = fn;
    L::LogCallback log{nullptr};
    cb.log = fn(L::envGetLogInterface, &log) ? log.log : nullptr;
    bool noGame = true;
    fn(L::envSetSupportNoGame, &noGame);
    static const L::Variable variables[] = {{"voran_seed", seedOption.c_str()}, {nullptr, nullptr}};
    fn(L::envSetVariables, const_cast<L::Variable*>(variables));
}
VORAN_EXPORT void retro_set_video_refresh(L::VideoRefreshFn fn) { cb.video = fn; }
VORAN_EXPORT void retro_set_audio_sample(L::AudioSampleFn fn) { cb.sample = fn; }
VORAN_EXPORT void retro_set_audio_sample_batch(L::AudioSampleBatchFn fn) { cb.batch = fn; }
VORAN_EXPORT void retro_set_input_poll(L::InputPollFn fn) { cb.poll = fn; }
VORAN_EXPORT void retro_set_input_state(L::InputStateFn fn) { cb.input = fn; }

VORAN_EXPORT void retro_init() {}
VORAN_EXPORT void retro_deinit() { stopGame(); }

VORAN_EXPORT void retro_get_system_info(L::SystemInfo* info) {
    *info = {"Voran", VORAN_VERSION, nullptr, false, false};
}

VORAN_EXPORT void retro_get_system_av_info(L::SystemAvInfo* info) {
    // The game has set its frame rate before its first frame, which
    // retro_load_game lets it reach.
    info->geometry = {D::width, D::height, D::width, D::height, float(D::width) / float(D::height)};
    info->timing = {1000.0 / Handheld::Port::framePeriod(), sampleRate};
}

VORAN_EXPORT void retro_set_controller_port_device(unsigned, unsigned) {}

VORAN_EXPORT void retro_reset() {
    stopGame();
    // The game's globals go back to their power-on values; begin() then
    // resets the platform and seeds it afresh.
    Handheld::Port::loadSnapshot(powerOn.data(), powerOn.size());
    startGame();
}

VORAN_EXPORT void retro_run() {
    if (!game) return;
    if (cb.poll) cb.poll();
    game->runFrame(readButtons());
    if (cb.video) cb.video(game->video(), D::width, D::height, D::width * sizeof(uint16_t));
    // Silence, one frame's worth, so that front ends that pace by audio keep
    // the game's rate; a frame lasts at most 1001 ms, whatever the game's state.
    constexpr uint32_t longestPeriod = 1001;
    static const std::vector<int16_t> silence(2 * static_cast<size_t>(sampleRate * longestPeriod / 1000));
    const auto frames = static_cast<size_t>(sampleRate * std::min(Handheld::Port::framePeriod(), longestPeriod) / 1000);
    if (cb.batch) {
        for (size_t done = 0; done < frames;) {
            const size_t n = cb.batch(silence.data() + 2 * done, frames - done);
            if (n == 0) break;
            done += n;
        }
    } else if (cb.sample) {
        for (size_t i = 0; i < frames; ++i) cb.sample(0, 0);
    }
}

VORAN_EXPORT size_t retro_serialize_size() { return Handheld::Port::snapshotSize(); }

VORAN_EXPORT bool retro_serialize(void* data, size_t size) {
    if (!game || size < Handheld::Port::snapshotSize()) return false;
    Handheld::Port::saveSnapshot(static_cast<uint8_t*>(data));
    return true;
}

VORAN_EXPORT bool retro_unserialize(const void* data, size_t size) {
    // Front ends may hand over a buffer larger than the snapshot.
    const size_t n = size < Handheld::Port::snapshotSize() ? size : Handheld::Port::snapshotSize();
    if (!game) return false;
    const Handheld::Port::SnapshotCheck check = Handheld::Port::loadSnapshot(static_cast<const uint8_t*>(data), n);
    if (!check.ok()) {
        // The front end says only that the state did not load; the line says why.
        char why[200], line[sizeof why + 64];
        Handheld::Port::describe(check, why, sizeof why);
        std::snprintf(line, sizeof line, "voran: the save state %s; the game goes on as it was", why);
        logError(line);
    }
    return check.ok();
}

VORAN_EXPORT void retro_cheat_reset() {}
VORAN_EXPORT void retro_cheat_set(unsigned, bool, const char*) {}

VORAN_EXPORT bool retro_load_game(const L::GameInfo*) {
    L::PixelFormat format = L::pixelRGB565;
    if (!cb.environment || !cb.environment(L::envSetPixelFormat, &format)) return false;
    static const L::InputDescriptor descriptors[] = {
        {0, L::deviceJoypad, 0, L::joypadLeft, "Left"},   {0, L::deviceJoypad, 0, L::joypadUp, "Up"},
        {0, L::deviceJoypad, 0, L::joypadRight, "Right"}, {0, L::deviceJoypad, 0, L::joypadDown, "Down"},
        {0, L::deviceJoypad, 0, L::joypadA, "A"},         {0, L::deviceJoypad, 0, L::joypadX, "A"},
        {0, L::deviceJoypad, 0, L::joypadB, "B"},         {0, L::deviceJoypad, 0, L::joypadY, "B"},
        {0, L::deviceJoypad, 0, L::joypadStart, "C"},     {0, 0, 0, 0, nullptr}};
    cb.environment(L::envSetInputDescriptors, const_cast<L::InputDescriptor*>(descriptors));
    stopGame();
    if (powerOn.empty()) {
        // Nothing has run yet, so the game's globals hold their power-on values.
        powerOn.resize(Handheld::Port::snapshotSize());
        startGame();
        Handheld::Port::saveSnapshot(powerOn.data());
    } else {
        Handheld::Port::loadSnapshot(powerOn.data(), powerOn.size());
        startGame();
    }
    return true;
}

VORAN_EXPORT bool retro_load_game_special(unsigned, const L::GameInfo*, size_t) { return false; }
VORAN_EXPORT void retro_unload_game() { stopGame(); }
VORAN_EXPORT unsigned retro_get_region() { return L::regionNTSC; }
VORAN_EXPORT void* retro_get_memory_data(unsigned) { return nullptr; }
VORAN_EXPORT size_t retro_get_memory_size(unsigned) { return 0; }
