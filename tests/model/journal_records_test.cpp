#include "model/journal_records.h"

#include "data/texture_order.h"
#include "lvlshift_version.h"
#include "passes/texture_replace_pass.h"
#include "support/pass_run.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::string_literals;

const std::string nul4(4, '\0');
constexpr std::array<char, 3> noTypes = {' ', ' ', ' '};

TEST(JournalRecords, HeaderLinesReadBackAsWritten)
{
    const std::string header = formatJournalHeader("LEVEL.WAD", "12-24-2026");
    const std::string stars(journalStarsLength, '*');
    EXPECT_EQ(header, "#VERSION: LvlShift v1.0\xE1\r\n"s + stars + "\r\n" +
                          "#INFO: LEVEL.WAD converted with LvlShift on 12-24-2026\r\n" + stars +
                          "\r\n");
    EXPECT_EQ(parseVersionLine(formatVersionLine()), std::string(LVLSHIFT_TITLE));
    for (const std::string name : {"LEVEL.WAD", "MY\xFFMAP.WAD", "C:\\DOOM\\E1.WAD", "X", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(parseInfoLine(formatInfoLine(name, "01-02-2026")),
                  (InfoLine{name, "01-02-2026"}));
    }
    // Lines edited by hand: without the words the name ends at its first blank.
    const struct
    {
        const char* line;
        std::optional<InfoLine> info;
    } lines[] = {
        {"#INFO: LEVEL.BAK", InfoLine{"LEVEL.BAK", ""}},
        {"#INFO: LEVEL.WAD converted", InfoLine{"LEVEL.WAD", ""}},
        {"#INFO: A B converted with LvlShift on ", InfoLine{"A B", ""}},
        {"#INFO:LEVEL.WAD converted with LvlShift on 12-24-2026", std::nullopt},
        {"#info: LEVEL.WAD converted with LvlShift on 12-24-2026", std::nullopt},
        {"#T STARTAN1 STARTAN3", std::nullopt},
    };
    for (const auto& l : lines)
    {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(parseInfoLine(l.line), l.info);
    }
    EXPECT_EQ(parseVersionLine("#VERSION:LvlShift"), std::nullopt);
}

// What the readers take from a renaming record: the name it gave (as the directory scan cuts
// it), its 8 bytes, and what the report shows.
struct DirectoryCase
{
    std::string line;
    bool parsed;
    char tag;
    bool whole;
    bool unchanged;
    std::string oldName;
    std::string givenName;
    std::optional<std::string> givenField;
};

void expectRecord(const DirectoryCase& c)
{
    SCOPED_TRACE(c.line);
    const auto record = parseDirectoryRecord(c.line);
    ASSERT_EQ(record.has_value(), c.parsed);
    if (!record)
    {
        return;
    }
    EXPECT_EQ(record->tag, c.tag);
    EXPECT_EQ(record->whole, c.whole);
    EXPECT_EQ(record->unchanged, c.unchanged);
    EXPECT_EQ(record->oldName, c.oldName);
    EXPECT_EQ(givenName(*record), c.givenName);
    EXPECT_EQ(givenField(*record), c.givenField);
}

TEST(JournalRecords, DirectoryRecordsReadBackAsWritten)
{
    const DirectoryCase written[] = {
        {formatMapRecord("E1M1" + nul4, "MAP01"s + "\0\0\0"s), true, 'E', true, false,
         "E1M1" + nul4, "MAP01", "MAP01\0\0\0"s},
        {formatMapRecord("MAP05" + "\0\0\0"s, std::nullopt), true, 'E', true, true, "MAP05\0\0\0"s,
         "", std::nullopt},
        // The music record's new part is the bare name and eight NULs, not cut to 8.
        {formatMusicRecord("D_E1M5\0\0"s, "D_DOOM"), true, 'M', true, false, "D_E1M5\0\0"s,
         "D_DOOM", "D_DOOM\0\0"s},
        {formatMusicRecord("D_E1M5\0\0"s, std::nullopt), true, 'M', true, true, "D_E1M5\0\0"s, "",
         std::nullopt},
        {formatDemoRecord("DEMO1", "DEMO1\0\0\0"s, "Ver=1.9 Skill=3 Map=E1M1"), true, 'D', true,
         false, "DEMO1", "DEMO1", "DEMO1\0\0\0"s},
        {formatDemoRecord("DEMO1", std::nullopt, "Ver=1.9 Skill=3 Map=E1M1"), true, 'D', true, true,
         "DEMO1", "", std::nullopt},
        {formatPatchRecord("WALL01_1", "W13_1"), true, 'P', true, false, "W13_1    ", "WALL01_1",
         "WALL01_1"},
    };
    for (const auto& c : written)
    {
        expectRecord(c);
    }
    EXPECT_EQ(formatMusicRecord("D_E1M5\0\0"s, "D_DOOM").size(), 3u + 8 + 1 + 14);
    EXPECT_EQ(formatPatchRecord("WALL01_1", "W13_1"), "#P WALL01_1 W13_1    ");
    EXPECT_EQ(formatDemoRecord("DEMO1", std::nullopt, "x"), "#D DEMO1 unchanged!");
    // The record's names are views into the line: the line must outlive them.
    const std::string demoLine = formatDemoRecord("DEMO1", "DEMO1\0\0\0"s, "Ver=1.9");
    const auto demo = parseDirectoryRecord(demoLine);
    EXPECT_EQ(demoDetails(*demo), "Ver=1.9");
}

TEST(JournalRecords, DirectoryRecordsReadAsTheReadersTookThem)
{
    const DirectoryCase lines[] = {
        // Cut short: the record still sets its tag for an "#N " line after it, gives no name.
        {"#E E1M1", true, 'E', false, false, "E1M1", "", std::nullopt},
        {"#E E1M1" + nul4, true, 'E', false, false, "E1M1" + nul4, "", std::nullopt},
        {"#E E1M1" + nul4 + " ", true, 'E', true, false, "E1M1" + nul4, "", std::nullopt},
        {"#E E1M1" + nul4 + " MAP", true, 'E', true, false, "E1M1" + nul4, "MAP", std::nullopt},
        // A name the scan cuts at its first byte outside the 41 characters.
        {"#E E1M1" + nul4 + "  MAP01\0\0"s, true, 'E', true, false, "E1M1" + nul4, "MAP01",
         " MAP01\0\0"s},
        {"#M D_E1M5\0\0 unchanged!!"s, true, 'M', true, true, "D_E1M5\0\0"s, "", std::nullopt},
        {"#D DEMO1", true, 'D', false, false, "DEMO1", "", std::nullopt},
        {"#D  DEMO1\0\0\0 Ver"s, true, 'D', true, false, "", "DEMO1", "DEMO1\0\0\0"s},
        {"#P WALL01_1", true, 'P', false, false, "", "WALL01_1", "WALL01_1"},
        // The given name is cut to 8 before its blanks go, its field after.
        {"#P  WALL01_1 W13_1", true, 'P', true, false, " W13_1", "WALL01_", "WALL01_1"},
        {"#P          W13_1", true, 'P', true, false, "W13_1", "", std::nullopt},
        {"#P WALL01_12W13_1", true, 'P', true, false, "W13_1", "WALL01_1", std::nullopt},
        // Tags are upper case; other lines are no records.
        {"#e E1M1" + nul4 + " MAP01" + "\0\0\0"s, false, ' ', false, false, "", "", {}},
        {"#p WALL01_1 W13_1    ", false, ' ', false, false, "", "", {}},
        {"#R  1     25 TA -- --", false, ' ', false, false, "", "", {}},
        {"#E", false, ' ', false, false, "", "", {}},
        {"", false, ' ', false, false, "", "", {}},
    };
    for (const auto& c : lines)
    {
        expectRecord(c);
    }
}

TEST(JournalRecords, OriginalNamesReadBackAsWritten)
{
    const OriginalNameRecord values[] = {
        {12, "E1M1" + nul4},
        {0, std::string(8, '\0')},
        {4294967295, "\xFF\x01stArt\x80"s},
        {9999999999, "MAP01\0\0Z"s},
    };
    for (const auto& v : values)
    {
        const std::string line = formatOriginalNameRecord(v.entryOffset, v.name);
        SCOPED_TRACE(line);
        EXPECT_EQ(parseOriginalNameRecord(line), v);
        EXPECT_EQ(originalNameDigits(line), v.name);
    }
    EXPECT_EQ(formatOriginalNameRecord(4108, "E1M1" + nul4), "#N 4108 45314D3100000000");
    const struct
    {
        const char* line;
        bool parsed;
        std::optional<std::string> digits; // as the /Y check compares them
    } lines[] = {
        {"#N 4108 45314D3100000000", true, "E1M1" + nul4},
        {"#N 4108 45314D3100000000 ", false, "E1M1" + nul4},
        {"#N 4108 45314D31000000", false, std::nullopt},
        {"#N 4108 45314d3100000000", false, std::nullopt},
        {"#N  4108 45314D3100000000", false, std::nullopt},
        {"#N 41a8 45314D3100000000", false, "E1M1" + nul4},
        {"#N 12345678901 45314D3100000000", false, "E1M1" + nul4},
        {"#N 4108", false, std::nullopt},
        {"#n 4108 45314D3100000000", false, std::nullopt},
    };
    for (const auto& l : lines)
    {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(parseOriginalNameRecord(l.line).has_value(), l.parsed);
        EXPECT_EQ(originalNameDigits(l.line), l.digits);
    }
}

TEST(JournalRecords, RecordLinesReadBackAsWritten)
{
    const RecordLine values[] = {
        {1, 25, 1, {'T', ' ', ' '}}, {61, 999999, 7, {'T', 'L', 'T'}},
        {9, 1, 2, {' ', 'L', ' '}},  {10, 100000, 4, {' ', ' ', 'L'}},
        {1, 7, 0, {' ', ' ', ' '}},
    };
    for (const auto& v : values)
    {
        const std::string line = formatRecordLine(v);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.size(), recordLineLength);
        EXPECT_EQ(parseRecordLine(line), v);
    }
    // As a conversion writes it: "## ######" then the three groups.
    EXPECT_EQ(formatRecordLine({1, 25, 1, {'T', ' ', ' '}}), "#R  1     25 TA -- --");
    EXPECT_EQ(formatRecordLine({12, 123456, 6, {' ', 'L', 'T'}}), "#R 12 123456 -- LB TR");
    // Numbers that do not fit leave their columns blank.
    EXPECT_EQ(formatRecordLine({100, 1000000, 0, noTypes}), "#R           -- -- --");
}

