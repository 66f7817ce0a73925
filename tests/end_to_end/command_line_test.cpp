// The command line from outside: the help screen and its prompt, the file names derived
// from the WAD name, paths in Linux form, the case-insensitive lookup and options found
// anywhere in the text.

#include "end_to_end/e2e_fixtures.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using HelpScreen = LevelDirectory;

TEST_F(HelpScreen, AnEmptyAnswerEndsTheRunAndTouchesNothing)
{
    const std::vector<std::string> before = fileNames(dir.path());
    const std::string answers[] = {"", "\n", "   \n", "\r\n"};
    for (const auto& answer : answers)
    {
        SCOPED_TRACE(::testing::PrintToString(answer));
        const auto run = runIn(dir, {}, answer);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, helpScreenOutput());
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

TEST_F(HelpScreen, IsShownForHelpEvenWithAWadName)
{
    const std::vector<std::string> before = fileNames(dir.path());
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"/H", "LEVEL.WAD"}, {"LEVEL.WAD", "-h"}})
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto run = runIn(dir, arguments, "\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, helpScreenOutput());
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

TEST_F(HelpScreen, AnAnswerRunsTheConversionWithoutASecondBanner)
{
    const auto run = runIn(dir, {}, "level.wad\n");
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output,
                         helpScreenOutput() + conversionOutput().substr(bannerOutput().size()),
                         "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

TEST_F(HelpScreen, AQuietAnswerShowsNothingAfterThePrompt)
{
    const auto run = runIn(dir, {}, "level /q\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, helpScreenOutput());
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    EXPECT_TRUE(dir.exists("LEVEL.RIB"));
}

TEST_F(HelpScreen, TheAnswerReplacesTheWholeCommandLine)
{
    dir.write("OTHER.WAD", original);
    // The /H of the answer shows no second help screen.
    const auto run = runIn(dir, {"/H", "LEVEL.WAD"}, "other.wad /n /h\n");
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output,
                         helpScreenOutput() +
                             lines({"Converting...OTHER.WAD", "INFO: Bypassing PWAD file backup!!",
                                    "Using...LvlShift.DAT for conversion!"}) +
                             conversionPassOutput() +
                             lines({"Creating OTHER.BAT...done!",
                                    "To start at the DOS prompt:> DOOM2 -FILE OTHER.WAD -WARP 01"}),
                         "OTHER.WAD");
    EXPECT_EQ(dir.read("OTHER.WAD"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.RIB"));
}

TEST_F(HelpScreen, AnInterruptAtThePromptEndsWithStatus130)
{
    const std::vector<std::string> before = fileNames(dir.path());
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        RunningProgram program(dir.path(), {});
        ASSERT_TRUE(program.waitForOutput("LvlShift.EXE ? ")) << program.output;
        program.signal(signal);
        EXPECT_EQ(program.finish(), 130);
        EXPECT_EQ(program.output,
                  helpScreenOutput() + lines({"ERROR: Conversion interrupted! Nothing was changed."}));
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

using FileNames = LevelDirectory;

TEST_F(FileNames, ANameWithoutDotGetsWadBatAndRib)
{
    const auto run = runIn(dir, {"level"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "LEVEL.WAD",
                                        "LVLSHIFT.DAT"}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

TEST_F(FileNames, TheLookupIgnoresCaseAndNewFilesGetUpperCaseNames)
{
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("level.wad"));
    std::filesystem::rename(dir.file("LVLSHIFT.DAT"), dir.file("lvlshift.dat"));
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "level.wad",
                                        "lvlshift.dat"}));
    EXPECT_EQ(dir.read("level.wad"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
}

TEST_F(FileNames, AnExactMatchWinsOverOneIgnoringCase)
{
    const std::string other = fixtureWad("PWAD", {.map1 = "E1M3"});
    dir.write("level.wad", other);
    const auto run = runIn(dir, {"level.wad", "/Q"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    EXPECT_EQ(dir.read("level.wad"), other);
}

TEST_F(FileNames, APathWithSlashesReachesTheProgramInDosForm)
{
    // Left with its slashes, "DOOM/RUN/LEVEL.WAD" would hold "/R" and "/L": a restore.
    std::filesystem::create_directories(dir.file("doom/run"));
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("doom/run/level.wad"));
    const std::string wadPath = "DOOM\\RUN\\LEVEL.WAD";
    const std::string command = "DOOM2 -FILE " + wadPath + " -WARP 01";

    const auto run = runIn(dir, {"doom/run/level.wad"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({"Converting..." + wadPath, "Backing up " + wadPath + " to DOOM\\RUN\\LEVEL.DM1",
                   "Using...LvlShift.DAT for conversion!"}) +
            conversionPassOutput() +
            lines({"Creating DOOM\\RUN\\LEVEL.BAT...done!",
                   "To start at the DOS prompt:> " + command}),
        wadPath);
    EXPECT_EQ(fileNames(dir.file("doom/run")),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "level.wad"}));
    EXPECT_EQ(dir.read("doom/run/level.wad"), convertedWad());
    expectForRunDay(dir.read("doom/run/LEVEL.RIB"), run,
                    [&](const std::string& day)
                    { return expectedJournal(day, {.command = command}); });
    expectForRunDay(dir.read("doom/run/LEVEL.BAT"), run,
                    [&](const std::string& day)
                    { return expectedBatch(day, "LEVEL.WAD", command); });
}

TEST_F(FileNames, ADotInADirectoryNameEndsTheBaseName)
{
    std::filesystem::create_directories(dir.file("doom.v19"));
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("doom.v19/LEVEL.WAD"));
    const std::string command = "DOOM2 -FILE DOOM.V19\\LEVEL.WAD -WARP 01";

    const auto run = runIn(dir, {"doom.v19/LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({"Converting...DOOM.V19\\LEVEL.WAD", "Backing up DOOM.V19\\LEVEL.WAD to DOOM.DM1",
                   "Using...LvlShift.DAT for conversion!"}) +
            conversionPassOutput() +
            lines({"Creating DOOM.BAT...done!", "To start at the DOS prompt:> " + command}),
        "DOOM.V19\\LEVEL.WAD");
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"DOOM.BAT", "DOOM.DM1", "DOOM.RIB",
                                                               "LVLSHIFT.DAT", "doom.v19"}));
    EXPECT_EQ(dir.read("DOOM.DM1"), original);
    EXPECT_EQ(dir.read("doom.v19/LEVEL.WAD"), convertedWad());
    expectForRunDay(dir.read("DOOM.RIB"), run,
                    [&](const std::string& day)
                    { return expectedJournal(day, {.command = command}); });
}

