// The libretro core in the real client: Debian's RetroArch, under a virtual
// X server, loads voran_libretro.so with no content (or finds it under
// Standalone Cores in its menu) and runs it as fast as
// it can (no display to wait for, audio off or on a null sink, nothing
// that paces it by the core's rate): the game must keep its own speed on
// the wall clock all the same. The test reads RetroArch's window with xwd
// at known times and finds each picture among the headless runner's frames
// for the same seed. With keys sent to the window, short taps, the joypad
// mapping and the seed option in the Quick Menu are checked too, and save
// states RetroArch takes, loads and refuses.
//
// VORAN_RETROARCH_CORE and VORAN_RETROARCH_INFO_DIR, when set, point the
// tests at another copy of the core and its info file, such as the ones
// unpacked from the Debian package; by default they run the core this build
// made, with the info file beside it.
#include "support/Png.h"
#include "support/RunVoran.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

namespace fs = std::filesystem;

namespace {

std::string fromEnvironment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

const std::string corePath = fromEnvironment("VORAN_RETROARCH_CORE", VORAN_CORE_PATH);
const std::string infoDir =
    fromEnvironment("VORAN_RETROARCH_INFO_DIR", fs::path(VORAN_CORE_PATH).parent_path().string());

// RetroArch with a configuration of its own in a home of its own: its
// window one pixel per pixel of the core's, the core's options (the seed)
// from a file, no pacing of any kind unless `extraConfig` asks for it.
struct RetroArch {
    TempDir home;
    explicit RetroArch(const std::string& seed, const std::string& extraConfig = "") {
        fs::create_directories(home / "states");
        writeFile(home / "retroarch.cfg",
                  "audio_driver = \"null\"\n"
                  "video_driver = \"gl\"\n"
                  "video_scale = \"1.0\"\n"
                  "video_smooth = \"false\"\n"
                  // No message or widget over the picture.
                  "video_font_enable = \"false\"\nmenu_enable_widgets = \"false\"\n"
                  "pause_nonactive = \"false\"\n"
                  "config_save_on_exit = \"false\"\n"
                  "global_core_options = \"true\"\n"
                  "core_options_path = \"" + (home / "options.cfg").string() + "\"\n"
                  "libretro_info_path = \"" + infoDir + "\"\n"
                  "savestate_directory = \"" + (home / "states").string() + "\"\n"
                  "input_exit_emulator = \"escape\"\nquit_press_twice = \"false\"\n"
                  // RetroArch's keyboard binding of the joypad, by button name.
                  "input_player1_a = \"x\"\ninput_player1_b = \"z\"\ninput_player1_x = \"s\"\n"
                  "input_player1_y = \"a\"\ninput_player1_start = \"enter\"\ninput_player1_select = \"rshift\"\n"
                  "input_player1_up = \"up\"\ninput_player1_down = \"down\"\n"
                  "input_player1_left = \"left\"\ninput_player1_right = \"right\"\n" + extraConfig);
        writeFile(home / "options.cfg", "voran_seed = \"" + seed + "\"\n");
    }

    // Runs RetroArch while `keys`, a shell snippet, runs beside it with
    // $window set to its window and two functions: `press KEY [SECONDS]`
    // holds a key down (50 ms by default), `capture NAME` writes the window
    // to NAME.xwd and its time to captures.txt. Escape then ends RetroArch.
    // With `withCore` false RetroArch starts in its menu, with no core.
    int run(const std::string& keys, bool withCore = true) {
        const std::string ra = "retroarch --config=" + shellQuote((home / "retroarch.cfg").string()) +
                               (withCore ? " -L " + shellQuote(corePath) : std::string()) + " --verbose >" +
                               shellQuote((home / "log.txt").string()) + " 2>&1";
        const std::string session =
            "set -e\nexport HOME=" + shellQuote(home.path().string()) + "\n"
            "export LP_NUM_THREADS=1\n" +  // one thread for Mesa's software renderer on a shared machine
            ra + " &\npid=$!\n"
            "window=$(xdotool search --sync --classname retroarch | head -1)\n"
            "xdotool windowfocus --sync \"$window\" || true\n"
            "press() { xdotool keydown --window \"$window\" \"$1\"; sleep \"${2:-0.05}\"; "
            "xdotool keyup --window \"$window\" \"$1\"; }\n"
            // RetroArch makes a new window when it starts a core from its menu.
            "capture() { window=$(xdotool search --onlyvisible --classname retroarch | head -1); "
            "echo \"$1 $(date +%s.%N)\" >>\"$HOME/captures.txt\"; xwd -id \"$window\" -silent >\"$HOME/$1.xwd\"; }\n" +
            keys + "\n" +
            // A core started from the menu does not end RetroArch on Escape:
            // the session ends it.
            (withCore ? "press Escape || true\nwait \"$pid\"\n" : "kill \"$pid\"\nwait \"$pid\" || true\n");
        writeFile(home / "session.sh", session);
        return std::system(("timeout 120 xvfb-run -a -s '-screen 0 640x480x24' bash " +
                            shellQuote((home / "session.sh").string()) + " 2>/dev/null")
                               .c_str());
    }
    std::string log() const { return readFile(home / "log.txt"); }
    // The times of the captures, by name.
    std::map<std::string, double> captureTimes() const {
        std::map<std::string, double> times;
        std::ifstream in(home / "captures.txt");
        std::string name;
        double at;
        while (in >> name >> at) times[name] = at;
        return times;
    }
};

// A window dump of xwd (ZPixmap, 24 or 32 bits a pixel) as RGB.
RgbPng readXwd(const fs::path& path) {
    RgbPng out;
    const std::string file = readFile(path);
    if (file.size() < 100) return out;
    const auto word = [&](size_t i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v = v << 8 | static_cast<unsigned char>(file[4 * i + b]);
        return v;
    };
    const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7),
                   bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    if (format != 2 || bitsPerPixel != 32 || width > 4096 || height > 4096 ||
        file.size() < start + size_t{bytesPerLine} * height)
        return out;
    const uint32_t masks[3] = {word(14), word(15), word(16)};
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(file.data() + start + y * bytesPerLine + 4 * x);
            const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                              : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            for (int c = 0; c < 3; ++c) {
                const uint32_t m = masks[c];
                out.rgb[3 * (size_t{y} * width + x) + c] = static_cast<uint8_t>((v & m) >> std::countr_zero(m));
            }
        }
    out.ok = true;
    return out;
}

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


// The core's own state inside a state file RetroArch wrote: RetroArch
// 1.14 wraps it in blocks ("RASTATE", then a "MEM " block of the core's
// bytes); "" when the file holds no such block.
std::string coreStateIn(const std::string& file) {
    if (file.compare(0, 7, "RASTATE") != 0 || file.size() < 16 || file.compare(8, 4, "MEM ") != 0) return "";
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(file[12 + i]);
    return size <= file.size() - 16 ? file.substr(16, size) : "";
}

