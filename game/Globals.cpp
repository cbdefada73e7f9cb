// Definitions of the game's globals with their power-on values, and the
// trace watches that let the test front ends follow them frame by frame.
#include "Globals.h"

#include "Handheld.h"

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

}  // namespace
