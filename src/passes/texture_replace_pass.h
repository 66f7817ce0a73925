#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// Matches every SIDEDEFS record of every level against the rules and hands each changed
// record to the session with its "#R " journal record.
void replaceWallTextures(RunState& state, EditSession& session);

} // namespace lvlshift
