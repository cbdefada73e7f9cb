// The SDL2 window behind Desktop::open(): shows each frame scaled by a whole
// factor and letterboxed, reads the keyboard and game controllers (or the
// session's input script), sleeps between frames, and handles fullscreen,
// screenshots and F10's GIF captures itself. Declared here, rather than hidden in the .cpp, so that
// tests can drive it through SDL's dummy video driver and see what it drew.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "GifCapture.h"
#include "Screen.h"

namespace Handheld::Desktop {

class SdlBackend final : public Port::Backend {
public:
    // Starts SDL's video, opens the window and its renderer. Only one may be
    // open at a time, since SDL itself is process-wide.
    static std::unique_ptr<SdlBackend> create(const Host::Options& options, Host::Session& session,
                                              std::string& error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    uint32_t seed() override;
    uint32_t millis() override;
    uint8_t sampleButtons() override;
    void present(const uint8_t* frame, const uint16_t* palette565) override;
    void waitUntil(uint32_t ms) override;
    bool running() override;
    void betweenFrames() override;

    // How many frames were converted and uploaded to the window; frames equal
    // to the one before are not.
    uint64_t framesUploaded() const { return uploads_; }
    SDL_Window* window() const { return window_; }

    // The X display's error handlers end the session through these: a
    // destroyed window ends it after the frame it is in, a lost connection at
    // once (Xlib ends the process when its handler returns).
    void loseWindow();
    [[noreturn]] void loseDisplay();

private:
    SDL_Texture* makeTexture();
    explicit SdlBackend(Host::Session& session);
    bool openWindow(const Host::Options& options, std::string& error);
    void pollEvents();
    void handle(const SDL_Event& event);
    void handleKey(const SDL_KeyboardEvent& key);
    void redraw();
    bool uploadPixels();
    void toggleFullscreen();
    void takeScreenshot();
    void toggleCapture();
    void endCapture();
    void quickSave();
    void quickLoad();
    // A line on standard error, and the window's title for a moment.
    void announce(const std::string& line, const std::string& title);
    void openController(int deviceIndex);
    void closeController(SDL_JoystickID id);
    uint8_t controllerButtons() const;

    Host::Session& session_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> controllers_;
    bool controllersStarted_ = false;

    bool closed_ = false;   // the window was closed
    bool failed_ = false;   // the session could not write its output, or the window went away
    bool xHandlers_ = false;  // this window's X error handlers are installed
    bool windowLost_ = false;  // destroyed under the game (an X error said so)
    bool redrawDue_ = false;

    uint8_t keysDown_ = 0;
    // Buttons that went down since the last sample: a tap shorter than a frame
    // still reaches the game.
    uint8_t pressedSinceSample_ = 0;
    uint8_t lastButtons_ = 0;
    uint64_t samples_ = 0;
    // F5 and F9 wait for the moment between two frames.
    bool quickSaveDue_ = false, quickLoadDue_ = false;
    uint32_t titleUntil_ = 0;  // when the title goes back to "Voran"; 0: it is

    bool haveFrame_ = false;
    std::array<uint8_t, screenWidth / 2 * screenHeight> frame_{};
    std::array<uint16_t, 16> palette_{};
    std::vector<uint32_t> pixels_;
    uint64_t uploads_ = 0;

    Host::GifCapture clip_;  // F10's capture, while one runs
    int clipScale_ = 1;
};

}  // namespace Handheld::Desktop
