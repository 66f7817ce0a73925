/*
 * Runs the wall texture pass over small WADs built in memory and compares what it leaves behind:
 * the counters of each level, the bytes of the WAD and the lines of the journal. Most tests follow
 * one path: openConversion prepares the run, replaceWallTextures does the work, the counters are
 * read from the state, and finish closes both files before they are compared with the expected
 * bytes. The last test starts the whole program instead, to see when the pass runs at all.
 */
#include "passes/texture_replace_pass.h"

#include "data/conversion_data.h"
#include "support/pass_run.h"
#include "data/texture_order.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"
#include "wad/directory_scan.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using namespace std::string_literals;
using platform::FailureKind;

// The heading the pass writes before its record lines. It stands in the journal even when no
// record changes, so a test without changes expects exactly this text.
const std::string wallFrame =
    "\r\n#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)\r\n" +
    std::string(75, '=') + "\r\n";

// A conversion run over a WAD written to dir: rules loaded, sorted and indexed, the
// directory scanned and the journal open, as the run has them when the pass starts.
PassRun openConversion(const TempDir& dir, const std::string& wad,
                       const std::vector<std::string>& ruleLines, bool keepLabels = false)
{
    PassRun run(dir, wad, Mode::convert, ruleLines);
    run->options.keepLabels = keepLabels;
    // The pass scans the rules in sorted order and enters them by first letter, so they must be
    // sorted and indexed before it is called.
    sortTextureRules(*run);
    return run;
}

// Must come before a test reads LEVEL.WAD back: the WAD holds its writes until it is closed, and
// the file on disk would still show old records.
void finish(PassRun& run)
{
    run.close();
    run.session().closeJournal();
}

// The journal without its "#O " lines, which only a restore reads.
std::string withoutOriginals(const std::string& journal)
{
    std::string kept;
    std::size_t at = 0;
    while (at < journal.size())
    {
        auto end = journal.find("\r\n", at);
        // A line includes its line end. A last line without one runs to the end of the text, so
        // nothing is lost and the loop always moves forward.
        end = end == std::string::npos ? journal.size() : end + 2;
        if (journal.compare(at, 3, "#O ") != 0)
        {
            kept += journal.substr(at, end - at);
        }
        at = end;
    }
    return kept;
}

// A WAD whose directory comes first and whose SIDEDEFS lump ends the file, so that a claimed
// size beyond its data reaches past the end of the file.
std::string wadEndingInSideDefs(const std::string& sideDefs, std::int32_t claimedSize)
{
    std::string out = "PWAD";
    appendInt32(out, 2);
    appendInt32(out, 12);
    // The 12-byte header and two directory entries of 16 bytes put the data at 44. The empty level
    // marker points there too.
    const std::int32_t dataAt = 12 + 2 * 16;
    appendInt32(out, dataAt);
    appendInt32(out, 0);
    out += name8("E1M1");
    appendInt32(out, dataAt);
    // Written as given, without regard to the length of the data: a claim of 120 over 62 bytes
    // describes four records of which only two are whole in the file.
    appendInt32(out, claimedSize);
    out += name8("SIDEDEFS");
    return out + sideDefs;
}

std::string repeated(const std::string& record, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
    {
        bytes += record;
    }
    return bytes;
}

// One record and what the pass makes of it. The groups stand for the upper, lower and middle
// texture in that order; each holds the type of the rule that was applied, T or L, and the letter
// of the field, or "--" if the field was not changed. The number of changes can exceed the number
// of marked groups, because a field replaced twice counts twice but is marked once, with the type
// of the later rule.
struct FieldCase
{
    const char* name;
    std::vector<std::string> rules;
    std::string record;   // the one SIDEDEFS record of E1M1
    std::string expected; // that record afterwards
    int changes;
    std::string groups; // columns 13-21 of its "#R " record; empty: not journalled
    bool keepLabels = false;
    bool labelKept = false;
};

