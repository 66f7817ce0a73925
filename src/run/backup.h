#pragma once

#include "core/run_state.h"

namespace lvlshift
{

// Copies the WAD to its .DM1 once: an existing backup keeps the state before the first run.
void makeBackup(RunState& state);

} // namespace lvlshift
