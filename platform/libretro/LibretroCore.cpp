// Voran as a libretro core: the front end (RetroArch or any other) calls
// retro_run once per refresh of its own, and the game runs at its own rate
// on the front end's time: a game frame is due 51 ms of front-end time
// after the last one, whatever the refresh rate, and in between the core
// hands over a duplicate and the silence for that time.
//
// The game is a program with a loop of its own, so it runs on a thread of
// its own, and the two threads take turns: when a frame is due, retro_run
// lets the game run until that frame is shown and the game is between
// frames, where it waits for its next turn. Only one of them runs at any
// time, so a run is as deterministic as the headless runner's, and every
// snapshot (save states, rewind, run-ahead) is taken between two frames.
#include <libretro.h>

#include "Handheld.h"
#include "HandheldPort.h"
#include "VirtualClock.h"
#include "VoranVersion.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace D = Handheld::Display;
namespace Port = Handheld::Port;

// The rate the core declares: front ends that keep to it (and those that do
// not give the core its time) run it at a common display's refresh.
constexpr double refreshRate = 60;
constexpr retro_usec_t refreshMicros = 16667;
// Audio is silence at this rate.
constexpr unsigned sampleRate = 48000;

struct Callbacks {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_t sample = nullptr;
    retro_audio_sample_batch_t batch = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t input = nullptr;
    retro_log_printf_t log = nullptr;
} cb;

// What the front end said it does, asked once a game is loaded.
struct FrontEnd {
    bool canDupe = false;
    bool timeCallback = false;   // it reports the time of each retro_run
    bool xrgb8888 = false;       // it refused RGB565 and took XRGB8888
    retro_usec_t lastDelta = refreshMicros;
    uint64_t sampleRemainder = 0;  // of microseconds times the sample rate
} frontEnd;

void logLine(retro_log_level level, const char* line) {
    if (cb.log)
        cb.log(level, "%s\n", line);
    else
        std::fprintf(stderr, "%s\n", line);
}
void logError(const char* line) { logLine(RETRO_LOG_ERROR, line); }

bool environment(unsigned cmd, void* data) { return cb.environment && cb.environment(cmd, data); }

// The game on its thread, and the backend it sees: a virtual clock like the
// headless runner's, which moves only as far as the front end's time has
// gone, the buttons latched since the last game frame, and the frames.
class Game final : public Port::Backend {
public:
    explicit Game(uint32_t seed) : seed_(seed) {}

    // Starts the game and lets it run up to its first frame.
    void start() {
        Port::setBackend(this);
        thread_ = std::thread([this] {
            handheld_game_main();
            std::lock_guard lock(mutex_);
            ended_ = true;
            gameTurn_ = false;
            turn_.notify_all();
        });
        wait();
    }

    // One retro_run: `micros` of the front end's time have passed and the
    // joypad shows `buttons`. True when a new game frame was shown.
    bool step(uint8_t buttons, uint32_t micros) {
        latched_ = static_cast<uint8_t>(latched_ | buttons);
        ahead_ += micros;
        bool shown = false;
        const uint64_t need = uint64_t{Port::untilNextFrame()} * 1000;
        if (ahead_ >= need) {
            const uint32_t before = clock_.millis();
            buttons_ = latched_;
            latched_ = 0;
            shown = runFrame();
            const uint64_t moved = uint64_t{clock_.millis() - before} * 1000;
            ahead_ = ahead_ > moved ? ahead_ - moved : 0;
        }
        // A front end slower than the game, or one that stalled, does not
        // make it catch up: at most the next frame is due at once.
        ahead_ = std::min<uint64_t>(ahead_, uint64_t{Port::framePeriod()} * 1000);
        return shown;
    }

    void stop() {
        if (!thread_.joinable()) return;
        quit_ = true;
        runFrame();
        thread_.join();
        Port::setBackend(nullptr);
    }

    // The last frame shown, as the front end takes it.
    const void* picture() {
        if (!converted_) {
            convert();
            converted_ = true;
        }
        return picture_.data();
    }
    size_t pitch() const { return D::width * (frontEnd.xrgb8888 ? 4 : 2); }
    // The front end has not been handed the last frame shown.
    bool fresh() const { return fresh_; }
    void handed() { fresh_ = false; }

