#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// Gives DEMO1 to DEMO3 their dummy names (or back) and reports what each demo holds.
void renameDemos(RunState& state, EditSession& session);

} // namespace lvlshift
