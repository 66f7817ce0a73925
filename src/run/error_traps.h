#pragma once

#include "platform/files.h"
#include "run/run_state.h"

#include <string_view>

namespace lvlshift
{

void armTrap(RunState& state, Trap trap);
// Hands a failed operation to the trap in force, which may end the run (RunEnded); when it
// returns, the operation is to be taken as not done.
void reportFailure(RunState& state, platform::FailureKind kind, std::string_view subject = {});
// A journal that cannot be written while the WAD is being changed ends the run at once:
// a change that is not in the journal could not be undone.
void reportJournalFailure(RunState& state, platform::FailureKind kind);
// After SIGINT or SIGTERM: the journal and the WAD writes it covers go out, then the run ends.
void endIfInterrupted(RunState& state);

} // namespace lvlshift
