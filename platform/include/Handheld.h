// The handheld's game library as the game sees it: start-up and frame pacing,
// the 4-bit frame buffer with its drawing and text operations, the buttons and
// the random source. This is the only platform header the game includes; the
// front ends (window, headless runner, firmware) sit behind it and are chosen
// when the program is linked.
//
// The names and signatures are those of the console's own library, so that
// the game's source builds against either unchanged. That is why some
// parameters are kept that this implementation does not use: `update`'s
// direct mode and update rectangle (the whole buffer is always shown).
#pragma once

#include <cstdint>
#include <type_traits>

namespace Handheld {

namespace Core {
// Starts the console: selects the font and its 9 x 9 cell, seeds the random
// source from the front end's seed and resets the frame gate.
void begin();
void setFrameRate(uint8_t fps);
// True while the front end runs (until the window is closed, or the headless
// run has shown all the frames it was asked for).
bool isRunning();
// The frame gate. Returns true once per frame, on the first call after the
// clock has passed the last frame's start plus the frame time; the buttons are
// sampled at that moment. The calls that return false show the finished frame
// once and then clear the buffer (unless persistence is set).
bool update(bool useDirectMode = false, uint8_t updRectX = 0, uint8_t updRectY = 0,
            uint8_t updRectW = 220, uint8_t updRectH = 176);
}  // namespace Core

namespace Display {
inline constexpr uint8_t width = 220;
inline constexpr uint8_t height = 176;
// Bytes of the 4-bit frame buffer: two pixels per byte, left pixel in bits 7-4.
inline constexpr uint16_t bytesPerRow = width / 2;
inline constexpr uint16_t bufferSize = bytesPerRow * height;

extern uint8_t fontWidth;   // character cell advance, 9 with the default font
extern uint8_t fontHeight;  // line height, 9 with the default font
extern const uint8_t* font;
extern uint8_t color;       // drawing colour; drawing uses its low four bits
extern uint8_t bgcolor;     // text background colour
extern uint16_t invisiblecolor;
// An invisible colour that matches no palette index: every pixel is drawn.
inline constexpr uint16_t noInvisibleColor = 255;
extern uint8_t persistence;  // non-zero: the buffer is kept from frame to frame
extern int16_t cursorX;
extern int16_t cursorY;

void setColor(uint8_t c);
void setColor(uint8_t c, uint8_t bg);
void setInvisibleColor(uint16_t c);
void load565Palette(const uint16_t* palette);
// 16 r, g, b byte triplets, each stored as RGB565.
void loadRGBPalette(const uint8_t* palette);

void clear();
// Columns x .. x + w - 1 and rows y .. y + h: w x (h + 1) pixels.
void fillRect(int16_t x, int16_t y, int16_t w, int16_t h);
// One-pixel outline with corners (x, y) and (x + w, y + h), both included.
void drawRect(int16_t x, int16_t y, int16_t w, int16_t h);
// A 4-bit bitmap: width byte, height byte, rows of packed pixels.
void drawBitmap(int16_t x, int16_t y, const uint8_t* bitmap);
void drawPixel(int16_t x, int16_t y);
void setCursor(int16_t x, int16_t y);
void print(const char* text);
void print(int number, int base = 10);
void print(uint8_t x, uint8_t y, const char* text);
void print(uint8_t x, uint8_t y, int number, int base);

// The frame being drawn and the palette that will colour it.
const uint8_t* buffer();
const uint16_t* palette();
// Palette index of one pixel of the frame buffer; 0 outside the screen.
uint8_t getPixel(int16_t x, int16_t y);
}  // namespace Display

namespace Buttons {
enum : uint8_t { BTN_LEFT = 0, BTN_UP = 1, BTN_RIGHT = 2, BTN_DOWN = 3, BTN_A = 4, BTN_B = 5, BTN_C = 6 };
inline constexpr uint8_t count = 7;
// True only in the frame whose sampling first saw the button down.
bool pressed(uint8_t button);
// True in every frame while the button is down.
bool held(uint8_t button);
bool released(uint8_t button);
bool leftBtn();
bool upBtn();
bool rightBtn();
bool downBtn();
bool aBtn();
bool bBtn();
bool cBtn();
// This frame's sampled state, bit n for button n.
uint8_t state();
}  // namespace Buttons

// Debug watches: the front ends can write these values into a per-frame trace
// without knowing what they mean. A program registers them from static
// objects; the trace lists them in the order they were registered.
namespace Trace {
class Writer {
public:
    virtual void integer(long long value) = 0;
    virtual void boolean(bool value) = 0;
    virtual void real(float value) = 0;
    virtual void text(const char* value) = 0;  // nullptr is written as null
    virtual void beginArray() = 0;
    virtual void endArray() = 0;

protected:
    ~Writer() = default;
};

using WriteFn = void (*)(Writer&);

class Field {
public:
    Field(const char* name, WriteFn write);
    const char* name;
    WriteFn write;
    const Field* next = nullptr;
};

const Field* first();

// The game's name for the screen that runs now ("title", "play", ...), which
// the front ends that measure frames report them by. A program registers at
// most one, from a static object.
using ScreenFn = const char* (*)();
class ScreenLabel {
public:
    explicit ScreenLabel(ScreenFn current);
};
// The registered label's name for the screen now; nullptr without one.
const char* screen();
}  // namespace Trace

// Snapshots: the front ends can save the whole running game and put it back
// without knowing what it holds. The platform registers its own state; a
// program registers its globals from static objects, like the trace
// watches. Fields are kept in name order, so the layout of a snapshot does
// not hang on the order in which static objects happen to be built.
//
// A snapshot comes from outside (a file, a front end's save state), so each
// field says which values the program can reach, where it is registered: a
// block with any other value is refused whole, before any field is taken.
namespace State {
class Field {
public:
    // Writes exactly `size` bytes. Pointers are written as what they refer
    // to (an index into a table), never as addresses.
    using SaveFn = void (*)(uint8_t* out);
    // Reads `size` bytes. With apply false it only says whether they are a
    // value the program can reach; with apply true (after every field said
    // yes) it takes them.
    using LoadFn = bool (*)(const uint8_t* in, bool apply);

