#include "run/backup.h"

#include "platform/console.h"
#include "platform/files.h"
#include "run/command_line.h"
#include "run/error_traps.h"

namespace lvlshift
{

void makeBackup(RunState& state)
{
    auto& options = state.options;
    options.noBackup = hasOption(state.optionLine, 'N') || options.restore;
    if (options.noBackup)
    {
        if (!options.quiet && !options.restore)
        {
            platform::printLine("INFO: Bypassing PWAD file backup!!");
        }
        return;
    }
    state.backupPath = baseName(state.wadPath) + ".DM1";
    state.backupExists = true;
    reportFailure(state, platform::probeRead(state.backupPath), state.backupPath);
    if (state.backupExists)
    {
        if (!options.quiet)
        {
            platform::printLine("File " + state.wadPath + " has already been backed up to " +
                                state.backupPath);
        }
        return;
    }
    if (!options.quiet)
    {
        platform::printLine("Backing up " + state.wadPath + " to " + state.backupPath);
    }
    // A failed copy goes unnoticed here: the run goes on, and a later run tries again.
    platform::copyFile(state.wadPath, state.backupPath);
}

} // namespace lvlshift
