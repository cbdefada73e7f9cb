// The libretro core driven by a small front end of our own: the test loads
// voran_libretro.so with dlopen, runs it as a front end at 60 or 144 Hz
// would, plays input scripts through its joypad, and checks its game frames
// byte for byte against the headless runner's (through the RGB565 or
// XRGB8888 conversion), the refreshes each is shown for, its taps, its save
// states, its options and what it tells the front end.
#include "support/CraftedSnapshots.h"
#include "support/RunVoran.h"

#include "InputScript.h"

#include <libretro.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr int W = 220, H = 176;
constexpr size_t rawFrameBytes = W * H / 2 + 32;
using Frame = std::vector<uint16_t>;  // RGB565, whatever format the core sent

// An option as the core declared it, through whichever interface.
struct Option {
    std::string key, desc, info, defaultValue;
    std::vector<std::pair<std::string, std::string>> values;  // value, label ("" for none)
};

// What the front end side does and sees of the core.
struct FrontEnd {
    // How this front end behaves.
    int optionsVersion = 2;  // -1: it does not answer GET_CORE_OPTIONS_VERSION
    bool takesRgb565 = true;
    bool canDupe = true;
    bool takesFrameTime = true;
    int audioVideo = 3;  // GET_AUDIO_VIDEO_ENABLE's answer
    std::string seed = "random";

    // What the core told it.
    std::map<unsigned, int> envCalls;  // command -> times called
    int pixelFormat = -1;
    bool noGame = false;
    unsigned optionsCommand = 0;  // the SET_* command the options came by
    Option seedOption;
    std::map<unsigned, std::string> descriptors;  // joypad id -> description
    retro_frame_time_callback frameTime{};
    std::vector<std::string> log;

    // Each retro_run.
    uint16_t joypad = 0;  // bit n: joypad id n is down
    int polls = 0;
    bool handed = false;  // this run's video call carried a picture
    int videoCalls = 0;
    Frame frame;
    size_t audioFrames = 0;
    bool audioSilent = true;
} fe;

void logLine(retro_log_level, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fe.log.emplace_back(line);
}

template <typename Definition>
Option optionFrom(const Definition& d) {
    Option o{d.key, d.desc, d.info ? d.info : "", d.default_value ? d.default_value : "", {}};
    for (const auto& v : d.values) {
        if (!v.value) break;
        o.values.emplace_back(v.value, v.label ? v.label : "");
    }
    return o;
}

bool environment(unsigned cmd, void* data) {
    ++fe.envCalls[cmd];
    switch (cmd) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
        const int format = *static_cast<const int*>(data);
        if (format == RETRO_PIXEL_FORMAT_RGB565 && !fe.takesRgb565) return false;
        fe.pixelFormat = format;
        return true;
    }
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: fe.noGame = *static_cast<const bool*>(data); return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = logLine; return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = fe.canDupe; return true;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE: *static_cast<int*>(data) = fe.audioVideo; return true;
    case RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK:
        if (!fe.takesFrameTime) return false;
        fe.frameTime = *static_cast<const retro_frame_time_callback*>(data);
        return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        if (fe.optionsVersion < 0) return false;
        *static_cast<unsigned*>(data) = static_cast<unsigned>(fe.optionsVersion);
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2:
        if (fe.optionsVersion < 2) return false;
        fe.optionsCommand = cmd;
        fe.seedOption = optionFrom(*static_cast<const retro_core_options_v2*>(data)->definitions);
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS:
        if (fe.optionsVersion < 1) return false;
        fe.optionsCommand = cmd;
        fe.seedOption = optionFrom(*static_cast<const retro_core_option_definition*>(data));
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES: {
        // "Description; first|second|...": the first value is the default.
        const auto* v = static_cast<const retro_variable*>(data);
        fe.optionsCommand = cmd;
        const std::string text = v->value;
        const size_t split = text.find("; ");
        fe.seedOption = Option{v->key, text.substr(0, split), "", "", {}};
        for (size_t at = split + 2; at <= text.size();) {
            const size_t bar = std::min(text.find('|', at), text.size());
            fe.seedOption.values.emplace_back(text.substr(at, bar - at), "");
            at = bar + 1;
        }
        fe.seedOption.defaultValue = fe.seedOption.values.front().first;
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        if (std::string(v->key) != "voran_seed") return false;
        v->value = fe.seed.c_str();
        return true;
    }
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d) {
            EXPECT_EQ(d->device, unsigned(RETRO_DEVICE_JOYPAD));
            fe.descriptors[d->id] = d->description;
        }
        return true;
    default: return false;
    }
}

