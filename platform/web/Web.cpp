// The browser front end's WebAssembly half: the backend behind the core, and
// the few exports the page's JavaScript host (host.js) drives it with. The
// game's main loop blocks in the core's frame gate; the build turns the one
// wait in it (voran.wait) into a return to the page (binaryen's asyncify),
// and the page calls voran_run again when the frame is due. Everything else
// is plain: the page hands in the clock and the buttons, and reads the last
// frame shown as 4-bit pixels and RGB565 colours, which it colours itself.
// It also takes and puts back snapshots of the whole game, the very blocks
// of the other front ends' state files, through one buffer it shares with
// the page.
#include "Decimal.h"
#include "Handheld.h"
#include "HandheldPort.h"
#include "ScriptReader.h"
#include "ScriptReplay.h"

#include <cstring>
#include <optional>
#include <string_view>

#define VORAN_IMPORT(name) __attribute__((import_module("voran"), import_name(#name)))
#define VORAN_EXPORT(name) extern "C" __attribute__((export_name(#name)))

extern "C" {
// Gives the page the time the next frame is due; returns when it is.
VORAN_IMPORT(wait) void hostWait(uint32_t dueMs);
// The buttons the player holds now, bit n for button n.
VORAN_IMPORT(buttons) uint32_t hostButtons();
// Up to `size` bytes of the input script from `offset` into `buffer`: the
// count, 0 past its end.
VORAN_IMPORT(readScript) int32_t hostReadScript(uint32_t offset, uint8_t* buffer, uint32_t size);
// The game cannot go on: `text` says why, in one line.
VORAN_IMPORT(fail) void hostFail(const char* text);
}

namespace {

using Handheld::Display::bufferSize;

// What messages call the script: the page parameter it came in.
constexpr const char* scriptName = "?input=";

// The script's text stays in the page, which hands it over a piece at a time
// from any offset; the shared replay reads it from the start, once to check
// it and once as the game goes.
class PageScript final : public Handheld::Script::ByteSource {
public:
    bool rewind() override {
        offset_ = 0;
        return true;
    }
    int32_t read(char* out, size_t size) override {
        const int32_t n = hostReadScript(offset_, reinterpret_cast<uint8_t*>(out), static_cast<uint32_t>(size));
        if (n > 0) offset_ += static_cast<uint32_t>(n);
        return n < 0 ? 0 : n;  // the page's text cannot fail to read: its end is the end
    }

private:
    uint32_t offset_ = 0;
};

class WebBackend final : public Handheld::Port::Backend {
public:
    uint32_t seed() override { return seed_; }
    uint32_t millis() override { return now_; }

    uint8_t sampleButtons() override {
        const uint8_t buttons = scripted_ ? replay_.buttonsAt(samples_) : static_cast<uint8_t>(hostButtons() & 0x7F);
        ++samples_;
        return buttons;
    }

    void present(const uint8_t* frame, const uint16_t* palette565) override {
        // The page redraws only a frame that differs from the one it shows.
        if (frames_ == 0 || std::memcmp(shown_, frame, bufferSize) != 0 ||
            std::memcmp(palette_, palette565, sizeof palette_) != 0) {
            std::memcpy(shown_, frame, bufferSize);
            std::memcpy(palette_, palette565, sizeof palette_);
            ++changes_;
        }
        ++frames_;
    }

    void waitUntil(uint32_t ms) override { hostWait(ms); }
    bool running() override { return true; }

    // The backend is one static object, never deleted; without this the
    // virtual destructor would bring the C library's allocator along.
    static void operator delete(void*) { __builtin_trap(); }

    // A snapshot the page asked for before the first frame goes in where
    // the headless runner puts its --load-state, before frame 0 is drawn.
    void betweenFrames() override {
        if (pendingState_ == 0) return;
        const size_t size = pendingState_;
        pendingState_ = 0;
        putBack(size);
    }