    // An integer or a bool kept at its width, whose reachable values are
    // lo .. hi (a bool's are false .. true, kept as one byte 0 or 1).
    template <typename T>
    constexpr Field(const char* n, T& value, T lo, T hi)
        : Field(n, &value, sizeof(T), std::is_signed_v<T>, static_cast<int64_t>(lo), static_cast<int64_t>(hi)) {
        static_assert(std::is_integral_v<T>, "an integer or a bool; other values need their own load");
    }
#ifndef HANDHELD_NO_SNAPSHOTS
    Field(const char* name, uint16_t size, SaveFn save, LoadFn load);
    // An array of bytes or words kept as it lies in memory, every value of
    // which the program can reach (a frame buffer's pixels).
    Field(const char* name, void* bytes, uint16_t size);
#else
    // The console takes no snapshots: there a field is constant data that
    // nothing refers to, and the link leaves it out.
    constexpr Field(const char* n, uint16_t s, SaveFn sv, LoadFn ld) : name(n), size(s), save(sv), load(ld) {}
    constexpr Field(const char* n, void* b, uint16_t s) : name(n), size(s), bytes(b) {}
#endif

    const char* name;
    uint16_t size;
    SaveFn save = nullptr;
    LoadFn load = nullptr;
    void* bytes = nullptr;  // set for the plain fields instead of save and load
    bool ranged = false;    // a plain integer, held to least .. most
    bool isSigned = false;
    int64_t least = 0, most = 0;
    // Fields are const objects; the registry still links them as they come.
    mutable const Field* next = nullptr;

private:
#ifndef HANDHELD_NO_SNAPSHOTS
    Field(const char* name, void* bytes, uint16_t size, bool isSigned, int64_t least, int64_t most);
#else
    constexpr Field(const char* n, void* b, uint16_t s, bool sign, int64_t lo, int64_t hi)
        : name(n), size(s), bytes(b), ranged(true), isSigned(sign), least(lo), most(hi) {}
#endif
};

const Field* first();

// A rule between fields whose values each field can hold but not all
// together (the level past the last one only on the final screen), asked
// after every field has passed; `holds` reads the block's values with
// incoming(). `fields` names the fields it binds, for the messages.
class Rule {
public:
    using HoldsFn = bool (*)();
#ifndef HANDHELD_NO_SNAPSHOTS
    Rule(const char* fields, HoldsFn holds);
#else
    constexpr Rule(const char* f, HoldsFn h) : fields(f), holds(h) {}
#endif
    const char* fields;
    HoldsFn holds;
    mutable const Rule* next = nullptr;
};

// While a rule is asked: the bytes of the registered field `name` in the
// block being checked, which must be `size` bytes long.
#ifndef HANDHELD_NO_SNAPSHOTS
const uint8_t* incomingBytes(const char* name, uint16_t size);
#else
inline const uint8_t* incomingBytes(const char*, uint16_t) { return nullptr; }
#endif
template <typename T>
T incoming(const char* name) {
    const uint8_t* p = incomingBytes(name, sizeof(T));
    T value{};
    if (p) __builtin_memcpy(&value, p, sizeof(T));
    return value;
}
}  // namespace State

}  // namespace Handheld

// The random source: one std::minstd_rand, seeded by Core::begin.
// random(min, max) gives min .. max - 1 from one draw of the generator.
int random(int max);
int random(int min, int max);

// The font and the 16-colour palette that come with the library.
extern const uint8_t fontC64[];
extern const uint8_t palettePico[48];

// The game's main(), which each front end calls when it is ready: the front
// ends own the real entry point (command line, firmware start-up). The build
// compiles the game's main.cpp alone with main renamed to this
// (game/CMakeLists.txt); no other file sees the rename.
int handheld_game_main();