TEST(WallTextureReplacement, MatchesEachFieldAgainstTheSortedRules)
{
    // A field matches a rule when its cleaned name is the beginning of the rule's name, so BROWN1
    // fits both rules. With STARTAN3 still unmatched in the record the scan goes on, the second
    // rule turns BROWN96 into BROWNHUG, and two changes are counted. With '-' in the other fields
    // the scan ends at the first match and BROWN96 stays.
    const std::vector<std::string> brownPair = {"#T BROWN1   BROWN96", "#L BROWN144 BROWNHUG"};
    // In sorted order the digit comes before the letters and the underscore after them. A smallest
    // name that begins with neither a letter nor '-' has no letter to enter the rules by, so the
    // scan has to begin at the first rule to reach all three.
    const std::vector<std::string> oddStarts = {"#T 1BLOCK   DIGIT1", "#T BROWN1   BROWN96",
                                                "#T _FOO     UNDER1"};
    // Several cases show where a scan starts or stops through a rule that would have changed the
    // result. In the one that starts at A, the rule for "-" sorts above A and is passed over, so
    // the two '-' fields stay. Whether a replacement is a change is decided on the 8 raw bytes:
    // "redwall" to "REDWALL" counts, "REDWALL" to "REDWALL" does not.
    const FieldCase cases[] = {
        {"three '-' fields are read but never written",
         {"#T STARTAN3 STARTAN1"},
         sideDef("-", "-", "-"),
         sideDef("-", "-", "-"),
         0,
         ""},
        // Two rules for "-" itself show how far the scan goes: only the first is tested.
        {"three '-' fields end the scan after one rule",
         {"#T -        DASH1", "#T -        DASH2"},
         sideDef("-", "-", "-"),
         sideDef("DASH1", "DASH1", "DASH1"),
         3,
         " TA TB TR"},
        {"a label is kept under /L",
         {"#L SW1BRN1  SW1BRN2"},
         sideDef("-", "SW1BRN1", "-"),
         sideDef("-", "SW1BRN1", "-"),
         0,
         "",
         true,
         true},
        {"a label is replaced without /L",
         {"#L SW1BRN1  SW1BRN2"},
         sideDef("-", "SW1BRN1", "-"),
         sideDef("-", "SW1BRN2", "-"),
         1,
         " -- LB --"},
        {"a field is replaced again by a longer rule while another field is open", brownPair,
         sideDef("BROWN1", "-", "STARTAN3"), sideDef("BROWNHUG", "-", "STARTAN3"), 2, " LA -- --"},
        {"the first match stays when the other fields are '-'", brownPair,
         sideDef("BROWN1", "-", "-"), sideDef("BROWN96", "-", "-"), 1, " TA -- --"},
        {"a field longer than the rule's name does not match",
         {"#T BROWN1   BROWN96"},
         sideDef("BROWN144", "-", "-"),
         sideDef("BROWN144", "-", "-"),
         0,
         ""},
        {"the scan starts at the letter of the smallest name",
         {"#T AASHITTY ASHWALL2", "#T BROWN1   BROWN96", "#T STARTAN3 STARTAN1"},
         sideDef("STARTAN3", "BROWN1", "STARTAN3"),
         sideDef("STARTAN1", "BROWN96", "STARTAN1"),
         3,
         " TA TB TR"},
        {"a '-' starts the scan at the rules for A",
         {"#T -        DASH1", "#T AASHITTY ASHWALL2", "#T STARTAN3 STARTAN1"},
         sideDef("STARTAN3", "-", "-"),
         sideDef("STARTAN1", "-", "-"),
         1,
         " TA -- --"},
        {"a digit starts the scan at the top", oddStarts, sideDef("_FOO", "1BLOCK", "_FOO"),
         sideDef("UNDER1", "DIGIT1", "UNDER1"), 3, " TA TB TR"},
        {"an underscore starts the scan at the top", oddStarts, sideDef("_FOO", "_FOO", "_FOO"),
         sideDef("UNDER1", "UNDER1", "UNDER1"), 3, " TA TB TR"},
        {"fields that clean to nothing match no rule",
         {"#T AASHITTY ASHWALL2", "#T STARTAN3 STARTAN1"},
         sideDef("", "        ", "\x01STARTAN"),
         sideDef("", "        ", "\x01STARTAN"),
         0,
         ""},
        {"an empty field beside a name stays",
         {"#T AASHITTY ASHWALL2", "#T STARTAN3 STARTAN1"},
         sideDef("", "        ", "STARTAN3"),
         sideDef("", "        ", "STARTAN1"),
         1,
         " -- -- TR"},
        {"lower case in the field is cleaned before matching",
         {"#T STARTAN3 STARTAN1"},
         sideDef("startan3", "-", "-"),
         sideDef("STARTAN1", "-", "-"),
         1,
         " TA -- --"},
        {"bytes after the name's NUL do not stop the match",
         {"#T BROWN1   BROWN96"},
         sideDef("BROWN1\0Z"s, "-", "-"),
         sideDef("BROWN96", "-", "-"),
         1,
         " TA -- --"},
        {"the replacement is the cleaned toName, NUL-padded",
         {"#T BROWN1   brown96 ; DOOM II"},
         sideDef("-", "-", "BROWN1"),
         sideDef("-", "-", "BROWN96"),
         1,
         " -- -- TR"},
        {"a replacement equal to the field's bytes is no change",
         {"#T STARTAN3 STARTAN3"},
         sideDef("STARTAN3", "-", "-"),
         sideDef("STARTAN3", "-", "-"),
         0,
         ""},
        {"REDWALL stays REDWALL under a rule REDWALL1 to REDWALL",
         {"#T REDWALL1 REDWALL"},
         sideDef("-", "REDWALL", "-"),
         sideDef("-", "REDWALL", "-"),
         0,
         ""},
        {"the same name in other bytes is a change",
         {"#T REDWALL1 REDWALL"},
         sideDef("-", "redwall", "-"),
         sideDef("-", "REDWALL", "-"),
         1,
         " -- TB --"},
        {"unreplaced fields and the numbers are written back as read",
         {"#T STARTAN3 STARTAN1"},
         sideDef("STARTAN3", "-\0JUNK\0\0"s, "\x01junk", -5, 300, 7),
         sideDef("STARTAN1", "-\0JUNK\0\0"s, "\x01junk", -5, 300, 7),
         1,
         " TA -- --"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto state = openConversion(dir, WadBuilder().level("E1M1", c.record).bytes(), c.rules,
                                    c.keepLabels);
        replaceWallTextures(*state, state.session());
        // Levels are counted from 0 in the state but from 1 in the journal, so index 0 here
        // belongs to the "#R  1" line below.
        EXPECT_EQ(state->levelChanges[0], c.changes);
        EXPECT_EQ(state->levelSideDefs[0], 1);
        EXPECT_EQ(state->labelKept, c.labelKept);
        finish(state);
        EXPECT_EQ(dir.read("LEVEL.WAD"), WadBuilder().level("E1M1", c.expected).bytes());
        const std::string record = c.groups.empty() ? "" : "#R  1      1" + c.groups + "\r\n";
        // Some cases, such as the lower case name, also journal an "#O " line. The next test
        // checks those, so they are taken out here.
        EXPECT_EQ(withoutOriginals(state.journal()), wallFrame + record);
    }
}

TEST(WallTextureReplacement, JournalsTheOriginalsARestoreCouldNotRebuild)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> rules;
        std::string record;
        // Such a line has the level and record number of its "#R " line, three empty groups, the
        // letter of the field and the original 8 bytes as 16 hex digits. The bytes after a NUL are
        // kept too: BROWN1, NUL, Z ends in 31005A.
        std::string originals; // the "#O " lines after the record's "#R " line
    };
    // A reverse rule can only give back its own full name in upper case with NUL padding, so any
    // other original has to be kept. Where STARTAN3 and STARTAN2 both become STARTAN1, only
    // STARTAN3 gets a line, since the reverse rule already gives STARTAN2.
    const Case cases[] = {
        {"a name the reverse rule gives back", {"#T STARTAN3 STARTAN1"},
         sideDef("STARTAN3", "-", "-"), ""},
        {"lower case", {"#T STARTAN3 STARTAN1"}, sideDef("-", "-", "startan3"),
         "#O  1      1 -- -- -- R 7374617274616E33\r\n"},
        {"bytes after the NUL", {"#T BROWN1   BROWN96"}, sideDef("-", "BROWN1\0Z"s, "-"),
         "#O  1      1 -- -- -- B 42524F574E31005A\r\n"},
        {"a prefix of the rule's name", {"#T STARTAN3 STARTAN1"}, sideDef("STARTAN", "-", "-"),
         "#O  1      1 -- -- -- A 5354415254414E00\r\n"},
        // Two DOOM I names become one DOOM II name: the journal alone tells them apart.
        {"two names with one replacement", {"#T STARTAN3 STARTAN1", "#T STARTAN2 STARTAN1"},
         sideDef("STARTAN3", "STARTAN2", "-"),
         "#O  1      1 -- -- -- A 5354415254414E33\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto state = openConversion(dir, WadBuilder().level("E1M1", c.record).bytes(), c.rules);
        replaceWallTextures(*state, state.session());
        finish(state);
        const std::string journal = state.journal();
        const auto record = journal.find("\r\n#R ");
        // Without this stop a missing record would make the offset below wrap round to a small
        // number, and the comparison would be made on the heading.
        ASSERT_NE(record, std::string::npos);
        // The 25 characters skipped are the line end before the record line (2), the level and
        // number columns (12), the three groups (9) and the line's own end (2).
        EXPECT_EQ(journal.substr(record + 25), c.originals);
    }
}