    // Puts the snapshot of `size` bytes in the shared buffer back; false,
    // with the reason in `message`, if it is refused (the game goes on as
    // it was).
    bool putBack(size_t size);

    size_t pendingState_ = 0;

    uint32_t seed_ = 1;
    uint32_t now_ = 0;
    bool scripted_ = false;
    PageScript script_;
    Handheld::Script::Replay replay_{scriptName};
    uint64_t samples_ = 0;  // frames sampled: the script's frame numbers
    uint32_t frames_ = 0;
    uint32_t changes_ = 0;
    uint8_t shown_[bufferSize] = {};
    uint16_t palette_[16] = {};
};

WebBackend backend;

// Messages for the page: one line, NUL-terminated.
char message[Handheld::Text::capacity + 1];

// Snapshots to and from the page. The frame buffer is most of a snapshot;
// the rest of the game's state is a few hundred bytes.
alignas(4) uint8_t stateBuffer[bufferSize + 2048];

// Whether voran_run has started the game.
bool gameStarted = false;

// Where the page writes the name of a file it loads (as much of it as a
// message shows), and its length, for the messages.
alignas(4) char fileName[Handheld::Text::capacity];
size_t fileNameLength = 0;

// A refused snapshot's reason into `message`, after the file's name if it
// came in a file ("voran: Load: 'a.state' is a truncated snapshot", its
// bytes shown as the command line shows them); false.
bool refused(const Handheld::Port::SnapshotCheck& check) {
    char why[Handheld::Text::capacity + 1];
    Handheld::Port::describe(check, why, sizeof why);
    Handheld::Text text;
    if (fileNameLength > 0) text.add("voran: Load: ").quoted(fileName, fileNameLength).add(" ");
    text.add(why);
    std::memcpy(message, text.c_str(), text.size() + 1);
    return false;
}

bool WebBackend::putBack(size_t size) {
    const Handheld::Port::SnapshotCheck check = Handheld::Port::loadSnapshot(stateBuffer, size);
    if (!check.ok()) return refused(check);
    // The script's frames, like the runner's, go on from the snapshot's.
    samples_ = Handheld::Port::framesShown();
    return true;
}

// Asyncify's save area: the frames of the calls between voran_run and the
// wait, saved while the page waits. A few hundred bytes are used.
alignas(8) uint8_t asyncData[4096];

}  // namespace

// A failed assertion: the page shows the line and stops. Defined here, the C
// library's own version (and the whole of its stdio) stays out of the module.
extern "C" [[noreturn]] void __assert_fail(const char* expression, const char* file, int line, const char* function) {
    Handheld::Text text;
    text.add("voran: ").add(file).add(":").add(static_cast<uint64_t>(line)).add(": ").add(function);
    text.add(": assertion failed: ").add(expression);
    hostFail(text.c_str());
    __builtin_trap();
}

// Where the page writes the text of ?seed= before voran_set_seed: as much of
// it as a message shows.
alignas(4) char seedText[Handheld::Text::capacity];

VORAN_EXPORT(voran_seed_text) char* voranSeedText() { return seedText; }
VORAN_EXPORT(voran_seed_room) uint32_t voranSeedRoom() { return sizeof seedText; }

// Takes the seed in seedText (length bytes, of which the room holds the
// first): false if it is no number from 0 to 4294967295, with the line that
// says so (see voran_message), its text shown as the command line shows it.
VORAN_EXPORT(voran_set_seed) bool voranSetSeed(uint32_t length) {
    uint64_t value = 0;
    if (length > sizeof seedText || !Handheld::parseDecimal(std::string_view(seedText, length), 0xFFFFFFFFu, value)) {
        Handheld::Text line;
        line.add("voran: ?seed=: ").quoted(seedText, length < sizeof seedText ? length : sizeof seedText);
        line.add(" is not a number from 0 to 4294967295");
        std::memcpy(message, line.c_str(), line.size() + 1);
        return false;
    }
    backend.seed_ = static_cast<uint32_t>(value);
    return true;
}

