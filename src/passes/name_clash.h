#pragma once

#include "core/run_state.h"
#include "wad/wad_file.h"

#include <cstdint>
#include <string_view>

namespace lvlshift
{

// Whether an entry of the directory other than the one at `self` already has `name` (as an
// engine compares names: up to the first character a name cannot hold, without regard to
// case), counting the names this run gave. A rename to such a name would leave two entries
// that no restore could tell apart.
bool directoryHoldsName(RunState& state, WadFile& wad, std::string_view name, std::int32_t self);

} // namespace lvlshift
