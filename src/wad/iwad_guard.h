#pragma once

#include "run/run_state.h"

namespace lvlshift
{

// Ends the run for the DOOM I shareware IWAD, and for any other IWAD without /I.
void guardIwad(RunState& state);

} // namespace lvlshift
