// Snapshot files: the whole running game saved by --save-state and the
// window's F5, and read back by --load-state and F9. A file is checked whole
// before the game is touched, and written as OutputFile writes, so that it
// appears complete or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Handheld::Host {

// Reads the snapshot at `path` and checks it against this build. `flag`
// begins each message ("voran: --load-state: 'a.state' is a truncated snapshot").
bool readStateFile(const std::string& flag, const std::string& path, std::vector<uint8_t>& out, std::string& error);

// The game as it is now, as a snapshot.
std::vector<uint8_t> takeSnapshot();

// Where F5 saves and F9 loads: $XDG_STATE_HOME/voran/quick.state, or
// ~/.local/state/voran/quick.state. Empty with a message when neither
// XDG_STATE_HOME nor HOME is set.
std::string quickSlotPath(std::string& error);

}  // namespace Handheld::Host