// The title's 45 frames for `seed`: its texts change colour every third
// frame, so a picture of it tells the frame number modulo 45 to within
// three frames.
std::vector<IndexedPng> titleFrames(uint32_t seed, const TempDir& dir) {
    const RunResult r = runVoran({"--headless", "--frames", "45", "--seed", std::to_string(seed), "--dump",
                                  (dir / "dump").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<IndexedPng> frames;
    for (long k = 0; k < 45; ++k) frames.push_back(readDump(dir, k));
    return frames;
}

// Which third of the colour cycle (0 to 14) a picture of the title shows; -1
// when it is none of the title's frames.
int titlePhase(const RgbPng& picture, const std::vector<IndexedPng>& title) {
    for (size_t k = 0; k < title.size(); k += 3)
        if (compare565(picture, title[k]).empty()) return static_cast<int>(k / 3);
    return -1;
}

// The title pictured `count` times, `every` seconds apart, from one second
// after the window appears.
std::string titleCaptures(int count, double every) {
    return "sleep 1\nfor i in $(seq " + std::to_string(count) + "); do capture title-$i; sleep " +
           std::to_string(every) + "; done\n";
}

// The game's speed on the wall clock over the captures title-1 ... title-N,
// as a multiple of its own (a frame every 51 ms); "" and the speed in
// `speed`, or what went wrong. Between two captures the colour may move on
// by at most `mostSteps` thirds of its cycle, so that the count is sure.
std::string titleSpeed(const RetroArch& ra, const std::vector<IndexedPng>& title, int count, int mostSteps,
                       double& speed) {
    const auto times = ra.captureTimes();
    std::string seen;
    long steps = 0;
    int last = -1;
    for (int i = 1; i <= count; ++i) {
        const std::string name = "title-" + std::to_string(i);
        const int phase = titlePhase(readXwd(ra.home / (name + ".xwd")), title);
        seen += ' ';
        seen += std::to_string(phase);
        if (phase < 0) return name + " shows no frame of the title; phases:" + seen;
        if (last >= 0) {
            const int moved = (phase - last + 15) % 15;
            if (moved > mostSteps) return "the colour moved on by " + std::to_string(moved) + " at " + name + "; phases:" + seen;
            steps += moved;
        }
        last = phase;
    }
    const double seconds = times.at("title-" + std::to_string(count)) - times.at("title-1");
    speed = 3.0 * double(steps) * 0.051 / seconds;
    return "";
}

}  // namespace

TEST(RetroArch, TheGameKeepsItsSpeedWhateverTheAudioAndWithRunAhead) {
    // RetroArch as fast as it goes, with audio disabled, with audio on a null
    // sink, and running ahead: the game's frames stay 51 ms apart on the wall
    // clock (within 3 %), and every picture is one of the headless runner's.
    const std::pair<const char*, const char*> audio[] = {
        {"audio disabled", "audio_enable = \"false\"\n"},
        {"audio on a null sink", "audio_enable = \"true\"\naudio_sync = \"true\"\n"},
        // Run-ahead puts a state back at every refresh (RetroArch runs ahead
        // only with the info file of a core in its core directory).
        {"run-ahead of one frame", "audio_enable = \"false\"\nrun_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                                   "run_ahead_secondary_instance = \"false\"\n"}};
    const std::string coreDir = "libretro_directory = \"" + fs::path(corePath).parent_path().string() + "\"\n";
    TempDir dir;
    const uint32_t seed = 7;
    const auto title = titleFrames(seed, dir);
    for (const auto& [what, config] : audio) {
        SCOPED_TRACE(std::string(what) + ", seed " + std::to_string(seed));
        RetroArch ra(std::to_string(seed), config + coreDir);
        const int count = 60;
        ASSERT_EQ(ra.run(titleCaptures(count, 0.12)), 0) << ra.log();
        double speed = 0;
        ASSERT_EQ(titleSpeed(ra, title, count, 3, speed), "") << ra.log();
        EXPECT_NEAR(speed, 1.0, 0.03) << "the game ran at " << speed << " times its speed";
        EXPECT_NE(ra.log().find("SET_PIXEL_FORMAT: RGB565"), std::string::npos) << ra.log();
        EXPECT_EQ(ra.log().find("Run-Ahead unavailable"), std::string::npos) << ra.log();
    }
}

TEST(RetroArch, FastForwardRunsTheGameFasterAndTakesStatesThatLoad) {
    // Fast-forward at three times the core's rate: the game three times as
    // fast; a state saved then loads in the program and in RetroArch.
    TempDir dir;
    const uint32_t seed = 3;
    const auto title = titleFrames(seed, dir);
    const std::string config = "audio_enable = \"false\"\nfastforward_ratio = \"3.0\"\n"
                               "input_toggle_fast_forward = \"space\"\ninput_save_state = \"f2\"\n"
                               "savestate_file_compression = \"false\"\nsavestate_auto_load = \"true\"\n"
                               "libretro_directory = \"" + fs::path(corePath).parent_path().string() + "\"\n";
    RetroArch ra(std::to_string(seed), config);
    const int count = 30;
    ASSERT_EQ(ra.run("sleep 1\npress space\nsleep 0.3\n" + titleCaptures(count, 0.1).substr(8) +
                     "press F2\nsleep 0.5\npress space\nsleep 0.3"), 0) << ra.log();
    double speed = 0;
    ASSERT_EQ(titleSpeed(ra, title, count, 7, speed), "") << ra.log();
    EXPECT_GT(speed, 2.0) << "fast-forward ran the game at " << speed << " times its speed";
    EXPECT_LT(speed, 4.0) << "fast-forward ran the game at " << speed << " times its speed";

    const std::string saved = readFile(ra.home / "states" / "Voran.state");
    ASSERT_FALSE(saved.empty()) << "RetroArch saved no state on F2; its log:\n" << ra.log();
    const std::string inside = coreStateIn(saved);
    ASSERT_FALSE(inside.empty());
    writeFile(dir / "ff.state", inside);
    const RunResult r = runVoran({"--headless", "--frames", "1", "--load-state", (dir / "ff.state").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    RetroArch again(std::to_string(seed), config);
    fs::copy_file(ra.home / "states" / "Voran.state", again.home / "states" / "Voran.state.auto");
    ASSERT_EQ(again.run("sleep 1\ncapture title-1"), 0) << again.log();
    EXPECT_NE(again.log().find("Auto-loading save state from"), std::string::npos) << again.log();
    EXPECT_EQ(again.log().find("voran:"), std::string::npos) << again.log();
    EXPECT_GE(titlePhase(readXwd(again.home / "title-1.xwd"), title), 0) << again.log();
}

TEST(RetroArch, ShortTapsTheJoypadAndTheSeedOptionReachTheGame) {
    // Each step is a joypad button (by RetroArch's name for it), held for
    // 30 ms, less than a game frame, and the console button the core should
    // make of it. The end of the run depends on every step and on the seed,
    // but not on the frame each key lands in: nothing draws random numbers
    // but the shuffles, and each shuffle is over before the next key.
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
    std::string keys = "sleep 1\n", script = "seed 7\n";
    long frame = 2;
    for (const Step& s : steps) {
        keys += std::string("press ") + s.key + " 0.03; sleep " + std::to_string(s.wait) + "\n";
        script += std::to_string(frame) + " " + s.console + "\n" + std::to_string(frame + 1) + " -\n";
        frame += static_cast<long>(s.wait * 20);
    }
    RetroArch ra("7");
    ASSERT_EQ(ra.run(keys + "capture end"), 0) << ra.log();
    TempDir dir;
    EXPECT_EQ(compare565(readXwd(ra.home / "end.xwd"), headlessFrame(7, frame + 20, dir, script)), "")
        << "seed 7, frame " << frame + 20 << ", the script the keys stand for:\n" << script;
}

TEST(RetroArch, LoadsTheProgramsSnapshotAsASaveStateAndLogsWhyItRefusesOne) {
    // A snapshot taken by the headless runner in frame 300 of the whole
    // game, put where RetroArch looks for the state it loads at start. (It
    // knows that a core takes save states from the core's .info file, which
    // it reads for cores in its core directory.) The board is still from a
    // few frames on, so the window shows the headless runner's frame 330
    // whenever it is read. The same snapshot with a byte changed is refused,
    // and the core's line says why in RetroArch's log.
    TempDir dir;
    const fs::path script = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
    const std::string state = (dir / "s.state").string();
    ASSERT_EQ(runVoran({"--headless", "--frames", "300", "--input", script.string(), "--save-state", state}).status, 0);
    const RunResult r = runVoran({"--headless", "--frames", "90", "--load-state", state, "--dump",
                                  (dir / "dump").string(), "--dump-frames", "330,389"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(readDump(dir, 330).pixels, readDump(dir, 389).pixels) << "the board is not still after frame 330";
    std::string corrupt = readFile(state);
    corrupt[corrupt.size() / 2] ^= 1;
    const std::string coreDir = fs::path(corePath).parent_path().string();
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "a corrupt snapshot" : "the snapshot");
        RetroArch ra("1", "savestate_auto_load = \"true\"\nlibretro_directory = \"" + coreDir + "\"\n");
        writeFile(ra.home / "states" / "Voran.state.auto", refused ? corrupt : readFile(state));
        ASSERT_EQ(ra.run("sleep 2\ncapture end"), 0) << ra.log();
        EXPECT_EQ(ra.log().find("does not support save states"), std::string::npos) << ra.log();
        if (refused) {
            EXPECT_NE(ra.log().find("[libretro ERROR] voran: the save state is a corrupt snapshot"), std::string::npos)
                << ra.log();
            continue;
        }
        EXPECT_NE(ra.log().find("Auto-loading save state from"), std::string::npos) << ra.log();
        EXPECT_EQ(compare565(readXwd(ra.home / "end.xwd"), readDump(dir, 330)), "")
            << "frame 330 after the snapshot of frame 300 of " << script;
    }
}

TEST(RetroArch, SavesAndLoadsItsOwnStatesAndTheGameGoesOnIdentically) {
    // Started from the program's snapshot of frame 300 of the whole game (in
    // play), RetroArch saves a state when F2 is pressed, at a time of its
    // own choosing; a second RetroArch loads that state. Its window must
    // show what the headless runner shows 30 frames after the same state
    // (the board is still by then).
    TempDir dir;
    const fs::path script = fs::path(VORAN_SOURCE_DIR) / "tests/data/full-game.txt";
    const std::string snapshot = (dir / "s.state").string();
    ASSERT_EQ(runVoran({"--headless", "--frames", "300", "--input", script.string(), "--save-state", snapshot}).status, 0);
    const std::string config = "savestate_auto_load = \"true\"\nsavestate_file_compression = \"false\"\n"
                               "input_save_state = \"f2\"\n"
                               "libretro_directory = \"" + fs::path(corePath).parent_path().string() + "\"\n";
    RetroArch first("1", config);
    fs::copy_file(snapshot, first.home / "states" / "Voran.state.auto");
    ASSERT_EQ(first.run("sleep 1\npress F2\nsleep 0.5"), 0) << first.log();
    EXPECT_EQ(first.log().find("does not support save states"), std::string::npos) << first.log();
    const std::string saved = readFile(first.home / "states" / "Voran.state");
    ASSERT_FALSE(saved.empty()) << "RetroArch saved no state on F2; its log:\n" << first.log();
    const std::string inside = coreStateIn(saved);
    ASSERT_FALSE(inside.empty()) << "the state RetroArch saved holds no core state of " << saved.size() << " bytes";
    writeFile(dir / "inside.state", inside);

    RetroArch second("1", config);
    fs::copy_file(first.home / "states" / "Voran.state", second.home / "states" / "Voran.state.auto");
    ASSERT_EQ(second.run("sleep 2\ncapture end"), 0) << second.log();
    EXPECT_NE(second.log().find("Auto-loading save state from"), std::string::npos) << second.log();
    const RunResult r = runVoran({"--headless", "--frames", "31", "--load-state", (dir / "inside.state").string(),
                                  "--dump", (dir / "dump").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> dumps(fs::directory_iterator(dir / "dump"), fs::directory_iterator{});
    ASSERT_EQ(dumps.size(), 31u);
    std::sort(dumps.begin(), dumps.end());
    EXPECT_EQ(compare565(readXwd(second.home / "end.xwd"), readIndexedPng(dumps.back())), "")
        << dumps.back().filename() << " after the state RetroArch saved from the snapshot of frame 300 of " << script;
}

TEST(RetroArch, ListsTheCoreUnderStandaloneCoresAndStartsItFromThere) {
    // RGUI's main menu: Playlists (the fourth entry), Standalone Cores (its
    // fifth), and the core, the only one in the core directory.
    const std::string coreDir = fs::path(corePath).parent_path().string();
    RetroArch ra("random", "menu_driver = \"rgui\"\nlibretro_directory = \"" + coreDir + "\"\n");
    // (The last key starts the core, and RetroArch's window with it, so its
    // release may find the window gone.)
    ASSERT_EQ(ra.run("sleep 2\nfor k in Down Down Down x Down Down Down Down x x; do press $k 0.08 || true; sleep 0.3; done\n"
                     "sleep 1.5\ncapture title-1", false), 0) << ra.log();
    EXPECT_NE(ra.log().find("Loading dynamic libretro core from"), std::string::npos) << ra.log();
    TempDir dir;
    EXPECT_GE(titlePhase(readXwd(ra.home / "title-1.xwd"), titleFrames(1, dir)), 0)
        << "the window shows no frame of the title; RetroArch's log:\n" << ra.log();
}

TEST(RetroArch, TheQuickMenuStepsThroughTheSeedsAndRestartTakesTheOneChosen) {
    // Quick Menu (F1), Core Options (its ninth entry), Seed (below Manage
    // Core Options): three steps right from Random are seed 3. Back in the
    // Quick Menu, Restart (its second entry); then A on the title shuffles
    // level 1 as seed 3 does.
    // The core directory holds the core, so that RetroArch reads its info
    // file and the Quick Menu has the save state entries too.
    RetroArch ra("random", "menu_driver = \"rgui\"\ninput_menu_toggle = \"f1\"\nlibretro_directory = \"" +
                               fs::path(corePath).parent_path().string() + "\"\n");
    std::string keys = "sleep 2\nfor k in F1";
    for (int i = 0; i < 8; ++i) keys += " Down";
    keys += " x Down Right Right Right z";
    for (int i = 0; i < 7; ++i) keys += " Up";
    keys += " x; do press $k 0.08; sleep 0.3; done\nsleep 1\npress x\nsleep 3\ncapture end";
    ASSERT_EQ(ra.run(keys), 0) << ra.log();
    EXPECT_NE(readFile(ra.home / "options.cfg").find("voran_seed = \"3\""), std::string::npos)
        << readFile(ra.home / "options.cfg");
    EXPECT_NE(ra.log().find("[Core]: Reset."), std::string::npos) << ra.log();
    TempDir dir;
    EXPECT_EQ(compare565(readXwd(ra.home / "end.xwd"), headlessFrame(3, 80, dir, "seed 3\n2 A\n3 -\n")), "")
        << "seed 3, A in frame 2: the board after the shuffle";
}
