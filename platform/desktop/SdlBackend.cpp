// The SDL2 window: Desktop::open() and the backend it returns (see
// SdlBackend.h). The 4-bit frame becomes RGB only here, once per changed
// frame; the rest of the time the process sleeps in SDL's event wait.
#include "SdlBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "Controls.h"
#include "Desktop.h"
#include "HandheldPort.h"
#include "Options.h"
#include "PngWriter.h"
#include "Quoted.h"
#include "Screenshot.h"
#include "Session.h"
#include "StateFile.h"
#include "XErrors.h"

namespace Handheld::Desktop {

namespace {

// Windows and textures much beyond this are refused by most drivers.
constexpr int largestWindow = 16384;

constexpr const char* headlessHint = "; run with --headless --frames N to play without a window";

// Where SDL was asked to open the window, for messages: " at DISPLAY=:0".
std::string displayNamed() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? std::string(" at DISPLAY=") + display : std::string();
}

// SDL would find out too, but only after loading its X11 and Wayland
// libraries and trying to connect; without either variable there is nothing
// to connect to. An explicit SDL_VIDEODRIVER (kmsdrm, offscreen, dummy) is
// left to SDL.
bool displayAvailable(std::string& error) {
#if defined(__unix__) && !defined(__ANDROID__)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = std::string("voran: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set)") + headlessHint;
        return false;
    }
#else
    (void)error;
#endif
    return true;
}

}  // namespace

std::unique_ptr<Port::Backend> open(const Host::Options& options, Host::Session& session, std::string& error) {
    if (!displayAvailable(error)) return nullptr;
    return SdlBackend::create(options, session, error);
}

SdlBackend::SdlBackend(Host::Session& session) : session_(session), pixels_(screenWidth * screenHeight) {}

std::unique_ptr<SdlBackend> SdlBackend::create(const Host::Options& options, Host::Session& session,
                                               std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        error = "voran: the window is already open";
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
    // Otherwise Windows stretches the window's bitmap on scaled displays,
    // which blurs every pixel edge.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
    const char* named = std::getenv("SDL_VIDEODRIVER");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
#ifdef SDL_HINT_VIDEODRIVER
    // With only an X display to go to, trying Wayland first just prints the
    // Wayland library's complaint about its missing socket.
    if ((!named || !*named) && (!wayland || !*wayland)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#endif
#ifdef __unix__
    // Without a session bus, SDL's D-Bus connection (for the screensaver and
    // input methods) would have libdbus autolaunch a dbus-daemon that
    // outlives the game until the X server ends. An address libdbus cannot
    // use makes it go without; a real session bus is used as before.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
#endif
    // Controllers are started after the first frame is shown: finding them
    // can take longer than everything else at start-up together.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = "voran: cannot open a window" + displayNamed() + " (" + SDL_GetError() + ")" + headlessHint;
        SDL_Quit();
        return nullptr;
    }
    // When no display answers, SDL falls back to drivers that show nothing
    // (offscreen, dummy): the game would run invisibly, forever without
    // --frames. Only a driver the user names in SDL_VIDEODRIVER may be one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((!named || !*named) && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "voran: no display answered" + displayNamed() + headlessHint;
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<SdlBackend> backend(new SdlBackend(session));
    backend->clipScale_ = options.gifScale;
    if (!backend->openWindow(options, error)) return nullptr;
    return backend;
}

