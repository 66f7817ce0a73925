// The kinds of run, seen from outside: a fresh conversion, a journal replay, /Y, a restore,
// and the options that change what a run touches (/B, /N, /Q, /L, /I, /C:).

#include "end_to_end/e2e_fixtures.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// Runs the converter on LEVEL.WAD in a test folder and compares its exit status, console text and
// the files it leaves with expected values built by the fixture helpers. The suite names are
// aliases of LevelDirectory, so they share one setup, and GoogleTest builds a new fixture object
// per test, which keeps one test's files out of the next. Text that depends on when the run took
// place goes through expectOutputThenTime and expectForRunDay; the latter hands a day to a lambda
// that builds the expected file for it. Tests that need a journal get it from a first conversion
// or write one by hand, and loops over option spellings must put the folder back themselves.
const std::string& launch = fixtureLaunch;

using FreshConversion = LevelDirectory;

TEST_F(FreshConversion, ShowsEveryStepOnTheConsole)
{
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
}

TEST_F(FreshConversion, JournalsEveryChangeInItsSections)
{
    const auto run = runIn(dir, {"LEVEL.WAD"});
    // Stops here with the console text on failure, since comparing the journal of a failed run
    // would only bury the cause.
    ASSERT_EQ(run.status, 0) << run.output;
    expectForRunDay(dir.read("LEVEL.RIB"), run,
                    [](const std::string& day) { return expectedJournal(day); });
}

TEST_F(FreshConversion, WritesTheFiveLineLauncher)
{
    const auto run = runIn(dir, {"LEVEL.WAD"});
    ASSERT_EQ(run.status, 0) << run.output;
    expectForRunDay(dir.read("LEVEL.BAT"), run,
                    [](const std::string& day) { return expectedBatch(day, "LEVEL.WAD", launch); });
}

TEST_F(FreshConversion, BacksUpTheOriginalBytes)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD"}).status, 0);
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
    // Compares the whole folder listing, so a leftover temporary file fails the test just as a
    // missing output does.
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "LEVEL.WAD",
                                        "LVLSHIFT.DAT"}));
}

TEST_F(FreshConversion, ChangesOnlyNamesAndWallTexturesInPlace)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD"}).status, 0);
    const std::string after = dir.read("LEVEL.WAD");
    // The comparisons below go by offset and mean something only while both files have the same
    // length, hence the assertion.
    ASSERT_EQ(after.size(), original.size());
    // The 12 header bytes are the type, the lump count and the directory offset; a conversion in
    // place moves no lump, so none of them may change.
    EXPECT_EQ(after.substr(0, 12), original.substr(0, 12));
    // Reports the offsets of stray changes, which is easier to read than a failed whole-file
    // comparison. The exact check after it also catches a wrong or missing change inside a
    // permitted field.
    EXPECT_EQ(forbiddenChanges(original, after), std::vector<std::size_t>{});
    EXPECT_EQ(after, convertedWad());
}

using JournalReplay = LevelDirectory;

TEST_F(JournalReplay, RepeatsTheRecordedConversionAndLeavesTheJournal)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD"}).status, 0);
    const std::string journal = dir.read("LEVEL.RIB");
    const std::string batch = dir.read("LEVEL.BAT");
    // Puts back just the WAD. The journal left by the first run is what turns the second into a
    // replay, and the LEVEL.DM1 still there accounts for the "already been backed up" line.
    dir.write("LEVEL.WAD", original);

    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output,
                         bannerOutput() +
                             lines({"Converting...LEVEL.WAD",
                                    "File LEVEL.WAD has already been backed up to LEVEL.DM1",
                                    "Using...LEVEL.RIB for conversion!"}) +
                             replayPassOutput() + lines({"To start at the DOS prompt:> " + launch}),
                         "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.BAT"), batch);
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
}

// A journal without its closing "#C " record is from a run that stopped: replaying it would
// report a conversion over a half-converted WAD.
TEST_F(JournalReplay, RefusesAJournalOfAnUnfinishedRun)
{
    // One journal is empty, the other stops after a single record. The s suffix keeps the embedded
    // NULs, where a plain literal would end after "#E E1M1"; each name fills 8 bytes, so E1M1
    // takes four NULs and MAP01 three.
    const std::string unfinished[] = {"", dosLines({"#E E1M1\0\0\0\0 MAP01\0\0\0"s})};
    for (const auto& journal : unfinished)
    {
        // The size tells the cases apart in a failure message: 0 is the empty journal.
        SCOPED_TRACE(journal.size());
        dir.write("LEVEL.RIB", journal);
        const auto run = runIn(dir, {"LEVEL.WAD"});
        EXPECT_EQ(run.status, 1);
        // Compared exactly, because a refused run prints no time after its error.
        EXPECT_EQ(run.output,
                  bannerOutput() +
                      lines({"Converting...LEVEL.WAD",
                             "ERROR: The journal is from an unfinished run! Restore with /R first."}));
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
        // The refusal has to come before the backup step. The second round also relies on this and
        // on the unchanged WAD, as nothing but the journal is rewritten between rounds.
        EXPECT_FALSE(dir.exists("LEVEL.DM1"));
    }
}

