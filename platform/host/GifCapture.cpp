// The GIF capture behind --gif and the window's F10 (see GifCapture.h): the
// delays and the order of the frames. Each frame that differs from the one
// before gets its picture (GifFrames.h) and its image record from the coder
// (GifCoder.h) at once, on the thread that hands it in, and is written when
// its delay is known, that is when the next different frame arrives. The
// file's own records (header, colour table, loop, delays, trailer) also go
// through giflib, straight into the OutputFile.
//
// Coding takes 0.08 ms a frame on average over the whole scripted game, and
// at most 4 ms (18 ms at --gif-scale 8), where a frame lasts 51 ms: the
// window does not need threads for it, and a headless run, which has no
// player waiting, takes 0.1 s more over the whole game (2 s more at scale
// 8) than it did with them.
#include "GifCapture.h"

#include "GifCoder.h"
#include "GifFrames.h"
#include "Session.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace Handheld::Host {

using Gif::changedRect, Gif::choosePixels, Gif::colourMap, Gif::Coder, Gif::colours, Gif::Frame, Gif::height,
    Gif::Picture, Gif::Rect, Gif::sameColours, Gif::width;

namespace {

constexpr size_t cacheBytes = 16 << 20;  // keys and coded frames kept for reuse
constexpr int longestDelay = 65535;      // hundredths of a second a GIF frame can last

// Frames coded before: a screen that blinks or cycles its colours shows the
// same pictures again and again. A frame's picture is known by everything
// choosePixels makes it from (pictureKey), which is far cheaper than choosing
// its pixels, let alone coding them; LZW data by the picture itself. Keys are
// compared byte for byte, so a hit is always the same picture. The oldest go
// first once the keys and the frames kept hold more than cacheBytes.
class ChangeCache {
public:
    struct Coded {
        std::shared_ptr<const std::string> bytes;  // shared, never copied
        int transparent;
    };

    // The key of a picture's LZW data: its rectangle, transparent index, table
    // size and pixels.
    static void pictureBytes(const Picture& p, std::string& key) {
        const int fields[] = {p.rect.x, p.rect.y, p.rect.w, p.rect.h, p.transparent, p.tableSize};
        key.assign(reinterpret_cast<const char*>(fields), sizeof fields);
        key.append(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size());
    }

    bool find(const std::string& key, Coded& coded) {
        const auto it = map_.find(key);
        if (it == map_.end()) return false;
        coded = it->second;
        return true;
    }
    void add(const std::string& key, const Coded& coded) {
        const auto [it, added] = map_.emplace(key, coded);
        if (!added) return;
        order_.push_back(&it->first);  // a node's key stays where it is
        size_ += key.size() + coded.bytes->size();
        while (size_ > cacheBytes) {
            const auto oldest = map_.find(*order_.front());
            size_ -= oldest->first.size() + oldest->second.bytes->size();
            order_.pop_front();
            map_.erase(oldest);
        }
    }

private:
    std::unordered_map<std::string, Coded> map_;
    std::deque<const std::string*> order_;  // oldest first
    size_t size_ = 0;
};

uint64_t roundToHundredths(uint32_t ms) { return (uint64_t(ms) + 5) / 10; }

}  // namespace

struct GifCapture::State {
    std::string flag, path;
    int scale = 1;
    OutputFile file;
    GifFileType* gif = nullptr;  // the file's own records, written into `file`
    std::string writeError;      // set by the first write that failed
    bool failed = false;
    std::array<uint16_t, colours> globalPalette{};

    // The picture the clip shows after the last frame, and the one before.
    std::unique_ptr<Frame> shown = std::make_unique<Frame>(), spare = std::make_unique<Frame>();
    bool anyShown = false;
    uint64_t frames = 0;
    uint32_t firstMs = 0, lastMs = 0, lastInterval = 0;
    uint64_t writtenCs = 0;  // sum of the delays written