    uint32_t seed() override { return seed_; }
    uint32_t millis() override { return clock_.millis(); }
    uint8_t sampleButtons() override { return buttons_; }
    void present(const uint8_t* frame, const uint16_t* palette565) override {
        // Kept as the game shows it; converted only when a front end that
        // wants video takes it.
        std::memcpy(frame_.data(), frame, frame_.size());
        std::memcpy(palette_.data(), palette565, sizeof palette_);
        converted_ = false;
        fresh_ = true;
    }
    void waitUntil(uint32_t ms) override { clock_.waitUntil(ms); }
    bool running() override { return !quit_; }
    void betweenFrames() override {
        std::unique_lock lock(mutex_);
        gameTurn_ = false;
        turn_.notify_all();
        turn_.wait(lock, [this] { return gameTurn_; });
    }
    Pending pending() override { return {static_cast<uint32_t>(ahead_), latched_}; }
    void setPending(const Pending& p) override {
        ahead_ = p.aheadMicros;
        latched_ = p.buttons;
    }

private:
    bool runFrame() {
        std::unique_lock lock(mutex_);
        if (ended_) return false;
        gameTurn_ = true;
        turn_.notify_all();
        turn_.wait(lock, [this] { return !gameTurn_; });
        return !ended_;
    }

    void wait() {
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [this] { return !gameTurn_; });
    }

    void convert() {
        // The 4-bit frame becomes the front end's format here, at the edge:
        // the palette holds RGB565 colours, widened to 8 bits a channel by
        // repeating their top bits.
        if (!frontEnd.xrgb8888) {
            auto* out = reinterpret_cast<uint16_t*>(picture_.data());
            for (size_t i = 0; i < frame_.size(); ++i) {
                out[2 * i] = palette_[frame_[i] >> 4];
                out[2 * i + 1] = palette_[frame_[i] & 15];
            }
            return;
        }
        uint32_t wide[16];
        for (int c = 0; c < 16; ++c) {
            const uint32_t r = palette_[c] >> 11, g = (palette_[c] >> 5) & 63, b = palette_[c] & 31;
            wide[c] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        }
        auto* out = reinterpret_cast<uint32_t*>(picture_.data());
        for (size_t i = 0; i < frame_.size(); ++i) {
            out[2 * i] = wide[frame_[i] >> 4];
            out[2 * i + 1] = wide[frame_[i] & 15];
        }
    }

    uint32_t seed_;
    Handheld::VirtualClock clock_;
    uint64_t ahead_ = 0;    // microseconds of the front end's time past the clock
    uint8_t latched_ = 0;   // buttons seen down since the last frame started
    uint8_t buttons_ = 0;   // the buttons of the frame that runs
    bool quit_ = false;
    std::array<uint8_t, D::bufferSize> frame_{};
    std::array<uint16_t, 16> palette_{};
    std::vector<uint32_t> picture_ = std::vector<uint32_t>(D::width * D::height);  // wide enough for either format
    bool converted_ = false;
    bool fresh_ = false;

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

// The seed option: "random" (the default) takes the time at each start; a
// fixed seed gives the same shuffles every time.
constexpr const char* seedKey = "voran_seed";
constexpr const char* seedDesc = "Seed";
constexpr const char* seedInfo =
    "The seed of the shuffles. Random takes a new one at each start; a number gives the same boards every "
    "time. Applies at the next restart.";