void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
    ++fe.videoCalls;
    EXPECT_EQ(width, unsigned(W));
    EXPECT_EQ(height, unsigned(H));
    fe.handed = data != nullptr;
    if (!data) return;
    fe.frame.assign(W * H, 0);
    for (unsigned y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(data) + y * pitch;
        if (fe.pixelFormat == RETRO_PIXEL_FORMAT_RGB565) {
            std::memcpy(&fe.frame[y * W], row, W * 2);
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            fe.frame[y * W + x] = static_cast<uint16_t>(((p >> 19) & 31) << 11 | ((p >> 10) & 63) << 5 | ((p >> 3) & 31));
        }
    }
}

size_t audioBatch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < 2 * frames; ++i) fe.audioSilent = fe.audioSilent && data[i] == 0;
    fe.audioFrames += frames;
    return frames;
}
void audioSample(int16_t, int16_t) { ADD_FAILURE() << "the core should hand audio over in batches"; }
void inputPoll() { ++fe.polls; }
int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD || index != 0 || id > 15) return 0;
    return (fe.joypad >> id) & 1;
}

// The console's buttons (bit n = button n: LEFT UP RIGHT DOWN A B C) as
// joypad buttons, one of each pair the core accepts for A and B.
uint16_t joypadFor(uint8_t buttons, bool alternate) {
    static constexpr unsigned ids[7] = {RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_UP,
                                        RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_DOWN,
                                        RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_B,
                                        RETRO_DEVICE_ID_JOYPAD_START};
    uint16_t pad = 0;
    for (int b = 0; b < 7; ++b) {
        if (!((buttons >> b) & 1)) continue;
        unsigned id = ids[b];
        if (alternate && b == 4) id = RETRO_DEVICE_ID_JOYPAD_X;
        if (alternate && b == 5) id = RETRO_DEVICE_ID_JOYPAD_Y;
        pad = static_cast<uint16_t>(pad | 1u << id);
    }
    return pad;
}

constexpr uint8_t buttonA = 1u << 4;

// Microseconds between two refreshes of the front ends the tests play.
constexpr retro_usec_t at60Hz = 16667, at144Hz = 6944;

struct Core {
    void* lib = nullptr;
    template <typename F>
    F fn(const char* name) {
        void* p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << "the core does not export " << name;
        return reinterpret_cast<F>(p);
    }
    unsigned (*apiVersion)() = nullptr;
    void (*runOnce)() = nullptr;
    void (*reset)() = nullptr;
    size_t (*serializeSize)() = nullptr;
    bool (*serialize)(void*, size_t) = nullptr;
    bool (*unserialize)(const void*, size_t) = nullptr;
    void (*avInfo)(retro_system_av_info*) = nullptr;
    void (*systemInfo)(retro_system_info*) = nullptr;
    bool loaded = false;
    retro_usec_t refresh = at60Hz;
    long runs = 0;