using Options = LevelDirectory;

TEST_F(Options, AreFoundAnywhereInEitherFormAndCase)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"level.wad", "-q"},
        {"LEVEL.WAD", "/quiet"}, // only the two-character form is looked for
        {"LEVEL.WAD", "/QR"},    // quiet, and no "/R" in it
        {"LEVEL.WAD", "/Y", "/q", "-y"},
    };
    for (const auto& arguments : commandLines)
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        dir.write("LEVEL.WAD", original);
        const auto run = runIn(dir, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
        std::filesystem::remove(dir.file("LEVEL.RIB"));
    }
}

TEST_F(Options, AHyphenInTheWadNameSwitchesAnOptionOn)
{
    // X-RAY.WAD holds "-R": every run over it is a restore, which needs a journal.
    dir.write("X-RAY.WAD", original);
    const auto restore = runIn(dir, {"x-ray.wad"});
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.output, bannerOutput() + lines({"Converting...X-RAY.WAD",
                                                      "ERROR: Conversion file not found!"}));
    EXPECT_EQ(dir.read("X-RAY.WAD"), original);
    EXPECT_FALSE(dir.exists("X-RAY.DM1"));
    EXPECT_FALSE(dir.exists("X-RAY.RIB"));

    // With /B no journal is needed. A restore finds no DOOM II name to put back, and the
    // unchanged E1M1 still gives the start level.
    const auto bypass = runIn(dir, {"x-ray.wad", "/B"});
    EXPECT_EQ(bypass.status, 0);
    expectOutputThenTime(
        bypass.output,
        bannerOutput() + lines({
                             "Converting...X-RAY.WAD",
                             "Checking Map E1M1...remains unchanged!!",
                             "Checking Map E1M2...remains unchanged!!",
                             "Checking Music D_E1M1...remains unchanged!!",
                             "Checking Demo DEMO1...remains unchanged!!..Ver=v1.9 Skill=3 Map=E1M5",
                             "Creating X-RAY.BAT...done!",
                             "To start at the DOS prompt:> DOOM -FILE X-RAY.WAD -WARP 1 1",
                         }),
        "X-RAY.WAD");
    EXPECT_EQ(dir.read("X-RAY.WAD"), original);
    EXPECT_FALSE(dir.exists("X-RAY.DM1"));
    EXPECT_FALSE(dir.exists("X-RAY.RIB"));
    expectForRunDay(dir.read("X-RAY.BAT"), bypass,
                    [](const std::string& day)
                    { return expectedBatch(day, "X-RAY.WAD", "DOOM -FILE X-RAY.WAD -WARP 1 1"); });
}

TEST_F(Options, AnOptionGluedToTheNameStaysPartOfThePath)
{
    // Quiet is on, the base name is LEVEL, but no file is named LEVEL.WAD/Q.
    const auto run = runIn(dir, {"level.wad/q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, lines({"ERROR: PWAD / IWAD file not found!"}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.RIB")); // a run that changed nothing leaves no journal
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
}

} // namespace
} // namespace lvlshift::testing
