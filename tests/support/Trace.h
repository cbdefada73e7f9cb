// Reads the voran program's trace lines back into structs, and builds input
// scripts, so that end-to-end tests can drive the real program and check
// what every frame did.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BoardText.h"
#include "RunVoran.h"

struct TraceTile {
    int id = 0;
    float x = 0, y = 0, speed = 0, angle = 0;
};

struct FrameState {
    long frame = 0;
    int ssm = 0, FrameCount = 0, LevelActive = 0, PlayerMoves = 0, Score = 0, ShuffleCount = 0, menuItem = 0;
    bool HighlightNumbers = false;
    int TextColor = 0;
    std::optional<std::string> AuthorActive;
    std::array<TraceTile, 16> tiles{};

    int blank() const {
        for (int i = 0; i < 16; ++i)
            if (tiles[static_cast<size_t>(i)].id == 15) return i;
        return -1;
    }
    std::string board() const {
        return boardText([this](int i) { return tiles[static_cast<size_t>(i)].id; });
    }
};

// Parses one line of the trace format; the keys come in a fixed order.
inline FrameState parseTraceLine(const std::string& line) {
    FrameState s;
    auto number = [&](const char* key) -> long {
        std::string k = "\"";
        k += key;
        k += "\":";
        const size_t at = line.find(k);
        if (at == std::string::npos) return -999999;
        return std::strtol(line.c_str() + at + k.size(), nullptr, 10);
    };
    s.frame = number("frame");
    s.ssm = static_cast<int>(number("ssm"));
    s.FrameCount = static_cast<int>(number("FrameCount"));
    s.LevelActive = static_cast<int>(number("LevelActive"));
    s.PlayerMoves = static_cast<int>(number("PlayerMoves"));
    s.Score = static_cast<int>(number("Score"));
    s.ShuffleCount = static_cast<int>(number("ShuffleCount"));
    s.menuItem = static_cast<int>(number("menuItem"));
    s.TextColor = static_cast<int>(number("TextColor"));
    s.HighlightNumbers = line.find("\"HighlightNumbers\":true") != std::string::npos;
    const std::string ak = "\"AuthorActive\":";
    const size_t a = line.find(ak) + ak.size();
    if (line.compare(a, 4, "null") != 0) {
        const size_t end = line.find('"', a + 1);
        s.AuthorActive = line.substr(a + 1, end - a - 1);
    }
    const size_t t = line.find("\"tiles\":[") + 9;
    const char* p = line.c_str() + t;
    for (auto& tile : s.tiles) {
        while (*p && *p != '[') ++p;
        char* e = nullptr;
        tile.id = static_cast<int>(std::strtol(p + 1, &e, 10));
        tile.x = std::strtof(e + 1, &e);
        tile.y = std::strtof(e + 1, &e);
        tile.speed = std::strtof(e + 1, &e);
        tile.angle = std::strtof(e + 1, &e);
        p = e;
    }
    return s;
}

inline std::vector<FrameState> readTrace(const std::filesystem::path& p) {
    std::vector<FrameState> out;
    for (const auto& line : readLines(p)) out.push_back(parseTraceLine(line));
    return out;
}

// An input script built frame by frame. press() holds buttons for one frame
// and releases them in the next; hold() keeps them down until the next entry.
class Script {
public:
    explicit Script(uint32_t seed) : seed_(seed) {}
    Script& hold(long frame, const std::string& buttons) {
        std::string& line = lines_[frame];
        if (buttons.empty()) {
            line = "-";
        } else {
            line = buttons;
        }
        return *this;
    }
    Script& press(long frame, const std::string& buttons) {
        hold(frame, buttons);
        if (!lines_.count(frame + 1)) lines_[frame + 1].assign(1, '-');
        return *this;
    }
    std::string text() const {
        std::ostringstream os;
        os << "seed " << seed_ << "\n";
        for (const auto& [f, b] : lines_) os << f << ' ' << b << '\n';
        return os.str();
    }
    uint32_t seed() const { return seed_; }

private:
    uint32_t seed_;
    std::map<long, std::string> lines_;
};

// The buttons that undo a shuffle, read from the trace of its frames
// (first .. last inclusive), with the steps the shuffle itself undid left
// out: the blank walks back along the path it took.
inline std::vector<char> undoShuffle(const std::vector<FrameState>& trace, long first, long last) {
    std::vector<int> path = {trace[static_cast<size_t>(first - 1)].blank()};
    for (long k = first; k <= last; ++k) {
        const int cell = trace[static_cast<size_t>(k)].blank();
        if (path.size() >= 2 && path[path.size() - 2] == cell) {
            path.pop_back();
        } else {
            path.push_back(cell);
        }
    }
    std::vector<char> buttons;
    for (size_t i = path.size() - 1; i > 0; --i) {
        const int a = path[i], b = path[i - 1];
        buttons.push_back(b == a + 4 ? 'U' : b == a - 4 ? 'D' : b == a + 1 ? 'L' : 'R');
    }
    return buttons;
}

// Runs the program headless over `frames` frames with the script and returns
// every frame's state; dumps go to `dumpDir` when it is given.
inline std::vector<FrameState> play(const Script& script, long frames, const std::string& dumpDir = "",
                                    const std::string& dumpFrames = "") {
    TempDir dir;
    writeFile(dir / "input.txt", script.text());
    std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input", (dir / "input.txt").string(),
                                     "--trace", (dir / "trace.jsonl").string()};
    if (!dumpDir.empty()) {
        args.insert(args.end(), {"--dump", dumpDir});
        if (!dumpFrames.empty()) args.insert(args.end(), {"--dump-frames", dumpFrames});
    }
    const RunResult r = runVoran(args);
    if (r.status != 0) return {};
    return readTrace(dir / "trace.jsonl");
}
