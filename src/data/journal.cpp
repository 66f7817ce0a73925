#include "data/journal.h"
#include "lvlshift_version.h"

#include <algorithm>
#include <optional>

namespace lvlshift
{

namespace
{

// The part of a renaming record that starts with its new name.
std::string_view givenPart(std::string_view line)
{
    const std::string_view tag = line.substr(0, 3);
    std::string_view rest;
    if (tag == "#E " || tag == "#M ")
    {
        rest = line.size() > 12 ? line.substr(12) : std::string_view();
    }
    else if (tag == "#D ")
    {
        const auto blank = line.find(' ', 3);
        rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    }
    else if (tag == "#P ")
    {
        rest = line.substr(3, 9);
    }
    return rest.substr(0, 10) == "unchanged!" ? std::string_view() : rest;
}

} // namespace

std::string journalGivenName(std::string_view line)
{
    return trimToLeadingRun(trimBlanks(givenPart(line).substr(0, nameSize)));
}

std::optional<std::string> journalGivenField(std::string_view line)
{
    const std::string_view rest = givenPart(line);
    if (line.substr(0, 3) == "#P ")
    {
        // The patch pass wrote the name it journalled, padded with NULs.
        const std::string name = trimBlanks(rest);
        if (name.empty() || name.size() > nameSize)
        {
            return std::nullopt;
        }
        return storeName(name);
    }
    if (rest.size() < nameSize)
    {
        return std::nullopt;
    }
    return std::string(rest.substr(0, nameSize));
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

std::string journalHeader(std::string_view wadFileName, std::string_view date)
{
    const std::string stars(62, '*');
    std::string text = "#VERSION: " LVLSHIFT_TITLE "\r\n" + stars + "\r\n";
    text += "#INFO: " + std::string(wadFileName) + " converted with LvlShift on " +
            std::string(date) + "\r\n";
    text += stars + "\r\n";
    return text;
}

std::optional<std::string> parseInfoLine(std::string_view line)
{
    constexpr std::string_view tag = "#INFO: ";
    if (!line.starts_with(tag))
    {
        return std::nullopt;
    }
    line.remove_prefix(tag.size());
    // A name from the command line holds no blank (a blank in a file name is byte 0xFF).
    const auto end = line.find(" converted with LvlShift on ");
    return std::string(line.substr(0, end == std::string_view::npos ? line.find(' ') : end));
}

std::optional<std::string> journalWadName(std::string_view path)
{
    // The header's third line; an edited journal may have moved it a little.
    constexpr int headerLines = 8;
    platform::TextReader reader;
    if (reader.open(path) != platform::FailureKind::none)
    {
        return std::nullopt;
    }
    std::string_view line;
    for (int i = 0; i < headerLines && reader.nextLine(line); ++i)
    {
        if (auto name = parseInfoLine(line))
        {
            return name;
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

JournalSummary summariseJournal(std::string_view path)
{
    JournalSummary summary;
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
        if (sameName && line.substr(0, 3) == "#N ")
        {
            const auto blank = line.find(' ', 3);
            const auto original = blank == std::string_view::npos
                                      ? std::nullopt
                                      : nameFromHex(line.substr(blank + 1, 2 * nameSize));
            if (original != storeName(sameName->name))
            {
                take(std::move(*sameName));
            }
        }
        sameName.reset();
        if (line.size() < 3 || line[0] != '#' || line[2] != ' ')
        {
            continue;
        }
        if (line[1] == 'C')
        {
            summary.finished = true;
        }
        else if (line[1] == 'E' || line[1] == 'M' || line[1] == 'D' || line[1] == 'P')
        {
            if (auto name = journalGivenName(line); !name.empty())
            {
                const bool same = line[1] == 'P' && line.size() > 12 &&
                                  trimToLeadingRun(trimBlanks(line.substr(12, 9))) == name;
                if (same)
                {
                    sameName = GivenName{line[1], std::move(name)};
                }
                else
                {
                    take({line[1], std::move(name)});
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
        for (std::size_t at = tail.find("#C "); at != std::string::npos;
             at = tail.find("#C ", at + 1))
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
