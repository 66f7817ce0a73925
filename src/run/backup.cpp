#include "run/backup.h"

#include "core/error_traps.h"
#include "platform/console.h"
#include "platform/files.h"
#include "run/command_line.h"

namespace lvlshift
{

namespace
{

[[noreturn]] void backupCannotBeMade()
{
    platform::printErrorLine("ERROR: Backup can't be made!");
    throw RunEnded{1};
}

} // namespace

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
    if (platform::sameFile(state.wadPath, state.backupPath))
    {
        // Converting it would change the only copy while telling the user it is backed up.
        platform::printErrorLine(
            "ERROR: The WAD is its own backup file! Copy it to another name first.");
        throw RunEnded{1};
    }
    const auto existing = platform::backupState(state.backupPath);
    state.backupExists = existing != platform::BackupState::absent;
    // Only a file that can hold a copy of the WAD counts as its backup: a directory, a link
    // or an empty file under the name would let the run go on without one.
    if (existing == platform::BackupState::unusable)
    {
        backupCannotBeMade();
    }
    if (existing == platform::BackupState::usable)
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
    if (platform::makeBackupCopy(state.wadPath, state.backupPath) != platform::FailureKind::none)
    {
        endIfInterrupted(state); // a copy stopped by the user is no failure of the disk
        backupCannotBeMade();
    }
    state.backupExists = true;
    state.backupMade = true;
}

} // namespace lvlshift
