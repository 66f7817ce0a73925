#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// Renames the map markers and works out the warp target of the launcher.
void renameMaps(RunState& state, EditSession& session);
void renameMusic(RunState& state, EditSession& session);

} // namespace lvlshift
