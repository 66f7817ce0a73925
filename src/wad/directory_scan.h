#pragma once

#include "run/run_state.h"

namespace lvlshift
{

// The one pass over the directory: map markers with their level lumps, music, demos with
// their headers, and the directory entry of each patch rule.
void scanDirectory(RunState& state);

// A name as the scan compares it: blanks removed at both ends, upper case, cut after the
// last allowed character.
std::string entryKey(std::string_view name);

} // namespace lvlshift