TEST(JournalRecords, RecordLinesReadAsTheRestoreTookThem)
{
    const struct
    {
        std::string line;
        bool tagged; // parseRecordLine gives it; recordColumns reads any line
        RecordLine columns;
    } lines[] = {
        {"#R  1     25 TA -- --", true, {1, 25, 1, {'T', ' ', ' '}}},
        // Cut short: the marks whose columns are there count.
        {"#R  1     25 TA", true, {1, 25, 1, {'T', ' ', ' '}}},
        {"#R  1     25 T", true, {1, 25, 0, noTypes}},
        {"#R  1     25 -- LB", true, {1, 25, 2, {' ', 'L', ' '}}},
        {"#R  1", true, {1, 0, 0, noTypes}},
        // Digits up to the first other byte; blanks before them.
        {"#R 1a    25x -- -- TR", true, {1, 25, 4, {' ', ' ', 'T'}}},
        {"#R 01 000025 XA XB XR", true, {1, 25, 7, {'X', 'X', 'X'}}},
        // Marks are the letters alone, in their own columns.
        {"#R  1     25 Ta Tb Tr", true, {1, 25, 0, noTypes}},
        {"#R  1     25 TB TA TR", true, {1, 25, 4, {' ', ' ', 'T'}}},
        // Past the first record line every line is read by its columns: a lower-case tag, an
        // original (a record marking no field, as older readers take it), a title.
        {"#r  1     25 TA -- --", false, {1, 25, 1, {'T', ' ', ' '}}},
        {"#O  1     25 -- -- -- A 5354415254414E33", false, {1, 25, 0, noTypes}},
        {"", false, {0, 0, 0, noTypes}},
        {"#PATCH CHANGES (Type, Doom II, Doom I)", false, {0, 0, 0, noTypes}},
    };
    for (const auto& l : lines)
    {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(recordColumns(l.line), l.columns);
        EXPECT_EQ(parseRecordLine(l.line).has_value(), l.tagged);
        EXPECT_EQ(isRecordLine(l.line), l.tagged);
    }
}

