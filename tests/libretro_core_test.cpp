// The libretro core driven by a small front end of our own: the test loads
// voran_libretro.so with dlopen, plays input scripts through its joypad, and
// checks its frames byte for byte against the headless runner's (through
// the RGB565 conversion), its save states, and what it tells the front end.
#include "support/CraftedSnapshots.h"
#include "support/RunVoran.h"

#include "InputScript.h"
#include "LibretroApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <map>

namespace fs = std::filesystem;
namespace L = Libretro;

namespace {

constexpr int W = 220, H = 176;
constexpr size_t rawFrameBytes = W * H / 2 + 32;
using Frame = std::vector<uint16_t>;

// What the front end side sees of the core.
struct FrontEnd {
    std::map<unsigned, int> envCalls;        // command -> times called
    std::string seed = "0";                  // the voran_seed option's value
    std::string declaredSeedOption;
    int pixelFormat = -1;
    bool noGame = false;
    uint16_t joypad = 0;                     // bit n: joypad id n is down
    Frame frame;
    int refreshes = 0;
    size_t audioFrames = 0;
    bool audioSilent = true;
    std::string log;  // what the core wrote to the front end's log
} fe;

void logLine(L::LogLevel, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fe.log += line;
}

bool environment(unsigned cmd, void* data) {
    ++fe.envCalls[cmd];
    switch (cmd) {
    case L::envSetPixelFormat: fe.pixelFormat = *static_cast<const int*>(data); return true;
    case L::envSetSupportNoGame: fe.noGame = *static_cast<const bool*>(data); return true;
    case L::envSetVariables:
        for (auto* v = static_cast<const L::Variable*>(data); v->key; ++v)
            if (std::string(v->key) == "voran_seed") fe.declaredSeedOption = v->value;
        return true;
    case L::envGetVariable: {
        auto* v = static_cast<L::Variable*>(data);
        if (std::string(v->key) != "voran_seed") return false;
        v->value = fe.seed.c_str();
        return true;
    }
    case L::envSetInputDescriptors: return true;
    case L::envGetLogInterface: static_cast<L::LogCallback*>(data)->log = logLine; return true;
    default: return false;
    }
}

void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
    ++fe.refreshes;
    EXPECT_EQ(width, unsigned(W));
    EXPECT_EQ(height, unsigned(H));
    fe.frame.assign(W * H, 0);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&fe.frame[y * W], static_cast<const uint8_t*>(data) + y * pitch, W * 2);
}

size_t audioBatch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < 2 * frames; ++i) fe.audioSilent = fe.audioSilent && data[i] == 0;
    fe.audioFrames += frames;
    return frames;
}
void audioSample(int16_t, int16_t) { ADD_FAILURE() << "the core should hand audio over in batches"; }
void inputPoll() {}
int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0 || device != L::deviceJoypad || index != 0 || id > 15) return 0;
    return (fe.joypad >> id) & 1;
}

// The console's buttons (bit n = button n: LEFT UP RIGHT DOWN A B C) as
// joypad buttons, one of each pair the core accepts for A and B.
uint16_t joypadFor(uint8_t buttons, bool alternate) {
    static constexpr unsigned ids[7] = {L::joypadLeft, L::joypadUp, L::joypadRight, L::joypadDown,
                                        L::joypadA, L::joypadB, L::joypadStart};
    uint16_t pad = 0;
    for (int b = 0; b < 7; ++b) {
        if (!((buttons >> b) & 1)) continue;
        unsigned id = ids[b];
        if (alternate && b == 4) id = L::joypadX;
        if (alternate && b == 5) id = L::joypadY;
        pad = static_cast<uint16_t>(pad | 1u << id);
    }
    return pad;
}

struct Core {
    void* lib = nullptr;
    template <typename F>
    F fn(const char* name) {
        void* p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << "the core does not export " << name;
        return reinterpret_cast<F>(p);
    }
    unsigned (*apiVersion)() = nullptr;
    void (*run)() = nullptr;
    void (*reset)() = nullptr;
    size_t (*serializeSize)() = nullptr;
    bool (*serialize)(void*, size_t) = nullptr;
    bool (*unserialize)(const void*, size_t) = nullptr;
    void (*avInfo)(L::SystemAvInfo*) = nullptr;
    void (*systemInfo)(L::SystemInfo*) = nullptr;