    // A core with the front end set up as `setup` says.
    explicit Core(const std::string& seed, void (*setup)(FrontEnd&) = nullptr) {
        fe = FrontEnd{};
        fe.seed = seed;
        if (setup) setup(fe);
        lib = dlopen(VORAN_CORE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            ADD_FAILURE() << dlerror();
            return;
        }
        apiVersion = fn<unsigned (*)()>("retro_api_version");
        for (const char* name : {"retro_set_controller_port_device", "retro_cheat_reset", "retro_cheat_set",
                                 "retro_load_game_special", "retro_get_region", "retro_get_memory_data",
                                 "retro_get_memory_size"})
            fn<void*>(name);
        fn<void (*)(retro_environment_t)>("retro_set_environment")(environment);
        fn<void (*)()>("retro_init")();
        fn<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(videoRefresh);
        fn<void (*)(retro_audio_sample_t)>("retro_set_audio_sample")(audioSample);
        fn<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(audioBatch);
        fn<void (*)(retro_input_poll_t)>("retro_set_input_poll")(inputPoll);
        fn<void (*)(retro_input_state_t)>("retro_set_input_state")(inputState);
        runOnce = fn<void (*)()>("retro_run");
        reset = fn<void (*)()>("retro_reset");
        serializeSize = fn<size_t (*)()>("retro_serialize_size");
        serialize = fn<bool (*)(void*, size_t)>("retro_serialize");
        unserialize = fn<bool (*)(const void*, size_t)>("retro_unserialize");
        avInfo = fn<void (*)(retro_system_av_info*)>("retro_get_system_av_info");
        systemInfo = fn<void (*)(retro_system_info*)>("retro_get_system_info");
        // No content: the front end passes no game.
        loaded = fn<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
    }
    ~Core() {
        if (!lib) return;
        fn<void (*)()>("retro_unload_game")();
        fn<void (*)()>("retro_deinit")();
        dlclose(lib);
    }
    // One refresh: the front end reports the time since the last (as
    // RetroArch does before each retro_run) and runs the core once. True
    // when the core handed over a picture.
    bool run() {
        if (fe.frameTime.callback) fe.frameTime.callback(refresh);
        fe.handed = false;
        const int calls = fe.videoCalls;
        runOnce();
        ++runs;
        EXPECT_EQ(fe.videoCalls, calls + 1) << "retro_run " << runs << " should call the video callback once";
        return fe.handed;
    }
    std::vector<uint8_t> save() {
        std::vector<uint8_t> s(serializeSize());
        EXPECT_TRUE(serialize(s.data(), s.size()));
        return s;
    }
    // Game frames first .. first + count - 1 of the script, refresh by
    // refresh: the joypad holds each frame's buttons from the refresh after
    // the last frame up to the one that shows it. `shownAt` gets the
    // refresh (counted from 1 since the core was loaded) that showed each.
    std::vector<Frame> play(const Handheld::Host::InputScript& script, uint64_t first, uint64_t count,
                            bool alternate = false, std::vector<long>* shownAt = nullptr) {
        std::vector<Frame> frames;
        for (long idle = 0; frames.size() < count && idle < 1000; ++idle) {
            fe.joypad = joypadFor(script.buttonsAt(first + frames.size()), alternate);
            if (!run()) continue;
            frames.push_back(fe.frame);
            if (shownAt) shownAt->push_back(runs);
            idle = 0;
        }
        EXPECT_EQ(frames.size(), count) << "the core stopped showing new frames";
        return frames;
    }
};