TEST(WallTextureReplacement, JournalsEachRewrittenRecordByLevelAndNumber)
{
    TempDir dir;
    const std::string dashes = sideDef("-", "-", "-");
    // The changed records are the fifth of level 1 and the second of level 2. Numbers start at 1
    // and begin again with each level, and the records in between are counted as read but get no
    // line.
    const std::string wad = WadBuilder()
                                .level("E1M1", repeated(dashes, 4) + sideDef("STARTAN3", "-", "-"))
                                .level("E1M2", dashes + sideDef("-", "STARTAN3", "-") + dashes)
                                .bytes();
    auto state = openConversion(dir, wad, {"#T STARTAN3 STARTAN1"});
    replaceWallTextures(*state, state.session());
    EXPECT_EQ(state->levelChanges[0], 1);
    EXPECT_EQ(state->levelSideDefs[0], 5);
    EXPECT_EQ(state->levelChanges[1], 1);
    EXPECT_EQ(state->levelSideDefs[1], 3);
    finish(state);
    EXPECT_EQ(state.journal(),
              wallFrame + "#R  1      5 TA -- --\r\n#R  2      2 -- TB --\r\n");
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              WadBuilder()
                  .level("E1M1", repeated(dashes, 4) + sideDef("STARTAN1", "-", "-"))
                  .level("E1M2", dashes + sideDef("-", "STARTAN1", "-") + dashes)
                  .bytes());
}

