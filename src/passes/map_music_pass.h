#pragma once

#include "run/run_state.h"

namespace lvlshift
{

// Renames the map markers and works out the warp target of the launcher.
void renameMaps(RunState& state);
void renameMusic(RunState& state);

} // namespace lvlshift
