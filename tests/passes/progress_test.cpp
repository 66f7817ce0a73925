/*
 * Checks the text of the progress lines at three depths. The formatter is called with number and
 * text fields and its result compared character by character, the spinner is asked for the
 * character at given positions, and the whole program is run on a small WAD to see which finished
 * lines reach its output. The run is one sequence on one directory: a conversion, a restore that
 * needs the journal and WAD the conversion left, then a quiet run.
 */
#include "passes/progress.h"

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Each pair of backslashes here is one in the string, so the short text field is two backslashes
// and two columns wide. In the end formats the four blanks between the backslashes belong to the
// field, which makes it six columns: enough for "done!" and one blank.
constexpr std::string_view levelFormat = "##,###)...SDEFS=(##,###)...( \\\\)";
constexpr std::string_view levelEndFormat = "##,###)...SDEFS=(##,###)...( \\    \\)";
constexpr std::string_view patchFormat = "#,###)...( \\\\)";
constexpr std::string_view patchEndFormat = "#,###)...( \\    \\)";

// One number in both widths. The comma and a minus sign each use a column, so -1022 just fills the
// wide field as "-1,022" but overflows the narrow one. An overflowing number is written in full
// after a '%', never cut.
struct NumberCase
{
    std::int64_t value;
    std::string wide;   // "##,###"
    std::string narrow; // "#,###"
};

TEST(FormatFields, RightAlignsGroupedNumbersAndMarksOverflow)
{
    const NumberCase cases[] = {
        {0, "     0", "    0"},
        {117, "   117", "  117"},
        {999, "   999", "  999"},
        {1000, " 1,000", "1,000"},
        {1022, " 1,022", "1,022"},
        {12345, "12,345", "%12,345"},
        {99999, "99,999", "%99,999"},
        {100000, "%100,000", "%100,000"},
        {1234567, "%1,234,567", "%1,234,567"},
        {-5, "    -5", "   -5"},
        {-1022, "-1,022", "%-1,022"},
        {-12345, "%-12,345", "%-12,345"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatFields("##,###", {c.value}), c.wide);
        EXPECT_EQ(formatFields("#,###", {c.value}), c.narrow);
    }
}

// The actual text is built with the table, so one loop can compare calls that take different
// numbers and kinds of fields.
struct Case
{
    std::string actual;
    std::string expected;
};