    // The newest picture's image record, written once its end is known.
    struct Pending {
        std::shared_ptr<const std::string> bytes;  // image descriptor, local colour table, LZW data
        int transparent = Gif::noTransparentColour;
    };
    std::optional<Pending> pending;

    std::unique_ptr<Coder> coder;
    Picture picture;
    std::vector<uint8_t> work;
    std::string key, pixels;
    ChangeCache cache;     // whole image records, by what their pictures are made from
    ChangeCache pictures;  // LZW data, by the pixels and the size of the table

    ~State() { closeGif(); }

    static int writeOut(GifFileType* gif, const GifByteType* data, int size) {
        auto* s = static_cast<State*>(gif->UserData);
        return s->write(std::string_view(reinterpret_cast<const char*>(data), size_t(size))) ? size : 0;
    }
    bool write(std::string_view bytes) {
        if (failed) return false;
        if (!writeError.empty()) return false;
        return file.write(bytes, writeError);
    }
    bool gifFailed(int code, std::string& error) {
        if (writeError.empty())
            writeError = "voran: " + flag + ": cannot write '" + path + "': " + (GifErrorString(code) ? GifErrorString(code) : "giflib failed");
        error = writeError;
        return false;
    }

    void closeGif() {
        if (!gif) return;
        int code = 0;
        EGifCloseFile(gif, &code);  // writes the trailer, if the file is still wanted
        gif = nullptr;
    }

    // The image record of `now`, drawn over `before` (none for the first).
    bool code(const Frame* before, const Frame& now, Pending& out) {
        const bool localTable = now.palette != globalPalette;
        const Rect rect = before ? changedRect(*before, now) : Rect{};
        ChangeCache::Coded coded;
        if (before) {
            Gif::pictureKey(*before, now, localTable, rect, key);
            if (cache.find(key, coded)) {
                out = {coded.bytes, coded.transparent};
                return true;
            }
        }
        choosePixels(before, now, localTable, rect, picture, work);
        // The same pixels in other colours code to the same data.
        ChangeCache::pictureBytes(picture, pixels);
        auto record = std::make_shared<std::string>();
        ChangeCache::Coded data;
        bool ok;
        if (pictures.find(pixels, data)) {
            ok = coder->code(picture, *record, nullptr);
        } else {
            auto body = std::make_shared<std::string>();
            ok = coder->code(picture, *record, body.get());
            data.bytes = body;
            if (ok) pictures.add(pixels, data);
        }
        if (!ok) return false;
        *record += *data.bytes;
        coded = {std::move(record), picture.transparent};
        if (before) cache.add(key, coded);
        out = {coded.bytes, coded.transparent};
        return true;
    }

    // Writes the pending frame, which lasts until `endMs`.
    bool writePending(uint32_t endMs, std::string& error) {
        const Pending p = std::move(*pending);
        pending.reset();
        // Each frame ends where its true end rounds to, so the clip never
        // drifts from the game; a frame is never shorter than 2/100 s, the
        // least that viewers show as written.
        const uint64_t end = roundToHundredths(endMs - firstMs);
        uint64_t delay = end > writtenCs ? end - writtenCs : 0;
        if (delay < 2 && frames > 1) delay = 2;
        writtenCs += delay;
        uint64_t rest = delay;
        int transparent = p.transparent;
        const std::string* bytes = p.bytes.get();
        std::string blank;  // a transparent pixel, for delays longer than one GIF frame can hold
        do {
            const int part = int(std::min<uint64_t>(rest, longestDelay));
            rest -= uint64_t(part);
            GraphicsControlBlock control{DISPOSE_DO_NOT, false, part, transparent};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR ||
                !write(*bytes))
                return gifFailed(gif->Error, error);
            if (rest > 0 && blank.empty()) {
                Picture dot{{0, 0, 1, 1}, 0, 0, {}, {0}};
                if (!coder->code(dot, blank)) return gifFailed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
                bytes = &blank;
                transparent = 0;
            }
        } while (rest > 0);
        return true;
    }
};

