#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

#include <string>

namespace lvlshift
{

std::string buildLaunchCommand(const RunState& state);
// Writes the .BAT that starts the game at the lowest level, unless one exists already.
void writeLauncher(RunState& state, EditSession& session);

} // namespace lvlshift
