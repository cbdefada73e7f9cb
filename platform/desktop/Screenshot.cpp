// Screenshot file names (see Screenshot.h).
#include "Screenshot.h"


namespace Handheld::Desktop {

std::filesystem::path screenshotPath(const std::filesystem::path& dir, std::time_t when, const std::string& extension) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    // With a four-digit year the stamp takes 21 characters and a terminator.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "voran-%Y%m%d-%H%M%S", &local);
    std::filesystem::path path = dir / (std::string(stamp) + extension);
    // Given an error code, exists() returns false on failure instead of throwing, so the loop ends
    // and the current candidate is returned.
    std::error_code ignored;
    for (int n = 2; std::filesystem::exists(path, ignored); ++n)
        path = dir / (std::string(stamp) + "-" + std::to_string(n) + extension);
    return path;
}

}  // namespace Handheld::Desktop
