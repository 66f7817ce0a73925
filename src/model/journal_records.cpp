/*
 * Writes the journal's lines and reads them back. A line is known by the letter or word after its
 * "#", and most fields are found by column, so a format function and its parser have to change
 * together. Directory records are parsed in two steps: parseDirectoryRecord cuts the line into old
 * and given parts, then givenName, givenField or demoDetails interpret the given part. Lines that
 * do not fit their form come back as nullopt, since a journal may have been edited by hand.
 */
#include "model/journal_records.h"

#include "lvlshift_version.h"

#include <algorithm>

namespace lvlshift
{

namespace
{

constexpr std::string_view unchangedText = "unchanged!";
constexpr std::string_view infoTag = "#INFO: ";
constexpr std::string_view infoWords = " converted with LvlShift on ";
constexpr std::string_view versionTag = "#VERSION: ";

// Right-aligned digits in width columns ending before end; blanks when value does not fit.
void putColumns(char* end, std::size_t width, std::int64_t value, std::int64_t largest)
{
    if (value < 0 || value > largest)
    {
        return;
    }
    char* const begin = end - width;
    // The digits are laid from the right, and the loop runs once even for 0, which prints as "0".
    // With width 5, 407 fills the last three columns and leaves two as they were, so the caller
    // has to blank them first.
    do
    {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && end > begin);
}

std::string withUnchanged(std::string line, std::optional<std::string_view> newName)
{
    // The line passed in ends with a blank, so the text lands where the new name would stand and
    // parseDirectoryRecord finds it there.
    return newName ? std::move(line) : line + std::string(unchangedText);
}

} // namespace

std::string formatVersionLine()
{
    std::string line(versionTag);
    line += LVLSHIFT_TITLE;
    return line;
}

std::optional<std::string> parseVersionLine(std::string_view line)
{
    if (!line.starts_with(versionTag))
    {
        return std::nullopt;
    }
    return std::string(line.substr(versionTag.size()));
}

std::string formatInfoLine(std::string_view wadFileName, std::string_view date)
{
    return std::string(infoTag) + std::string(wadFileName) + std::string(infoWords) +
           std::string(date);
}

std::optional<InfoLine> parseInfoLine(std::string_view line)
{
    if (!line.starts_with(infoTag))
    {
        return std::nullopt;
    }
    line.remove_prefix(infoTag.size());
    const auto end = line.find(infoWords);
    if (end == std::string_view::npos)
    {
        // Without the usual words the name ends at the first blank, or at the line's end when
        // there is none, and the date stays empty. With them a name may hold blanks itself.
        return InfoLine{std::string(line.substr(0, line.find(' '))), {}};
    }
    return InfoLine{std::string(line.substr(0, end)),
                    std::string(line.substr(end + infoWords.size()))};
}

std::string formatJournalHeader(std::string_view wadFileName, std::string_view date)
{
    const std::string stars(journalStarsLength, '*');
    return formatVersionLine() + "\r\n" + stars + "\r\n" + formatInfoLine(wadFileName, date) +
           "\r\n" + stars + "\r\n";
}

std::string formatMapRecord(std::string_view old8, std::optional<std::string_view> new8)
{
    // old8 has to be a full eight bytes: the parser takes the new name from index 12, which is 3
    // for the tag, 8 for the name and 1 blank.
    return withUnchanged("#E " + std::string(old8) + " " + std::string(new8.value_or("")), new8);
}

// The NULs let givenField cut a full field from a short name: "D_DOOM" comes back as its six
// letters and two NULs.
std::string formatMusicRecord(std::string_view old8, std::optional<std::string_view> newName)
{
    // Not cut to 8: the bare name and eight NULs.
    return withUnchanged("#M " + std::string(old8) + " " +
                             (newName ? std::string(*newName) + std::string(nameSize, '\0') : ""),
                         newName);
}

std::string formatDemoRecord(std::string_view oldCut, std::optional<std::string_view> new8,
                             std::string_view details)
{
    if (!new8)
    {
        // The old name must hold no blank here, as the parser splits a "#D " line at the first one
        // after the tag.
        return "#D " + std::string(oldCut) + " " + std::string(unchangedText);
    }
    return "#D " + std::string(oldCut) + " " + std::string(*new8) + " " + std::string(details);
}

std::string formatPatchRecord(std::string_view newCut, std::string_view oldCut)
{
    const auto name9 = [](std::string_view name)
    {
        std::string text(name);
        // Padding to nine leaves at least one blank after a name of up to eight characters, which
        // puts the old name at index 12. A longer name is not cut and would shift it.
        text.resize(std::max<std::size_t>(text.size(), 9), ' ');
        return text;
    };
    return "#P " + name9(newCut) + name9(oldCut);
}

std::optional<DirectoryRecord> parseDirectoryRecord(std::string_view line)
{
    // From here on the line has at least three characters, so substr(3) is valid even when nothing
    // follows the tag.
    if (line.size() < 3 || line[0] != '#' || line[2] != ' ')
    {
        return std::nullopt;
    }
    DirectoryRecord record;
    record.tag = line[1];
    constexpr std::size_t givenAt = 3 + nameSize + 1;
    switch (record.tag)
    {
    case 'E':
    case 'M':
        // whole tells that the line reaches the given name's column; a shorter one still yields
        // what there is of the old name.
        record.whole = line.size() >= givenAt;
        record.oldName = line.substr(3, nameSize);
        record.given = line.size() > givenAt ? line.substr(givenAt) : std::string_view();
        break;
    case 'D':
        if (const auto blank = line.find(' ', 3); blank != std::string_view::npos)
        {
            record.whole = true;
            record.oldName = line.substr(3, blank - 3);
            record.given = line.substr(blank + 1);
        }
        else
        {
            record.oldName = line.substr(3);
        }
        break;
    case 'P':
        // The new name stands first, as in the patch rules the journal's lines are.
        record.whole = line.size() >= givenAt;
        record.given = line.substr(3, 9);
        record.oldName = record.whole ? line.substr(givenAt, 9) : std::string_view();
        break;
    default:
        return std::nullopt;
    }
    if (record.given.starts_with(unchangedText))
    {
        // Emptying given makes givenName and givenField report no new name. A "#P " line never
        // gets here, since its nine characters are fewer than the text's ten.
        record.unchanged = true;
        record.given = {};
    }
    return record;
}

std::string givenName(const DirectoryRecord& record)
{
    // The cut to eight keeps a demo's details and the extra NULs of a music record out of the
    // name.
    return trimToLeadingRun(trimBlanks(record.given.substr(0, nameSize)));
}

std::optional<std::string> givenField(const DirectoryRecord& record)
{
    if (record.tag == 'P')
    {
        // The patch pass wrote the name it journalled, padded with NULs.
        const std::string name = trimBlanks(record.given);
        // The column is nine wide, so an edited line can hold a name too long for the field; that
        // one is refused, not cut.
        if (name.empty() || name.size() > nameSize)
        {
            return std::nullopt;
        }
        return storeName(name);
    }
    // An unchanged record ends here too, because its given part was emptied.
    if (record.given.size() < nameSize)
    {
        return std::nullopt;
    }
    return std::string(record.given.substr(0, nameSize));
}

std::string_view demoDetails(const DirectoryRecord& record)
{
    // The min keeps substr within a short or empty given part. From "DM1DEMO1 Ver=v1.9" the eight
    // name bytes go first, then the one blank, leaving "Ver=v1.9".
    const std::string_view after = record.given.substr(std::min(record.given.size(), nameSize));
    return after.starts_with(' ') ? after.substr(1) : after;
}

std::string formatOriginalNameRecord(std::int64_t entryOffset, std::string_view name8)
{
    return "#N " + std::to_string(entryOffset) + " " + hexName(name8);
}

std::optional<OriginalNameRecord> parseOriginalNameRecord(std::string_view line)
{
    // Offsets inside a WAD have at most 10 digits.
    constexpr std::size_t longestOffset = 10;
    if (!line.starts_with("#N "))
    {
        return std::nullopt;
    }
    const auto blank = line.find(' ', 3);
    // A blank at 3 means no digits at all. The limit of ten digits also keeps the sum below far
    // from overflowing 64 bits.
    if (blank == std::string_view::npos || blank == 3 || blank > 3 + longestOffset)
    {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    for (const char c : line.substr(3, blank - 3))
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        offset = offset * 10 + (c - '0');
    }
    auto name = nameFromHex(line.substr(blank + 1));
    if (!name)
    {
        return std::nullopt;
    }
    return OriginalNameRecord{offset, std::move(*name)};
}

std::optional<std::string> originalNameDigits(std::string_view line)
{
    // More lenient than parseOriginalNameRecord: the offset is not checked and text after the 16
    // hex digits is ignored, as summariseJournal needs only the name.
    if (!line.starts_with("#N "))
    {
        return std::nullopt;
    }
    const auto blank = line.find(' ', 3);
    if (blank == std::string_view::npos)
    {
        return std::nullopt;
    }
    return nameFromHex(line.substr(blank + 1, 2 * nameSize));
}

std::string formatRecordLine(const RecordLine& record)
{
    std::string line = "#R                    ";
    line.resize(recordLineLength);
    // putColumns writes digits only, so the blanks laid above remain as padding, or as the whole
    // column when a value is out of range.
    putColumns(line.data() + recordLevelAt + recordLevelWidth, recordLevelWidth, record.level,
               recordLevelLargest);
    putColumns(line.data() + recordNumbersEnd, recordNumberWidth, record.number,
               recordNumberLargest);
    for (std::size_t f = 0; f < recordMarkAt.size(); ++f)
    {
        // Bit f stands for field f: marks of 5 mark fields 0 and 2. A marked field shows its rule
        // type and then its letter, an unmarked one "--".
        const bool marked = (record.marks >> f & 1) != 0;
        line[recordMarkAt[f] - 1] = marked ? record.types[f] : '-';
        line[recordMarkAt[f]] = marked ? sideDefFieldLetters[f] : '-';
    }
    return line;
}

std::string formatOriginalLine(std::int32_t level, std::int32_t number, std::size_t field,
                               std::span<const std::uint8_t, nameSize> bytes)
{
    RecordLine columns;
    columns.level = level;
    columns.number = number;
    // Starting from a record line keeps level and number in the same columns, where recordLevel
    // and recordNumber read them; only the tag letter is exchanged.
    std::string line = formatRecordLine(columns);
    line[1] = 'O';
    line += ' ';
    line += sideDefFieldLetters[field];
    line += ' ';
    line += hexName(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return line;
}

std::optional<OriginalLine> parseOriginalLine(std::string_view line)
{
    if (!isOriginalLine(line))
    {
        return std::nullopt;
    }
    const auto columns = originalFieldColumns(line);
    OriginalLine original;
    // The digits are decoded straight into original.bytes; on failure the whole object is given
    // up, so no half-filled line gets out.
    if (!columns || !nameFromHex(columns->digits, original.bytes))
    {
        return std::nullopt;
    }
    original.level = recordLevel(line);
    original.number = recordNumber(line);
    original.field = columns->field;
    return original;
}

std::string formatCommandRecord(std::string_view launchCommand)
{
    // The tag is written even for an empty command. checkJournalFinished relies on that, as it
    // searches for the record of an empty one.
    return "#C " + std::string(launchCommand);
}

std::optional<std::string_view> parseCommandRecord(std::string_view line)
{
    if (!line.starts_with("#C "))
    {
        return std::nullopt;
    }
    return line.substr(3);
}

bool commandKeepsLabels(std::string_view launchCommand)
{
    // The match is exact, case included, and the closing blank requires something after the file
    // name.
    return launchCommand.starts_with("DOOM2 -FILE Dm1Label.WAD ");
}

} // namespace lvlshift
