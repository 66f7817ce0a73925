#include "data/journal.h"

#include <algorithm>
#include <optional>

namespace lvlshift
{

bool takeOriginalNameLine(RunState& state, std::string_view line)
{
    if (const auto record = parseDirectoryRecord(line))
    {
        if (state.originalNameLast < renameSlots - 1)
        {
            // A "#N " line follows the record of its entry: the name the record gave waits in
            // the slot that line will fill.
            auto& next = state.originalNames[static_cast<std::size_t>(state.originalNameLast + 1)];
            next.given = givenField(*record).value_or(std::string());
            next.tag = record->tag;
        }
        return false;
    }
    if (!line.starts_with("#N "))
    {
        return false;
    }
    if (const auto original = parseOriginalNameRecord(line);
        original && state.originalNameLast < renameSlots - 1)
    {
        // The slot holds the name the record before this line gave the entry already.
        auto& slot = state.originalNames[static_cast<std::size_t>(++state.originalNameLast)];
        slot.entryOffset = original->entryOffset;
        slot.name = original->name;
    }
    return true;
}

Journal::Failure Journal::create(std::string_view path)
{
    size_ = 0;
    written_ = 0;
    return file_.create(path, false);
}

void Journal::grow(std::size_t length)
{
    // A batch goes out at a megabyte: the first size holds one with room to spare.
    const std::size_t capacity =
        std::max({capacity_ * 2, size_ + length, std::size_t{1088 * 1024}});
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
    {
        std::memcpy(bigger.get(), buffer_.get(), size_);
    }
    buffer_ = std::move(bigger);
    capacity_ = capacity;
}

Journal::Failure Journal::flush()
{
    if (size_ == 0)
    {
        return Failure::none;
    }
    const auto kind =
        file_.isOpen() ? file_.write(std::string_view(buffer_.get(), size_)) : Failure::other;
    written_ += size_;
    size_ = 0;
    return kind;
}

void Journal::close()
{
    file_.close();
}

std::optional<std::string> journalWadName(std::string_view path)
{
    // The header's third line; an edited journal may have moved it a little.
    platform::TextReader reader;
    if (reader.open(path) != platform::FailureKind::none)
    {
        return std::nullopt;
    }
    std::string_view line;
    for (int i = 0; i < infoLineSearch && reader.nextLine(line); ++i)
    {
        if (auto info = parseInfoLine(line))
        {
            return std::move(info->wadFileName);
        }
    }
    return std::nullopt;
}

bool sameWadFileName(std::string_view one, std::string_view other)
{
    const auto fileName = [](std::string_view path)
    {
        const auto end = path.find_last_of("\\:");
        return upperCase(end == std::string_view::npos ? path : path.substr(end + 1));
    };
    return fileName(one) == fileName(other);
}

JournalSummary summariseJournal(std::string_view path, RunState* originalsInto)
{
    JournalSummary summary;
    if (originalsInto != nullptr)
    {
        originalsInto->originalNameLast = -1;
    }
    platform::TextReader reader;
    summary.failure = reader.open(path);
    if (summary.failure != platform::FailureKind::none)
    {
        return summary;
    }
    summary.opened = true;
    std::string_view line;
    // A patch rule may give a lump the name it has: that changed the entry only when its
    // bytes differed (lower case, bytes after the NUL), as the "#N " line that then follows
    // tells. Otherwise the name is no change that the WAD could still hold.
    std::optional<GivenName> sameName;
    const auto take = [&](GivenName given)
    {
        if (summary.givenNames.size() < journalGivenNamesLimit)
        {
            summary.givenNames.push_back(std::move(given));
        }
    };
    while (reader.nextLine(line))
    {
        if (originalsInto != nullptr)
        {
            takeOriginalNameLine(*originalsInto, line);
        }
        if (sameName && line.starts_with("#N "))
        {
            if (originalNameDigits(line) != storeName(sameName->name))
            {
                take(std::move(*sameName));
            }
        }
        sameName.reset();
        if (parseCommandRecord(line))
        {
            summary.finished = true;
        }
        else if (const auto record = parseDirectoryRecord(line))
        {
            if (auto name = givenName(*record); !name.empty())
            {
                const bool same =
                    record->tag == 'P' && trimToLeadingRun(trimBlanks(record->oldName)) == name;
                if (same)
                {
                    sameName = GivenName{record->tag, std::move(name)};
                }
                else
                {
                    take({record->tag, std::move(name)});
                }
            }
        }
    }
    summary.failure = reader.failure();
    summary.readable = summary.failure == platform::FailureKind::none;
    return summary;
}

JournalSummary checkJournalFinished(std::string_view path)
{
    // Longer than any run's closing lines; an edited journal may bury its "#C " record
    // deeper, and is then read whole.
    constexpr std::size_t tailSize = 16 * 1024;
    std::string tail;
    bool whole = false;
    if (platform::readFileTail(path, tailSize, tail, whole) == platform::FailureKind::none)
    {
        // A line starts after a CR or LF; the tail's first byte only at the file's start,
        // since the byte before it is not known.
        const std::string tag = formatCommandRecord("");
        for (std::size_t at = tail.find(tag); at != std::string::npos; at = tail.find(tag, at + 1))
        {
            if (at == 0 ? whole : tail[at - 1] == '\r' || tail[at - 1] == '\n')
            {
                JournalSummary summary;
                summary.readable = true;
                summary.opened = true;
                summary.finished = true;
                return summary;
            }
        }
    }
    auto summary = summariseJournal(path);
    summary.givenNames.clear();
    return summary;
}

} // namespace lvlshift
