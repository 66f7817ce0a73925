#include "passes/texture_restore_pass.h"

#include "data/conversion_data.h"
#include "data/journal.h"
#include "data/texture_order.h"
#include "passes/record_numbers.h"
#include "passes/texture_replace_pass.h"
#include "platform/fault_injection.h"
#include "support/pass_run.h"
#include "support/temp_dir.h"
#include "support/wad_builder.h"
#include "wad/directory_scan.h"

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

const std::string wallFrame =
    "\r\n#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)\r\n" +
    std::string(75, '=') + "\r\n";

// A restore or replay run whose journal is the given text: rules read back from it, sorted
// and indexed, the directory scanned, as the run has them when the pass starts.
PassRun openFromJournal(const TempDir& dir, const std::string& wad, const std::string& journal,
                        Mode mode, bool keepLabels = false)
{
    dir.write("LEVEL.RIB", journal);
    PassRun run(dir, wad, mode);
    run->options.keepLabels = keepLabels;
    run->dataPath = run->journalPath;
    loadConversionData(*run);
    sortTextureRules(*run);
    scanDirectory(*run, run.session().wad());
    return run;
}

// Converts the WAD in dir with the given rule lines; gives the journal the conversion wrote.
std::string convert(const TempDir& dir, const std::string& wad,
                    const std::vector<std::string>& ruleLines)
{
    PassRun run(dir, wad, Mode::convert, ruleLines);
    sortTextureRules(*run);
    run.session().write(texturesUsed(*run));
    replaceWallTextures(*run, run.session());
    run.close();
    run.session().closeJournal();
    return dir.read("LEVEL.RIB");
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

// Records of which the conversion rewrites some fields; the other fields hold DOOM II names
// (REDWALL among them, which the rule REDWALL1 to REDWALL matches but leaves as it is) and
// odd padding, none of which a restore may touch.
std::string twoLevels()
{
    return WadBuilder()
        .level("E1M1", sideDef("STARTAN1", "-", "STARTAN3") + sideDef("-", "-", "-") +
                           sideDef("BROWN1", "SW1BRN1", "ROCKRED1", 3, -4, 12) +
                           sideDef("STARTAN3", "BROWN96", "-\0JUNK\0\0"s))
        .level("E1M2", sideDef("\x01junk", "STARTAN1", "SW1BRN2") + sideDef("-", "-", "BROWN1") +
                           sideDef("REDWALL", "-", "REDWALL1"))
        .bytes();
}

const std::vector<std::string> unprefixedRules = {"#T STARTAN1 STARTAN3", "#T BROWN1   BROWN96",
                                                  "#L SW1BRN1  SW1BRN2", "#T ROCKRED1 ROCKRED3",
                                                  "#T REDWALL1 REDWALL"};

TEST(WallTextureRestore, GivesBackTheBytesOfTheConvertedRecords)
{
    for (const bool keepLabels : {false, true})
    {
        SCOPED_TRACE(keepLabels ? "with /L" : "without /L");
        TempDir dir;
        const std::string original = twoLevels();
        const std::string journal = convert(dir, original, unprefixedRules);
        ASSERT_NE(dir.read("LEVEL.WAD"), original);
        auto state =
            openFromJournal(dir, dir.read("LEVEL.WAD"), journal, Mode::restore, keepLabels);
        restoreWallTextures(*state, state.session());
        EXPECT_EQ(state->levelChanges[0], 4);
        EXPECT_EQ(state->levelChanges[1], 3);
        state.close();
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
        EXPECT_TRUE(state.journal().empty());
    }
}

TEST(WallTextureRestore, ReplayRepeatsTheRecordedConversion)
{
    TempDir dir;
    std::vector<std::string> rules = unprefixedRules;
    rules.push_back("#T BROWN144 BROWNHUG");
    const std::string original =
        WadBuilder()
            .level("E1M1", sideDef("BROWN1", "-", "STARTAN1") + sideDef("BROWN1", "-", "-") +
                               sideDef("SW1BRN1", "REDWALL", "-"))
            .level("E1M2", sideDef("STARTAN1", "BROWN144", "ROCKRED1"))
            .bytes();
    const std::string journal = convert(dir, original, rules);
    const std::string converted = dir.read("LEVEL.WAD");
    ASSERT_NE(converted, original);
    auto state = openFromJournal(dir, original, journal, Mode::replay);
    restoreWallTextures(*state, state.session());
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), converted);
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
}

