// Definitions of the game's globals with their power-on values, and the
// trace watches that let the test front ends follow them frame by frame.
#include "Globals.h"

#include "Handheld.h"
#include "Levels.h"

#include <cstring>

#include <iterator>

uint8_t ssm = 0;
uint16_t FrameCount = 0;
int8_t LevelActive = 0;
uint16_t PlayerMoves = 0;
uint16_t Score = 0;
uint8_t ShuffleCount = 0;
uint8_t menuItem = 0;
bool HighlightNumbers = false;
int8_t TextColor = 7;
const char* AuthorActive = nullptr;
const char* Menus[4] = {"Back", "Title screen", "Select level", "Shuffle"};
const char* Info =
    "Voran is the remake of the classic 15-puzzle.\r\n"
    "Purpose of the game:slide all tiles in order.\r\n"
    "Press B to highlight.\r\n"
    "\r\n"
    "Have fun.";

namespace {

using Handheld::Trace::Field;
using Handheld::Trace::Writer;

// Registered in this order, which is the order of the keys in a trace line.
const Field traceSsm("ssm", [](Writer& w) { w.integer(ssm); });
const Field traceFrameCount("FrameCount", [](Writer& w) { w.integer(FrameCount); });
const Field traceLevel("LevelActive", [](Writer& w) { w.integer(LevelActive); });
const Field traceMoves("PlayerMoves", [](Writer& w) { w.integer(PlayerMoves); });
const Field traceScore("Score", [](Writer& w) { w.integer(Score); });
const Field traceShuffle("ShuffleCount", [](Writer& w) { w.integer(ShuffleCount); });
const Field traceMenu("menuItem", [](Writer& w) { w.integer(menuItem); });
const Field traceHighlight("HighlightNumbers", [](Writer& w) { w.boolean(HighlightNumbers); });
const Field traceTextColor("TextColor", [](Writer& w) { w.integer(TextColor); });
const Field traceAuthor("AuthorActive", [](Writer& w) { w.text(AuthorActive); });
// The screens by ssm, as the frame measurements name them.
constexpr const char* screenNames[] = {"title", "set-up", "play", "menu", "level complete", "outro", "final screen"};
const Handheld::Trace::ScreenLabel screenLabel([] { return ssm < std::size(screenNames) ? screenNames[ssm] : "unknown"; });

const Field traceTiles("tiles", [](Writer& w) {
    w.beginArray();
    for (const Tile& t : tiles) {
        w.beginArray();
        w.integer(t.id);
        w.real(t.x);
        w.real(t.y);
        w.real(t.speed);
        w.real(t.angle);
        w.endArray();
    }
    w.endArray();
});

// What a snapshot keeps of the game. Menus and Info are never changed, so
// they are not state. The credit is kept as the level whose catalogue entry
// it is, and each tile as its fields one after the other.
using StateField = Handheld::State::Field;

const StateField stateSsm("ssm", ssm);
const StateField stateFrameCount("FrameCount", FrameCount);
const StateField stateLevel("LevelActive", LevelActive);
const StateField stateMoves("PlayerMoves", PlayerMoves);
const StateField stateScore("Score", Score);
const StateField stateShuffle("ShuffleCount", ShuffleCount);
const StateField stateMenu("menuItem", menuItem);
const StateField stateHighlight("HighlightNumbers", HighlightNumbers);
const StateField stateTextColor("TextColor", TextColor);
const StateField stateAuthor(
    "AuthorActive", 1,
    [](uint8_t* out) {
        int level = 0;
        while (level < LevelCount && FindLevel(level)->credit != AuthorActive) ++level;
        // No credit drawn yet is 255; every credit the game draws is a level's.
        out[0] = static_cast<uint8_t>(level < LevelCount ? level : 255);
    },
    [](const uint8_t* in, bool apply) {
        if (in[0] >= LevelCount && in[0] != 255) return false;
        if (apply) AuthorActive = in[0] == 255 ? nullptr : FindLevel(in[0])->credit;
        return true;
    });

constexpr uint16_t tileBytes = 2 + 4 * 4;
const StateField stateTiles(
    "tiles", 16 * tileBytes,
    [](uint8_t* out) {
        for (const Tile& t : tiles) {
            std::memcpy(out, &t.id, 1);
            std::memcpy(out + 1, &t.color, 1);
            std::memcpy(out + 2, &t.x, 4);
            std::memcpy(out + 6, &t.y, 4);
            std::memcpy(out + 10, &t.speed, 4);
            std::memcpy(out + 14, &t.angle, 4);
            out += tileBytes;
        }
    },
    [](const uint8_t* in, bool apply) {
        // The ids pick the level's tile pictures. (Before the first level
        // is set up every cell holds 0, so they need not be a permutation.)
        for (int i = 0; i < 16; ++i)
            if (in[i * tileBytes] > 15) return false;
        if (!apply) return true;
        for (Tile& t : tiles) {
            std::memcpy(&t.id, in, 1);
            std::memcpy(&t.color, in + 1, 1);
            std::memcpy(&t.x, in + 2, 4);
            std::memcpy(&t.y, in + 6, 4);
            std::memcpy(&t.speed, in + 10, 4);
            std::memcpy(&t.angle, in + 14, 4);
            in += tileBytes;
        }
        return true;
    });

}  // namespace
