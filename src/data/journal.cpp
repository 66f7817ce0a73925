#include "data/journal.h"

#include "platform/clock.h"
#include "run/error_traps.h"
#include "run/run_state.h"

namespace lvlshift
{

namespace
{

constexpr std::size_t flushThreshold = 64 * 1024;

} // namespace

void openJournal(RunState& state)
{
    state.journal.buffer.clear();
    const auto kind = state.journal.file.create(state.journalPath, false);
    state.journal.openFailure = kind;
    if (kind != platform::FailureKind::none)
    {
        reportFailure(state, kind, state.journalPath);
    }
}

void journalWrite(RunState& state, std::string_view bytes)
{
    if (state.journalActive())
    {
        state.journal.buffer.append(bytes);
    }
}

void journalWriteLine(RunState& state, std::string_view bytes)
{
    if (!state.journalActive())
    {
        return;
    }
    auto& buffer = state.journal.buffer;
    if (buffer.capacity() < flushThreshold)
    {
        buffer.reserve(flushThreshold + 1024);
    }
    buffer.append(bytes);
    buffer.append("\r\n", 2);
    if (state.journal.buffer.size() >= flushThreshold)
    {
        flushJournal(state);
    }
}

void beginSection(RunState& state, std::string_view title, int ruleLength)
{
    journalWriteLine(state, "");
    journalWriteLine(state, title);
    journalWriteLine(state, std::string(static_cast<std::size_t>(ruleLength), '='));
}

void flushJournal(RunState& state)
{
    auto& journal = state.journal;
    if (journal.buffer.empty())
    {
        return;
    }
    auto kind = journal.openFailure != platform::FailureKind::none ? journal.openFailure
                                                                   : platform::FailureKind::other;
    if (journal.file.isOpen())
    {
        kind = journal.file.write(journal.buffer);
    }
    journal.buffer.clear();
    if (kind != platform::FailureKind::none)
    {
        reportJournalFailure(state, kind);
    }
}

void closeJournal(RunState& state)
{
    flushJournal(state);
    state.journal.file.close();
}

void writeJournalHeader(RunState& state)
{
    const std::string stars(62, '*');
    journalWriteLine(state, "#VERSION: LvlShift v1.0\xE1");
    journalWriteLine(state, stars);
    journalWriteLine(state, "#INFO: " + state.wadFileName + " converted with LvlShift on " +
                                platform::dateText());
    journalWriteLine(state, stars);
}

} // namespace lvlshift
