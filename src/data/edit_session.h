#pragma once

#include "core/run_state.h"
#include "data/journal.h"
#include "wad/wad_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lvlshift
{

// One run's edits of one WAD. It holds the WAD open under its lock and the journal, and it
// alone changes either: passes hand it each change together with the journal record that
// describes it, and it puts every record in the journal file before the WAD write it covers.
// So the journal on disk always covers every change on disk, whenever the run stops.
class EditSession
{
public:
    explicit EditSession(RunState& state);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Opens the WAD for editing and takes its lock, then reads and checks the header; ends
    // the run with the WAD's report when that fails.
    void openWad();
    // For reading: every read of the WAD goes through here, every write through the session.
    WadFile& wad()
    {
        return wad_;
    }

    // Holds an existing journal under its lock until the run ends or writes a fresh one:
    // shared to read it, exclusive when the run will truncate it. Ends the run with the
    // "access denied" report while another run holds a lock that excludes this one.
    void holdJournal(bool exclusive);
    // The fresh journal of a conversion, with its header. Ends the run when the journal
    // cannot be created.
    void createJournal();
    bool journalActive() const
    {
        return journal_.isOpen() && state_.journalActive();
    }
    // Journal text that describes no change of the WAD.
    void write(std::string_view bytes);
    void writeLine(std::string_view bytes);
    void beginSection(std::string_view title, int ruleLength);

    // A directory entry gets a new name; record is its journal line. The original 8 bytes go
    // into the journal too when a restore could not rebuild them from the rules
    // (restorable false) or when the name spans a page of the file, where a write can stop
    // half done.
    void rename(std::int32_t entryOffset, const DirEntry& renamed, const std::string& original,
                bool restorable, std::string_view record);
    // Bytes of the file from offset on, read ahead in one go: at most length, at least
    // minimum (the WAD's report ends the run when they cannot be read). The view lasts until the
    // next read or write elsewhere in the file; changes to it go through rewriteNames.
    std::span<const std::uint8_t> view(std::int64_t offset, std::size_t length, std::size_t minimum)
    {
        std::span<const std::uint8_t> bytes;
        if (const auto kind = wad_.view(offset, length, minimum, bytes);
            kind != platform::FailureKind::none)
        {
            retryView(kind, offset, length, minimum, bytes);
        }
        return bytes;
    }
    // The journal text of the next change, formatted in place: room for up to length bytes
    // (somewhere harmless when the run keeps no journal).
    char* recordRoom(std::size_t length)
    {
        return journalActive() ? journal_.room(length) : scratch_.data();
    }
    // Where the next journal text lies in the journal file.
    std::uint64_t journalOffset() const
    {
        return journal_.offset();
    }
    // The change recordRoom's text describes, the first recordLength bytes of that text: a
    // record's three names get new values in place.
    void rewriteNames(std::int64_t offset, const std::uint8_t* names, std::size_t recordLength)
    {
        if (journalActive())
        {
            journal_.keep(recordLength);
        }
        if (const auto kind = wad_.writeAt<sideDefNamesSize>(offset, names);
            kind != platform::FailureKind::none)
        {
            retryWrite(kind, offset, std::span<const std::uint8_t>(names, sideDefNamesSize));
        }
        if (journal_.pending() >= journalBatch)
        {
            flush();
        }
    }
    static constexpr std::size_t recordRoomLimit = 256;
    // Linux can stop a write between two pages of the file when a fatal signal arrives.
    static constexpr std::int64_t pageSize = 4096;
    // Whether a record of the file spans a page, where a write can be cut in two.
    static bool spansPage(std::int64_t offset, std::size_t length)
    {
        // Offsets inside the file are never negative.
        return (offset & (pageSize - 1)) + static_cast<std::int64_t>(length) > pageSize;
    }

    // Every change so far to disk: journal lines first, then the WAD writes.
    void flush();
    // Flushes and closes the WAD; the journal stays open for its last section.
    void closeWad();
    void closeJournal();

    // The run ends early. Interrupted, the record in hand goes out whole; otherwise what is
    // not on disk yet is dropped with the WAD writes it would describe. A journal or backup
    // this run created is removed when the WAD was never changed: the journal would only
    // mislead the next run, the backup is a copy nobody asked for.
    void abandon(bool interrupted);
    bool wadChanged() const
    {
        return wad_.wroteAny();
    }

private:
    static constexpr std::size_t journalBatch = 1024 * 1024;

    void flushJournal();
    // The WAD file puts the journal out (its barrier) before any write of this one leaves.
    void writeWad(std::int64_t offset, std::span<const std::uint8_t> bytes)
    {
        if (const auto kind = wad_.writeAt(offset, bytes); kind != platform::FailureKind::none)
        {
            retryWrite(kind, offset, bytes);
        }
    }
    // The WAD's answer to a failed read or write: it ends the run or tries once more.
    void retryView(platform::FailureKind kind, std::int64_t offset, std::size_t length,
                   std::size_t minimum, std::span<const std::uint8_t>& bytes);
    void retryWrite(platform::FailureKind kind, std::int64_t offset,
                    std::span<const std::uint8_t> bytes);

    RunState& state_;
    WadFile wad_;
    Journal journal_;
    platform::FileLock journalHold_;
    std::array<char, recordRoomLimit> scratch_{};
    bool journalCreated_ = false;
};

} // namespace lvlshift