struct LineCase
{
    const char* name;
    Mode mode;
    std::vector<std::string> rules;
    std::string record; // the one SIDEDEFS record of E1M1
    std::string groups; // what follows "#R  1      1" on its line
    std::string expected;
    int changes;
    bool keepLabels = false;
    std::string more = {}; // journal lines after the record's line
};

// "#O " for field letter of record 1 of level 1, with the original's 8 bytes.
std::string originalLine(char letter, const std::string& name)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string line = "#O  1      1 -- -- -- "s + letter + " ";
    for (const char c : name8(name))
    {
        line += hex[static_cast<unsigned char>(c) >> 4];
        line += hex[static_cast<unsigned char>(c) & 0xF];
    }
    return line + "\r\n";
}

TEST(WallTextureRestore, RewritesOnlyTheFieldsItsLineMarks)
{
    const std::vector<std::string> back = {"#T STARTAN3 STARTAN1"};
    const std::string three = sideDef("STARTAN3", "STARTAN3", "STARTAN3");
    const LineCase cases[] = {
        {"upper", Mode::restore, back, three, " TA -- --",
         sideDef("STARTAN1", "STARTAN3", "STARTAN3"), 1},
        {"lower", Mode::restore, back, three, " -- TB --",
         sideDef("STARTAN3", "STARTAN1", "STARTAN3"), 1},
        {"middle", Mode::restore, back, three, " -- -- TR",
         sideDef("STARTAN3", "STARTAN3", "STARTAN1"), 1},
        {"all three", Mode::restore, back, three, " TA TB TR",
         sideDef("STARTAN1", "STARTAN1", "STARTAN1"), 3},
        {"none", Mode::restore, back, three, " -- -- --", three, 0},
        {"the type letter is not read", Mode::restore, back, three, " ?A -- --",
         sideDef("STARTAN1", "STARTAN3", "STARTAN3"), 1},
        {"a mark in the wrong column", Mode::restore, back, three, " AT -- --", three, 0},
        {"a line that ends after the upper mark", Mode::restore, back, three, " TA",
         sideDef("STARTAN1", "STARTAN3", "STARTAN3"), 1},
        {"a marked field without a rule stays", Mode::restore, back, sideDef("-", "-", "BROWN96"),
         " -- -- TR", sideDef("-", "-", "BROWN96"), 0},
        {"a rule of type L is applied under /L",
         Mode::restore,
         {"#L SW1BRN2  SW1BRN1"},
         sideDef("SW1BRN2", "-", "-"),
         " LA -- --",
         sideDef("SW1BRN1", "-", "-"),
         1,
         true},
        {"a longer rule overrides while another marked field is open",
         Mode::restore,
         {"#T BROWN96  BROWN1", "#T BROWN96X BROWN144"},
         sideDef("BROWN96", "-", "STARTAN3"),
         " TA -- TR",
         sideDef("BROWN144", "-", "STARTAN3"),
         2},
        {"a replay applies the rules forward", Mode::replay, back, sideDef("STARTAN1", "-", "-"),
         " TA -- --", sideDef("STARTAN3", "-", "-"), 1},
        // As in the conversion, the unresolved middle field keeps the scan going: BROWN144's
        // rule replaces BROWN1's, and the record counts both.
        {"unmarked fields keep the scan going",
         Mode::replay,
         {"#T BROWN96  BROWN1", "#T BROWNHUG BROWN144"},
         sideDef("BROWN1", "-", "STARTAN3"),
         " TA -- --",
         sideDef("BROWNHUG", "-", "STARTAN3"),
         2},
        {"a replay leaves a field that holds the conversion", Mode::replay, back,
         sideDef("STARTAN3", "-", "-"), " TA -- --", sideDef("STARTAN3", "-", "-"), 0},
        // STARTAN3 is the conversion of STARTAN1 and also an original that became STARTAN2:
        // the journal's kept original tells which it is.
        {"a replay converts a chain's own name kept as the original",
         Mode::replay,
         {"#T STARTAN3 STARTAN1", "#T STARTAN2 STARTAN3"},
         sideDef("STARTAN3", "-", "-"),
         " TA -- --",
         sideDef("STARTAN2", "-", "-"),
         1,
         false,
         originalLine('A', "STARTAN3")},
        {"a replay leaves the conversion of a chain's own name",
         Mode::replay,
         {"#T STARTAN3 STARTAN1", "#T STARTAN2 STARTAN3"},
         sideDef("STARTAN2", "-", "-"),
         " TA -- --",
         sideDef("STARTAN2", "-", "-"),
         0,
         false,
         originalLine('A', "STARTAN3")},
        // The conversion kept SKIN2's label under /L and so left SKIN1's name; its launch
        // command names the label WAD. The replay's own /L does not matter.
        {"a replay keeps labels as its conversion did",
         Mode::replay,
         {"#T SKINX1   SKIN1", "#L SKINX2   SKIN2"},
         sideDef("SKIN", "-", "ZZZZ"),
         " TA -- --",
         sideDef("SKINX1", "-", "ZZZZ"),
         1,
         false,
         originalLine('A', "SKIN") + "\r\n#C DOOM2 -FILE Dm1Label.WAD LEVEL.WAD -WARP 01\r\n"},
        {"a replay replaces labels as its conversion did",
         Mode::replay,
         {"#T SKINX1   SKIN1", "#L SKINX2   SKIN2"},
         sideDef("SKIN", "-", "ZZZZ"),
         " LA -- --",
         sideDef("SKINX2", "-", "ZZZZ"),
         2,
         true,
         originalLine('A', "SKIN") + "\r\n#C DOOM2 -FILE LEVEL.WAD -WARP 01\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string journal;
        for (const auto& rule : c.rules)
        {
            journal += rule + "\r\n";
        }
        journal += wallFrame + "#R  1      1" + c.groups + "\r\n" + c.more;
        auto state = openFromJournal(dir, WadBuilder().level("E1M1", c.record).bytes(), journal,
                                     c.mode, c.keepLabels);
        restoreWallTextures(*state, state.session());
        EXPECT_EQ(state->levelChanges[0], c.changes);
        state.close();
        EXPECT_EQ(dir.read("LEVEL.WAD"), WadBuilder().level("E1M1", c.expected).bytes());
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    }
}

// /Y must not throw away a journal whose wall changes are in the WAD: a field holds one when it
// holds what the conversion wrote and that is not its original.
TEST(WallTextureCheck, FindsTheFieldsThatHoldWhatTheConversionWrote)
{
    struct CheckCase
    {
        const char* name;
        std::string record;
        std::string lines; // the record line and what follows it
        bool holds;
    };
    const std::vector<std::string> chain = {"#T STARTAN3 STARTAN1", "#T STARTAN2 STARTAN3"};
    const CheckCase cases[] = {
        {"the conversion", sideDef("-", "STARTAN3", "-"), "#R  1      1 -- TB --\r\n", true},
        {"the original", sideDef("-", "STARTAN1", "-"), "#R  1      1 -- TB --\r\n", false},
        {"neither (an edited WAD)", sideDef("-", "BROWN96", "-"), "#R  1      1 -- TB --\r\n",
         false},
        {"the conversion, but the field is not marked", sideDef("-", "STARTAN3", "-"),
         "#R  1      1 TA -- --\r\n", false},
        {"a chain's own name, kept as the original", sideDef("STARTAN3", "-", "-"),
         "#R  1      1 TA -- --\r\n" + originalLine('A', "STARTAN3"), false},
        {"the conversion of a chain's own name", sideDef("STARTAN2", "-", "-"),
         "#R  1      1 TA -- --\r\n" + originalLine('A', "STARTAN3"), true},
        {"the conversion of a record on a later line",
         sideDef("STARTAN1", "-", "-") + sideDef("STARTAN2", "-", "-"),
         "#R  1      1 TA -- --\r\n#R  1      2 TA -- --\r\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string journal;
        for (const auto& rule : chain)
        {
            journal += rule + "\r\n";
        }
        journal += wallFrame + c.lines;
        const std::string wad = WadBuilder().level("E1M1", c.record).bytes();
        auto state = openFromJournal(dir, wad, journal, Mode::replay);
        EXPECT_EQ(wallsHoldConversion(*state, state.session()), c.holds);
        state.close();
        EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    }
}

TEST(WallTextureRestore, TakesRecordLinesLevelByLevelInFileOrder)
{
    TempDir dir;
    const std::string records = repeated(sideDef("STARTAN3", "-", "-"), 2);
    const std::string restored = sideDef("STARTAN1", "-", "-");
    const std::string wad =
        WadBuilder().level("E1M1", records).level("E1M2", records).level("E1M3", records).bytes();
    // Level 2's line comes after level 3's: once level 3 is reached it is never taken.
    const std::string journal = "#T STARTAN3 STARTAN1\r\n" + wallFrame +
                                "#R  1      2 TA -- --\r\n"
                                "#R  3      1 TA -- --\r\n"
                                "#R  2      1 TA -- --\r\n"
                                "\r\n#PATCH CHANGES (Type, Doom II, Doom I)\r\n";
    auto state = openFromJournal(dir, wad, journal, Mode::restore);
    restoreWallTextures(*state, state.session());
    EXPECT_EQ(state->levelChanges[0], 1);
    EXPECT_EQ(state->levelChanges[1], 0);
    EXPECT_EQ(state->levelChanges[2], 1);
    for (std::size_t level = 0; level < 3; ++level)
    {
        EXPECT_EQ(state->levelSideDefs[level], 2);
    }
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), WadBuilder()
                                         .level("E1M1", sideDef("STARTAN3", "-", "-") + restored)
                                         .level("E1M2", records)
                                         .level("E1M3", restored + sideDef("STARTAN3", "-", "-"))
                                         .bytes());
}

