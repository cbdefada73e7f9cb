// Tests of Voran's window front end. The picture maths and the controls are
// checked directly; the window itself runs on SDL's dummy video driver,
// which needs no display, with a real session behind it, and is read back
// through its real renderer. The one test that needs a real display (to see
// that waiting sleeps) is real_window_test.cpp, run under a virtual X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Controls.h"
#include "Desktop.h"
#include "Options.h"
#include "Screen.h"
#include "Screenshot.h"
#include "SdlBackend.h"
#include "Session.h"
#include "WindowTest.h"
#include "support/Buttons.h"
#include "support/Png.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace Handheld;
using namespace Handheld::Desktop;

namespace {

using namespace TestButtons;
using namespace WindowTest;

}  // namespace

// A 5-bit channel v becomes v << 3 | v >> 2 and the 6-bit green v << 2 | v >> 4, so that full
// intensity reaches 255 rather than 248 or 252. For 0x8410 the channels are 16, 32, 16: red is 128
// + 4 = 132 and green 128 + 2 = 130.
TEST(Picture, Expands565ByRepeatingTheTopBits) {
    struct Case {
        uint16_t colour;
        Rgb rgb;
    };
    const Case cases[] = {
        {0x0000, {0, 0, 0}},     {0xFFFF, {255, 255, 255}}, {0xF800, {255, 0, 0}},
        {0x07E0, {0, 255, 0}},   {0x001F, {0, 0, 255}},     {0x0821, {8, 4, 8}},
        {0x8410, {132, 130, 132}}, {0xB71D, {181, 227, 239}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand565(c.colour), c.rgb) << std::hex << c.colour;
    }
    // The alpha byte is forced to opaque; the rest is red, green, blue from the top down.
    EXPECT_EQ(argb8888({0x12, 0x34, 0x56}), 0xFF123456u);
}

// A row is 220 pixels in 110 bytes, so pixel (x, y) sits in byte y * 110 + x / 2. The bytes set
// here are the ends of rows, where a wrong row length or a swapped pair of nibbles would show.
TEST(Picture, ConvertsTheLeftPixelFromTheHighNibbleRowByRow) {
    Frame frame(0);
    frame.bytes[0] = 0x12;                         // row 0: pixels 0 and 1
    frame.bytes[109] = 0x4F;                       // row 0: pixels 218 and 219
    frame.bytes[110] = 0x3A;                       // row 1: pixels 0 and 1
    frame.bytes[frame.bytes.size() - 1] = 0xE5;    // last row: its last two pixels
    const std::vector<uint16_t> palette = testPalette();
    std::vector<uint32_t> argb(screenWidth * screenHeight);
    convertFrame(frame.bytes.data(), palette.data(), argb.data());
    // The expected values go through the same expand565 and argb8888 as the picture, so this test
    // is about pixel order and palette lookup; the colour arithmetic is pinned down by the test
    // above.
    const auto colour = [&](int index) { return argb8888(expand565(palette[size_t(index)])); };
    EXPECT_EQ(argb[0], colour(1));
    EXPECT_EQ(argb[1], colour(2));
    // Byte 1 was left at zero, so this catches a conversion that spills a byte into its neighbour.
    EXPECT_EQ(argb[2], colour(0));
    EXPECT_EQ(argb[218], colour(4));
    EXPECT_EQ(argb[219], colour(15));
    EXPECT_EQ(argb[220], colour(3));
    EXPECT_EQ(argb[221], colour(10));
    EXPECT_EQ(argb[argb.size() - 2], colour(14));
    EXPECT_EQ(argb[argb.size() - 1], colour(5));
}

