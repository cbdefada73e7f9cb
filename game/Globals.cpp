// Definitions of the game's globals with their power-on values, and the
// trace watches that let the test front ends follow them frame by frame.
#include "Globals.h"

#include "Handheld.h"
#include "Levels.h"

#include <cmath>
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

// What a snapshot keeps of the game, and the values the game can reach in
// each, which are all that a snapshot may hold. Menus and Info are never
// changed, so they are not state. The credit is kept as the level whose
// catalogue entry it is, and each tile as its fields one after the other.
using StateField = Handheld::State::Field;

// The seven screens; the levels and the final screen's 8; the set-up's
// shuffle of the last level at most; the menu's four rows; the one colour
// that DrawLevel gives the numbers. The counters take every value (they
// wrap on long sessions).
const StateField stateSsm("ssm", ssm, uint8_t{0}, uint8_t{6});
const StateField stateFrameCount("FrameCount", FrameCount, uint16_t{0}, uint16_t{0xFFFF});
const StateField stateLevel("LevelActive", LevelActive, int8_t{0}, int8_t{LevelCount});
const StateField stateMoves("PlayerMoves", PlayerMoves, uint16_t{0}, uint16_t{0xFFFF});
const StateField stateScore("Score", Score, uint16_t{0}, uint16_t{0xFFFF});
const StateField stateShuffle("ShuffleCount", ShuffleCount, uint8_t{0}, uint8_t{LevelCount * 20});
const StateField stateMenu("menuItem", menuItem, uint8_t{0}, uint8_t{3});
const StateField stateHighlight("HighlightNumbers", HighlightNumbers, false, true);
const StateField stateTextColor("TextColor", TextColor, int8_t{7}, int8_t{7});
// The final screen's level is past the last one, and it stays so only into
// the menu and the title that the final screen leads to, whose first frame
// puts it back; every final screen comes with it. The shuffle runs only in
// play, from the set-up's (level + 1) * 20 moves down.
const Handheld::State::Rule ruleLevelOnScreen("LevelActive and ssm", [] {
    using Handheld::State::incoming;
    const auto level = incoming<int8_t>("LevelActive");
    const auto screen = incoming<uint8_t>("ssm");
    if (screen == 6) return level == LevelCount;
    return level < LevelCount || screen == 0 || screen == 3;
});
const Handheld::State::Rule ruleShuffleInPlay("ShuffleCount, LevelActive and ssm", [] {
    using Handheld::State::incoming;
    const auto shuffle = incoming<uint8_t>("ShuffleCount");
    return shuffle == 0 ||
           (incoming<uint8_t>("ssm") == 2 && shuffle <= (incoming<int8_t>("LevelActive") + 1) * 20);
});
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
        // The ids are a permutation of 0..15, each record's colour its id
        // (InitTiles sets both, and moves carry whole records), or every
        // byte is 0 as before the first level is set up. The motion is
        // within the outro's reach (Globals.h).
        bool zero = true;
        for (int i = 0; i < 16 * tileBytes; ++i) zero = zero && in[i] == 0;
        if (zero) return true;
        unsigned seen = 0;
        for (int i = 0; i < 16; ++i) {
            const uint8_t* t = in + i * tileBytes;
            if (t[0] > 15 || t[1] != t[0]) return false;
            seen |= 1u << t[0];
            float x, y, speed, angle;
            std::memcpy(&x, t + 2, 4);
            std::memcpy(&y, t + 6, 4);
            std::memcpy(&speed, t + 10, 4);
            std::memcpy(&angle, t + 14, 4);
            // Written so that NaN fails each test.
            if (!(std::fabs(x) <= TileReachPixels && std::fabs(y) <= TileReachPixels)) return false;
            if (!(speed >= 0 && speed <= TileReachSpeed && std::fabs(angle) <= TileReachAngle)) return false;
        }
        if (seen != 0xFFFF) return false;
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

// The board before the first set-up (every byte 0) is the title's and the
// set-up's own, whose frame fills it: every other screen comes after one.
const Handheld::State::Rule ruleBoardSetUp("tiles and ssm", [] {
    const uint8_t* board = Handheld::State::incomingBytes("tiles", 16 * tileBytes);
    bool zero = true;
    for (int i = 0; i < 16 * tileBytes; ++i) zero = zero && board[i] == 0;
    return !zero || Handheld::State::incoming<uint8_t>("ssm") <= 1;
});

}  // namespace