using OverwriteJournal = LevelDirectory;

TEST_F(OverwriteJournal, WritesAFreshJournalOverAnOldOne)
{
    for (const auto* option : {"/Y", "-y"})
    {
        SCOPED_TRACE(option);
        // The second round would otherwise start from the WAD that the first one converted.
        dir.write("LEVEL.WAD", original);
        // Its record holds the original STARTAN1: nothing of the old journal is in the WAD.
        dir.write("LEVEL.RIB", dosLines({"#T STARTAN3 STARTAN1", "#R  1      1 TA -- --"}));
        // With an old backup present the run would print the "already been backed up" line instead
        // of the expected one. In a round where the file does not exist, remove just returns
        // false.
        std::filesystem::remove(dir.file("LEVEL.DM1"));
        std::filesystem::remove(dir.file("LEVEL.BAT"));

        const auto run = runIn(dir, {"LEVEL.WAD", option});
        EXPECT_EQ(run.status, 0);
        expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
        // An exact match also shows that no record of the old journal, such as its STARTAN3 rule,
        // survives in the new one.
        expectForRunDay(dir.read("LEVEL.RIB"), run,
                        [](const std::string& day) { return expectedJournal(day); });
        EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    }
}

using Restore = LevelDirectory;

TEST_F(Restore, PutsBackTheOriginalBytesWithoutBackupOrJournalWrites)
{
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD"}).status, 0);
    const std::string journal = dir.read("LEVEL.RIB");
    const std::string batch = dir.read("LEVEL.BAT");
    // Without the backup, the original bytes can come back only through the journal, and the check
    // at the end of the loop can tell that /R made no new copy.
    std::filesystem::remove(dir.file("LEVEL.DM1"));

    // The second set shows that the dash and lower case work too, and that adding /N to a restore
    // alters neither the output nor the files.
    for (const auto& options : std::vector<std::vector<std::string>>{{"/R"}, {"-r", "/N"}})
    {
        SCOPED_TRACE(::testing::PrintToString(options));
        // Each round leaves the WAD restored, so the converted bytes must be put back before the
        // next.
        dir.write("LEVEL.WAD", convertedWad());
        std::vector<std::string> arguments{"LEVEL.WAD"};
        arguments.insert(arguments.end(), options.begin(), options.end());

        const auto run = runIn(dir, arguments);
        EXPECT_EQ(run.status, 0);
        // The start command is back in the DOOM form, with episode and map as two numbers (1 1 for
        // E1M1), and there is no line about a backup.
        expectOutputThenTime(
            run.output,
            bannerOutput() +
                lines({"Converting...LEVEL.WAD", "Using...LEVEL.RIB for conversion!"}) +
                restorePassOutput() +
                lines({"To start at the DOS prompt:> DOOM -FILE LEVEL.WAD -WARP 1 1"}),
            "LEVEL.WAD");
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
        EXPECT_EQ(dir.read("LEVEL.RIB"), journal);
        // The launcher keeps the conversion's text, although the console now names the DOOM
        // command.
        EXPECT_EQ(dir.read("LEVEL.BAT"), batch);
        EXPECT_FALSE(dir.exists("LEVEL.DM1"));
    }
}

using BypassTextures = LevelDirectory;