// Reads the whole input script (through voran.readScript) before the game
// starts, so that a fault on its last line stops it before the first frame.
// 0: broken (see voran_message); 1: fine; 2: fine, with a seed line (its
// seed is taken unless voran_set_seed comes after).
VORAN_EXPORT(voran_check_script) uint32_t voranCheckScript() {
    if (backend.replay_.check(backend.script_) != Handheld::Script::Result::End) {
        backend.replay_.formatError(message, sizeof message);
        return 0;
    }
    backend.scripted_ = true;
    if (!backend.replay_.hasSeed()) return 1;
    backend.seed_ = backend.replay_.seed();
    return 2;
}

VORAN_EXPORT(voran_message) const char* voranMessage() { return message; }
VORAN_EXPORT(voran_async_data) uint8_t* voranAsyncData() { return asyncData; }
VORAN_EXPORT(voran_async_size) uint32_t voranAsyncSize() { return sizeof asyncData; }
VORAN_EXPORT(voran_set_clock) void voranSetClock(uint32_t ms) { backend.now_ = ms; }

// The last frame shown: its 4-bit pixels, its colours, and counters that say
// whether it is new (frames) and whether it differs from the one before
// (changes).
VORAN_EXPORT(voran_frame) const uint8_t* voranFrame() { return backend.shown_; }
VORAN_EXPORT(voran_palette) const uint16_t* voranPalette() { return backend.palette_; }
VORAN_EXPORT(voran_frames) uint32_t voranFrames() { return backend.frames_; }
VORAN_EXPORT(voran_changes) uint32_t voranChanges() { return backend.changes_; }

// Snapshots: the page writes a block into the buffer (at most its room)
// and puts it back, or takes one there. voran_load_state before the first
// voran_run puts the block back before frame 0; after it, between frames.
// 0: refused, voran_message says why ("is a truncated snapshot", or with
// the name of a file in voran_file_name, nameLength bytes, the whole line),
// and the game is as it was.
VORAN_EXPORT(voran_state_buffer) uint8_t* voranStateBuffer() { return stateBuffer; }
VORAN_EXPORT(voran_state_size) uint32_t voranStateSize() { return static_cast<uint32_t>(Handheld::Port::snapshotSize()); }
VORAN_EXPORT(voran_save_state) uint32_t voranSaveState() {
    const size_t size = Handheld::Port::snapshotSize();
    if (size > sizeof stateBuffer) {
        hostFail("voran: a snapshot does not fit the page's buffer");
        __builtin_trap();
    }
    Handheld::Port::saveSnapshot(stateBuffer);
    return static_cast<uint32_t>(size);
}
VORAN_EXPORT(voran_file_name) char* voranFileName() { return fileName; }
VORAN_EXPORT(voran_file_name_room) uint32_t voranFileNameRoom() { return sizeof fileName; }
VORAN_EXPORT(voran_load_state) bool voranLoadState(uint32_t size, uint32_t nameLength) {
    if (size > sizeof stateBuffer) size = sizeof stateBuffer;
    fileNameLength = nameLength < sizeof fileName ? nameLength : sizeof fileName;
    if (gameStarted) return backend.putBack(size);
    // Before the first frame it is checked now and put back by the game's
    // first betweenFrames.
    const Handheld::Port::SnapshotCheck check = Handheld::Port::checkSnapshot(stateBuffer, size);
    if (!check.ok()) return refused(check);
    backend.pendingState_ = size;
    return true;
}

// Starts the game, or goes on with it after a wait. Returns when it waits
// for its next frame.
VORAN_EXPORT(voran_run) void voranRun() {
    if (!gameStarted) {
        gameStarted = true;
        if (backend.scripted_) backend.replay_.start(backend.script_);
        Handheld::Port::setBackend(&backend);
    }
    handheld_game_main();
}
