#pragma once
// A digest of the game's state at the end of a run (`--state-hash`): two runs with the same
// seed and inputs must print the same line.
#include <string>

namespace app {

/// Hex digest of the preference store (keys holding wall-clock values left out) and of the
/// fighters' positions in the last frame.
std::string StateHash();

}  // namespace app