bool SdlBackend::openWindow(const Host::Options& options, std::string& error) {
    int scale = options.scale;
    if (scale <= 0) {
        SDL_Rect usable;
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? chooseScale(usable.w, usable.h) : 1;
    } else if (scale > largestWindow / screenWidth) {
        error = "voran: --scale " + std::to_string(scale) + " is too large: the window would be wider than " +
                std::to_string(largestWindow) + " pixels (at most --scale " +
                std::to_string(largestWindow / screenWidth) + ")";
        return false;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Voran", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth * scale,
                               screenHeight * scale, flags);
    if (!window_) {
        error = std::string("voran: cannot open a window (") + SDL_GetError() + ")" + headlessHint;
        return false;
    }
    SDL_SetWindowMinimumSize(window_, screenWidth, screenHeight);
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (x11) {
        watchDisplay(*this);
        xHandlers_ = true;

        // On X11 the screen is drawn in software straight into a shared-memory
        // image: starting OpenGL costs 30 to 100 ms before the first frame,
        // more than everything else together, and scaling a 220 x 176 picture
        // that seldom changes needs no GPU. X11 has no scaled windows, so this
        // is as sharp as OpenGL would be. SDL_RENDER_DRIVER and
        // SDL_FRAMEBUFFER_ACCELERATION in the environment still override it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    // SDL goes on to its other renderers when the preferred one fails.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) texture_ = makeTexture();
    if (!texture_) {
        error = std::string("voran: cannot draw in the window (") + SDL_GetError() + ")" + headlessHint;
        return false;
    }
    // SDL starts with text input on; with it, Alt+Enter and the letter keys
    // would also arrive as text and may wake an input method.
    SDL_StopTextInput();
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

SDL_Texture* SdlBackend::makeTexture() {
    // The frame's pixels are 0xFFRRGGBB words, which both formats read
    // alike. Where the window is XRGB8888 (X11's usual visual), a texture of
    // its own format is copied and scaled by SDL's fast blit; ARGB8888 took
    // its generic per-pixel path, about a third of the window's CPU time.
    const Uint32 format =
        SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    return SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
}

SdlBackend::~SdlBackend() {
    endCapture();  // closing the window saves a capture that is still running
    if (windowLost_) {
        // Its window destroyed, the display answers SDL's teardown with
        // errors, which Xlib's own handler (back in place by then) prints
        // before it ends the process. The process ends here anyway.
        forgetBackend();
        return;
    }
    for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    if (xHandlers_) unwatchDisplay();
}

void SdlBackend::loseWindow() {
    if (windowLost_) return;
    windowLost_ = failed_ = true;
    const std::string line = "voran: the window was destroyed after " + std::to_string(session_.framesShown()) +
                             " frames; the outputs hold every one of them";
    std::fprintf(stderr, "%s\n", line.c_str());
    session_.stopWith(line);
}

void SdlBackend::loseDisplay() {
    forgetBackend();  // nothing below may talk to the display again
    std::string error;
    if (clip_.isOpen() && !clip_.finish(error)) std::fprintf(stderr, "%s\n", error.c_str());
    if (session_.finish(error) || error.empty())
        std::fprintf(stderr, "voran: the connection to the display was lost after %llu frames; the outputs hold every one of them\n",
                     static_cast<unsigned long long>(session_.framesShown()));
    else
        std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

uint32_t SdlBackend::seed() { return session_.seed(); }

uint32_t SdlBackend::millis() { return SDL_GetTicks(); }

uint8_t SdlBackend::sampleButtons() {
    // A window event seen here is drawn by this frame's present(), which
    // follows within the frame: drawing twice would only cost time.
    pollEvents();
    uint8_t buttons;
    if (session_.scripted())
        buttons = session_.scriptButtons(samples_);
    else
        buttons = uint8_t(keysDown_ | pressedSinceSample_ | controllerButtons());
    pressedSinceSample_ = 0;
    ++samples_;
    lastButtons_ = buttons;
    return buttons;
}

void SdlBackend::present(const uint8_t* frame, const uint16_t* palette565) {
    if (failed_) return;
    std::string error;
    const uint32_t shownAt = SDL_GetTicks();
    if (!session_.frameShown(frame, palette565, lastButtons_, shownAt, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        failed_ = true;
        return;
    }
    if (clip_.isOpen() && !clip_.frame(frame, palette565, shownAt, error)) {
        // Like a screenshot, a capture that cannot be written is reported
        // and the game goes on.
        std::fprintf(stderr, "%s\n", error.c_str());
        clip_.discard();
    }
    const bool same = haveFrame_ && std::memcmp(frame_.data(), frame, frame_.size()) == 0 &&
                      std::memcmp(palette_.data(), palette565, sizeof palette_) == 0;
    if (!same) {
        std::memcpy(frame_.data(), frame, frame_.size());
        std::memcpy(palette_.data(), palette565, sizeof palette_);
        haveFrame_ = true;
        convertFrame(frame_.data(), palette_.data(), pixels_.data());
        if (uploadPixels()) ++uploads_;
        redrawDue_ = true;
    }
    if (redrawDue_) redraw();
    if (titleUntil_ != 0 && int32_t(SDL_GetTicks() - titleUntil_) >= 0) {
        titleUntil_ = 0;
        SDL_SetWindowTitle(window_, "Voran");
    }
    if (!controllersStarted_) {
        controllersStarted_ = true;
        // Without controllers the keyboard still works; nothing to report.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void SdlBackend::waitUntil(uint32_t ms) {
    for (;;) {
        pollEvents();
        if (redrawDue_) redraw();  // exposed or resized between frames
        if (!running()) return;
        const int32_t left = int32_t(ms - SDL_GetTicks());  // the tick count may wrap
        if (left <= 0) return;
        if (controllersStarted_ && SDL_NumJoysticks() > 0) {
            // While a joystick is attached SDL's event wait wakes up every
            // millisecond to poll it. A plain sleep loses nothing: a press
            // and release in between still arrive as two events, and the
            // window is drawn again at the latest with the next frame.
            SDL_Delay(uint32_t(left));
        } else {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, left)) handle(event);
        }
    }
}

bool SdlBackend::running() { return !closed_ && !failed_ && !session_.done(); }

void SdlBackend::betweenFrames() {
    std::string error;
    if (!failed_ && !session_.betweenFrames(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        failed_ = true;
        return;
    }
    if (quickSaveDue_) quickSave();
    if (quickLoadDue_) quickLoad();
    quickSaveDue_ = quickLoadDue_ = false;
    // A loaded snapshot brings its own frame number.
    samples_ = session_.frameIndex();
}

void SdlBackend::announce(const std::string& line, const std::string& title) {
    std::fprintf(stderr, "%s\n", line.c_str());
    SDL_SetWindowTitle(window_, ("Voran - " + title).c_str());
    titleUntil_ = SDL_GetTicks() + 2500;
    if (titleUntil_ == 0) titleUntil_ = 1;
}

void SdlBackend::quickSave() {
    std::string error;
    const std::string path = Host::quickSlotPath(error);
    if (path.empty()) return announce("voran: F5: " + error.substr(std::string_view("voran: ").size()), "not saved");
    // The directory's own failure is the cause (a read-only file system),
    // not the missing directory that the file's creation would then report.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return announce("voran: F5: cannot create directory " + Host::inQuotes(dir.string()) + ": " + ec.message(),
                        "not saved");
    const std::vector<uint8_t> state = Host::takeSnapshot();
    Host::OutputFile file;
    if (!file.open("F5", path, error) ||
        !file.write(std::string_view(reinterpret_cast<const char*>(state.data()), state.size()), error) ||
        !file.commit(error))
        return announce(error, "not saved");
    announce("voran: F5: saved the game to '" + path + "'", "saved");
}

void SdlBackend::quickLoad() {
    // A script or a record counts frames from the start of the run; going
    // back to another frame would break the one and make the other unplayable.
    if (session_.scripted() || session_.recording())
        return announce("voran: F9: the quick slot cannot be loaded while --input or --record is used", "not loaded");
    std::string error;
    const std::string path = Host::quickSlotPath(error);
    std::vector<uint8_t> state;
    if (path.empty()) return announce("voran: F9: " + error.substr(std::string_view("voran: ").size()), "not loaded");
    if (!Host::readStateFile("F9", path, state, error)) return announce(error, "not loaded");
    // Checked whole as it was read; nothing has run since.
    Port::loadSnapshot(state.data(), state.size());
    session_.continueAt(Port::framesShown());
    announce("voran: F9: loaded the game from '" + path + "'", "loaded");
}

void SdlBackend::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

void SdlBackend::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
#if SDL_VERSION_ATLEAST(2, 0, 18)
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:  // the pixel density may differ there
#endif
            redrawDue_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The key-ups go to whichever window has the focus now.
            keysDown_ = 0;
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: handleKey(event.key); break;
    case SDL_KEYUP: {
        const int button = buttonForKey(event.key.keysym.scancode);
        if (button >= 0) keysDown_ &= uint8_t(~(1u << button));
        break;
    }
    case SDL_CONTROLLERDEVICEADDED: openController(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: closeController(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN: {
        const int button = buttonForControllerButton(SDL_GameControllerButton(event.cbutton.button));
        if (button >= 0 && !session_.scripted()) pressedSinceSample_ |= uint8_t(1u << button);
        break;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const auto axis = SDL_GameControllerAxis(event.caxis.axis);
        if (session_.scripted() || (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY)) break;
        SDL_GameController* controller = SDL_GameControllerFromInstanceID(event.caxis.which);
        if (!controller) break;
        // A flick of the stick counts like a tap of the D-pad.
        const int x = axis == SDL_CONTROLLER_AXIS_LEFTX ? event.caxis.value
                                                        : SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = axis == SDL_CONTROLLER_AXIS_LEFTY ? event.caxis.value
                                                        : SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
        pressedSinceSample_ |= stickButtons(x, y);
        break;
    }
    case SDL_RENDER_DEVICE_RESET:
        // The renderer lost its textures (Direct3D after a display change).
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = makeTexture();
        if (haveFrame_) uploadPixels();
        redrawDue_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET: redrawDue_ = true; break;
    default: break;
    }
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& key) {
    if (key.repeat) return;
    // The window's own keys stop here, so the Enter of Alt+Enter (Enter
    // alone is A) never reaches the game.
    if (togglesFullscreen(key.keysym)) {
        toggleFullscreen();
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_F12) {
        takeScreenshot();
        return;
    }
    if (quits(key.keysym)) {
        closed_ = true;  // as if the window were closed: the session ends and is kept
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_F10) {
        toggleCapture();
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_F5 || key.keysym.scancode == SDL_SCANCODE_F9) {
        (key.keysym.scancode == SDL_SCANCODE_F5 ? quickSaveDue_ : quickLoadDue_) = true;
        return;
    }
    if (session_.scripted()) return;
    const int button = buttonForKey(key.keysym.scancode);
    if (button < 0) return;
    keysDown_ |= uint8_t(1u << button);
    pressedSinceSample_ |= uint8_t(1u << button);
}

bool SdlBackend::uploadPixels() {
    return texture_ && SDL_UpdateTexture(texture_, nullptr, pixels_.data(), screenWidth * 4) == 0;
}

void SdlBackend::redraw() {
    redrawDue_ = false;
    int width = 0, height = 0;
    // The drawable's size in pixels, which on HiDPI screens is larger than
    // the window's size in screen units: the whole scale is chosen in pixels.
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const Rect place = fitScreen(width, height);
    if (haveFrame_ && texture_ && place.w > 0) {
        // Only the bars are cleared: in software, clearing under the picture
        // too would be a third of the work of every frame.
        const int right = place.x + place.w, bottom = place.y + place.h;
        const SDL_Rect bars[] = {{0, 0, width, place.y},
                                 {0, bottom, width, height - bottom},
                                 {0, place.y, place.x, place.h},
                                 {right, place.y, width - right, place.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
        const SDL_Rect target{place.x, place.y, place.w, place.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    } else {
        SDL_RenderClear(renderer_);
    }
    SDL_RenderPresent(renderer_);
}

void SdlBackend::toggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
        SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    redrawDue_ = true;
}

void SdlBackend::takeScreenshot() {
    if (!haveFrame_) return;
    std::error_code failed;
    std::filesystem::path dir = std::filesystem::current_path(failed);
    if (failed) dir = ".";
    const std::string path = screenshotPath(dir, std::time(nullptr)).string();
    std::string error;
    // A screenshot that cannot be written is reported; the game goes on.
    if (Host::writeFramePng(path, frame_.data(), palette_.data(), error)) {
        std::printf("voran: screenshot saved to %s\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "voran: F12: %s\n", error.substr(std::string_view("voran: ").size()).c_str());
    }
}

void SdlBackend::toggleCapture() {
    if (clip_.isOpen()) {
        endCapture();
        return;
    }
    std::error_code failed;
    std::filesystem::path dir = std::filesystem::current_path(failed);
    if (failed) dir = ".";
    const std::string path = screenshotPath(dir, std::time(nullptr), ".gif").string();
    std::string error;
    if (clip_.open("F10", path, clipScale_, error)) {
        std::printf("voran: capturing a GIF to %s until F10 is pressed again\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
}

void SdlBackend::endCapture() {
    if (!clip_.isOpen()) return;
    const std::string path = clip_.path();
    std::string error;
    if (clip_.finish(error)) {
        std::printf("voran: GIF saved to %s\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
}

void SdlBackend::openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    for (const auto& open : controllers_) {
        if (open.first == id) {
            // Already open: SDL counted a second reference, give it back.
            SDL_GameControllerClose(controller);
            return;
        }
    }
    controllers_.emplace_back(id, controller);
}

void SdlBackend::closeController(SDL_JoystickID id) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (it->first == id) {
            SDL_GameControllerClose(it->second);
            controllers_.erase(it);
            return;
        }
    }
}

uint8_t SdlBackend::controllerButtons() const {
    uint8_t buttons = 0;
    for (const auto& [id, controller] : controllers_) {
        for (int i = 0; i < SDL_CONTROLLER_BUTTON_MAX; ++i) {
            const auto button = SDL_GameControllerButton(i);
            const int mapped = buttonForControllerButton(button);
            if (mapped >= 0 && SDL_GameControllerGetButton(controller, button)) buttons |= uint8_t(1u << mapped);
        }
        buttons |= stickButtons(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX),
                                SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    }
    return buttons;
}

}  // namespace Handheld::Desktop
