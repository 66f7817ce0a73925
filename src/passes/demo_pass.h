#pragma once

#include "run/run_state.h"

namespace lvlshift
{

// Gives DEMO1 to DEMO3 their dummy names (or back) and reports what each demo holds.
void renameDemos(RunState& state);

} // namespace lvlshift