TEST(JournalRecords, OriginalFieldLinesReadBackAsWritten)
{
    const std::array<std::uint8_t, nameSize> startan = {'S', 'T', 'A', 'R', 'T', 'A', 'N', '3'};
    const std::array<std::uint8_t, nameSize> odd = {0, 0xFF, 'b', 0x80, 1, 0, 0, 'Z'};
    const OriginalLine values[] = {
        {1, 25, 0, startan},
        {61, 999999, 2, odd},
        {10, 1, 1, startan},
    };
    for (const auto& v : values)
    {
        const std::string line = formatOriginalLine(v.level, v.number, v.field, v.bytes);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.size(), originalLineLength);
        EXPECT_EQ(parseOriginalLine(line), v);
        // An older restore takes it for a record of the same level and SIDEDEF that marks no
        // field.
        EXPECT_EQ(recordColumns(line), (RecordLine{v.level, v.number, 0, noTypes}));
    }
    EXPECT_EQ(formatOriginalLine(1, 1, 2, startan), "#O  1      1 -- -- -- R 5354415254414E33");
    const struct
    {
        const char* line;
        std::optional<std::size_t> field; // as originalFieldColumns finds it
        bool parsed;
    } lines[] = {
        {"#O  1      1 -- -- -- B 42524F574E31005A", 1, true},
        {"#O  1      1 -- -- -- B 42524F574E31005A and more", 1, true},
        {"#O  1      1 -- -- -- B 42524f574e31005a", 1, false},
        {"#O  1      1 -- -- -- B 42524F574E31005", std::nullopt, false},
        {"#O  1      1 -- -- -- C 42524F574E31005A", std::nullopt, false},
        {"#O  1      1 -- -- -- BB42524F574E31005A", std::nullopt, false},
        {"#o  1      1 -- -- -- B 42524F574E31005A", 1, false},
    };
    for (const auto& l : lines)
    {
        SCOPED_TRACE(l.line);
        const auto columns = originalFieldColumns(l.line);
        EXPECT_EQ(columns ? std::optional<std::size_t>(columns->field) : std::nullopt, l.field);
        EXPECT_EQ(parseOriginalLine(l.line).has_value(), l.parsed);
    }
}

