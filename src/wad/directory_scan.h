#pragma once

#include "core/run_state.h"
#include "model/level_names.h"
#include "wad/wad_file.h"

namespace lvlshift
{

// The directory as the run sees it: read from the file the first time it is wanted, under the
// WAD's report (a read that fails ends the run with it), and kept with every
// rename the run makes.
const WadDirectory& directoryOf(RunState& state, WadFile& wad);

// The one pass over the directory: map markers with their level lumps, music, demos with
// their headers, and the directory entry of each patch rule.
void scanDirectory(RunState& state, WadFile& wad);

// A name as the scan compares it: blanks removed at both ends, upper case, cut after the
// last allowed character.
std::string entryKey(std::string_view name);

} // namespace lvlshift
