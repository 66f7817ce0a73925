/*
 * Builds the command that starts the game with the WAD, puts it into a batch file and records it
 * in the journal. It runs after the passes, which settle the warp target and whether labels were
 * kept, and before the journal is closed.
 */
#include "run/launcher.h"

#include "core/error_traps.h"
#include "model/journal_records.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "lvlshift_version.h"

namespace lvlshift
{

std::string buildLaunchCommand(const RunState& state)
{
    std::string command = state.options.restore ? "DOOM -FILE " : "DOOM2 -FILE ";
    if (state.options.keepLabels && state.labelKept)
    {
        command += "Dm1Label.WAD "; // the labels kept under /L come from the label WAD
    }
    command += state.wadPath + " ";
    const auto& warp = state.warpTarget;
    // With no target, or one of these two values, the command ends after the WAD path and its
    // blank.
    if (!warp.empty() && warp != "99" && warp != "9 9")
    {
        command += "-WARP " + warp;
    }
    return command;
}

void writeLauncher(RunState& state, EditSession& session)
{
    const bool quiet = state.options.quiet;
    // Assumed present until the probe fails: nothing else here clears the flag, so reportFailure
    // has to.
    state.batchExists = true;
    reportFailure(state, Report::batchTest, platform::probeRead(state.batchPath));
    state.launchCommand = buildLaunchCommand(state);
    platform::TextWriter batch;
    if (!state.batchExists)
    {
        // Created exclusively: a file that appeared meanwhile is never overwritten.
        reportFailure(state, Report::batchTest, batch.create(state.batchPath, true));
    }
    // Tested again because the creation may have failed; the command is still shown and recorded
    // then.
    if (!state.batchExists && batch.isOpen())
    {
        state.wadFileName = fileNameOf(state.wadPath);
        if (!quiet)
        {
            platform::print("Creating " + state.batchPath + "...");
        }
        const std::string rule = "@ECHO " + std::string(56, '*');
        const std::string text = "@ECHO OFF\r\n" + rule + "\r\n@ECHO " + state.wadFileName +
                                 " converted with " LVLSHIFT_TITLE " on " + platform::dateText() +
                                 "\r\n" + rule + "\r\n" + state.launchCommand + "\r\n";
        reportFailure(state, Report::batchTest, batch.write(text));
        if (!quiet)
        {
            platform::printLine("done!");
        }
    }
    batch.close();
    if (!quiet)
    {
        platform::printLine("To start at the DOS prompt:> " + state.launchCommand);
    }
    // Recorded even when an existing batch file was left alone.
    session.beginSection("#COMMAND TO START (Type, DOS Command Line)", 42);
    session.writeLine(formatCommandRecord(state.launchCommand));
}

} // namespace lvlshift