TEST(WallTextureRestore, AppliesALastLineWithoutLineEnd)
{
    TempDir dir;
    const std::string wad = WadBuilder().level("E1M1", sideDef("STARTAN3", "-", "-")).bytes();
    auto state = openFromJournal(
        dir, wad, "#T STARTAN3 STARTAN1\r\n" + wallFrame + "#R  1      1 TA -- --", Mode::restore);
    restoreWallTextures(*state, state.session());
    EXPECT_EQ(state->levelChanges[0], 1);
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              WadBuilder().level("E1M1", sideDef("STARTAN1", "-", "-")).bytes());
}

TEST(WallTextureRestore, SkipsLinesThatNameNoRecordOfTheLump)
{
    TempDir dir;
    // The lumps around SIDEDEFS look like records that a line could reach by mistake.
    const std::string bait = sideDef("STARTAN3", "STARTAN3", "STARTAN3");
    const std::string wad = WadBuilder()
                                .lump("E1M1")
                                .lump("THINGS", bait)
                                .lump("SIDEDEFS", bait + bait + "partial")
                                .lump("VERTEXES", bait)
                                .bytes();
    const std::string journal = "#T STARTAN3 STARTAN1\r\n" + wallFrame +
                                "#R  1      0 TA TB TR\r\n"
                                "#R  1       TA TB TR\r\n"
                                "#R  1      3 TA TB TR\r\n"
                                "#R  1      2 -- TB --\r\n"
                                "#R  1      4 TA TB TR\r\n"
                                "#R  1 999999 TA TB TR\r\n"
                                "#R  1      5 TA TB TR\r\n";
    auto state = openFromJournal(dir, wad, journal, Mode::restore);
    restoreWallTextures(*state, state.session());
    EXPECT_EQ(state->levelChanges[0], 1);
    EXPECT_EQ(state->levelSideDefs[0], 2);
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              WadBuilder()
                  .lump("E1M1")
                  .lump("THINGS", bait)
                  .lump("SIDEDEFS", bait + sideDef("STARTAN3", "STARTAN1", "STARTAN3") + "partial")
                  .lump("VERTEXES", bait)
                  .bytes());
}

