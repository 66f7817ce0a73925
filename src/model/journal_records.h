#pragma once

#include "model/lump_names.h"
#include "model/wad_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lvlshift
{

// The journal's lines, one format and one parse for each kind: strings in, values out. A
// parse gives nothing for a line the program's readers pass over; where it gives views, they
// point into the line.

// ---- Header ------------------------------------------------------------------------------

// The four lines a fresh journal starts with, each with its CR LF: the version, a line of
// stars, the "#INFO: " line with the WAD's file name and the date (MM-DD-YYYY), the stars.
std::string formatJournalHeader(std::string_view wadFileName, std::string_view date);
constexpr std::size_t journalStarsLength = 62;
std::string formatVersionLine();
// The program's title the "#VERSION: " line gives; nothing for another line.
std::optional<std::string> parseVersionLine(std::string_view line);

struct InfoLine
{
    std::string wadFileName;
    std::string date; // empty when the line holds no " converted with LvlShift on "
    bool operator==(const InfoLine&) const = default;
};
std::string formatInfoLine(std::string_view wadFileName, std::string_view date);
// A name from the command line holds no blank (a blank in a file name is byte 0xFF): without
// the words after the name, the name ends at the first blank.
std::optional<InfoLine> parseInfoLine(std::string_view line);
// The header's "#INFO: " line lies within its first lines; an edited journal may have moved
// it a little.
constexpr int infoLineSearch = 8;

// ---- Directory records: "#E ", "#M ", "#D ", "#P " -----------------------------------------

// "#E " + old marker name8 + " " + new name8, or "unchanged!" when newName is nothing.
std::string formatMapRecord(std::string_view old8, std::optional<std::string_view> new8);
// "#M " + old name8 + " " + the bare new name + eight NULs, or "unchanged!".
std::string formatMusicRecord(std::string_view old8, std::optional<std::string_view> newName);
// "#D " + old name cut + " " + new name8 + " " + the demo's details, or "unchanged!".
std::string formatDemoRecord(std::string_view oldCut, std::optional<std::string_view> new8,
                             std::string_view details);
// "#P " + new name9 + old name9 (cut names, blanks to nine columns; a longer name is not cut).
std::string formatPatchRecord(std::string_view newCut, std::string_view oldCut);

struct DirectoryRecord
{
    char tag = ' '; // 'E', 'M', 'D' or 'P'
    // The line holds the old name's columns and what separates them from the rest ("#E ",
    // "#M ", "#P ": 12 bytes or more; "#D ": a blank after the old name).
    bool whole = false;
    bool unchanged = false; // "unchanged!" stands for the new name
    // As written: "#E "/"#M " name8, "#D " the cut name, "#P " the old name9 (the second).
    std::string_view oldName;
    // From the new name on to the line's end ("#P ": the first name9), empty when unchanged:
    // "#E " name8, "#M " the bare name and NULs, "#D " name8 then " " and the details.
    std::string_view given;
};
// Nothing for a line of another tag (the tags are upper case).
std::optional<DirectoryRecord> parseDirectoryRecord(std::string_view line);
// The name a record gave its entry, cut as the directory scan cuts it; empty for an
// "unchanged!" record.
std::string givenName(const DirectoryRecord& record);
// The 8 bytes the record gave its entry's name field, or nothing (an "unchanged!" record, a
// line cut short; a "#P " name that cannot be one).
std::optional<std::string> givenField(const DirectoryRecord& record);
// A "#D " record's details after its new name.
std::string_view demoDetails(const DirectoryRecord& record);

// ---- "#N ": a directory name's original bytes -----------------------------------------------

struct OriginalNameRecord
{
    std::int64_t entryOffset = 0;
    std::string name; // 8 bytes
    bool operator==(const OriginalNameRecord&) const = default;
};
// "#N " + the entry's file offset in decimal + " " + the 8 bytes in hex.
std::string formatOriginalNameRecord(std::int64_t entryOffset, std::string_view name8);
// Nothing unless the offset is 1 to 10 digits and exactly 16 hex digits follow its blank.
std::optional<OriginalNameRecord> parseOriginalNameRecord(std::string_view line);
// The bytes of the 16 digits after the offset's blank, whatever the offset or the text after
// them: what the /Y check compares a patch's unchanged-looking name with.
std::optional<std::string> originalNameDigits(std::string_view line);

// ---- "#R ": a SIDEDEF record whose fields the conversion replaced ---------------------------

constexpr std::string_view recordTag = "#R ";
constexpr std::string_view originalTag = "#O ";
// 21 bytes and 40 bytes, the line end left out.
constexpr std::size_t recordLineLength = 21;
constexpr std::size_t originalLineLength = 40;
constexpr std::size_t recordLevelAt = 3;
constexpr std::size_t recordLevelWidth = 2;
constexpr std::size_t recordNumberAt = 6;
constexpr std::size_t recordNumberWidth = 6;
// The end of the two numbers' columns.
constexpr std::size_t recordNumbersEnd = recordNumberAt + recordNumberWidth;
// Where a record marks the upper, lower and middle fields with their letters
// (sideDefFieldLetters); the rule's type letter stands before each.
constexpr std::array<std::size_t, sideDefFieldCount> recordMarkAt = {14, 17, 20};
constexpr std::int32_t recordLevelLargest = 99;
constexpr std::int32_t recordNumberLargest = 999999;

struct RecordLine
{
    std::int32_t level = 0;  // 1-based, the level's place in the map table
    std::int32_t number = 0; // 1-based, the record's place in its SIDEDEFS lump
    std::uint8_t marks = 0;  // bit 1 upper, 2 lower, 4 middle
    // Each marked field's rule type, 'T' or 'L' (written, never read back: a parse gives
    // what the line holds there).
    std::array<char, 3> types = {' ', ' ', ' '};
    bool operator==(const RecordLine&) const = default;
};

// "#R " + level (2 columns) + " " + number (6 columns) + per field " " + type + letter, or
// " --". A number that does not fit its columns leaves them blank.
std::string formatRecordLine(const RecordLine& record);

// A number of the columns as the readers take it: blanks, then digits up to any other byte.
inline std::int32_t recordColumnNumber(std::string_view line, std::size_t from, std::size_t width)
{
    const std::size_t end = std::min(line.size(), from + width);
    std::size_t at = from;
    while (at < end && line[at] == ' ')
    {
        ++at;
    }
    std::int32_t value = 0;
    for (; at < end; ++at)
    {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(line[at])) - '0';
        if (digit > 9)
        {
            break;
        }
        value = value * 10 + static_cast<std::int32_t>(digit);
    }
    return value;
}
inline std::int32_t recordLevel(std::string_view line)
{
    return recordColumnNumber(line, recordLevelAt, recordLevelWidth);
}
inline std::int32_t recordNumber(std::string_view line)
{
    return recordColumnNumber(line, recordNumberAt, recordNumberWidth);
}
// The fields a record line marks; a line cut short marks those whose columns it holds.
inline std::uint8_t recordMarks(std::string_view line)
{
    if (line.size() > recordMarkAt[2]) [[likely]]
    {
        return static_cast<std::uint8_t>(
            (line[recordMarkAt[0]] == sideDefFieldLetters[0] ? 1u : 0u) |
            (line[recordMarkAt[1]] == sideDefFieldLetters[1] ? 2u : 0u) |
            (line[recordMarkAt[2]] == sideDefFieldLetters[2] ? 4u : 0u));
    }
    std::uint8_t marks = 0;
    for (std::size_t f = 0; f < recordMarkAt.size(); ++f)
    {
        if (line.size() > recordMarkAt[f] && line[recordMarkAt[f]] == sideDefFieldLetters[f])
        {
            marks = static_cast<std::uint8_t>(marks | 1u << f);
        }
    }
    return marks;
}
inline bool isRecordLine(std::string_view line)
{
    return line.size() >= 3 && line[0] == recordTag[0] && line[1] == recordTag[1] &&
           line[2] == recordTag[2];
}
inline bool isOriginalLine(std::string_view line)
{
    // The letter first: it tells the originals from the record lines around them.
    return line.size() >= 3 && line[1] == originalTag[1] && line[0] == originalTag[0] &&
           line[2] == originalTag[2];
}
// The columns of a record line, read from any line: once a restore has its first "#R " line,
// it takes every following line by these columns (an "#O " line, whose columns 13-21 are
// " -- -- --", reads as a record that marks no field; any other line mostly as level 0).
inline RecordLine recordColumns(std::string_view line)
{
    RecordLine record;
    record.level = recordLevel(line);
    record.number = recordNumber(line);
    record.marks = recordMarks(line);
    for (std::size_t f = 0; f < recordMarkAt.size(); ++f)
    {
        if ((record.marks >> f & 1) != 0)
        {
            record.types[f] = line[recordMarkAt[f] - 1];
        }
    }
    return record;
}
// A line of the "#R " tag, by its columns.
inline std::optional<RecordLine> parseRecordLine(std::string_view line)
{
    if (!isRecordLine(line))
    {
        return std::nullopt;
    }
    return recordColumns(line);
}