GifCapture::GifCapture() = default;
GifCapture::~GifCapture() { discard(); }

bool GifCapture::isOpen() const { return state_ != nullptr; }

const std::string& GifCapture::path() const {
    static const std::string none;
    return state_ ? state_->path : none;
}

bool GifCapture::open(const std::string& flag, const std::string& path, int scale, std::string& error) {
    discard();
    auto s = std::make_unique<State>();
    s->flag = flag;
    s->path = path;
    s->scale = std::clamp(scale, 1, maxScale);
    if (!s->file.open(flag, path, error)) return false;
    state_ = std::move(s);
    return true;
}

bool GifCapture::frame(const uint8_t* pixels, const uint16_t* palette565, uint32_t ms, std::string& error) {
    if (!state_) return true;
    State& s = *state_;
    if (s.failed) {
        error = s.writeError;
        return false;
    }
    if (s.frames == 0) {
        s.firstMs = ms;
        std::copy_n(palette565, colours, s.globalPalette.begin());
        int code = 0;
        s.gif = EGifOpen(&s, &State::writeOut, &code);
        if (!s.gif) return (s.failed = true, s.gifFailed(code, error));
        EGifSetGifVersion(s.gif, true);
        ColorMapObject* map = colourMap(s.globalPalette.data(), colours);
        // The application extension that makes viewers loop the clip forever.
        static const GifByteType loop[3] = {1, 0, 0};
        const bool ok = map && EGifPutScreenDesc(s.gif, width * s.scale, height * s.scale, 8, 0, map) != GIF_ERROR &&
                        EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
                        EGifPutExtensionBlock(s.gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
                        EGifPutExtensionBlock(s.gif, 3, loop) != GIF_ERROR &&
                        EGifPutExtensionTrailer(s.gif) != GIF_ERROR;
        GifFreeMapObject(map);
        if (!ok) return (s.failed = true, s.gifFailed(s.gif->Error, error));
        s.coder = std::make_unique<Coder>(s.scale);
    } else {
        s.lastInterval = ms - s.lastMs;
    }
    s.lastMs = ms;
    ++s.frames;
    if (s.anyShown && sameColours(*s.shown, pixels, palette565)) return true;  // the frame before lasts longer
    Frame& now = *s.spare;
    std::memcpy(now.pixels.data(), pixels, now.pixels.size());
    std::copy_n(palette565, colours, now.palette.begin());

    // The frame before this one now knows when it ends.
    if (s.pending && !s.writePending(ms, error)) return (s.failed = true, false);
    State::Pending coded;
    if (!s.code(s.anyShown ? s.shown.get() : nullptr, now, coded))
        return (s.failed = true, s.gifFailed(E_GIF_ERR_NOT_ENOUGH_MEM, error));
    s.pending = std::move(coded);
    std::swap(s.shown, s.spare);
    s.anyShown = true;
    return true;
}

bool GifCapture::finish(std::string& error) {
    if (!state_) return true;
    State& s = *state_;
    bool ok = !s.failed;
    if (!ok) error = s.writeError;
    if (ok && s.frames == 0) {
        error = "voran: " + s.flag + ": no frame was shown, so '" + s.path + "' was not written";
        ok = false;
    }
    if (ok && s.pending) ok = s.writePending(s.lastMs + s.lastInterval, error);
    if (ok) {
        s.closeGif();  // the trailer
        ok = s.writeError.empty() && s.file.commit(error);
        if (!s.writeError.empty()) error = s.writeError;
    }
    if (!ok) s.failed = true;
    discard();
    return ok;
}

void GifCapture::discard() {
    if (!state_) return;
    state_->failed = true;  // nothing more reaches the file
    state_->closeGif();
    state_->file.discard();
    state_.reset();
}

}  // namespace Handheld::Host