    explicit Core(const std::string& seed) {
        fe = FrontEnd{};
        fe.seed = seed;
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
        fn<void (*)(L::EnvironmentFn)>("retro_set_environment")(environment);
        fn<void (*)()>("retro_init")();
        fn<void (*)(L::VideoRefreshFn)>("retro_set_video_refresh")(videoRefresh);
        fn<void (*)(L::AudioSampleFn)>("retro_set_audio_sample")(audioSample);
        fn<void (*)(L::AudioSampleBatchFn)>("retro_set_audio_sample_batch")(audioBatch);
        fn<void (*)(L::InputPollFn)>("retro_set_input_poll")(inputPoll);
        fn<void (*)(L::InputStateFn)>("retro_set_input_state")(inputState);
        run = fn<void (*)()>("retro_run");
        reset = fn<void (*)()>("retro_reset");
        serializeSize = fn<size_t (*)()>("retro_serialize_size");
        serialize = fn<bool (*)(void*, size_t)>("retro_serialize");
        unserialize = fn<bool (*)(const void*, size_t)>("retro_unserialize");
        avInfo = fn<void (*)(L::SystemAvInfo*)>("retro_get_system_av_info");
        systemInfo = fn<void (*)(L::SystemInfo*)>("retro_get_system_info");
        // No content: the front end passes no game.
        EXPECT_TRUE(fn<bool (*)(const L::GameInfo*)>("retro_load_game")(nullptr));
    }
    ~Core() {
        if (!lib) return;
        fn<void (*)()>("retro_unload_game")();
        fn<void (*)()>("retro_deinit")();
        dlclose(lib);
    }
    std::vector<uint8_t> save() {
        std::vector<uint8_t> s(serializeSize());
        EXPECT_TRUE(serialize(s.data(), s.size()));
        return s;
    }
    // Frames first .. first + count - 1 of the script.
    std::vector<Frame> play(const Handheld::Host::InputScript& script, uint64_t first, uint64_t count,
                            bool alternate = false) {
        std::vector<Frame> frames;
        for (uint64_t k = first; k < first + count; ++k) {
            fe.joypad = joypadFor(script.buttonsAt(k), alternate);
            run();
            frames.push_back(fe.frame);
        }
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

}  // namespace

TEST(LibretroCore, TellsTheFrontEndWhatItIs) {
    Core core("7");
    ASSERT_NE(core.lib, nullptr);
    EXPECT_EQ(core.apiVersion(), 1u);
    EXPECT_TRUE(fe.noGame) << "environment command 18 should say that no content is needed";
    EXPECT_EQ(fe.pixelFormat, L::pixelRGB565) << "environment command 10 should ask for RGB565";
    EXPECT_EQ(fe.declaredSeedOption.rfind("Seed", 0), 0u) << fe.declaredSeedOption;
    // Front ends split "Description; first|second|..." at its first ';' and
    // take only listed values: the default first (0, the time), then seeds.
    const size_t split = fe.declaredSeedOption.find(';');
    EXPECT_EQ(fe.declaredSeedOption.compare(split, 9, "; 0|1|2|3"), 0) << fe.declaredSeedOption;
    EXPECT_NE(fe.declaredSeedOption.find("|777|"), std::string::npos) << "the RetroArch test uses seed 777";
    L::SystemInfo info{};
    core.systemInfo(&info);
    EXPECT_STREQ(info.libraryName, "Voran");
    EXPECT_FALSE(info.needFullpath);
    L::SystemAvInfo av{};
    core.avInfo(&av);
    EXPECT_EQ(av.geometry.baseWidth, 220u);
    EXPECT_EQ(av.geometry.baseHeight, 176u);
    // 20 frames a second ask for 50 ms a frame; the gate starts each frame
    // once 50 ms have passed, in the 51st.
    EXPECT_DOUBLE_EQ(av.timing.fps, 1000.0 / 51);
    core.run();
    core.run();
    EXPECT_EQ(fe.refreshes, 2);
    EXPECT_TRUE(fe.audioSilent);
    EXPECT_EQ(static_cast<double>(fe.audioFrames), 2 * av.timing.sampleRate / av.timing.fps);
}

TEST(LibretroCore, FramesEqualTheHeadlessRunners) {
    // The whole game, and a tour of the menu that uses B and C as well.
    const std::pair<fs::path, uint64_t> runs[] = {{fullGame, fullGameFrames},
                                                  {fs::path(VORAN_SOURCE_DIR) / "tests/data/menu-tour.txt", 100}};
    for (const auto& [path, frames] : runs) {
        const auto script = loadScript(path);
        const auto want = headlessFrames(path, frames);
        for (bool alternate : {false, true}) {
            SCOPED_TRACE(alternate ? "A on the joypad's X, B on its Y" : "A on A, B on B");
            Core core(std::to_string(*script.seed));
            const auto got = core.play(script, 0, frames, alternate);
            EXPECT_EQ(firstDifference(got, want, 0), "") << "seed " << *script.seed << ", script " << path;
        }
    }
}

TEST(LibretroCore, SaveStatesChangeNothing) {
    const auto script = loadScript(fullGame);
    const auto want = headlessFrames(fullGame, fullGameFrames);
    const auto wanted = [&](uint64_t first, uint64_t n) {
        return std::vector<Frame>(want.begin() + long(first), want.begin() + long(first + n));
    };
    // Before the first frame, mid-shuffle of level 0, the level-complete
    // screen, mid-outro (frames 44 and 45), level 4, and the final screen.
    for (uint64_t cut : {0u, 12u, 43u, 45u, 700u, 1750u}) {
        SCOPED_TRACE("save state at frame " + std::to_string(cut) + ", seed " + std::to_string(*script.seed));
        Core core(std::to_string(*script.seed));
        core.play(script, 0, cut);
        const auto state = core.save();
        const auto once = core.play(script, cut, 20);
        ASSERT_TRUE(core.unserialize(state.data(), state.size()));
        const auto again = core.play(script, cut, 20);
        EXPECT_EQ(firstDifference(again, once, cut), "");
        EXPECT_EQ(firstDifference(once, wanted(cut, 20), cut), "");
        // A refused state leaves the game as it was: it goes on from cut + 20.
        std::vector<uint8_t> bad = state;
        bad[bad.size() / 2] ^= 1;
        EXPECT_FALSE(core.unserialize(bad.data(), bad.size()));
        EXPECT_FALSE(core.unserialize(state.data(), 100));
        EXPECT_EQ(firstDifference(core.play(script, cut + 20, 5), wanted(cut + 20, 5), cut + 20), "");
        // A reset is power-on again.
        core.reset();
        EXPECT_EQ(firstDifference(core.play(script, 0, 30), wanted(0, 30), 0), "");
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
            EXPECT_TRUE(taken) << fe.log;
            // Moves, the skip, the menu: the game plays on from it, and what
            // it reaches is a state it takes again.
            for (const int b : {0x02, 0, 0x01, 0, 0x12, 0, 0x10, 0, 0x40, 0, 0x08, 0, 0x10, 0, 0x10, 0}) {
                fe.joypad = joypadFor(static_cast<uint8_t>(b), false);
                core.run();
            }
            const auto reached = core.save();
            EXPECT_TRUE(core.unserialize(reached.data(), reached.size())) << fe.log;
            continue;
        }
        EXPECT_FALSE(taken);
        const std::string tail = " in " + c.refusedFor + "; the game goes on as it was\n";
        EXPECT_EQ(fe.log.rfind("voran: the save state holds ", 0), 0u) << fe.log;
        EXPECT_TRUE(fe.log.size() > tail.size() && fe.log.compare(fe.log.size() - tail.size(), tail.size(), tail) == 0)
            << fe.log;
        EXPECT_EQ(std::count(fe.log.begin(), fe.log.end(), '\n'), 1) << fe.log;
        EXPECT_EQ(core.save(), before) << "a refused state changed the game";
    }
}

TEST(LibretroCore, TakesTheHeadlessRunnersSnapshots) {
    TempDir dir;
    const auto script = loadScript(fullGame);
    const uint64_t cut = 300;
    ASSERT_EQ(runVoran({"--headless", "--frames", std::to_string(cut), "--input", fullGame.string(), "--save-state",
                        (dir / "s.state").string()}).status, 0);
    std::ifstream in(dir / "s.state", std::ios::binary);
    const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Core core("1");  // the snapshot brings its own random state
    ASSERT_EQ(state.size(), core.serializeSize());
    ASSERT_TRUE(core.unserialize(state.data(), state.size()));
    const auto want = headlessFrames(fullGame, fullGameFrames);
    const std::vector<Frame> wanted(want.begin() + long(cut), want.begin() + long(cut) + 200);
    EXPECT_EQ(firstDifference(core.play(script, cut, 200), wanted, cut), "");
}