constexpr std::array<const char*, 11> seedValues = {"random", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr const char* seedLabel(const char* value) { return value[0] == 'r' ? "Random" : nullptr; }

template <typename Definition>
Definition seedDefinition() {
    Definition d{};
    d.key = seedKey;
    d.desc = seedDesc;
    d.info = seedInfo;
    for (size_t i = 0; i < seedValues.size(); ++i) d.values[i] = {seedValues[i], seedLabel(seedValues[i])};
    d.default_value = seedValues[0];
    return d;
}

void declareOptions() {
    // Version 2 where the front end has it, then 1, then the plain variables.
    unsigned version = 0;
    if (!environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    if (version >= 2) {
        static retro_core_option_v2_definition definitions[2] = {seedDefinition<retro_core_option_v2_definition>(), {}};
        static retro_core_option_v2_category categories[1] = {};
        static retro_core_options_v2 options = {categories, definitions};
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options)) return;
    }
    if (version >= 1) {
        static retro_core_option_definition definitions[2] = {seedDefinition<retro_core_option_definition>(), {}};
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, definitions)) return;
    }
    static const std::string values = [] {
        std::string v = seedDesc;
        for (size_t i = 0; i < seedValues.size(); ++i) {
            v += i ? "|" : "; ";
            v += seedValues[i];
        }
        return v;
    }();
    static const retro_variable variables[] = {{seedKey, values.c_str()}, {nullptr, nullptr}};
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(variables));
}

uint32_t chosenSeed() {
    retro_variable v{seedKey, nullptr};
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v) && v.value && std::strcmp(v.value, "random") != 0) {
        // Any seed a front end's own options file holds, not only the listed ones.
        char* end = nullptr;
        const unsigned long long s = std::strtoull(v.value, &end, 10);
        if (v.value[0] >= '1' && v.value[0] <= '9' && *end == '\0' && s <= 0xFFFFFFFFull) return static_cast<uint32_t>(s);
        char line[160];
        std::snprintf(line, sizeof line, "voran: the seed option's value \"%.40s\" is no seed; the seed is random", v.value);
        logLine(RETRO_LOG_WARN, line);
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
    const auto down = [](unsigned id) { return cb.input && cb.input(0, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
    uint8_t b = 0;
    if (down(RETRO_DEVICE_ID_JOYPAD_LEFT)) b |= 1u << BTN_LEFT;
    if (down(RETRO_DEVICE_ID_JOYPAD_UP)) b |= 1u << BTN_UP;
    if (down(RETRO_DEVICE_ID_JOYPAD_RIGHT)) b |= 1u << BTN_RIGHT;
    if (down(RETRO_DEVICE_ID_JOYPAD_DOWN)) b |= 1u << BTN_DOWN;
    if (down(RETRO_DEVICE_ID_JOYPAD_A) || down(RETRO_DEVICE_ID_JOYPAD_X)) b |= 1u << BTN_A;
    if (down(RETRO_DEVICE_ID_JOYPAD_B) || down(RETRO_DEVICE_ID_JOYPAD_Y)) b |= 1u << BTN_B;
    if (down(RETRO_DEVICE_ID_JOYPAD_START)) b |= 1u << BTN_C;
    return b;
}

void frameTime(retro_usec_t usec) { frontEnd.lastDelta = usec; }

// The silence for `micros` of the front end's time.
void sendSilence(uint32_t micros) {
    static const std::array<int16_t, 2 * 512> silence{};
    frontEnd.sampleRemainder += uint64_t{micros} * sampleRate;
    size_t frames = static_cast<size_t>(frontEnd.sampleRemainder / 1000000);
    frontEnd.sampleRemainder %= 1000000;
    if (cb.batch) {
        while (frames > 0) {
            const size_t n = cb.batch(silence.data(), std::min(frames, silence.size() / 2));
            if (n == 0) break;
            frames -= std::min(n, frames);
        }
    } else if (cb.sample) {
        for (; frames > 0; --frames) cb.sample(0, 0);
    }
}

}  // namespace

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t fn) {
    cb.environment = fn;
    // RetroArch 1.14 calls this again once the game runs, with an
    // environment that gives no log: the log it gave first stays.
    retro_log_callback log{nullptr};
    if (fn(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) && log.log) cb.log = log.log;
    bool noGame = true;
    fn(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    declareOptions();
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t fn) { cb.video = fn; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t fn) { cb.sample = fn; }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t fn) { cb.batch = fn; }
RETRO_API void retro_set_input_poll(retro_input_poll_t fn) { cb.poll = fn; }
RETRO_API void retro_set_input_state(retro_input_state_t fn) { cb.input = fn; }

