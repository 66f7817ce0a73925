#pragma once

#include "core/run_state.h"
#include "data/edit_session.h"

#include <string>
#include <string_view>

namespace lvlshift
{

// A patch name as the scan matched it: blanks gone, upper case, cut after the last allowed
// character.
std::string cleanPatchName(std::string_view field);
void renamePatches(RunState& state, EditSession& session);

} // namespace lvlshift