// The scale is the smaller of width / 220 and height / 176, rounded down, and the remainder is
// split between the two sides. For 1920 x 1080 that is min(8, 6) = 6, giving 1320 x 1056 at ((1920
// - 1320) / 2, (1080 - 1056) / 2) = (300, 12). Odd remainders round down: 439 - 220 = 219 puts the
// left edge at 109. Whole scales are given up only when not even 1x fits.
TEST(Picture, PlacesTheScreenAtAWholeScaleCentred) {
    struct Case {
        int width, height;
        Rect place;
    };
    const Case cases[] = {
        {220, 176, {0, 0, 220, 176}},         // exactly one to one
        {440, 352, {0, 0, 440, 352}},         // exactly two to one
        {439, 351, {109, 87, 220, 176}},      // one pixel short of 2x stays at 1x
        {1920, 1080, {300, 12, 1320, 1056}},  // 6x, bars left and right
        {700, 2000, {20, 736, 660, 528}},     // 3x, bars above and below
        {2880, 1800, {340, 20, 2200, 1760}},  // a HiDPI drawable: 10x, set by the height
        {110, 200, {0, 56, 110, 88}},         // smaller than the screen: shrunk, same shape
        {300, 88, {95, 0, 110, 88}},
        {0, 0, {0, 0, 0, 0}},                 // minimised
    };
    for (const Case& c : cases) EXPECT_EQ(fitScreen(c.width, c.height), c.place) << c.width << " x " << c.height;
}

// A scale must leave about a tenth of the display free in both directions, which is stricter than
// fitScreen. At 1280 x 800, 4x is 704 high and leaves 96, more than the 80 needed; at 770 it would
// leave 66 of the 77 needed, so 3x is chosen. At 3840 x 2110, 11x would be 1936 high and leave 174
// of 211, so it stays at 10x.
TEST(Picture, StartsAtTheLargestScaleThatLeavesRoom) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1920, 1040, 5},  // 6x would be 1056 high, taller than the display
        {1280, 770, 3},   // 4x is 704 high: fits, but with under a tenth to spare
        {1280, 800, 4},
        {3840, 2110, 10},
        {200, 150, 1},    // a display smaller than the screen still gets 1x
        {0, 0, 1},        // the display could not be measured
    };
    for (const Case& c : cases) EXPECT_EQ(chooseScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
}

// Scancodes name a key's position on a US keyboard, so the mapping follows the place under the
// hand and not the printed letter. The positions Y and W, which carry the letter Z on German and
// French keyboards, must therefore stay unmapped. Several inputs share one button, and -1 means
// the input is no game control.
TEST(Controls, KeysByScancodeAndControllerButtons) {
    const std::pair<SDL_Scancode, int> keys[] = {
        {SDL_SCANCODE_LEFT, 0}, {SDL_SCANCODE_UP, 1}, {SDL_SCANCODE_RIGHT, 2}, {SDL_SCANCODE_DOWN, 3},
        {SDL_SCANCODE_Z, 4},    {SDL_SCANCODE_X, 5},  {SDL_SCANCODE_C, 6},     {SDL_SCANCODE_RETURN, 4},
        {SDL_SCANCODE_KP_ENTER, 4}, {SDL_SCANCODE_SPACE, 4}, {SDL_SCANCODE_Y, -1}, {SDL_SCANCODE_W, -1},
    };
    for (const auto& [key, button] : keys) EXPECT_EQ(buttonForKey(key), button) << SDL_GetScancodeName(key);

    const std::pair<SDL_GameControllerButton, int> pad[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 2}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3},
        {SDL_CONTROLLER_BUTTON_A, 4},         {SDL_CONTROLLER_BUTTON_X, 4},
        {SDL_CONTROLLER_BUTTON_B, 5},         {SDL_CONTROLLER_BUTTON_Y, 5},
        {SDL_CONTROLLER_BUTTON_START, 6},     {SDL_CONTROLLER_BUTTON_BACK, -1},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1},
    };
    for (const auto& [button, mapped] : pad) EXPECT_EQ(buttonForControllerButton(button), mapped) << int(button);
}