RETRO_API void retro_init() {}
RETRO_API void retro_deinit() { stopGame(); }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = {"Voran", VORAN_VERSION, nullptr, false, false};
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    info->geometry = {D::width, D::height, D::width, D::height, float(D::width) / float(D::height)};
    info->timing = {refreshRate, double(sampleRate)};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    stopGame();
    // The game's globals go back to their power-on values; begin() then
    // resets the platform and seeds it afresh.
    Port::loadSnapshot(powerOn.data(), powerOn.size());
    startGame();
}

RETRO_API void retro_run() {
    if (!game) return;
    if (cb.poll) cb.poll();
    // Front ends that report no time run the core at the rate it declares.
    const retro_usec_t delta = frontEnd.timeCallback ? frontEnd.lastDelta : refreshMicros;
    const auto micros = static_cast<uint32_t>(std::clamp<retro_usec_t>(delta, 0, Port::Backend::mostAheadMicros));
    game->step(readButtons(), micros);

    int enabled = 3;  // video and audio, unless the front end says otherwise
    if (!environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &enabled)) enabled = 3;
    if (cb.video) {
        if ((enabled & 1) && game->fresh()) {
            cb.video(game->picture(), D::width, D::height, game->pitch());
            game->handed();
        } else if (frontEnd.canDupe) {
            // Nothing new, or nothing the front end will show (run-ahead's
            // hidden frames): no conversion.
            cb.video(nullptr, D::width, D::height, game->pitch());
        } else {
            cb.video(game->picture(), D::width, D::height, game->pitch());
            if (enabled & 1) game->handed();
        }
    }
    if (enabled & 2) sendSilence(micros);
}

RETRO_API size_t retro_serialize_size() { return Port::snapshotSize(); }

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!game) {
        logError("voran: no save state without a running game");
        return false;
    }
    if (size < Port::snapshotSize()) {
        char line[120];
        std::snprintf(line, sizeof line, "voran: a save state takes %zu bytes, the front end gave %zu", Port::snapshotSize(), size);
        logError(line);
        return false;
    }
    Port::saveSnapshot(static_cast<uint8_t*>(data));
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    // Front ends may hand over a buffer larger than the snapshot.
    const size_t n = size < Port::snapshotSize() ? size : Port::snapshotSize();
    if (!game) return false;
    const Port::SnapshotCheck check = Port::loadSnapshot(static_cast<const uint8_t*>(data), n);
    if (!check.ok()) {
        // The front end says only that the state did not load; the line says why.
        char why[200], line[sizeof why + 64];
        Port::describe(check, why, sizeof why);
        std::snprintf(line, sizeof line, "voran: the save state %s; the game goes on as it was", why);
        logError(line);
    }
    return check.ok();
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API bool retro_load_game(const retro_game_info*) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    frontEnd = FrontEnd{};
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        format = RETRO_PIXEL_FORMAT_XRGB8888;
        if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
            logError("voran: the front end takes neither RGB565 nor XRGB8888 frames");
            return false;
        }
        logLine(RETRO_LOG_INFO, "voran: the front end takes no RGB565 frames; they go as XRGB8888");
        frontEnd.xrgb8888 = true;
    }
    if (!environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &frontEnd.canDupe)) frontEnd.canDupe = false;
    static const retro_frame_time_callback timeCallback = {frameTime, refreshMicros};
    frontEnd.timeCallback =
        environment(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, const_cast<retro_frame_time_callback*>(&timeCallback));
    static const retro_input_descriptor descriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Slide left"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Slide up"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Slide right"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Slide down"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Start / confirm"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Start / confirm"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Tile numbers"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Tile numbers"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Pause menu"},
        {0, 0, 0, 0, nullptr}};
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(descriptors));
    stopGame();
    if (powerOn.empty()) {
        // Nothing has run yet, so the game's globals hold their power-on values.
        powerOn.resize(Port::snapshotSize());
        startGame();
        Port::saveSnapshot(powerOn.data());
    } else {
        Port::loadSnapshot(powerOn.data(), powerOn.size());
        startGame();
    }
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    logError("voran: the core takes no content of any kind");
    return false;
}
RETRO_API void retro_unload_game() { stopGame(); }
RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }
