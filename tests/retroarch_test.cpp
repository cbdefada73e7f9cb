// The libretro core in the real client: Debian's RetroArch, under a virtual
// X server, loads voran_libretro.so with no content, runs a number of frames
// and takes a screenshot of the last one, which must be the headless
// runner's frame for the same seed. With keys sent to RetroArch's window, the
// joypad mapping and the seed option are checked too: the shuffled board
// depends on the seed, and each key moves the game on in a way the final
// frame shows.
//
// VORAN_RETROARCH_CORE and VORAN_RETROARCH_INFO_DIR, when set, point the
// tests at another copy of the core and its info file, such as the ones
// unpacked from the Debian package; by default they run the core this build
// made, with the info file beside it.
#include "support/Png.h"
#include "support/RunVoran.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

std::string fromEnvironment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

const std::string corePath = fromEnvironment("VORAN_RETROARCH_CORE", VORAN_CORE_PATH);
const std::string infoDir =
    fromEnvironment("VORAN_RETROARCH_INFO_DIR", fs::path(VORAN_CORE_PATH).parent_path().string());

// RetroArch with a configuration of its own in a home of its own: no audio,
// the core's options (the seed) from a file, pacing at the core's own rate.
struct RetroArch {
    TempDir home;
    explicit RetroArch(uint32_t seed, const std::string& extraConfig = "") {
        fs::create_directories(home / "states");
        writeFile(home / "retroarch.cfg",
                  "audio_driver = \"null\"\n"
                  "audio_enable = \"false\"\n"
                  "video_driver = \"gl\"\n"
                  "video_gpu_screenshot = \"false\"\n"
                  "vrr_runloop_enable = \"true\"\n"
                  "pause_nonactive = \"false\"\n"
                  "config_save_on_exit = \"false\"\n"
                  "global_core_options = \"true\"\n"
                  "core_options_path = \"" + (home / "options.cfg").string() + "\"\n"
                  "libretro_info_path = \"" + infoDir + "\"\n"
                  "savestate_directory = \"" + (home / "states").string() + "\"\n"
                  // RetroArch's keyboard binding of the joypad, by button name.
                  "input_player1_a = \"x\"\ninput_player1_b = \"z\"\ninput_player1_x = \"s\"\n"
                  "input_player1_y = \"a\"\ninput_player1_start = \"enter\"\ninput_player1_select = \"rshift\"\n"
                  "input_player1_up = \"up\"\ninput_player1_down = \"down\"\n"
                  "input_player1_left = \"left\"\ninput_player1_right = \"right\"\n" + extraConfig);
        writeFile(home / "options.cfg", "voran_seed = \"" + std::to_string(seed) + "\"\n");
    }

    // Runs `frames` frames and leaves the screenshot of the last one in
    // shot.png; `keys` is a shell snippet run beside it with $window set to
    // RetroArch's window.
    int run(long frames, const std::string& keys = "") {
        const std::string ra = "retroarch --config=" + shellQuote((home / "retroarch.cfg").string()) + " -L " +
                               shellQuote(corePath) + " --max-frames=" + std::to_string(frames) +
                               " --verbose --max-frames-ss --max-frames-ss-path=" + shellQuote((home / "shot.png").string()) +
                               " >" + shellQuote((home / "log.txt").string()) + " 2>&1";
        std::string session = "set -e\nexport HOME=" + shellQuote(home.path().string()) + "\n" + ra + " &\npid=$!\n";
        if (!keys.empty())
            session += "window=$(xdotool search --sync --classname retroarch | head -1)\n"
                       "xdotool windowfocus --sync \"$window\" || true\n" +
                       keys + "\n";
        session += "wait \"$pid\"\n";
        writeFile(home / "session.sh", session);
        return std::system(("timeout 120 xvfb-run -a -s '-screen 0 640x480x24' bash " +
                            shellQuote((home / "session.sh").string()))
                               .c_str());
    }
    std::string log() const {
        std::ifstream in(home / "log.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The pixels of a screenshot against a dump, in RGB565: the colours the core
// handed over, however each side widened them to eight bits.
std::string compare565(const RgbPng& shot, const IndexedPng& dump) {
    if (!shot.ok || !dump.ok) return "a picture could not be read";
    if (shot.width != dump.width || shot.height != dump.height)
        return "the screenshot is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
    unsigned differ = 0, firstX = 0, firstY = 0;
    for (unsigned y = 0; y < shot.height; ++y)
        for (unsigned x = 0; x < shot.width; ++x) {
            const uint8_t* s = &shot.rgb[3 * (y * shot.width + x)];
            const auto& d = dump.palette[dump.at(x, y)];
            if ((s[0] >> 3) != (d[0] >> 3) || (s[1] >> 2) != (d[1] >> 2) || (s[2] >> 3) != (d[2] >> 3)) {
                if (differ++ == 0) firstX = x, firstY = y;
            }
        }
    if (differ == 0) return "";
    return std::to_string(differ) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ")";
}

IndexedPng readDump(const TempDir& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    return readIndexedPng(dir / "dump" / name);
}

IndexedPng headlessFrame(uint32_t seed, long frame, const TempDir& dir, const std::string& script = "") {
    std::vector<std::string> args = {"--headless", "--frames", std::to_string(frame + 1), "--seed", std::to_string(seed),
                                     "--dump", (dir / "dump").string(), "--dump-frames", std::to_string(frame)};
    if (!script.empty()) {
        writeFile(dir / "script.txt", script);
        args.insert(args.end(), {"--input", (dir / "script.txt").string()});
    }
    const RunResult r = runVoran(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return readDump(dir, frame);
}

}  // namespace

TEST(RetroArch, RunsTheCoreWithoutContentAndShowsTheHeadlessFrame) {
    const uint32_t seed = 42;
    // The title's colours change every third frame, after frames 29 and 32:
    // frame 29 differs from frame 30, and frame 30 from frame 29, so the two
    // runs together show that the screenshot is frame N - 1 and no other.
    for (long frames : {30L, 31L}) {
        SCOPED_TRACE("--max-frames=" + std::to_string(frames));
        RetroArch ra(seed);
        ASSERT_EQ(ra.run(frames), 0) << ra.log();
        EXPECT_NE(ra.log().find("SET_PIXEL_FORMAT: RGB565"), std::string::npos) << ra.log();
        TempDir dir;
        EXPECT_EQ(compare565(readRgbPng(ra.home / "shot.png"), headlessFrame(seed, frames - 1, dir)), "")
            << "seed " << seed << ", frame " << frames - 1 << "; RetroArch's log:\n" << ra.log();
    }
}

TEST(RetroArch, JoypadAndSeedOptionReachTheGame) {
    // Each step is a joypad button (by RetroArch's name for it) and the
    // console button the core should make of it. The end of the run depends
    // on every step and on the seed, but not on the frame each key lands in:
    // nothing draws random numbers but the shuffles, and each shuffle is over
    // before the next key.
    struct Step {
        const char* key;      // RetroArch's key for the joypad button
        const char* console;  // the button the game should see
        double wait;          // seconds after it
    };
    const Step steps[] = {
        {"s", "A", 2.0},       // X starts the game from the title; level 1 shuffles
        {"a", "B", 0.6},       // Y highlights the numbers
        {"z", "B", 0.6},       // B takes the highlight off
        {"a", "B", 0.6},       // Y puts it on again
        {"Right", "R", 0.6},   {"Down", "D", 0.6},
        {"Return", "C", 0.6},  // Start opens the menu
        {"Down", "D", 0.6},    {"Down", "D", 0.6},  // to "Select level"
        {"Right", "R", 0.6},   // level 2
        {"x", "A", 3.0},       // A sets level 2 up; it shuffles 40 times
        {"Left", "L", 0.6},    {"Up", "U", 0.6},
    };
    std::string keys = "sleep 1\n", script = "seed 777\n";
    long frame = 2;
    for (const Step& s : steps) {
        keys += std::string("xdotool keydown --window \"$window\" ") + s.key + "; sleep 0.15; xdotool keyup --window \"$window\" " +
                s.key + "; sleep " + std::to_string(s.wait) + "\n";
        script += std::to_string(frame) + " " + s.console + "\n" + std::to_string(frame + 1) + " -\n";
        frame += static_cast<long>(s.wait * 20);
    }
    const long frames = 400;  // about 20 seconds at the game's rate: well after the last key
    RetroArch ra(777);
    ASSERT_EQ(ra.run(frames, keys), 0) << ra.log();
    TempDir dir;
    EXPECT_EQ(compare565(readRgbPng(ra.home / "shot.png"), headlessFrame(777, frames - 1, dir, script)), "")
        << "seed 777, frame " << frames - 1 << ", the script the keys stand for:\n" << script;
}

TEST(RetroArch, LoadsTheProgramsSnapshotAsASaveState) {
    // A snapshot taken by the headless runner in frame 300 of the whole
    // game, put where RetroArch looks for the state it loads at start. (It
    // knows that a core takes save states from the core's .info file, which
    // it reads for cores in its core directory.)
    TempDir dir;
    const fs::path script = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
    const std::string state = (dir / "s.state").string();
    ASSERT_EQ(runVoran({"--headless", "--frames", "300", "--input", script.string(), "--save-state", state}).status, 0);
    const std::string coreDir = fs::path(corePath).parent_path().string();
    RetroArch ra(1, "savestate_auto_load = \"true\"\nlibretro_directory = \"" + coreDir + "\"\n");
    fs::copy_file(state, ra.home / "states" / "Voran.state.auto");
    const long frames = 31;
    ASSERT_EQ(ra.run(frames), 0) << ra.log();
    EXPECT_NE(ra.log().find("Auto-loading save state from"), std::string::npos) << ra.log();
    EXPECT_EQ(ra.log().find("does not support save states"), std::string::npos) << ra.log();
    // The same 31 frames headless, from the same snapshot, with no buttons.
    const RunResult r = runVoran({"--headless", "--frames", std::to_string(frames), "--load-state", state, "--dump",
                                  (dir / "dump").string(), "--dump-frames", std::to_string(300 + frames - 1)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(compare565(readRgbPng(ra.home / "shot.png"), readDump(dir, 300 + frames - 1)), "")
        << "frame " << 300 + frames - 1 << " after the snapshot of frame 300 of " << script;
}

namespace {

// The core's own state inside a state file RetroArch wrote: RetroArch
// 1.14 wraps it in blocks ("RASTATE", then a "MEM " block of the core's
// bytes); "" when the file holds no such block.
std::string coreStateIn(const std::string& file) {
    if (file.compare(0, 7, "RASTATE") != 0 || file.size() < 16 || file.compare(8, 4, "MEM ") != 0) return "";
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(file[12 + i]);
    return size <= file.size() - 16 ? file.substr(16, size) : "";
}

}  // namespace

TEST(RetroArch, SavesAndLoadsItsOwnStatesAndTheGameGoesOnIdentically) {
    // Started from the program's snapshot of frame 300 of the whole game (in
    // play), RetroArch saves a state when F2 is pressed, at a frame of its
    // own choosing; a second RetroArch loads that state and runs 31 frames.
    // Its last frame must be what the headless runner shows 31 frames after
    // the same state.
    TempDir dir;
    const fs::path script = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
    const std::string snapshot = (dir / "s.state").string();
    ASSERT_EQ(runVoran({"--headless", "--frames", "300", "--input", script.string(), "--save-state", snapshot}).status, 0);
    const std::string config = "savestate_auto_load = \"true\"\nsavestate_file_compression = \"false\"\n"
                               "input_save_state = \"f2\"\n"
                               "libretro_directory = \"" + fs::path(corePath).parent_path().string() + "\"\n";
    RetroArch first(1, config);
    fs::copy_file(snapshot, first.home / "states" / "Voran.state.auto");
    ASSERT_EQ(first.run(60, "sleep 1\nxdotool keydown --window \"$window\" F2; sleep 0.15; "
                            "xdotool keyup --window \"$window\" F2"), 0) << first.log();
    EXPECT_EQ(first.log().find("does not support save states"), std::string::npos) << first.log();
    const std::string saved = readFile(first.home / "states" / "Voran.state");
    ASSERT_FALSE(saved.empty()) << "RetroArch saved no state on F2; its log:\n" << first.log();
    const std::string inside = coreStateIn(saved);
    ASSERT_FALSE(inside.empty()) << "the state RetroArch saved holds no core state of " << saved.size() << " bytes";
    writeFile(dir / "inside.state", inside);

    RetroArch second(1, config);
    fs::copy_file(first.home / "states" / "Voran.state", second.home / "states" / "Voran.state.auto");
    const long frames = 31;
    ASSERT_EQ(second.run(frames), 0) << second.log();
    EXPECT_NE(second.log().find("Auto-loading save state from"), std::string::npos) << second.log();
    const RunResult r = runVoran({"--headless", "--frames", std::to_string(frames), "--load-state",
                                  (dir / "inside.state").string(), "--dump", (dir / "dump").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> dumps(fs::directory_iterator(dir / "dump"), fs::directory_iterator{});
    ASSERT_EQ(dumps.size(), static_cast<size_t>(frames));
    std::sort(dumps.begin(), dumps.end());
    EXPECT_EQ(compare565(readRgbPng(second.home / "shot.png"), readIndexedPng(dumps.back())), "")
        << dumps.back().filename() << " after the state RetroArch saved from the snapshot of frame 300 of " << script;
}