// The headless runner's frames of a script, each turned into RGB565 through
// its palette as the core's edge does it.
std::vector<Frame> headlessFrames(const fs::path& script, uint64_t frames, std::vector<std::string> extra = {}) {
    TempDir dir;
    std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input", script.string(),
                                     "--raw-frames", (dir / "raw").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = runVoran(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir / "raw", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Frame> out;
    for (size_t at = 0; at + rawFrameBytes <= raw.size(); at += rawFrameBytes) {
        const auto* px = reinterpret_cast<const uint8_t*>(raw.data() + at);
        uint16_t pal[16];
        for (int i = 0; i < 16; ++i) pal[i] = static_cast<uint16_t>(px[W * H / 2 + 2 * i] | px[W * H / 2 + 2 * i + 1] << 8);
        Frame f(W * H);
        for (int i = 0; i < W * H; ++i) f[i] = pal[(px[i / 2] >> ((i & 1) ? 0 : 4)) & 15];
        out.push_back(std::move(f));
    }
    return out;
}

// The first frame where two runs part, with the first pixel that differs.
std::string firstDifference(const std::vector<Frame>& got, const std::vector<Frame>& want, uint64_t firstFrame) {
    if (got.size() != want.size()) return std::to_string(got.size()) + " frames, expected " + std::to_string(want.size());
    for (size_t k = 0; k < got.size(); ++k)
        for (int i = 0; i < W * H; ++i)
            if (got[k][i] != want[k][i]) {
                char text[160];
                std::snprintf(text, sizeof text, "frame %llu differs first at (%d, %d): 0x%04X, expected 0x%04X",
                              static_cast<unsigned long long>(firstFrame + k), i % W, i / W, got[k][i], want[k][i]);
                return text;
            }
    return "";
}

const fs::path fullGame = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
constexpr uint64_t fullGameFrames = 1789;

Handheld::Host::InputScript loadScript(const fs::path& p) {
    Handheld::Host::InputScript s;
    std::string error;
    EXPECT_TRUE(Handheld::Host::loadInputScript(p.string(), s, error)) << error;
    return s;
}

std::string logText() {
    std::string all;
    for (const auto& l : fe.log) all += l;
    return all;
}

// The refreshes that showed game frames 0, 1, ... against the game's clock:
// frame k starts once 51 k ms of the front end's time have passed, so it is
// shown by the first refresh at or after that time. "" when they agree.
std::string scheduleFault(const std::vector<long>& shownAt, retro_usec_t refresh) {
    for (size_t k = 0; k < shownAt.size(); ++k) {
        const long due = static_cast<long>((51000 * k + refresh - 1) / refresh);
        const long want = std::max(due, 1L);
        if (shownAt[k] != want)
            return "game frame " + std::to_string(k) + " was shown by refresh " + std::to_string(shownAt[k]) +
                   ", expected " + std::to_string(want) + " (" + std::to_string(refresh) + " us a refresh)";
    }
    return "";
}

}  // namespace

TEST(LibretroCore, TellsTheFrontEndWhatItIs) {
    Core core("7");
    ASSERT_NE(core.lib, nullptr);
    ASSERT_TRUE(core.loaded);
    EXPECT_EQ(core.apiVersion(), unsigned(RETRO_API_VERSION));
    EXPECT_TRUE(fe.noGame) << "SET_SUPPORT_NO_GAME should say that no content is needed";
    EXPECT_EQ(fe.pixelFormat, RETRO_PIXEL_FORMAT_RGB565);
    for (unsigned asked : {unsigned(RETRO_ENVIRONMENT_GET_LOG_INTERFACE), unsigned(RETRO_ENVIRONMENT_GET_CAN_DUPE),
                           unsigned(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION)})
        EXPECT_EQ(fe.envCalls[asked], 1) << "environment command " << asked;
    // The game's time comes from the front end, a refresh at the rate the
    // core declares being the reference.
    retro_system_av_info av{};
    core.avInfo(&av);
    EXPECT_EQ(av.geometry.base_width, 220u);
    EXPECT_EQ(av.geometry.base_height, 176u);
    EXPECT_DOUBLE_EQ(av.timing.fps, 60.0);
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 48000.0);
    ASSERT_NE(fe.frameTime.callback, nullptr) << "the core should ask for SET_FRAME_TIME_CALLBACK";
    EXPECT_EQ(fe.frameTime.reference, at60Hz);
    retro_system_info info{};
    core.systemInfo(&info);
    EXPECT_STREQ(info.library_name, "Voran");
    EXPECT_FALSE(info.need_fullpath);
    // Each action by what it does; A and B each on two joypad buttons.
    const std::map<unsigned, std::string> actions = {
        {RETRO_DEVICE_ID_JOYPAD_LEFT, "Slide left"},   {RETRO_DEVICE_ID_JOYPAD_UP, "Slide up"},
        {RETRO_DEVICE_ID_JOYPAD_RIGHT, "Slide right"}, {RETRO_DEVICE_ID_JOYPAD_DOWN, "Slide down"},
        {RETRO_DEVICE_ID_JOYPAD_A, "Start / confirm"}, {RETRO_DEVICE_ID_JOYPAD_X, "Start / confirm"},
        {RETRO_DEVICE_ID_JOYPAD_B, "Tile numbers"},    {RETRO_DEVICE_ID_JOYPAD_Y, "Tile numbers"},
        {RETRO_DEVICE_ID_JOYPAD_START, "Pause menu"}};
    EXPECT_EQ(fe.descriptors, actions);
    // Silence for the front end's time: 800 samples a refresh at 60 Hz.
    for (int i = 0; i < 30; ++i) core.run();
    EXPECT_TRUE(fe.audioSilent);
    EXPECT_EQ(fe.audioFrames, size_t(30 * 16667 * 48 / 1000));
}

