// Names for screenshots: voran-YYYYMMDD-HHMMSS.png in local time, with -2,
// -3, ... added when several are taken within one second, so that none
// overwrites another.
#pragma once

#include <ctime>
#include <filesystem>

namespace Handheld::Desktop {

std::filesystem::path screenshotPath(const std::filesystem::path& dir, std::time_t when);

}  // namespace Handheld::Desktop