// A restore compares a line's number with the text of the next one before it reads digits;
// after 999999 there is no next text, only blanks that no number matches.
TEST(RecordNumberText, GivesSixColumnsAndBlanksBeyondThem)
{
    RecordNumberText numbers;
    const auto text = [&](std::int32_t number) { return std::string(numbers.text(number), 6); };
    EXPECT_EQ(text(1), "     1");
    EXPECT_EQ(text(2), "     2");
    EXPECT_EQ(text(10), "    10");
    EXPECT_EQ(text(999999), "999999");
    EXPECT_EQ(text(1000000), "      ");
    EXPECT_EQ(text(99999), " 99999");
    EXPECT_EQ(text(100000), "100000");
    EXPECT_EQ(text(-1), "      ");
    // Stepped one by one, the text of every number is the one written from scratch, and a
    // line's columns holding it are told from those of any other number.
    RecordNumberText fresh;
    RecordNumberText next;
    std::string wrong;
    numbers.text(0);
    for (std::int32_t number = 1; number <= RecordNumberText::largest && wrong.empty(); ++number)
    {
        const std::string stepped(numbers.text(number), 6);
        fresh.text(-1);
        const std::string written(fresh.text(number), 6);
        const std::string line = "#R  1" + (" " + written) + " -- -- --";
        if (stepped != written || !next.heldBy(line.data(), number) ||
            next.heldBy(line.data(), number + 1))
        {
            wrong = std::to_string(number) + ": \"" + stepped + "\"";
        }
        next.text(number); // the next number follows on from this one
    }
    EXPECT_EQ(wrong, "");
}