TEST(LibretroCore, DeclaresTheSeedAsAShortListThroughEachOptionsVersion) {
    // Version 2 where the front end has it, else 1, else the plain variables.
    const struct {
        int version;
        unsigned command;
        bool labels;
    } cases[] = {{2, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, true},
                 {1, RETRO_ENVIRONMENT_SET_CORE_OPTIONS, true},
                 {0, RETRO_ENVIRONMENT_SET_VARIABLES, false},
                 {-1, RETRO_ENVIRONMENT_SET_VARIABLES, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("options version " + std::to_string(c.version));
        static int version;
        version = c.version;
        Core core("random", [](FrontEnd& f) { f.optionsVersion = version; });
        EXPECT_EQ(fe.optionsCommand, c.command);
        const Option& o = fe.seedOption;
        EXPECT_EQ(o.key, "voran_seed");
        EXPECT_EQ(o.desc, "Seed");
        EXPECT_EQ(o.defaultValue, "random");
        // A short list: Random first, then fixed seeds, each label short
        // enough for RGUI's value column.
        ASSERT_GE(o.values.size(), 5u);
        EXPECT_LE(o.values.size(), 16u);
        EXPECT_EQ(o.values[0], std::make_pair(std::string("random"), std::string(c.labels ? "Random" : "")));
        for (size_t i = 1; i < o.values.size(); ++i) {
            EXPECT_EQ(o.values[i].first, std::to_string(i)) << "fixed seeds 1, 2, ...";
            EXPECT_LE(std::max(o.values[i].first.size(), o.values[i].second.size()), 10u);
        }
        if (c.labels) {
            EXPECT_NE(o.info.find("next restart"), std::string::npos) << o.info;
        }
    }
}

TEST(LibretroCore, EveryGameFrameIsTheHeadlessRunnersOnTheGamesClockAtAnyRefreshRate) {
    // The whole game, and a tour of the menu that uses B and C as well, at
    // 60 Hz and at 144 Hz; at 60 Hz again with A and B on X and Y, and with
    // a front end that reports no time (it keeps to the declared 60 Hz).
    const std::pair<fs::path, uint64_t> runs[] = {{fullGame, fullGameFrames},
                                                  {fs::path(VORAN_SOURCE_DIR) / "tests/data/menu-tour.txt", 100}};
    const struct {
        retro_usec_t refresh;
        bool alternate, reportsTime;
    } fronts[] = {{at60Hz, false, true}, {at144Hz, false, true}, {at60Hz, true, true}, {at60Hz, false, false}};
    for (const auto& [path, frames] : runs) {
        const auto script = loadScript(path);
        const auto want = headlessFrames(path, frames);
        for (const auto& f : fronts) {
            SCOPED_TRACE(std::to_string(f.refresh) + " us a refresh" + (f.alternate ? ", A on X and B on Y" : "") +
                         (f.reportsTime ? "" : ", no frame time reported") + ", seed " +
                         std::to_string(*script.seed) + ", script " + path.string());
            static bool reportsTime;
            reportsTime = f.reportsTime;
            Core core(std::to_string(*script.seed), [](FrontEnd& e) { e.takesFrameTime = reportsTime; });
            core.refresh = f.refresh;
            std::vector<long> shownAt;
            const auto got = core.play(script, 0, frames, f.alternate, &shownAt);
            EXPECT_EQ(firstDifference(got, want, 0), "");
            // Each frame for 3 or 4 refreshes at 60 Hz, 7 or 8 at 144 Hz,
            // none skipped: frame k on the first refresh at 51 k ms.
            EXPECT_EQ(scheduleFault(shownAt, f.refresh), "");
            EXPECT_EQ(fe.polls, core.runs) << "the joypad is polled at every refresh";
        }
    }
}

TEST(LibretroCore, ATapOfOnePollReachesTheGame) {
    // The title waits for A; a tap that is down for a single poll, at any of
    // the refreshes between two game frames, starts the game at the next
    // frame, as a script pressing A in that frame does.
    TempDir dir;
    const uint64_t tapFrame = 10, frames = 60;
    writeFile(dir / "tap.txt", "seed 5\n" + std::to_string(tapFrame) + " A\n" + std::to_string(tapFrame + 1) + " -\n");
    const auto want = headlessFrames(dir / "tap.txt", frames);
    for (int tapAt = 1; tapAt <= 3; ++tapAt) {
        SCOPED_TRACE("A down at one poll only, the refresh " + std::to_string(tapAt) + " after frame " +
                     std::to_string(tapFrame - 1) + " was shown; seed 5");
        Core core("5");
        std::vector<Frame> got;
        int sinceShown = 0;
        for (long r = 0; got.size() < frames && r < 1000; ++r) {
            ++sinceShown;
            fe.joypad = got.size() == tapFrame && sinceShown == tapAt ? joypadFor(buttonA, false) : 0;
            if (!core.run()) continue;
            got.push_back(fe.frame);
            sinceShown = 0;
        }
        EXPECT_EQ(firstDifference(got, want, 0), "");
    }
}

namespace {

// One retro_run as the front end saw it: whether it carried a picture, and
// which.
struct Refresh {
    bool handed;
    Frame frame;
    bool operator==(const Refresh&) const = default;
};

std::vector<Refresh> refreshes(Core& core, const Handheld::Host::InputScript& script, long first, long count) {
    // The script's frame numbers taken as refreshes: buttons at any refresh.
    std::vector<Refresh> out;
    for (long r = first; r < first + count; ++r) {
        fe.joypad = joypadFor(script.buttonsAt(static_cast<uint64_t>(r / 3)), false);
        const bool handed = core.run();
        out.push_back({handed, handed ? fe.frame : Frame{}});
    }
    return out;
}

std::string firstDifference(const std::vector<Refresh>& got, const std::vector<Refresh>& want, long first) {
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (!(got[i] == want[i]))
            return "refresh " + std::to_string(first + long(i)) + (got[i].handed != want[i].handed
                       ? std::string(got[i].handed ? " carried a picture" : " carried none")
                       : std::string(" carried another picture"));
    return got.size() == want.size() ? "" : "another number of refreshes";
}

}  // namespace

TEST(LibretroCore, SaveStatesChangeNothingBetweenRefreshes) {
    // States taken at refreshes across the whole game, most of them between
    // two game frames (the time and the buttons seen since the last frame
    // are in the state): the refreshes after a state put back are those
    // after it was taken, picture for picture.
    const auto script = loadScript(fullGame);
    for (long cut : {0L, 37L, 131L, 136L, 2101L, 5251L}) {
        SCOPED_TRACE("save state at refresh " + std::to_string(cut) + ", seed " + std::to_string(*script.seed));
        Core core(std::to_string(*script.seed));
        refreshes(core, script, 0, cut);
        const auto state = core.save();
        const auto once = refreshes(core, script, cut, 60);
        ASSERT_TRUE(core.unserialize(state.data(), state.size()));
        EXPECT_EQ(firstDifference(refreshes(core, script, cut, 60), once, cut), "");
        // A refused state leaves the game as it was and says why in the log.
        std::vector<uint8_t> bad = state;
        bad[bad.size() / 2] ^= 1;
        const auto goesOn = refreshes(core, script, cut + 60, 20);
        ASSERT_TRUE(core.unserialize(state.data(), state.size()));
        refreshes(core, script, cut, 60);
        fe.log.clear();
        EXPECT_FALSE(core.unserialize(bad.data(), bad.size()));
        EXPECT_FALSE(core.unserialize(state.data(), 100));
        ASSERT_EQ(fe.log.size(), 2u);
        EXPECT_EQ(fe.log[0].rfind("voran: the save state ", 0), 0u) << fe.log[0];
        EXPECT_EQ(firstDifference(refreshes(core, script, cut + 60, 20), goesOn, cut + 60), "");
    }
}

TEST(LibretroCore, CraftedSaveStatesAreRefusedNamingTheFieldOrPlayedOn) {
    TempDir dir;
    const auto script = loadScript(fullGame);
    ASSERT_EQ(runVoran({"--headless", "--frames", "35", "--input", fullGame.string(), "--save-state",
                        (dir / "play.state").string()}).status, 0);
    Core core("1");
    for (const CraftedSnapshot& c : craftedSnapshots(readFile(dir / "play.state"))) {
        SCOPED_TRACE(c.name);
        core.play(script, 0, 3);
        const auto before = core.save();
        fe.log.clear();
        const bool taken = core.unserialize(c.bytes.data(), c.bytes.size());
        if (c.refusedFor.empty()) {
            EXPECT_TRUE(taken) << logText();
            // Moves, the skip, the menu: the game plays on from it, and what
            // it reaches is a state it takes again.
            for (const int b : {0x02, 0, 0x01, 0, 0x12, 0, 0x10, 0, 0x40, 0, 0x08, 0, 0x10, 0, 0x10, 0}) {
                fe.joypad = joypadFor(static_cast<uint8_t>(b), false);
                core.run();
            }
            const auto reached = core.save();
            EXPECT_TRUE(core.unserialize(reached.data(), reached.size())) << logText();
            continue;
        }
        EXPECT_FALSE(taken);
        const std::string log = logText();
        const std::string tail = " in " + c.refusedFor + "; the game goes on as it was\n";
        EXPECT_EQ(log.rfind("voran: the save state holds ", 0), 0u) << log;
        EXPECT_TRUE(log.size() > tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(core.save(), before) << "a refused state changed the game";
    }
}

TEST(LibretroCore, ALoadedStateKeepsTheButtonsSeenSinceTheLastFrame) {
    // A taken after a refresh whose poll saw A, before the game frame that
    // takes it: put back, the frame still starts the game.
    TempDir dir;
    writeFile(dir / "tap.txt", "seed 5\n10 A\n11 -\n");
    const auto want = headlessFrames(dir / "tap.txt", 20);
    Core core("5");
    std::vector<Frame> got;
    while (got.size() < 10)
        if (core.run()) got.push_back(fe.frame);
    fe.joypad = joypadFor(buttonA, false);
    ASSERT_FALSE(core.run()) << "the refresh after a frame shows no new one at 60 Hz";
    fe.joypad = 0;
    const auto state = core.save();
    for (int i = 0; i < 30; ++i) core.run();  // frames that take the tap
    ASSERT_TRUE(core.unserialize(state.data(), state.size()));
    while (got.size() < 20)
        if (core.run()) got.push_back(fe.frame);
    EXPECT_EQ(firstDifference(got, want, 0), "") << "seed 5, A tapped before frame 10";
}

TEST(LibretroCore, TakesTheHeadlessRunnersSnapshots) {
    TempDir dir;
    const auto script = loadScript(fullGame);
    const uint64_t cut = 300;
    ASSERT_EQ(runVoran({"--headless", "--frames", std::to_string(cut), "--input", fullGame.string(), "--save-state",
                        (dir / "s.state").string()}).status, 0);
    const std::string state = readFile(dir / "s.state");
    Core core("1");  // the snapshot brings its own random state
    ASSERT_EQ(state.size(), core.serializeSize());
    ASSERT_TRUE(core.unserialize(state.data(), state.size()));
    const auto want = headlessFrames(fullGame, fullGameFrames);
    const std::vector<Frame> wanted(want.begin() + long(cut), want.begin() + long(cut) + 200);
    std::vector<long> shownAt;
    EXPECT_EQ(firstDifference(core.play(script, cut, 200, false, &shownAt), wanted, cut), "");
    // The snapshot was taken as its last frame was shown: the next is due 51
    // ms later, at the fourth refresh, and the one after it at the seventh.
    ASSERT_GE(shownAt.size(), 2u);
    EXPECT_EQ(shownAt[0], 4);
    EXPECT_EQ(shownAt[1], 7);
}

TEST(LibretroCore, FallsBackToXrgb8888AndDupesOnlyWhereAllowed) {
    // A front end that refuses RGB565 gets XRGB8888 with the same colours; one
    // that cannot dupe gets the last frame again at every refresh.
    const fs::path tour = fs::path(VORAN_SOURCE_DIR) / "tests/data/menu-tour.txt";
    const auto script = loadScript(tour);
    const auto want = headlessFrames(tour, 100);
    {
        Core core(std::to_string(*script.seed), [](FrontEnd& f) { f.takesRgb565 = false; });
        ASSERT_TRUE(core.loaded);
        EXPECT_EQ(fe.pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
        EXPECT_NE(logText().find("XRGB8888"), std::string::npos) << logText();
        EXPECT_EQ(firstDifference(core.play(script, 0, 100), want, 0), "");
    }
    {
        Core core(std::to_string(*script.seed), [](FrontEnd& f) { f.canDupe = false; });
        std::vector<Frame> got;
        for (long r = 1; r <= 300; ++r) {
            fe.joypad = joypadFor(script.buttonsAt(got.size()), false);
            ASSERT_TRUE(core.run()) << "refresh " << r << " carried no picture";
            const long frame = r * at60Hz / 51000;  // the last game frame due by then
            if (static_cast<long>(got.size()) == frame) got.push_back(fe.frame);
            EXPECT_EQ(firstDifference({fe.frame}, {want[size_t(frame)]}, uint64_t(frame)), "") << "refresh " << r;
        }
    }
}

TEST(LibretroCore, HonoursAudioAndVideoEnable) {
    // Run-ahead's hidden refreshes: video off. A frame shown in one of them
    // is handed over at the next refresh with video on, though no new frame
    // is due then; audio off: no silence sent.
    const fs::path tour = fs::path(VORAN_SOURCE_DIR) / "tests/data/menu-tour.txt";
    const auto script = loadScript(tour);
    const auto want = headlessFrames(tour, 40);
    Core core(std::to_string(*script.seed));
    std::vector<Frame> got;
    for (long r = 1; got.size() < 40 && r < 200; ++r) {
        fe.joypad = joypadFor(script.buttonsAt(got.size()), false);
        const bool hidden = r % 3 == 1;  // every refresh that starts a frame, at first
        fe.audioVideo = hidden ? 0 : 3;
        const size_t audio = fe.audioFrames;
        const bool handed = core.run();
        EXPECT_EQ(fe.audioFrames == audio, hidden) << "refresh " << r;
        if (hidden) {
            EXPECT_FALSE(handed) << "refresh " << r << ": no picture while video is off";
        } else if (handed) {
            got.push_back(fe.frame);
        }
    }
    EXPECT_EQ(firstDifference(got, want, 0), "");
}

TEST(LibretroCore, RefusalsSayWhyInTheFrontEndsLog) {
    Core core("random");
    fe.log.clear();
    EXPECT_FALSE(core.fn<bool (*)(unsigned, const retro_game_info*, size_t)>("retro_load_game_special")(1, nullptr, 0));
    std::vector<uint8_t> small(10);
    EXPECT_FALSE(core.serialize(small.data(), small.size()));
    std::vector<uint8_t> state = core.save();
    state[12] ^= 0x55;  // the layout of another build
    EXPECT_FALSE(core.unserialize(state.data(), state.size()));
    ASSERT_EQ(fe.log.size(), 3u) << logText();
    EXPECT_NE(fe.log[0].find("no content"), std::string::npos) << fe.log[0];
    EXPECT_NE(fe.log[1].find(std::to_string(core.serializeSize()) + " bytes"), std::string::npos) << fe.log[1];
    EXPECT_NE(fe.log[2].find("different build"), std::string::npos) << fe.log[2];
    // A seed option value that is no seed is taken as Random, and said so.
    Core other("0x10");
    EXPECT_NE(logText().find("\"0x10\" is no seed"), std::string::npos) << logText();
}
