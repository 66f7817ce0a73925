#pragma once

#include "core/run_state.h"
#include "platform/files.h"

#include <functional>

namespace lvlshift
{

// What a failed operation means for the run, named where the operation is made: the same
// failure ends one step and is the answer of another (a journal that is not there is none).
enum class Report
{
    journalTest, // the journal's existence test
    dataFile,    // the conversion data
    wad,         // the WAD being converted
    batchTest,   // the launcher's existence test
};
// Gives a failed operation its report, which may end the run (RunEnded); when it returns,
// the operation is to be taken as not done.
void reportFailure(RunState& state, Report report, platform::FailureKind kind);
// A journal that cannot be written ends the run at once: a change that is not in the journal
// could not be undone.
[[noreturn]] void endForJournal();
// A journal that is gone or cannot be read where the run needs what it holds (its rules, its
// records, its given names) gets the report of the conversion data it is read as, whichever
// step reads it: what it holds cannot be taken for nothing.
[[noreturn]] void endForUnreadableJournal(platform::FailureKind kind);
// After SIGINT or SIGTERM the run ends; whoever holds the edit session finishes the record in
// hand before the report.
void endIfInterrupted(RunState& state);

// A WAD operation the run cannot do without. The WAD's report hears of a failure first (it
// may end the run, or prompt for the medium, after which the operation is tried once more);
// a failure it lets pass ends the run with the report for what was lost.
enum class WadAccess
{
    read,
    write,
};
void insist(RunState& state, WadAccess access, platform::FailureKind first,
            const std::function<platform::FailureKind()>& retry);

} // namespace lvlshift
