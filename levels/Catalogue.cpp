// The level catalogue: which picture, palette and credit each level shows.
#include "Levels.h"

namespace {

const char DefaultCredit[] = "by @tarvo";

const LevelEntry Catalogue[LevelCount] = {
    {&Level0, Level0_pal, "Art by @tarvo"},
    {&Level1, Level1_pal, "by @Morvel"},
    {&Level2, Level2_pal, "by @osmeri"},
    {&Level3, Level3_pal, "by ZUL"},
    {&Level4, Level4_pal, "by dorvin_quale"},
    {&Level5, Level5_pal, DefaultCredit},
    {&Level6, Level6_pal, "by Kess"},
    {&Level7, Level7_pal, DefaultCredit},
};

}  // namespace

const LevelEntry* FindLevel(int level) {
    // One unsigned comparison turns away negative levels as well.
    if (static_cast<unsigned>(level) > LevelCount - 1) return nullptr;
    return &Catalogue[level];
}
