#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

namespace lvlshift
{

// Restore: the directory names the journal kept byte for byte ("#N " records) go back in
// place, over what the name tables gave back. Only entries of the directory are touched.
void restoreOriginalNames(RunState& state, EditSession& session);

// Restore and replay, before the directory is scanned: an entry whose name a killed write
// left torn at a page, partly its original and partly the name the conversion gave it, gets
// its original back. A torn marker would hide its level from the scan, which would then put
// every later level's records into the level before.
void mendTornNames(RunState& state, EditSession& session);
// Whether the directory holds such a torn name of the journal's original names (read by
// loadOriginalNames): a change of the journal's still in the WAD.
bool holdsTornName(RunState& state, WadFile& wad);

} // namespace lvlshift
