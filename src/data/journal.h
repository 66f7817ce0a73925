#pragma once

#include "model/journal_records.h"
#include "model/wad_records.h"
#include "core/run_state.h"
#include "platform/files.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lvlshift
{

// The journal file of a conversion: lines gather in memory and go out when the edit session
// says so, which is always before the WAD writes they describe.
class Journal
{
public:
    using Failure = platform::FailureKind;

    // Creates the file (an existing one is truncated once its lock is held).
    Failure create(std::string_view path);
    bool isOpen() const
    {
        return file_.isOpen();
    }
    void write(std::string_view bytes)
    {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void writeLine(std::string_view bytes)
    {
        char* at = room(bytes.size() + 2);
        std::memcpy(at, bytes.data(), bytes.size());
        std::memcpy(at + bytes.size(), "\r\n", 2);
        size_ += bytes.size() + 2;
    }
    // Space for up to length bytes at the end of the text, for a caller that formats its
    // lines in place; keep(n) adds the first n of them to the text.
    char* room(std::size_t length)
    {
        if (capacity_ - size_ < length || capacity_ == 0)
        {
            grow(length);
        }
        return buffer_.get() + size_;
    }
    void keep(std::size_t length)
    {
        size_ += length;
    }
    std::size_t pending() const
    {
        return size_;
    }
    // Where the text kept next lies in the file.
    std::uint64_t offset() const
    {
        return written_ + size_;
    }
    Failure flush();
    // Lines not yet written are forgotten: the WAD writes they describe are dropped too.
    void drop()
    {
        size_ = 0;
    }
    // The disk space held ahead of the writes goes back: the big writes are over.
    void releaseReserve()
    {
        file_.releaseReserve();
    }
    void close();

private:
    void grow(std::size_t length);

    platform::TextWriter file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::uint64_t written_ = 0; // bytes of the file before the text in memory
};

// What a journal on disk tells before a run decides to use or replace it.
struct JournalSummary
{
    bool readable = false;
    // Why it is not: the open's failure, or that of a read once it was open (opened on),
    // after which what the rest holds is not known.
    platform::FailureKind failure = platform::FailureKind::none;
    bool opened = false;
    bool finished = false; // it holds its closing "#C " record
    // The names its "#E ", "#M ", "#D " and "#P " records gave directory entries.
    std::vector<GivenName> givenNames;
};
// Read once for all it tells: with originalsInto, that state's original names ("#N "
// records) are taken from the same reading, as loadOriginalNames would take them.
JournalSummary summariseJournal(std::string_view path, RunState* originalsInto = nullptr);
// Readable and finished as summariseJournal tells them, without the names. A finished
// journal ends with its "#C " record, so mostly only the file's last few KB are read.
JournalSummary checkJournalFinished(std::string_view path);

// The WAD name of the journal's header; nullopt when the journal cannot be read or its first
// lines hold no "#INFO: " line.
std::optional<std::string> journalWadName(std::string_view path);
// Whether two WAD paths end in one file name, without regard to case (the part after the
// last "\" or ":").
bool sameWadFileName(std::string_view one, std::string_view other);

// What a restore or replay takes from a renaming record or an "#N " line into the state's
// original names: a "#N " line fills the next slot, whose given name and tag the record
// before it set. True when the line was an "#N " line.
bool takeOriginalNameLine(RunState& state, std::string_view line);
// One run renames at most a few hundred entries; an edited journal gets no more.
constexpr std::size_t journalGivenNamesLimit = 4096;

} // namespace lvlshift
