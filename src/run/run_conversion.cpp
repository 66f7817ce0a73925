#include "run/run_conversion.h"

#include "core/error_traps.h"
#include "core/run_state.h"
#include "data/conversion_data.h"
#include "data/edit_session.h"
#include "data/journal.h"
#include "data/texture_order.h"
#include "passes/demo_pass.h"
#include "passes/map_music_pass.h"
#include "passes/original_names.h"
#include "passes/patch_pass.h"
#include "passes/texture_replace_pass.h"
#include "passes/texture_restore_pass.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "run/backup.h"
#include "run/command_line.h"
#include "run/elapsed_time.h"
#include "run/launcher.h"
#include "run/shared_files.h"
#include "wad/directory_scan.h"
#include "wad/iwad_guard.h"

#include <algorithm>
#include <memory>

namespace lvlshift
{

namespace
{

using platform::FailureKind;

// A journal whose read failed holds what it does not tell: it is never taken for one that
// holds nothing, or no closing record. One that could not be opened from the start (no
// regular file, no read permission) is judged as before, by the step that would write it.
JournalSummary finishedAsRead(JournalSummary summary, bool openedBefore = false)
{
    if (summary.failure != FailureKind::none && (summary.opened || openedBefore))
    {
        endForUnreadableJournal(summary.failure);
    }
    return summary;
}

// Whether the WAD's directory still holds one of the names.
bool directoryHolds(RunState& state, WadFile& wad, const std::vector<GivenName>& names)
{
    const auto& directory = directoryOf(state, wad);
    for (std::int32_t i = 0; i < directory.size(); ++i)
    {
        const std::string name = trimToLeadingRun(directory.entry(i).name);
        if (std::any_of(names.begin(), names.end(),
                        [&](const GivenName& given) { return given.name == name; }))
        {
            return true;
        }
    }
    return false;
}

// Whether a wall-texture field that the journal's records mark still holds what the
// conversion wrote (after /R /B, for one): a replay of the journal that changes nothing.
// summary is what the reading of the journal before told.
bool wallsHoldJournal(const RunState& state, EditSession& session, bool openedBefore,
                      const JournalSummary& summary)
{
    if (const auto kind = platform::probeRead(state.journalPath); kind != FailureKind::none)
    {
        if (openedBefore)
        {
            endForUnreadableJournal(kind);
        }
        return false;
    }
    auto replay = std::make_unique<RunState>(state);
    replay->options.quiet = true;
    replay->options.restore = false;
    replay->options.bypassTextures = false;
    replay->journalReplay = true;
    replay->dataPath = state.journalPath;
    loadConversionData(*replay);
    sortTextureRules(*replay);
    scanDirectory(*replay, session.wad());
    if (wallsHoldConversion(*replay, session))
    {
        return true;
    }
    // A journal without its closing record (a run that was stopped) does not tell whether
    // its conversion kept labels under /L: the walls are looked at both ways.
    if (!summary.finished)
    {
        replay->journalKeptLabels = !replay->journalKeptLabels;
        return wallsHoldConversion(*replay, session);
    }
    return false;
}

// Decided with the WAD locked, before the backup: nothing is written here.
void decideJournal(RunState& state, EditSession& session)
{
    state.judgingJournal = true;
    state.journalExists = true;
    state.journalReplay = false;
    const auto probe = platform::probeRead(state.journalPath);
    reportFailure(state, Report::journalTest, probe);
    // A journal read a moment ago that now fails to open is no journal without contents.
    const bool opened = probe == FailureKind::none;
    const bool fresh = hasOption(state.optionLine, 'Y');
    state.options.overwriteJournal = fresh;
    if (!state.journalExists)
    {
        return;
    }
    if (!fresh)
    {
        if (const auto summary = finishedAsRead(checkJournalFinished(state.journalPath), opened);
            summary.readable && !summary.finished)
        {
            // Replaying half a conversion would report success over a half-converted WAD.
            platform::printErrorLine(
                "ERROR: The journal is from an unfinished run! Restore with /R first.");
            throw RunEnded{1};
        }
        state.journalReplay = true;
        state.dataPath = state.journalPath;
        return;
    }
    // One reading gives the names the journal gave and its original names. A name a killed
    // restore left torn between the two is such a change too.
    const auto summary = finishedAsRead(summariseJournal(state.journalPath, &state), opened);
    const bool torn = holdsTornName(state, session.wad());
    state.originalNameLast = -1;
    if (torn || directoryHolds(state, session.wad(), summary.givenNames) ||
        wallsHoldJournal(state, session, opened, summary))
    {
        // A fresh journal would throw away the only record of changes still in the WAD.
        platform::printErrorLine(
            "ERROR: The journal holds changes still in the WAD! Restore with /R first.");
        throw RunEnded{1};
    }
}

void loadRules(RunState& state, EditSession& session)
{
    loadConversionData(state);
    sortTextureRules(state);
    if (session.journalActive())
    {
        session.write(texturesUsed(state));
    }
}

void runPasses(RunState& state, EditSession& session)
{
    const auto& options = state.options;
    guardIwad(state, session.wad());
    if (options.restore || state.journalReplay)
    {
        mendTornNames(state, session);
    }
    scanDirectory(state, session.wad());
    endIfInterrupted(state);
    state.warpTarget.clear();
    if (state.mapLast >= 0)
    {
        renameMaps(state, session);
    }
    if (state.musicLast >= 0)
    {
        renameMusic(state, session);
    }
    if (state.demoLast >= 0)
    {
        renameDemos(state, session);
    }
    if (!options.bypassTextures && (options.restore || state.journalReplay))
    {
        restoreWallTextures(state, session);
    }
    if (!options.restore && !options.bypassTextures && !state.journalReplay && state.mapLast >= 0 &&
        state.textureLast >= 0)
    {
        replaceWallTextures(state, session);
    }
    if (!options.bypassTextures && state.patchLast >= 0)
    {
        renamePatches(state, session);
    }
    if (options.restore)
    {
        restoreOriginalNames(state, session);
    }
    session.closeWad();
}

void run(RunState& state, EditSession& session, const platform::CommandTail& tail)
{
    parseCommandLine(state, tail);
    const auto& options = state.options;
    if (options.restore)
    {
        state.dataPath = state.journalPath;
    }
    if (!options.bypassTextures && !options.restore)
    {
        state.dataPath = dataFileName(state.commandLine, state.optionLine);
    }
    // The WAD is locked before anything else is decided: a second run on it changes no file.
    session.openWad();
    claimDerivedFiles(state, session);
    if (!options.restore)
    {
        decideJournal(state, session);
    }
    else if (options.bypassTextures)
    {
        // Without /B the names come with the rules, in the same read of the journal; with it
        // the original names come with the given ones.
        if (auto summary = finishedAsRead(summariseJournal(state.journalPath, &state));
            summary.readable)
        {
            state.givenNames = std::move(summary.givenNames);
            state.givenNamesKnown = true;
        }
    }
    state.judgingJournal = false;
    makeBackup(state);
    endIfInterrupted(state);
    state.startTime = platform::timeOfDay();
    if (state.journalActive())
    {
        session.createJournal();
    }
    if (!options.bypassTextures)
    {
        loadRules(state, session);
    }
    else if (state.journalReplay)
    {
        // /B reads no rules; the original names still mend torn ones. A restore has them
        // from its first reading.
        loadOriginalNames(state);
    }
    endIfInterrupted(state);
    runPasses(state, session);
    writeLauncher(state, session);
    session.closeJournal();
    if (!options.quiet)
    {
        platform::print(state.wadPath + "...converted in ");
        platform::printLine(elapsedTimeText(state.startTime, platform::timeOfDay()));
    }
}

} // namespace

int runConversion(const platform::CommandTail& commandTail)
{
    // The tables make the state large: it lives on the heap, not on the stack.
    auto state = std::make_unique<RunState>();
    auto session = std::make_unique<EditSession>(*state);
    int status = 0;
    try
    {
        run(*state, *session, commandTail);
    }
    catch (const RunEnded& ended)
    {
        status = ended.status;
        session->abandon(ended.interrupted);
        if (ended.interrupted)
        {
            platform::printErrorLine(session->wadChanged()
                                         ? "ERROR: Conversion interrupted! Restore with /R."
                                         : "ERROR: Conversion interrupted! Nothing was changed.");
        }
    }
    platform::finishConsole();
    return status;
}

} // namespace lvlshift
