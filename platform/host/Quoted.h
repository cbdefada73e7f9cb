// How the host's messages show what the user gave them (a flag's value, a
// path): in single quotes, every byte that is not printable escaped as the
// shared Text shows it (\r, \t, \xNN), and cut short with "..." past 200
// characters, so that each message stays one short printable line.
#pragma once

#include <string>
#include <string_view>

namespace Handheld::Host {

std::string inQuotes(std::string_view text);

}  // namespace Handheld::Host