TEST(JournalRecords, CommandRecordReadsBackAsWritten)
{
    for (const std::string command :
         {"DOOM2 -FILE LEVEL.WAD -WARP 01", "DOOM2 -FILE Dm1Label.WAD LEVEL.WAD -WARP 01", ""})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(parseCommandRecord(formatCommandRecord(command)), command);
    }
    EXPECT_EQ(parseCommandRecord("#c DOOM2"), std::nullopt);
    EXPECT_EQ(parseCommandRecord("#COMMAND TO START (Type, DOS Command Line)"), std::nullopt);
    EXPECT_TRUE(commandKeepsLabels("DOOM2 -FILE Dm1Label.WAD LEVEL.WAD -WARP 01"));
    EXPECT_FALSE(commandKeepsLabels("DOOM2 -FILE LEVEL.WAD Dm1Label.WAD"));
    EXPECT_FALSE(commandKeepsLabels("DOOM2 -FILE DM1LABEL.WAD LEVEL.WAD"));
}

// The replacement pass builds its "#R " lines in place from a precomputed tail: for every
// kind of outcome they are the bytes the codec formats.
TEST(JournalRecords, TheReplacementPassWritesTheCodecsRecordLines)
{
    const std::string blank = sideDef("-", "-", "-");
    std::string first;
    first += sideDef("STARTAN3", "-", "-");              // 1: upper, type T
    first += sideDef("-", "SW1BRN1", "-");               // 2: lower, type L
    first += sideDef("STARTAN3", "SW1BRN1", "startan3"); // 3: all three
    first += blank;                                      // 4: untouched, not journalled
    for (int k = 5; k < 100000; ++k)
    {
        first += blank;
    }
    first += sideDef("-", "-", "SW1BRN1"); // 100000: six digits
    std::string tenth;
    for (int k = 1; k < 7; ++k)
    {
        tenth += blank;
    }
    tenth += sideDef("SW1BRN1", "-", "STARTAN3"); // level 10, record 7
    WadBuilder wad;
    wad.level("E1M1", first);
    for (int m = 2; m <= 9; ++m)
    {
        wad.level("E1M" + std::to_string(m), blank);
    }
    wad.level("E2M1", tenth);
    const std::vector<RecordLine> expected = {
        {1, 1, 1, {'T', ' ', ' '}},      {1, 2, 2, {' ', 'L', ' '}},  {1, 3, 7, {'T', 'L', 'T'}},
        {1, 100000, 4, {' ', ' ', 'L'}}, {10, 7, 5, {'L', ' ', 'T'}},
    };
    TempDir dir;
    PassRun run(dir, wad.bytes(), Mode::convert, {"#T STARTAN3 STARTAN1", "#L SW1BRN1  SW1BRN2"});
    sortTextureRules(*run);
    replaceWallTextures(*run, run.session());
    run.close();
    run.session().closeJournal();
    std::vector<std::string> written;
    const std::string journal = run.journal();
    for (std::size_t at = 0; at < journal.size();)
    {
        const auto end = journal.find("\r\n", at);
        const std::string line = journal.substr(at, end - at);
        if (isRecordLine(line))
        {
            written.push_back(line);
        }
        at = end == std::string::npos ? journal.size() : end + 2;
    }
    std::vector<std::string> formatted;
    for (const auto& record : expected)
    {
        formatted.push_back(formatRecordLine(record));
    }
    EXPECT_EQ(written, formatted);
}

} // namespace
} // namespace lvlshift::testing
