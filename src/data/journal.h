#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>

namespace lvlshift
{

struct RunState;

// The journal of a conversion. Records gather in memory and reach the file before any WAD
// write that they describe (the WAD's barrier flushes them), so a run stopped at any moment
// leaves a journal that covers every change on disk.
struct Journal
{
    platform::TextWriter file;
    std::string buffer;
    platform::FailureKind openFailure = platform::FailureKind::none;
};

void openJournal(RunState& state);
void journalWrite(RunState& state, std::string_view bytes);
void journalWriteLine(RunState& state, std::string_view bytes);
void beginSection(RunState& state, std::string_view title, int ruleLength);
void flushJournal(RunState& state);
void closeJournal(RunState& state);

// The four header lines of a fresh journal.
void writeJournalHeader(RunState& state);

} // namespace lvlshift
