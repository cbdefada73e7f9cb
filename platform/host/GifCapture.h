// Animated GIF captures of a run (--gif FILE, and F10 in the window): every
// frame the player saw, exact to the pixel and to the hundredth of a second,
// and small. The frame buffer already is what GIF holds, 16 colours and a
// palette, so nothing is quantised: the file's global colour table is the
// first frame's palette, and a frame carries a local table only when its
// palette differs from that one. Each frame after the first stores only the
// rectangle whose colours changed, with the unchanged pixels in it
// transparent; frames equal to the one before lengthen its delay instead.
//
// Delays: GIF counts hundredths of a second and a game frame lasts 51 ms, so
// each frame's start is rounded from its true time on the front end's clock
// (the virtual clock headless, the real one in the window), which keeps the
// clip within 5 ms of the game at every frame. The clip loops forever.
//
// The picture of each frame and its LZW coding (giflib's) are made as the
// frame is handed in; see GifCapture.cpp for what that costs. A run gives
// the same file every time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Handheld::Host {

class GifCapture {
public:
    static constexpr int maxScale = 8;

    GifCapture();
    ~GifCapture();  // an unfinished capture leaves no file behind
    GifCapture(const GifCapture&) = delete;
    GifCapture& operator=(const GifCapture&) = delete;

    // `flag` names the capture in messages ("voran: --gif: cannot write ...").
    // `scale` (1..maxScale) enlarges every pixel to scale x scale.
    bool open(const std::string& flag, const std::string& path, int scale, std::string& error);
    // One shown frame (bufferSize bytes and its 16 RGB565 colours) and the
    // clock's time in milliseconds when it was shown; frames come in order.
    bool frame(const uint8_t* frame, const uint16_t* palette565, uint32_t ms, std::string& error);
    // Waits for the coders, writes the rest and puts the file in place. The
    // last frame lasts as long as the one before it did.
    bool finish(std::string& error);
    void discard();
    bool isOpen() const;
    const std::string& path() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Handheld::Host
