#pragma once

#include "run/run_state.h"

#include <string>

namespace lvlshift
{

std::string buildLaunchCommand(const RunState& state);
// Writes the .BAT that starts the game at the lowest level, unless one exists already.
void writeLauncher(RunState& state);
// The part of wadPath after its last backslash.
std::string fileNameOf(const std::string& wadPath);

} // namespace lvlshift