TEST(WallTextureReplacement, NeverWritesARecordWithoutAReplacement)
{
    TempDir dir;
    const std::string wad =
        WadBuilder()
            .level("E1M1", sideDef("STARTAN3", "-", "-") + sideDef("BROWN144", "-", "-") +
                               sideDef("REDWALL", "-", "-"))
            .bytes();
    // Only the first record changes. BROWN144 is longer than the rule's BROWN1 and does not match;
    // REDWALL matches REDWALL1, but its replacement has the same bytes.
    auto state = openConversion(
        dir, wad, {"#T BROWN1   BROWN96", "#T REDWALL1 REDWALL", "#T STARTAN3 STARTAN1"});
    replaceWallTextures(*state, state.session());
    // The WAD gathers its writes until it is closed: bytes changed on disk behind its back
    // survive the close only where the pass wrote nothing.
    const std::int32_t lumpOffset = state->maps[0].lumps[sidedefs].lumpOffset;
    // Covers records two and three, 30 bytes each, starting right after the first.
    const std::string marker(60, 'M');
    {
        // Opened for both reading and writing so that the file is not truncated. The block closes
        // the stream, which puts the marker on disk before the WAD writes out its own changes.
        std::fstream file(dir.file("LEVEL.WAD"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(lumpOffset + 30);
        file.write(marker.data(), static_cast<std::streamsize>(marker.size()));
    }
    finish(state);
    const std::string after = dir.read("LEVEL.WAD");
    EXPECT_EQ(after.substr(static_cast<std::size_t>(lumpOffset), 30),
              sideDef("STARTAN1", "-", "-"));
    // A write of either record, even with unchanged bytes, would have replaced part of the marker
    // at the close.
    EXPECT_EQ(after.substr(static_cast<std::size_t>(lumpOffset) + 30, 60), marker);
    EXPECT_EQ(state.journal(), wallFrame + "#R  1      1 TA -- --\r\n");
}

TEST(WallTextureReplacement, HandlesOnlyWholeRecordsInsideTheLump)
{
    TempDir dir;
    const std::string dashes = sideDef("-", "-", "-");
    // Level 1 has no SIDEDEFS lump, level 2 an empty one, level 3 two records and the first
    // 29 bytes of a third that would match.
    WadBuilder builder;
    builder.lump("E1M1");
    for (const auto* name : {"THINGS", "LINEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES",
                             "SECTORS", "REJECT", "BLOCKMAP", "BEHAVIOR"})
    {
        builder.lump(name, "data");
    }
    // Only the last byte is missing, so all three names are complete. The pass must reject the
    // piece by its length, as the names themselves would match.
    const std::string partial = sideDef("STARTAN3", "STARTAN3", "STARTAN3").substr(0, 29);
    builder.level("E1M2", "").level("E1M3", dashes + dashes + partial);
    const std::string wad = builder.bytes();
    auto state = openConversion(dir, wad, {"#T STARTAN3 STARTAN1"});
    // The index of the last level found, counted from 0, so all three levels are there, including
    // the one without a SIDEDEFS lump.
    ASSERT_EQ(state->mapLast, 2);
    replaceWallTextures(*state, state.session());
    for (int level = 0; level <= 2; ++level)
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(state->levelChanges[static_cast<std::size_t>(level)], 0);
        EXPECT_EQ(state->levelSideDefs[static_cast<std::size_t>(level)], level == 2 ? 2 : 0);
    }
    finish(state);
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
    EXPECT_EQ(state.journal(), wallFrame);
}

TEST(WallTextureReplacement, LeavesRecordsOutsideTheFileAlone)
{
    TempDir dir;
    const std::string records = sideDef("STARTAN3", "-", "-") + sideDef("-", "STARTAN3", "-");
    // The lump claims four records; the file ends two bytes into the third.
    const std::string wad = wadEndingInSideDefs(records + "ST", 120);
    auto state = openConversion(dir, wad, {"#T STARTAN3 STARTAN1"});
    replaceWallTextures(*state, state.session());
    EXPECT_EQ(state->levelSideDefs[0], 2);
    EXPECT_EQ(state->levelChanges[0], 2);
    finish(state);
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              wadEndingInSideDefs(
                  sideDef("STARTAN1", "-", "-") + sideDef("-", "STARTAN1", "-") + "ST", 120));
    EXPECT_EQ(state.journal(),
              wallFrame + "#R  1      1 TA -- --\r\n#R  1      2 -- TB --\r\n");
}