// The axis pushed further decides and the other is dropped, so a stick gives at most one
// direction, unlike the D-pad. SDL's y axis grows downwards, which makes -20000 Up. The threshold
// itself already counts as pushed; one less does not. The value -32768 is worth a case because its
// magnitude does not fit in 16 bits.
TEST(Controls, StickPointsOneWayOutsideTheDeadZone) {
    struct Case {
        int x, y;
        uint8_t buttons;
    };
    const Case cases[] = {
        {0, 0, 0},
        {stickDeadZone - 1, -(stickDeadZone - 1), 0},  // resting off centre on both axes
        {stickDeadZone, 0, Right},
        {-32768, 0, Left},                             // the full negative range
        {0, -20000, Up},
        {0, 32767, Down},
        {20000, -15000, Right},                        // mostly right: no diagonal
        {-15000, -20000, Up},
    };
    for (const Case& c : cases) EXPECT_EQ(stickButtons(c.x, c.y), c.buttons) << c.x << ", " << c.y;
}

// Either Alt key is enough with either Enter key, while Ctrl+Enter and plain Enter must stay out,
// since Enter is also a game button. The keysym's sym is left at zero, so the answer has to come
// from the scancode and the modifiers.
TEST(Controls, FullscreenIsF11OrAltEnter) {
    struct Case {
        SDL_Scancode key;
        Uint16 mod;
        bool toggles;
    };
    const Case cases[] = {
        {SDL_SCANCODE_F11, KMOD_NONE, true},     {SDL_SCANCODE_RETURN, KMOD_LALT, true},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, true}, {SDL_SCANCODE_RETURN, KMOD_NONE, false},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, false}, {SDL_SCANCODE_Z, KMOD_LALT, false},
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.scancode = c.key;
        key.mod = c.mod;
        EXPECT_EQ(togglesFullscreen(key), c.toggles) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
}

// Unlike the game keys, Ctrl+Q goes by the letter (sym) and not by the position. That is why the
// key at position A quits when the layout makes it a Q, and the key at position Q does not when
// the layout makes it an A.
TEST(Controls, EscapeAndCtrlQQuitAndAreNoGameKeys) {
    struct Case {
        SDL_Scancode key;
        SDL_Keycode sym;
        Uint16 mod;
        bool quits;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, true}, {SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL, true},
        {SDL_SCANCODE_Q, SDLK_q, KMOD_RCTRL, true},          {SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, true},  // AZERTY
        {SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, false},          {SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, false},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, false},
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.scancode = c.key;
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(quits(key), c.quits) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
    }
    EXPECT_EQ(buttonForKey(SDL_SCANCODE_ESCAPE), -1);
}

TEST(Screenshot, NamesCarryTheLocalTimeAndCountUpWhenTaken) {
    TempDir dir;
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so this is 5 March 2024, 07:08:09 local
    // time.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    // A negative value lets mktime find out whether daylight saving applies. A fixed 0 would move
    // the hour in a time zone that has it in March, and the expected names would no longer match.
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    const char* expected[] = {"voran-20240305-070809.png", "voran-20240305-070809-2.png",
                              "voran-20240305-070809-3.png"};
    for (const char* name : expected) {
        // The time is the same in each pass, so what changes the answer is the files already in
        // the directory.
        const fs::path path = screenshotPath(dir.path(), time);
        EXPECT_EQ(path, dir.path() / name);
        // The temporary stream creates the file and closes it at the end of the statement, so the
        // next pass finds that name taken and has to count up to -2, then -3.
        std::ofstream(path).put('x');
    }
}

#if defined(__unix__) && !defined(__ANDROID__)
TEST(Open, WithoutADisplayFailsAtOnceAndNamesHeadless) {
    // All three variables have to go: a value left in any of them by the machine running the test
    // could give SDL something to connect to or a driver to use. Each EnvVar puts the old value
    // back when the test ends.
    EnvVar display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    Host::Options options;
    Host::Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    EXPECT_EQ(Desktop::open(options, session, error), nullptr);
    EXPECT_NE(error.find("--headless"), std::string::npos) << error;
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
    // The message must be a single line, without a newline of its own.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // With 0 SDL_WasInit returns the mask of all running subsystems, so a zero here means that no
    // part of SDL is up. This also relies on earlier tests having shut SDL down.
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL was started although there is nothing to connect to";
}
#endif

// A display that does not answer must not leave SDL on a driver that shows
// nothing: the game would run invisibly.
TEST(Open, AnUnreachableDisplayFailsInsteadOfRunningInvisibly) {
    EnvVar display("DISPLAY", ":987"), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    Host::Options options;
    Host::Session session;
    std::string error;
    ASSERT_TRUE(session.open(options, 1, error)) << error;
    EXPECT_EQ(Desktop::open(options, session, error), nullptr);
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the program's name.
    EXPECT_EQ(error.rfind("voran: ", 0), 0u) << error;
    EXPECT_NE(error.find(":987"), std::string::npos) << error;
    EXPECT_NE(error.find("--headless --frames N"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The failed attempt may have started SDL on its way, so it must have been shut down again by
    // the time open() returns.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// The real backend on SDL's dummy video driver, with a real session.
class Window : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function only, not from the test that called it; hence the
    // check for a null backend after each call. Options have to be set before the call, because
    // the session and the window are both opened from them here.
    void start() {
        std::string error;
        ASSERT_TRUE(session.open(options, 1, error)) << error;
        backend = SdlBackend::create(options, session, error);
        ASSERT_TRUE(backend) << "SDL's dummy video driver is not available: " << error;
    }
    void TearDown() override { backend.reset(); }

    // Queues a key event without handling it: the backend sees it the next time it reads SDL's
    // events, for example in sampleButtons(). The modifiers travel inside the event, so no Alt or
    // Ctrl key has to be pressed first, and the zeroed repeat field makes it a fresh press.
    void pushKey(SDL_Scancode key, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(backend->window());
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        // Ctrl+Q is recognised by sym, so the event needs one that agrees with its scancode.
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    // Both events are queued before the backend sees either, so by the next sample the key is
    // already up again. A game key tapped this way gets through only because the backend remembers
    // presses since the last sample.
    void tap(SDL_Scancode key, Uint16 mod = KMOD_NONE) {
        pushKey(key, true, mod);
        pushKey(key, false, mod);
    }
    // SDL's desktop fullscreen flag includes this bit, so either kind of fullscreen counts.
    bool fullscreen() const { return (SDL_GetWindowFlags(backend->window()) & SDL_WINDOW_FULLSCREEN) != 0; }

    // The order of these members matters: they are built from the top and destroyed from the
    // bottom. The driver variable is in place before SDL starts and is restored last, and the
    // session outlives the backend, which keeps a reference to it.
    EnvVar driver{"SDL_VIDEODRIVER", "dummy"};
    Host::Options options;
    Host::Session session;
    std::unique_ptr<SdlBackend> backend;
    std::vector<uint16_t> palette = testPalette();
};

TEST_F(Window, UploadsOnlyFramesThatDifferInPixelsOrPalette) {
    options.scale = 1;
    start();
    if (!backend) return;
    Frame frame(3);
    struct Step {
        const char* what;
        int pixel;    // index set at (100, 50), or -1
        int colour;   // palette entry 7 changed to this, or -1
        uint64_t uploads;
    };
    // The steps build on each other: frame and palette keep their changes, so a step with two -1
    // shows exactly what the step before it did.
    const Step steps[] = {
        {"first frame", -1, -1, 1},   {"same again", -1, -1, 1},     {"one pixel changed", 9, -1, 2},
        {"same again", -1, -1, 2},    {"palette changed", -1, 0x1234, 3}, {"same again", -1, -1, 3},
    };
    for (const Step& step : steps) {
        if (step.pixel >= 0) frame.set(100, 50, uint8_t(step.pixel));
        // No pixel uses entry 7, as the frame holds only the indices 3 and 9. The upload is still
        // expected, because the whole palette is compared and not just the colours in use.
        if (step.colour >= 0) palette[7] = uint16_t(step.colour);
        backend->sampleButtons();
        backend->present(frame.bytes.data(), palette.data());
        EXPECT_EQ(backend->framesUploaded(), step.uploads) << step.what;
    }
    // Six frames reach the session although three were uploaded, so skipping an upload must not
    // skip the session's own count and output.
    EXPECT_EQ(session.framesShown(), std::size(steps)) << "every frame goes to the session, drawn or not";
}

TEST_F(Window, ShowsTheScreenSharpAtAWholeScaleWithBlackBars) {
    options.scale = 1;
    start();
    if (!backend) return;
    Frame frame(3);
    frame.set(0, 0, 1);
    frame.set(219, 175, 2);
    backend->sampleButtons();
    backend->present(frame.bytes.data(), palette.data());

    // 500 / 220 and 400 / 176 both round down to 2, leaving 60 and 48 pixels for the bars, half on
    // each side.
    SDL_SetWindowSize(backend->window(), 500, 400);  // 2x fits: 440 x 352 at (30, 24)
    backend->sampleButtons();                        // the resize is seen here
    backend->present(frame.bytes.data(), palette.data());
    EXPECT_EQ(backend->framesUploaded(), 1u) << "an unchanged frame is drawn again, not converted again";

    SDL_Renderer* renderer = SDL_GetRenderer(backend->window());
    int width = 0, height = 0;
    // The size is settled before the pixels are read, since the buffer and its row length of width
    // * 4 bytes are derived from it.
    ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &width, &height), 0);
    ASSERT_EQ(width, 500);
    ASSERT_EQ(height, 400);
    std::vector<uint32_t> shown(size_t(width * height));
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), width * 4), 0)
        << SDL_GetError();
    // The alpha read back is overridden, so that the comparison is about colour alone.
    const auto at = [&](int x, int y) { return shown[size_t(y * width + x)] | 0xFF000000u; };
    const auto colour = [&](int index) { return argb8888(expand565(palette[size_t(index)])); };
    const uint32_t black = 0xFF000000u;
    struct Probe {
        int x, y;
        uint32_t expected;
    };
    // The last pixel, (219, 175), starts at 30 + 2 * 219 = 468 and 24 + 2 * 175 = 374 and covers
    // two pixels each way, which makes 470 and 376 the first bar positions. Probing both sides of
    // each edge would reveal a picture that is off by one or smoothed.
    const Probe probes[] = {
        {29, 24, black},      {30, 23, black},       // bars left of and above the corner pixel
        {30, 24, colour(1)},  {31, 25, colour(1)},   // pixel (0, 0) covers 2 x 2, no blending
        {32, 24, colour(3)},  {30, 26, colour(3)},
        {468, 374, colour(2)}, {469, 375, colour(2)},  // pixel (219, 175)
        {467, 375, colour(3)}, {470, 375, black},    {469, 376, black},
        {250, 200, colour(3)}, {0, 0, black},        {499, 399, black},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.expected) << "at " << p.x << ", " << p.y << std::hex << ": 0x" << at(p.x, p.y);
}

TEST_F(Window, KeysAreHeldWhileDownAndTapsAreNotLost) {
    start();
    if (!backend) return;
    struct Step {
        const char* what;
        std::vector<std::pair<SDL_Scancode, bool>> keys;
        uint8_t buttons;
    };
    // Keys stay as the previous step left them. In the step that lets X go, B is missing from the
    // result because X was pressed before an earlier sample; C and Up appear because they went
    // down since the last one.
    const Step steps[] = {
        {"nothing", {}, 0},
        {"Z tapped between two samples", {{SDL_SCANCODE_Z, true}, {SDL_SCANCODE_Z, false}}, A},
        {"and gone in the next", {}, 0},
        {"right held", {{SDL_SCANCODE_RIGHT, true}}, Right},
        {"still held", {}, Right},
        {"X added", {{SDL_SCANCODE_X, true}}, Right | B},
        {"right let go", {{SDL_SCANCODE_RIGHT, false}}, B},
        {"X let go, C and up tapped", {{SDL_SCANCODE_X, false}, {SDL_SCANCODE_C, true}, {SDL_SCANCODE_UP, true},
                                       {SDL_SCANCODE_C, false}, {SDL_SCANCODE_UP, false}}, C | Up},
        {"left and down", {{SDL_SCANCODE_LEFT, true}, {SDL_SCANCODE_DOWN, true}}, Left | Down},
    };
    for (const Step& step : steps) {
        for (const auto& [key, down] : step.keys) pushKey(key, down);
        EXPECT_EQ(backend->sampleButtons(), step.buttons) << step.what;
    }

    // Keys let go while another window has the focus send their key-up there.
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.windowID = SDL_GetWindowID(backend->window());
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focusLost);
    // Left and Down are still held from the last step and no key-up was ever sent for them. This
    // sample takes in the loss of focus and its own result is left open; the next one has to be
    // empty.
    backend->sampleButtons();
    EXPECT_EQ(backend->sampleButtons(), 0) << "no key stays held after the focus is lost";
}

// SDL's virtual joysticks stand in for a controller: they go through the
// same hot-plug events and game-controller mapping as a real one. SDL hands
// controller input only to a window with the keyboard focus, which a window
// of the dummy driver never gets, hence the hint.
TEST_F(Window, AControllerPluggedInWhileRunningDrivesTheButtons) {
    // SDL reads this hint from the environment, so it has to be set before the backend starts
    // SDL's joystick support.
    EnvVar background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    start();
    if (!backend) return;
    Frame frame(0);
    backend->sampleButtons();
    backend->present(frame.bytes.data(), palette.data());  // controllers are looked for from here on
    // With as many axes and buttons as the controller API knows and no hats, the raw numbers used
    // below are the SDL_CONTROLLER_ constants themselves, and the D-pad arrives as buttons.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << "no virtual joysticks in this SDL: " << SDL_GetError();
    // The test needs a handle of its own to move the stick and press buttons. SDL counts how often
    // a joystick is opened, so this does not get in the way of the backend opening it too.
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // This sample also lets the backend meet the new device before the first step presses
    // anything.
    EXPECT_EQ(backend->sampleButtons(), 0);

    struct Step {
        const char* what;
        std::vector<SDL_GameControllerButton> buttons;
        int x, y;
        uint8_t expected;
    };
    const Step steps[] = {
        {"D-pad left", {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 0, 0, Left},
        {"D-pad up and down", {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN}, 0, 0, Up | Down},
        {"A and B", {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B}, 0, 0, A | B},
        {"X and Y", {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}, 0, 0, A | B},
        {"Start", {SDL_CONTROLLER_BUTTON_START}, 0, 0, C},
        {"Back and shoulders", {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, 0, 0, 0},
        {"stick resting off centre", {}, stickDeadZone - 1000, stickDeadZone - 1000, 0},
        {"stick up", {}, 0, -20000, Up},
        {"stick mostly right", {}, 20000, -15000, Right},
        {"stick left with A", {SDL_CONTROLLER_BUTTON_A}, -32768, 0, Left | A},
        {"all let go", {}, 0, 0, 0},
    };
    for (const Step& step : steps) {
        // Everything is released first and both axes are written each time, so the steps are
        // independent of each other, unlike those of the keyboard test.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(pad, b, 0);
        for (SDL_GameControllerButton b : step.buttons) SDL_JoystickSetVirtualButton(pad, b, 1);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, Sint16(step.x));
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, Sint16(step.y));
        // The values set above take effect when SDL next updates its joysticks, which happens as
        // the backend polls for events.
        EXPECT_EQ(backend->sampleButtons(), step.expected) << step.what;
    }

    // The button is held on purpose while the pad is pulled out: no release will ever arrive, so
    // the backend has to drop the controller's state along with the controller.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    EXPECT_EQ(backend->sampleButtons(), Right);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    backend->sampleButtons();  // sees it go
    EXPECT_EQ(backend->sampleButtons(), 0) << "an unplugged controller holds nothing down";
    EXPECT_TRUE(backend->running());
}

TEST_F(Window, AControllerPluggedInBeforeStartIsFound) {
    EnvVar background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    // A virtual joystick can be attached only while SDL's joystick support is running, and here
    // there is no backend yet to have started it.
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        // The text is copied before SDL_Quit, as SDL owns the string. SDL is shut down here
        // because no backend exists to do it, and a subsystem left running would upset the tests
        // that expect none.
        const std::string why = SDL_GetError();
        SDL_Quit();
        FAIL() << "no virtual joysticks in this SDL: " << why;
    }
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    start();
    if (!backend) return;
    Frame frame(0);
    backend->sampleButtons();
    backend->present(frame.bytes.data(), palette.data());
    backend->sampleButtons();  // the controller is opened here
    EXPECT_EQ(backend->sampleButtons(), C);
    SDL_JoystickClose(pad);
}

