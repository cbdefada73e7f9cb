// Names for screenshots and GIF captures: voran-YYYYMMDD-HHMMSS.png (or
// .gif) in local time, with -2, -3, ... added when several are taken within
// one second, so that none overwrites another.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace Handheld::Desktop {

std::filesystem::path screenshotPath(const std::filesystem::path& dir, std::time_t when,
                                     const std::string& extension = ".png");

}  // namespace Handheld::Desktop