TEST_F(BypassTextures, RenamesLumpsWithoutDataFileTexturesOrPatches)
{
    // With the data file gone, status 0 shows that /B does not depend on it.
    std::filesystem::remove(dir.file("LVLSHIFT.DAT"));
    const auto run = runIn(dir, {"LEVEL.WAD", "/B"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({
                "Converting...LEVEL.WAD",
                "Backing up LEVEL.WAD to LEVEL.DM1",
                "Checking Map E1M1...changed to MAP01   ",
                "Checking Map E1M2...changed to MAP02   ",
                "Checking Music D_E1M1...changed to D_RUNNIN",
                "Checking Demo DEMO1...changed to DM1DEMO1...Ver=v1.9 Skill=3 Map=E1M5",
                "Creating LEVEL.BAT...done!",
                "To start at the DOS prompt:> " + launch,
            }),
        "LEVEL.WAD");
    expectForRunDay(dir.read("LEVEL.RIB"), run,
                    [](const std::string& day)
                    { return expectedJournal(day, {.bypassTextures = true}); });
    // This is the unconverted fixture with four new names: two levels, the music and the demo. The
    // patch WALL1 keeps its name.
    EXPECT_EQ(dir.read("LEVEL.WAD"),
              fixtureWad("PWAD", {"MAP01", "MAP02", "D_RUNNIN", "DM1DEMO1", "WALL1"}));
}

using NoBackup = LevelDirectory;

TEST_F(NoBackup, SaysSoAndMakesNoCopy)
{
    const auto run = runIn(dir, {"LEVEL.WAD", "/N"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput("INFO: Bypassing PWAD file backup!!"),
                         "LEVEL.WAD");
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

TEST_F(NoBackup, WithQuietPrintsNothing)
{
    const auto run = runIn(dir, {"LEVEL.WAD", "/N", "/Q"});
    EXPECT_EQ(run.status, 0);
    // /Q silences the notice about the bypassed backup and the closing time as well, so the output
    // must be empty.
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

using Quiet = LevelDirectory;

TEST_F(Quiet, PrintsNothingAndWritesEveryFile)
{
    const auto run = runIn(dir, {"LEVEL.WAD", "/Q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    // With no console text to go by, the files are the evidence that a quiet run did the full
    // work.
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
    expectForRunDay(dir.read("LEVEL.RIB"), run,
                    [](const std::string& day) { return expectedJournal(day); });
    expectForRunDay(dir.read("LEVEL.BAT"), run,
                    [](const std::string& day) { return expectedBatch(day, "LEVEL.WAD", launch); });
}

using KeepLabels = LevelDirectory;

TEST_F(KeepLabels, KeepsLabelFieldsAndLaunchesWithTheLabelWad)
{
    // The same command must appear on the console, in the journal and in the batch file, with the
    // label WAD ahead of the converted one. Being a local, it has to be captured by the lambdas
    // below, unlike launch.
    const std::string labelLaunch = "DOOM2 -FILE Dm1Label.WAD LEVEL.WAD -WARP 01";
    const auto run = runIn(dir, {"LEVEL.WAD", "/L"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({"Converting...LEVEL.WAD", "Backing up LEVEL.WAD to LEVEL.DM1",
                   "Using...LvlShift.DAT for conversion!"}) +
            conversionPassOutput(true) +
            lines({"Creating LEVEL.BAT...done!", "To start at the DOS prompt:> " + labelLaunch}),
        "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.WAD"), fixtureWad("PWAD", convertedNames, {true, false}));
    expectForRunDay(dir.read("LEVEL.RIB"), run,
                    [&](const std::string& day)
                    { return expectedJournal(day, {.command = labelLaunch, .keepLabels = true}); });
    expectForRunDay(dir.read("LEVEL.BAT"), run,
                    [&](const std::string& day)
                    { return expectedBatch(day, "LEVEL.WAD", labelLaunch); });
}

using AllowIwad = LevelDirectory;

TEST_F(AllowIwad, ConvertsAnIwadAndKeepsItsType)
{
    // From here on the file on disk is an IWAD, so the result is compared with
    // convertedWad("IWAD") and not with the default form.
    dir.write("LEVEL.WAD", fixtureWad("IWAD"));
    const auto run = runIn(dir, {"LEVEL.WAD", "/I"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad("IWAD"));
}

using OtherDataFile = LevelDirectory;

TEST_F(OtherDataFile, IsReadInsteadOfLvlShiftDat)
{
    // LVLSHIFT.DAT is not removed, so the test can tell which of the two files was read. The name
    // is given in lower case here and in the option, but the console shows OTHER.DAT.
    dir.write("other.dat", dosLines({"#T STARTAN1 STARTAN2"}));
    const auto run = runIn(dir, {"LEVEL.WAD", "/c:other.dat"});
    EXPECT_EQ(run.status, 0);
    // The single rule changes one of the 4 sidedefs in MAP01 and none in MAP02, which agrees with
    // the one "#R" record expected below.
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({
                "Converting...LEVEL.WAD",
                "Backing up LEVEL.WAD to LEVEL.DM1",
                "Using...OTHER.DAT for conversion!",
                "Checking Map E1M1...changed to MAP01   ",
                "Checking Map E1M2...changed to MAP02   ",
                "Checking Music D_E1M1...changed to D_RUNNIN",
                "Checking Demo DEMO1...changed to DM1DEMO1...Ver=v1.9 Skill=3 Map=E1M5",
                "Replacing Level MAP01 Wall Textures...CHGS=(     1)...SDEFS=(     4)...( done! )",
                "Replacing Level MAP02 Wall Textures...CHGS=(     0)...SDEFS=(     1)...( done! )",
                "Creating LEVEL.BAT...done!",
                "To start at the DOS prompt:> " + launch,
            }),
        "LEVEL.WAD");
    const std::string journal = dir.read("LEVEL.RIB");
    // Header and record are searched for as one block that runs up to the next section, so a
    // second wall record would break the match.
    const std::string wallBlock =
        section("#WALL TEXTURE CHANGES ('#R ', Level Index, SideDEFS#, Type, Abv, Blw, Reg)", 75) +
        dosLines({"#R  1      1 TA -- --"});
    // The data file gives the old name first (STARTAN1 STARTAN2); the journal swaps them, new name
    // first, as a restore reads it. Including the next heading in the search shows that no further
    // rule follows.
    EXPECT_NE(journal.find(dosLines({"#T STARTAN2 STARTAN1"}) + "\r\n#MAP CHANGES"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find(wallBlock + "\r\n#COMMAND TO START"), std::string::npos) << journal;
}

} // namespace
} // namespace lvlshift::testing
