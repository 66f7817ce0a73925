#pragma once

#include "core/run_state.h"
#include "wad/wad_file.h"

namespace lvlshift
{

// Ends the run for the DOOM I shareware IWAD, and for any other IWAD without /I.
void guardIwad(RunState& state, WadFile& wad);

} // namespace lvlshift
