#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// The journal, backup and launcher are found by the WAD's base name. Before anything is
// made or changed, ends the run when they may belong to another WAD: another file here
// bears the WAD's name in other letter case, or the journal names another WAD. Holds the
// journal under its shared lock from here on.
void claimDerivedFiles(RunState& state, EditSession& session);

} // namespace lvlshift
