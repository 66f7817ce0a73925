#include "run/shared_files.h"

#include "data/journal.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "run/command_line.h"

namespace lvlshift
{

void claimDerivedFiles(RunState& state, EditSession& session)
{
    if (platform::hasCaseVariant(state.wadPath))
    {
        platform::printErrorLine("ERROR: Another file here has this WAD's name in other letter "
                                 "case! Rename one of them.");
        throw RunEnded{1};
    }
    // Locked before it is read: what is read then stays until the run ends, or until this
    // run truncates it (/Y).
    session.holdJournal(hasOption(state.optionLine, 'Y') && !state.options.restore);
    if (const auto owner = journalWadName(state.journalPath);
        owner && !sameWadFileName(*owner, state.wadPath))
    {
        platform::printErrorLine("ERROR: The journal belongs to another WAD! Rename one of them.");
        throw RunEnded{1};
    }
}

} // namespace lvlshift
