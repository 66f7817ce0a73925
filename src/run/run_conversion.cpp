#include "run/run_conversion.h"

#include "data/conversion_data.h"
#include "data/journal.h"
#include "data/texture_order.h"
#include "passes/demo_pass.h"
#include "passes/map_music_pass.h"
#include "passes/patch_pass.h"
#include "passes/texture_replace_pass.h"
#include "passes/texture_restore_pass.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "run/backup.h"
#include "run/command_line.h"
#include "run/elapsed_time.h"
#include "run/error_traps.h"
#include "run/launcher.h"
#include "run/run_state.h"
#include "wad/directory_scan.h"
#include "wad/iwad_guard.h"

#include <memory>

namespace lvlshift
{

namespace
{

using platform::FailureKind;

void decideJournal(RunState& state)
{
    armTrap(state, Trap::journalTest);
    state.journalExists = true;
    state.journalReplay = false;
    reportFailure(state, platform::probeRead(state.journalPath), state.journalPath);
    if (!state.journalExists || hasOption(state.optionLine, 'Y'))
    {
        state.options.overwriteJournal = hasOption(state.optionLine, 'Y');
        openJournal(state);
        state.wadFileName = fileNameOf(state.wadPath);
        writeJournalHeader(state);
        flushJournal(state);
        return;
    }
    state.journalReplay = true;
    state.dataPath = state.journalPath;
}

void loadRules(RunState& state)
{
    armTrap(state, Trap::dataFile);
    loadConversionData(state);
    armTrap(state, Trap::none);
    buildLetterIndex(state);
    if (state.journalActive())
    {
        writeTexturesUsed(state);
        flushJournal(state);
    }
}

// A header that is cut short, or a directory that does not lie inside the file, makes every
// offset in it meaningless: nothing is read or written through it.
bool directoryIsSound(const RunState& state, std::size_t headerBytes)
{
    const auto& header = state.header;
    if (headerBytes < headerSize || header.lumpCount < 0)
    {
        return false;
    }
    if (header.lumpCount == 0)
    {
        return true;
    }
    return header.directoryOffset >= static_cast<std::int32_t>(headerSize) &&
           static_cast<std::int64_t>(header.directoryOffset) +
                   16 * static_cast<std::int64_t>(header.lumpCount) <=
               state.wad.fileSize();
}

void openWad(RunState& state)
{
    armTrap(state, Trap::wad);
    // Open read-only first: only this open tells a missing WAD from a read-only or locked one.
    reportFailure(state, platform::probeRead(state.wadPath), state.wadPath);
    reportFailure(state, state.wad.openReadWrite(state.wadPath), state.wadPath);
    if (!state.wad.isOpen())
    {
        // The trap let an open fail that fits no report of its own (a directory, an I/O
        // error): there is no file to convert.
        platform::printErrorLine("ERROR: PWAD / IWAD file can't be opened!");
        throw RunEnded{1};
    }
    std::size_t headerBytes = 0;
    state.header = WadHeader{};
    reportFailure(state, state.wad.readHeader(state.header, headerBytes), state.wadPath);
    if (!directoryIsSound(state, headerBytes))
    {
        platform::printErrorLine(
            "ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!");
        state.wad.close();
        throw RunEnded{1};
    }
    state.wad.setBarrier([&state] { flushJournal(state); });
    guardIwad(state);
}

void runPasses(RunState& state)
{
    const auto& options = state.options;
    scanDirectory(state);
    endIfInterrupted(state);
    state.warpTarget.clear();
    if (state.mapLast >= 0)
    {
        renameMaps(state);
    }
    if (state.musicLast >= 0)
    {
        renameMusic(state);
    }
    if (state.demoLast >= 0)
    {
        renameDemos(state);
    }
    if (!options.bypassTextures && (options.restore || state.journalReplay))
    {
        restoreWallTextures(state);
    }
    if (!options.restore && !options.bypassTextures && !state.journalReplay && state.mapLast >= 0 &&
        state.textureLast >= 0)
    {
        replaceWallTextures(state);
    }
    if (!options.bypassTextures && state.patchLast >= 0)
    {
        renamePatches(state);
    }
    reportFailure(state, state.wad.close(), state.wadPath);
}

void run(RunState& state, const platform::CommandTail& tail)
{
    armTrap(state, Trap::commandLine);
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
    armTrap(state, Trap::backupTest);
    makeBackup(state);
    endIfInterrupted(state);
    state.startTime = platform::timeOfDay();
    if (!options.restore)
    {
        decideJournal(state);
    }
    if (!options.bypassTextures)
    {
        loadRules(state);
    }
    endIfInterrupted(state);
    openWad(state);
    runPasses(state);
    armTrap(state, Trap::batchTest);
    writeLauncher(state);
    closeJournal(state);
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
    int status = 0;
    try
    {
        run(*state, commandTail);
    }
    catch (const RunEnded& ended)
    {
        status = ended.status;
        // What the journal holds so far stays: a record written is harmless, the WAD
        // writes it would cover are dropped with the closing of the file.
        state->trap = Trap::batchTest;
        try
        {
            flushJournal(*state);
        }
        catch (const RunEnded&)
        {
        }
    }
    platform::finishConsole();
    return status;
}

} // namespace lvlshift