TEST_F(Window, AltEnterAndF11ToggleFullscreenAndNeverReachTheGame) {
    start();
    if (!backend) return;
    ASSERT_FALSE(fullscreen());
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(backend->sampleButtons(), A) << "Enter alone is A";
    EXPECT_FALSE(fullscreen()) << "Enter alone is not a toggle";
    // The tap's release carries Alt as well. If it toggled too, the window would be back where it
    // started, so this also shows that one tap toggles once.
    tap(SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_EQ(backend->sampleButtons(), 0);
    EXPECT_TRUE(fullscreen());
    // F11 leaves the fullscreen that Alt+Enter entered, so both keys work on the same state.
    tap(SDL_SCANCODE_F11);
    EXPECT_EQ(backend->sampleButtons(), 0);
    EXPECT_FALSE(fullscreen());
    tap(SDL_SCANCODE_F11);
    backend->sampleButtons();
    EXPECT_TRUE(fullscreen());
}

TEST_F(Window, StartsFullscreenWhenAsked) {
    options.fullscreen = true;
    start();
    if (!backend) return;
    EXPECT_TRUE(fullscreen());
}

TEST_F(Window, AnInputScriptDrivesTheButtonsAndTheKeyboardIsIgnored) {
    TempDir dir;
    const fs::path script = dir.path() / "moves.txt";
    // Each line names the frame from which its buttons are held until the next line: Right from 0,
    // A and B from 2, nothing from 5. The temporary stream has closed the file before start()
    // reads it.
    std::ofstream(script) << "seed 7\n0 R\n2 AB\n5 -\n";
    options.inputPath = script.string();
    start();
    if (!backend) return;
    EXPECT_EQ(backend->seed(), 7u);
    const uint8_t expected[] = {Right, Right, A | B, A | B, A | B, 0, 0};
    for (size_t frame = 0; frame < std::size(expected); ++frame) {
        // Z is the key for A and goes down on even frames. If it leaked through, frame 0 would
        // give Right and A, and frame 6 would give A instead of nothing.
        pushKey(SDL_SCANCODE_Z, frame % 2 == 0);  // must make no difference
        // Nothing is presented in this loop, so the script advances with each sample taken.
        EXPECT_EQ(backend->sampleButtons(), expected[frame]) << "frame " << frame;
    }
}

TEST_F(Window, StopsAfterTheFramesAskedFor) {
    options.frames = 2;
    start();
    if (!backend) return;
    Frame frame(0);
    for (int shown = 0; shown < 2; ++shown) {
        // Asked before each frame, as a game loop would: true with none and with one shown, false
        // after the second.
        EXPECT_TRUE(backend->running()) << shown << " frames shown";
        backend->sampleButtons();
        backend->present(frame.bytes.data(), palette.data());
    }
    EXPECT_FALSE(backend->running());
}

#ifdef __linux__
TEST_F(Window, AFailedWriteIsReportedOnceAndEndsTheRun) {
    // Opening /dev/full succeeds and only writing to it fails, so start() passes and the failure
    // comes up while frames are being shown.
    options.tracePath = "/dev/full";  // every trace line fails: no space left
    start();
    if (!backend) return;
    Frame frame(1);
    testing::internal::CaptureStderr();
    // The frames after the failure are there to show that it is not reported again.
    for (int i = 0; i < 3; ++i) {
        backend->sampleButtons();
        backend->present(frame.bytes.data(), palette.data());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(backend->running());
    EXPECT_TRUE(session.failed());
    EXPECT_NE(said.find("/dev/full"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(backend->framesUploaded(), 0u) << "a frame whose output failed is not shown";
}
#endif

TEST_F(Window, ClosingTheWindowEndsTheRun) {
    start();
    if (!backend) return;
    backend->sampleButtons();
    EXPECT_TRUE(backend->running());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    const uint32_t start = backend->millis();
    // Nothing has read the queue since the quit event was pushed, so waitUntil() has to read
    // events itself to notice the closing. The limit of one second out of five leaves slack for a
    // slow machine.
    backend->waitUntil(start + 5000);  // must not sit out the wait once closed
    EXPECT_FALSE(backend->running());
    EXPECT_LT(backend->millis() - start, 1000u);
}

TEST_F(Window, EscapeAndCtrlQEndTheRunAndReachNoGame) {
    for (const auto& [key, mod] : {std::pair{SDL_SCANCODE_ESCAPE, Uint16(KMOD_NONE)},
                                   std::pair{SDL_SCANCODE_Q, Uint16(KMOD_LCTRL)}}) {
        start();
        if (!backend) return;
        backend->sampleButtons();
        EXPECT_TRUE(backend->running());
        pushKey(key, true, mod);
        EXPECT_EQ(backend->sampleButtons(), 0) << SDL_GetScancodeName(key);
        EXPECT_FALSE(backend->running()) << SDL_GetScancodeName(key);
        // The old backend must be gone before the next round: an assignment from create() would
        // build the second window while the first still existed, and only one may be open at a
        // time.
        backend.reset();
    }
}

TEST_F(Window, F12SavesTheShownFrameAsAPngInTheCurrentDirectory) {
    TempDir dir;
    const fs::path before = fs::current_path();
    // Screenshots go to the current directory, which belongs to the whole process. It is put back
    // on the early return as well, and below before the TempDir is destroyed.
    fs::current_path(dir.path());
    start();
    if (!backend) {
        fs::current_path(before);
        return;
    }
    tap(SDL_SCANCODE_F12);
    backend->sampleButtons();  // nothing shown yet: nothing to save
    EXPECT_TRUE(fs::is_empty(dir.path()));

    Frame frame(5);
    backend->present(frame.bytes.data(), palette.data());
    testing::internal::CaptureStdout();
    // Both taps are handled within one sample, so the two files normally get the same second and
    // the later one has to take the -2 name.
    tap(SDL_SCANCODE_F12);
    tap(SDL_SCANCODE_F12);
    EXPECT_EQ(backend->sampleButtons(), 0) << "F12 is not a game key";
    const std::string said = testing::internal::GetCapturedStdout();
    fs::current_path(before);

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u) << said;
    // The name ending in -2 is two characters longer, so sorting by length puts the plain one
    // first. Two names of equal length come from two different seconds, and their order does not
    // matter.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() < b.string().size();
    });
    EXPECT_EQ(files[0].filename().string().rfind("voran-", 0), 0u) << files[0];
    // Both in one second, unless the clock ticked over between the two keys.
    if (files[1].filename() != files[0].stem().string() + "-2.png") {
        EXPECT_EQ(files[1].filename().string().size(), files[0].filename().string().size())
            << files[0] << " and " << files[1];
    }
    for (const fs::path& file : files) {
        // The frame as it was shown: its indices and its palette.
        const IndexedPng png = readIndexedPng(file);
        ASSERT_TRUE(png.ok) << file;
        EXPECT_EQ(png.width, unsigned(screenWidth)) << file;
        EXPECT_EQ(png.height, unsigned(screenHeight)) << file;
        // A frame filled with 5 must come back as index 5 in every pixel, which shows that the
        // file keeps palette indices and not converted colours.
        EXPECT_EQ(std::count(png.pixels.begin(), png.pixels.end(), 5), ptrdiff_t(png.pixels.size())) << file;
        ASSERT_EQ(png.palette.size(), 16u) << file;
        // The PNG's palette has 8 bits for each channel, so the expected entry is the 565 colour
        // expanded in the same way as for the window.
        const Rgb shown = expand565(palette[5]);
        EXPECT_EQ(png.palette[5], (std::array<uint8_t, 3>{shown.r, shown.g, shown.b})) << file;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    }
    // One line for each screenshot and nothing else; the F12 pressed before the first frame came
    // before the capture began.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}
