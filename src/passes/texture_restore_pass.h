#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

#include <string_view>

namespace lvlshift
{

// Rewrites the SIDEDEFS records that the journal's "#R " lines name, with the rules read
// from the same journal: back to DOOM I in a restore, forward again in a replay.
void restoreWallTextures(RunState& state, EditSession& session);
// Whether a field that the journal's "#R " lines mark still holds what the conversion wrote
// there: a replay's walk through the records that writes and shows nothing. replay is the
// state a replay of the journal would have once its rules are loaded and the directory is
// scanned.
bool wallsHoldConversion(RunState& replay, EditSession& session);

// The record count a level shows at the end: the lump size over 30, rounded half to even.
std::int32_t roundedRecordCount(std::int32_t lumpSize);

} // namespace lvlshift