TEST(FormatFields, FillsEveryFieldOfTheFormatsInOrder)
{
    const Case cases[] = {
        // The journal's record numbers: no commas, so a long number overflows bare.
        {formatFields("## ######", {1, 5}), " 1      5"},
        {formatFields("## ######", {61, 999999}), "61 999999"},
        {formatFields("## ######", {1, 1000000}), " 1 %1000000"},
        {formatFields("## ######", {-1, -25}), "-1    -25"},
        // Text fields are filled with blanks or cut to their width.
        {formatFields("( \\\\)", {"*"}), "( * )"},
        {formatFields("( \\\\)", {"done!"}), "( do)"},
        {formatFields("( \\    \\)", {"done!"}), "( done! )"},
        {formatFields("( \\    \\)", {"abcdefgh"}), "( abcdef)"},
        // The progress lines after their opening text.
        {formatFields(levelFormat, {0, 0, "*"}), "     0)...SDEFS=(     0)...( * )"},
        {formatFields(levelFormat, {12, 117, "/"}), "    12)...SDEFS=(   117)...( / )"},
        {formatFields(levelEndFormat, {57, 1022, "done!"}), "    57)...SDEFS=( 1,022)...( done! )"},
        {formatFields(patchFormat, {3, "+"}), "    3)...( + )"},
        {formatFields(patchEndFormat, {14, "done!"}), "   14)...( done! )"},
        // An overflowing counter moves the rest of the line right.
        {formatFields(levelFormat, {100000, 5, "*"}), "%100,000)...SDEFS=(     5)...( * )"},
    };
    for (const auto& c : cases)
    {
        // The cases have no names; the expected text tells which one failed.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(FormatFields, KeepsEachLineFormatAtItsWidth)
{
    // A redraw writes as many characters as the one before, so nothing is left over.
    for (const std::int64_t value : {0, 7, 999, 1000, 99999})
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(formatFields(levelFormat, {value, value, "\xE9"}).size(), 32u);
        EXPECT_EQ(formatFields(levelEndFormat, {value, value, "done!"}).size(), 36u);
        // From 10000 on the narrow field overflows: 99999 would become "%99,999", seven columns
        // instead of five, and the patch lines would grow by two.
        if (value < 10000)
        {
            EXPECT_EQ(formatFields(patchFormat, {value, "|"}).size(), 14u);
            EXPECT_EQ(formatFields(patchEndFormat, {value, "done!"}).size(), 18u);
        }
    }
}

TEST(Spinner, TurnsThroughSevenCharactersThreePositionsEach)
{
    // Seven characters, three times each, make a turn of 21 positions, so the index is the
    // position modulo 21. Position 1000 leaves 13, which falls in the '+' group at 12 to 14.
    const std::string turn = "\\\\\\|||///\xE9\xE9\xE9+++***000";
    for (std::int64_t position = 0; position < 63; ++position)
    {
        SCOPED_TRACE(position);
        EXPECT_EQ(spinnerChar(position), turn[static_cast<std::size_t>(position % 21)]);
    }
    EXPECT_EQ(spinnerChar(7), '/');
    EXPECT_EQ(spinnerChar(21), '\\');
    EXPECT_EQ(spinnerChar(1000), '+');
    EXPECT_EQ(spinnerChar(999998), '0');
}

// Gives only lines that end in a newline; text after the last one is dropped. A carriage return
// stays part of its line.
std::vector<std::string> linesOf(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    {
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

// The whole line must be equal, so a redraw left in front of the finished text would make the
// match fail.
bool hasLine(const std::string& output, const std::string& line)
{
    for (const auto& shown : linesOf(output))
    {
        if (shown == line)
        {
            return true;
        }
    }
    return false;
}

TEST(ProgressLines, ShowOnlyTheFinishedLinesOnAPipe)
{
    TempDir dir;
    WadBuilder builder;
    // Under the one texture rule only the first record changes, in two fields, which gives CHGS 2.
    // All three records are read, which gives SDEFS 3.
    builder.level("E1M1", sideDef("STARTAN3", "-", "STARTAN3") + sideDef("-", "-", "-") +
                              sideDef("-", "BROWN1", "-"));
    // A level without a SIDEDEFS lump: its ten lumps are all others.
    builder.lump("E1M2");
    for (const auto* name : {"THINGS", "LINEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES",
                             "SECTORS", "REJECT", "BLOCKMAP", "BEHAVIOR"})
    {
        builder.lump(name, "data");
    }
    builder.lump("PATCH", "patch");
    dir.write("LEVEL.WAD", builder.bytes());
    dir.write("LVLSHIFT.DAT", "#T STARTAN3 STARTAN1\r\n#P PATCH    NEWPAT\r\n");

    const auto converted = runLvlShift(dir.path(), {"level.wad"});
    EXPECT_EQ(converted.status, 0) << converted.output;
    // An escape character would mean that cursor control sequences had gone into the captured
    // output.
    EXPECT_EQ(converted.output.find('\x1b'), std::string::npos);
    for (const char* line :
         {"Replacing Level MAP01 Wall Textures...CHGS=(     2)...SDEFS=(     3)...( done! )",
          "Replacing Level MAP02 Wall Textures...CHGS=(     0)...SDEFS=(     0)...( done! )",
          "Replacing Patch Labels...(    1)...( done! )"})
    {
        EXPECT_TRUE(hasLine(converted.output, line)) << line << "\n" << converted.output;
    }

    // Works on the converted WAD and the journal from the run above. The same two changes are
    // counted on the way back, and the levels carry their DOOM names again.
    const auto restored = runLvlShift(dir.path(), {"level.wad", "/r"});
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(restored.output.find('\x1b'), std::string::npos);
    for (const char* line :
         {"Restoring Level E1M1 Wall Textures...CHGS=(     2)...SDEFS=(     3)...( done! )",
          "Restoring Level E1M2 Wall Textures...CHGS=(     0)...SDEFS=(     0)...( done! )",
          "Replacing Patch Labels...(    1)...( done! )"})
    {
        EXPECT_TRUE(hasLine(restored.output, line)) << line << "\n" << restored.output;
    }

    const auto quiet = runLvlShift(dir.path(), {"level.wad", "/q", "/y"});
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output, "");
}

} // namespace
} // namespace lvlshift::testing
