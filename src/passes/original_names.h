#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// Restore: the directory names the journal kept byte for byte ("#N " records) go back in
// place, over what the name tables gave back. Only entries of the directory are touched.
void restoreOriginalNames(RunState& state, EditSession& session);

} // namespace lvlshift
