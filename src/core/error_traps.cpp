/*
 * Turns failures of file operations into console messages, changed state flags or the end of the
 * run. A run ends by throwing RunEnded, so callers up the stack can still tidy up. reportFailure
 * may also return, and the caller must then treat the operation as not done; insist builds on it
 * for WAD operations that cannot be skipped, adding one retry and a final message.
 */
#include "core/error_traps.h"

#include "platform/console.h"
#include "platform/signals.h"

#include <initializer_list>

namespace lvlshift
{

namespace
{

using platform::FailureKind;

[[noreturn]] void endRun(int status)
{
    throw RunEnded{status};
}

void printLines(std::initializer_list<std::string_view> lines)
{
    for (const auto line : lines)
    {
        platform::printErrorLine(line);
    }
}

// The missing-file and access reports end the run. A drive that is not ready only prompts and
// waits, leaving the retry to the caller, and a kind without a case returns silently.
void wadReport(FailureKind kind)
{
    switch (kind)
    {
    case FailureKind::driveNotReady:
        platform::printErrorLine("ERROR: Drive is not ready!!");
        platform::printError(" INFO: Place media into drive and press enter.");
        platform::printError("? ");
        platform::readAnswer();
        return;
    case FailureKind::fileNotFound:
        platform::printErrorLine("ERROR: PWAD / IWAD file not found!");
        endRun(1);
    case FailureKind::pathFileAccess:
        printLines({
            "ERROR: PWAD / IWAD has a Read-Only Attribute and can't be edited!",
            " INFO: Files from CD-ROM, are always set to Read-Only.",
            "",
            "ACTIONS: ",
            "    1) If file is currently on CD-ROM, copy the file to your Hard-Drive.",
            "    2) If file is already on your Hard-Drive do the following.",
            "       At the DOS Prompt key the following to turn this attribute off.",
            "       Attrib -r MyWad.WAD",
            "       ...and rerun LvlShift.EXE.",
        });
        endRun(1);
    case FailureKind::permissionDenied:
        printLines({
            "ERROR: PWAD / IWAD access to file is denied!!",
            "       File is open for Editing / Viewing on a Network and/or a",
            "       Local Multi-Tasking Environment!! (Windows, NT, OS/2, & Etc.)",
            "",
            "ACTIONS: ",
            "    1) If file is currently being edited on a network, try later.",
            "    2) If file is currently open in another task window, close it and retry.",
        });
        endRun(1);
    default:
        return;
    }
}

} // namespace

// Each report by the kind of failure it is given; a kind it does not name is skipped: the run
// goes on with the next operation.
void reportFailure(RunState& state, Report report, FailureKind kind)
{
    if (kind == FailureKind::none)
    {
        return;
    }
    switch (report)
    {
    case Report::journalTest:
        // A name too long to be created names no journal either: the run writes a fresh
        // one, and its creation reports why it cannot.
        if (kind == FailureKind::fileNotFound || kind == FailureKind::nameTooLong)
        {
            state.journalExists = false;
        }
        return;
    // Other kinds pass without a message; the loader of the conversion data prints its own and
    // ends the run.
    case Report::dataFile:
        if (kind == FailureKind::fileNotFound)
        {
            platform::printErrorLine("ERROR: Conversion file not found!");
            endRun(1);
        }
        return;
    case Report::wad:
        wadReport(kind);
        return;
    // Two kinds settle the flag, one each way; after any other it keeps its earlier value.
    case Report::batchTest:
        if (kind == FailureKind::fileNotFound)
        {
            state.batchExists = false;
        }
        else if (kind == FailureKind::fileAlreadyExists)
        {
            state.batchExists = true;
        }
        return;
    }
}

void endForJournal()
{
    platform::printErrorLine("ERROR: Journal can't be written!");
    endRun(1);
}

void endForUnreadableJournal(FailureKind kind)
{
    platform::printErrorLine(kind == FailureKind::fileNotFound
                                 ? "ERROR: Conversion file not found!"
                                 : "ERROR: Conversion file can't be opened!");
    endRun(1);
}

// Status 130 is the shell's convention for SIGINT, 128 + 2, and is used for SIGTERM as well. The
// second member tells the catcher that this was an interruption, not a failure.
void endIfInterrupted(RunState& state)
{
    (void)state;
    if (platform::interruptRequested())
    {
        throw RunEnded{130, true};
    }
}

// Returns only when the operation succeeded, at first or on the retry, so callers can use its
// result without a further test. The retry must repeat the same operation and refill the same
// outputs.
void insist(RunState& state, WadAccess access, FailureKind first,
            const std::function<FailureKind()>& retry)
{
    if (first == FailureKind::none)
    {
        return;
    }
    // This comes before the retry because its prompt gives the user time to insert the medium.
    // While the journal is judged there is no prompt, and the retry follows at once.
    if (!state.judgingJournal)
    {
        reportFailure(state, Report::wad, first);
    }
    // The test of the kind stands first so that no other failure is retried. If a drive is still
    // not ready the second time, the run ends with status 1 instead of prompting again.
    if (first == FailureKind::driveNotReady && retry() == FailureKind::none)
    {
        return;
    }
    // Going on would report a conversion that did not happen.
    platform::printErrorLine(access == WadAccess::read
                                 ? "ERROR: PWAD / IWAD file can't be read!"
                                 : "ERROR: PWAD / IWAD file can't be written! Restore with /R.");
    endRun(1);
}

} // namespace lvlshift