TEST(WallTextureReplacement, HandlesAtMost999999RecordsOfALevel)
{
    TempDir dir;
    const std::string match = sideDef("STARTAN3", "-", "-");
    // The two matching records are numbers 999999 and 1000000. Only the first is handled; its
    // number fills the six columns the journal has for it.
    const std::string records = repeated(sideDef("-", "-", "-"), 999998) + match + match;
    const auto size = static_cast<std::int32_t>(records.size());
    auto state = openConversion(dir, wadEndingInSideDefs(records, size), {"#T STARTAN3 STARTAN1"});
    replaceWallTextures(*state, state.session());
    EXPECT_EQ(state->levelSideDefs[0], 999999);
    EXPECT_EQ(state->levelChanges[0], 1);
    finish(state);
    const std::string after = dir.read("LEVEL.WAD");
    ASSERT_EQ(after.size(), 44 + records.size());
    // The last 60 bytes are the last two records: the first is converted, the one beyond the limit
    // still holds STARTAN3.
    EXPECT_EQ(after.substr(after.size() - 60), sideDef("STARTAN1", "-", "-") + match);
    EXPECT_EQ(state.journal(), wallFrame + "#R  1 999999 TA -- --\r\n");
}

// An earlier level whose SIDEDEFS lump is empty holds no record, wherever its offset points:
// inside a record of a later level, or at the start of one, it keeps none of them from being
// converted.
TEST(WallTextureReplacement, AnEmptyEarlierLumpOverlapsNoRecord)
{
    const std::string records =
        sideDef("STARTAN3", "-", "STARTAN3") + sideDef("-", "STARTAN3", "-");
    const std::string plain = WadBuilder().level("E1M1", "").level("E1M2", records).bytes();
    // The header holds the offset of the directory at byte 8.
    const auto directory = static_cast<std::size_t>(getInt32(plain, 8));
    // Entries 3 and 14 are the SIDEDEFS lumps of the two levels.
    const std::int32_t recordsAt = getInt32(plain, directory + 16 * 14);
    // Both records are covered: 1, 15 and 29 point into the first, 30 at the start of the second,
    // 45 and 59 into it.
    for (const std::int32_t into : {1, 15, 29, 30, 45, 59})
    {
        SCOPED_TRACE(into);
        std::string wad = plain;
        std::string offset;
        appendInt32(offset, recordsAt + into);
        // Only the offset in the first level's entry changes; its size stays 0.
        wad.replace(directory + 16 * 3, 4, offset);
        TempDir dir;
        auto state = openConversion(dir, wad, {"#T STARTAN3 STARTAN1"});
        ASSERT_EQ(state->mapLast, 1);
        replaceWallTextures(*state, state.session());
        EXPECT_EQ(state->levelChanges[1], 3);
        EXPECT_EQ(state->levelSideDefs[1], 2);
        finish(state);
        // Starts from the WAD with the moved offset, so the comparison also proves that the pass
        // leaves the directory as it is.
        std::string expected = wad;
        expected.replace(static_cast<std::size_t>(recordsAt), 60,
                         sideDef("STARTAN1", "-", "STARTAN1") + sideDef("-", "STARTAN1", "-"));
        EXPECT_EQ(dir.read("LEVEL.WAD"), expected);
        EXPECT_EQ(state.journal(),
                  wallFrame + "#R  2      1 TA -- TR\r\n#R  2      2 -- TB --\r\n");
    }
}

