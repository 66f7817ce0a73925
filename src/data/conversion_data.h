#pragma once

#include "core/run_state.h"

#include <string_view>

namespace lvlshift
{

// Reads the texture and patch rules from dataPath (the data file, or the journal in a
// restore or replay). A missing file ends the run, as does one that cannot be opened.
void loadConversionData(RunState& state);

// The journal's original names alone ("#N " records), for a restore or replay that reads no
// rules from it (/B). A journal that cannot be opened gives none; one whose read fails ends
// the run, as its names are then not known.
void loadOriginalNames(RunState& state);

// One rule line into the tables; lines that are not rule lines are passed over.
void takeRuleLine(RunState& state, std::string_view line);

} // namespace lvlshift
