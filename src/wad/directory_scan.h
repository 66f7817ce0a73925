#pragma once

#include "core/run_state.h"
#include "wad/wad_file.h"

namespace lvlshift
{

// The one pass over the directory: map markers with their level lumps, music, demos with
// their headers, and the directory entry of each patch rule.
void scanDirectory(RunState& state, WadFile& wad);

// A name as the scan compares it: blanks removed at both ends, upper case, cut after the
// last allowed character.
std::string entryKey(std::string_view name);

} // namespace lvlshift