// ---- "#O ": a field's original bytes, after its record's "#R " line ------------------------

// "#O " + the record's level and number columns + " -- -- --" + " " + field letter + " " + the
// 8 bytes as 16 upper-case hex digits: an older reader takes it for a record marking no field.
std::string formatOriginalLine(std::int32_t level, std::int32_t number, std::size_t field,
                               std::span<const std::uint8_t, nameSize> bytes);
constexpr std::size_t originalLetterAt = 22;
constexpr std::size_t originalDigitsAt = 24;

struct OriginalField
{
    std::size_t field = 0;   // 0 upper, 1 lower, 2 middle
    std::string_view digits; // the 16 hex digits, not yet checked
};
// The field an "#O " line names and its digits, checked for their place only; nothing when
// the line is too short or names no field. Its level and number are recordColumns'.
inline std::optional<OriginalField> originalFieldColumns(std::string_view line)
{
    if (line.size() < originalDigitsAt + 2 * nameSize || line[originalLetterAt + 1] != ' ')
    {
        return std::nullopt;
    }
    // The field from its letter in one lookup: which one a line names is a guess for the
    // processor.
    static constexpr auto fieldOfLetter = []
    {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (std::size_t f = 0; f < sideDefFieldLetters.size(); ++f)
        {
            table[static_cast<unsigned char>(sideDefFieldLetters[f])] = static_cast<std::int8_t>(f);
        }
        return table;
    }();
    const int f = fieldOfLetter[static_cast<unsigned char>(line[originalLetterAt])];
    if (f < 0)
    {
        return std::nullopt;
    }
    return OriginalField{static_cast<std::size_t>(f), line.substr(originalDigitsAt, 2 * nameSize)};
}

struct OriginalLine
{
    std::int32_t level = 0;
    std::int32_t number = 0;
    std::size_t field = 0;
    std::array<std::uint8_t, nameSize> bytes{};
    bool operator==(const OriginalLine&) const = default;
};
// An "#O " line whole: its tag, its field and 16 hex digits.
std::optional<OriginalLine> parseOriginalLine(std::string_view line);

// ---- "#C ": the command that starts the converted WAD ----------------------------------------

std::string formatCommandRecord(std::string_view launchCommand);
// The command line the record holds; nothing for another line.
std::optional<std::string_view> parseCommandRecord(std::string_view line);
// Whether the launch command names the label WAD (the conversion kept a label under /L).
bool commandKeepsLabels(std::string_view launchCommand);

} // namespace lvlshift