TEST(WallTextureRestore, SkipsLinesThatNameRecordsOutsideTheFile)
{
    TempDir dir;
    // Directory first, SIDEDEFS last: the lump claims three records, the file holds one.
    std::string wad = "PWAD";
    appendInt32(wad, 2);
    appendInt32(wad, 12);
    appendInt32(wad, 44);
    appendInt32(wad, 0);
    wad += name8("E1M1");
    appendInt32(wad, 44);
    appendInt32(wad, 90);
    wad += name8("SIDEDEFS");
    const std::string head = wad;
    wad += sideDef("STARTAN3", "-", "-") + "STARTAN3";
    const std::string journal = "#T STARTAN3 STARTAN1\r\n" + wallFrame +
                                "#R  1      2 TA -- --\r\n"
                                "#R  1      1 TA -- --\r\n";
    auto state = openFromJournal(dir, wad, journal, Mode::restore);
    restoreWallTextures(*state, state.session());
    EXPECT_EQ(state->levelChanges[0], 1);
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), head + sideDef("STARTAN1", "-", "-") + "STARTAN3");
}

// A journal gone or unreadable when the walls are restored or replayed ends the run with the
// report the journal gets when it is read as conversion data, whatever trap is armed: never a
// success that left records as they were.
TEST(WallTextureRestore, AJournalThatCannotBeReadEndsTheRun)
{
    struct Case
    {
        const char* what;
        Mode mode;
        long failingRead; // the call of the journal's reader that fails; 0: the file is gone
        std::string message;
    };
    const std::string missing = "ERROR: Conversion file not found!\n";
    const std::string unreadable = "ERROR: Conversion file can't be opened!\n";
    // The open is the first call and the first read the second; the journal is longer than
    // a read, so the third comes after some records were restored.
    const Case cases[] = {
        {"restore, journal gone", Mode::restore, 0, missing},
        {"restore, open fails", Mode::restore, 1, unreadable},
        {"restore, first read fails", Mode::restore, 2, unreadable},
        {"restore, a later read fails", Mode::restore, 3, unreadable},
        {"replay, journal gone", Mode::replay, 0, missing},
        {"replay, open fails", Mode::replay, 1, unreadable},
        {"replay, a later read fails", Mode::replay, 3, unreadable},
    };
    const std::string original =
        WadBuilder().level("E1M1", repeated(sideDef("STARTAN1", "-", "BROWN1"), 16000)).bytes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string journal = convert(dir, original, unprefixedRules);
        ASSERT_GT(journal.size(), 300u * 1024);
        auto state = openFromJournal(
            dir, c.mode == Mode::restore ? dir.read("LEVEL.WAD") : original, journal, c.mode);
        if (c.failingRead == 0)
        {
            std::filesystem::remove(dir.file("LEVEL.RIB"));
        }
        else
        {
            platform::injectFault(platform::FaultTarget::textRead, c.failingRead,
                                  platform::InjectedFault::io);
        }
        ::testing::internal::CaptureStderr();
        int status = 0;
        try
        {
            restoreWallTextures(*state, state.session());
        }
        catch (const RunEnded& ended)
        {
            status = ended.status;
        }
        platform::clearInjectedFaults();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, 1);
    }
}

TEST(WallTextureRestore, EndsEachLevelWithItsRoundedRecordCount)
{
    struct SizeCase
    {
        int lumpSize;
        std::int32_t records;
    };
    // Sizes over 30, rounded to the nearest whole number, a half to the even neighbour.
    const SizeCase cases[] = {{0, 0},  {15, 0}, {44, 1},  {45, 2}, {46, 2},
                              {60, 2}, {75, 2}, {105, 4}, {135, 4}};
    const std::string dashes = repeated(sideDef("-", "-", "-"), 5);
    WadBuilder builder;
    for (const auto& c : cases)
    {
        builder.level("E1M1", dashes.substr(0, static_cast<std::size_t>(c.lumpSize)));
    }
    const std::string wad = builder.bytes();
    TempDir dir;
    // No "#R " line at all: every level ends with no change.
    auto state = openFromJournal(dir, wad, "#T STARTAN3 STARTAN1\r\n", Mode::restore);
    restoreWallTextures(*state, state.session());
    for (std::size_t level = 0; level < std::size(cases); ++level)
    {
        SCOPED_TRACE(cases[level].lumpSize);
        EXPECT_EQ(state->levelChanges[level], 0);
        EXPECT_EQ(state->levelSideDefs[level], cases[level].records);
    }
    state.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
}

} // namespace
} // namespace lvlshift::testing
