#include "data/edit_session.h"

#include "core/error_traps.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace lvlshift
{

namespace
{

using platform::FailureKind;

// A header cut short, or a directory that does not lie inside the file, makes every offset
// in it meaningless: nothing is read or written through it.
bool directoryIsSound(const WadHeader& header, std::size_t headerBytes, std::int64_t fileSize)
{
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
                   static_cast<std::int64_t>(dirEntrySize) * header.lumpCount <=
               fileSize;
}

} // namespace

EditSession::EditSession(RunState& state) : state_(state)
{
    wad_.setBarrier([this] { flushJournal(); });
}

void EditSession::openWad()
{
    auto& state = state_;
    // Open read-only first: only this open tells a missing WAD from a read-only or locked one.
    const auto probe = platform::probeRead(state.wadPath);
    if (probe == FailureKind::notRegularFile)
    {
        platform::printErrorLine("ERROR: PWAD / IWAD file can't be opened!");
        throw RunEnded{1};
    }
    reportFailure(state, Report::wad, probe);
    reportFailure(state, Report::wad, wad_.openReadWrite(state.wadPath));
    if (!wad_.isOpen())
    {
        // The WAD's report let an open fail that fits none of its own (an I/O error): there is
        // no file to convert.
        platform::printErrorLine("ERROR: PWAD / IWAD file can't be opened!");
        throw RunEnded{1};
    }
    std::size_t headerBytes = 0;
    state.header = WadHeader{};
    insist(state, WadAccess::read, wad_.readHeader(state.header, headerBytes),
           [&] { return wad_.readHeader(state.header, headerBytes); });
    if (headerBytes == headerSize && !namesWadType(state.header))
    {
        platform::printErrorLine(
            "ERROR: PWAD / IWAD file is damaged, its header names no WAD type!");
        wad_.close();
        throw RunEnded{1};
    }
    if (!directoryIsSound(state.header, headerBytes, wad_.fileSize()))
    {
        platform::printErrorLine(
            "ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!");
        wad_.close();
        throw RunEnded{1};
    }
}

void EditSession::holdJournal(bool exclusive)
{
    if (const auto kind = journalHold_.take(state_.journalPath, exclusive);
        kind == FailureKind::permissionDenied)
    {
        reportFailure(state_, Report::wad, kind); // the report of a file in use by another task
    }
}

void EditSession::createJournal()
{
    // The writer takes its own lock, which the hold on another descriptor would refuse.
    journalHold_.release();
    if (journal_.create(state_.journalPath) != FailureKind::none)
    {
        endForJournal();
    }
    journalCreated_ = true;
    state_.wadFileName = fileNameOf(state_.wadPath);
    journal_.write(formatJournalHeader(state_.wadFileName, platform::dateText()));
    flushJournal();
}

void EditSession::write(std::string_view bytes)
{
    if (journalActive())
    {
        journal_.write(bytes);
    }
}

void EditSession::writeLine(std::string_view bytes)
{
    if (journalActive())
    {
        journal_.writeLine(bytes);
        if (journal_.pending() >= journalBatch)
        {
            flush();
        }
    }
}

void EditSession::beginSection(std::string_view title, int ruleLength)
{
    writeLine("");
    writeLine(title);
    writeLine(std::string(static_cast<std::size_t>(ruleLength), '='));
}

void EditSession::rename(std::int32_t entryOffset, const DirEntry& renamed,
                         const std::string& original, bool restorable, std::string_view record)
{
    if (journalActive())
    {
        journal_.writeLine(record);
        const std::int64_t nameAt = static_cast<std::int64_t>(entryOffset) + 8;
        if (!restorable || spansPage(nameAt, nameSize))
        {
            journal_.writeLine(formatOriginalNameRecord(entryOffset, original));
        }
    }
    const auto bytes = encodeDirEntry(renamed);
    writeWad(entryOffset, bytes);
    // Written: from now on the run sees the entry under its new name.
    wad_.noteEntry(entryOffset, renamed);
}

void EditSession::retryView(FailureKind kind, std::int64_t offset, std::size_t length,
                            std::size_t minimum, std::span<const std::uint8_t>& bytes)
{
    insist(state_, WadAccess::read, kind,
           [&] { return wad_.view(offset, length, minimum, bytes); });
}

void EditSession::retryWrite(FailureKind kind, std::int64_t offset,
                             std::span<const std::uint8_t> bytes)
{
    insist(state_, WadAccess::write, kind, [&] { return wad_.writeAt(offset, bytes); });
}

void EditSession::flushJournal()
{
    if (journal_.flush() != FailureKind::none)
    {
        wad_.discard();
        endForJournal();
    }
}

void EditSession::flush()
{
    flushJournal();
    if (!wad_.isOpen())
    {
        return;
    }
    if (const auto kind = wad_.flush(); kind != FailureKind::none)
    {
        insist(state_, WadAccess::write, kind, [this] { return wad_.flush(); });
    }
}

void EditSession::closeWad()
{
    if (wad_.isOpen())
    {
        flush();
        wad_.close();
        // The launcher is written next: it must find the disk as the journal left it.
        journal_.releaseReserve();
    }
}

void EditSession::closeJournal()
{
    flushJournal();
    journal_.close();
}

void EditSession::abandon(bool interrupted)
{
    try
    {
        if (interrupted)
        {
            flush();
        }
    }
    catch (const RunEnded&)
    {
    }
    journal_.drop();
    wad_.discard();
    wad_.close();
    journal_.close();
    if (journalCreated_ && !wadChanged())
    {
        platform::removeFile(state_.journalPath);
    }
    if (state_.backupMade && !wadChanged())
    {
        platform::removeFile(state_.backupPath);
    }
}

} // namespace lvlshift