// A WAD and the text of a rule file for a run of the whole program, and whether the wall pass
// should take part in it.
struct RunCase
{
    const char* name;
    std::string wad;
    std::string data;
    bool passRuns;
};

TEST(WallTextureReplacement, RunsOnlyWithALevelAndATextureRule)
{
    const std::string level = WadBuilder().level("E1M1", sideDef("STARTAN3", "-", "-")).bytes();
    // The second WAD has the bytes of a matching record, but in a lump that belongs to no level.
    // The third case has a level, but only a patch rule.
    const RunCase cases[] = {
        {"a level and a rule", level, "#T STARTAN3 STARTAN1\r\n", true},
        {"no level", WadBuilder().lump("STARTAN3", sideDef("STARTAN3", "-", "-")).bytes(),
         "#T STARTAN3 STARTAN1\r\n", false},
        {"no texture rule", level, "#P PATCH    NEWPAT\r\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("LEVEL.WAD", c.wad);
        dir.write("LVLSHIFT.DAT", c.data);
        const auto result = runLvlShift(dir.path(), {"level.wad", "/n"});
        EXPECT_EQ(result.status, 0) << result.output;
        const std::string journal = dir.read("LEVEL.RIB");
        // When the pass is left out, even its heading is missing. That differs from a pass that
        // runs and finds nothing, which still writes the heading.
        EXPECT_EQ(journal.find("#WALL TEXTURE CHANGES") != std::string::npos, c.passRuns);
        EXPECT_EQ(result.output.find("Replacing Level ") != std::string::npos, c.passRuns)
            << result.output;
        // No input WAD contains STARTAN1, so finding it means a record was converted.
        EXPECT_EQ(dir.read("LEVEL.WAD").find("STARTAN1") != std::string::npos, c.passRuns);
    }
}

} // namespace
} // namespace lvlshift::testing
