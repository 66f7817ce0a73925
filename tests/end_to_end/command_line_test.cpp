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

// One directory serves all four answers, which works because none of these runs may change
// anything in it.
TEST_F(HelpScreen, AnEmptyAnswerEndsTheRunAndTouchesNothing)
{
    const std::vector<std::string> before = fileNames(dir.path());
    // End of input without a line, a bare Enter, blanks alone, and a line end in DOS form.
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
    // The option stands once before the name and once after it, with a slash and with a hyphen, in
    // upper and in lower case: neither place nor form matters.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"/H", "LEVEL.WAD"}, {"LEVEL.WAD", "-h"}})
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // The bare Enter answers the prompt and ends the run. The WAD named on the command line is
        // not used in place of an answer, so it stays as it was.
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
    // conversionOutput begins with the banner, which the help screen has shown already. substr
    // cuts it off, so a banner printed twice would fail the comparison.
    expectOutputThenTime(run.output,
                         helpScreenOutput() + conversionOutput().substr(bannerOutput().size()),
                         "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

TEST_F(HelpScreen, AQuietAnswerShowsNothingAfterThePrompt)
{
    // "level" gets its .WAD as it would on the command line. The /q is read after the help screen
    // has been printed, so it silences what follows and not the screen itself.
    const auto run = runIn(dir, {}, "level /q\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, helpScreenOutput());
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
    // Quiet concerns the console; the journal is still written.
    EXPECT_TRUE(dir.exists("LEVEL.RIB"));
}

TEST_F(HelpScreen, TheAnswerReplacesTheWholeCommandLine)
{
    // The same bytes under a second name, so that the test can tell which of the two names the run
    // went by.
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
    // The answer's /n counts, as the bypass line above shows, and nothing is left of the first
    // command line: LEVEL.WAD is unchanged and has no journal.
    EXPECT_EQ(dir.read("OTHER.WAD"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.RIB"));
}

TEST_F(HelpScreen, AnInterruptAtThePromptEndsWithStatus130)
{
    const std::vector<std::string> before = fileNames(dir.path());
    // 130 is 128 plus 2, the status a shell gives for SIGINT. The program ends with it for SIGTERM
    // too, where the same sum would give 143.
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        RunningProgram program(dir.path(), {});
        // The signal has to reach the program while it waits for the answer; sent right after the
        // start, it could come too early. Without the prompt the remaining checks mean nothing,
        // hence the ASSERT.
        ASSERT_TRUE(program.waitForOutput("LvlShift.EXE ? ")) << program.output;
        program.signal(signal);
        EXPECT_EQ(program.finish(), 130);
        EXPECT_EQ(program.output,
                  helpScreenOutput() +
                      lines({"ERROR: Conversion interrupted! Nothing was changed."}));
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

using FileNames = LevelDirectory;

TEST_F(FileNames, ANameWithoutDotGetsWadBatAndRib)
{
    // The name has no dot, so .WAD is added to find the file, and the backup, journal and launcher
    // take the same base.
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
    // On Linux level.wad and LEVEL.WAD are two names, so opening the name as typed would find
    // nothing; the run has to search the folder without regard to case.
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("level.wad"));
    std::filesystem::rename(dir.file("LVLSHIFT.DAT"), dir.file("lvlshift.dat"));
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output, conversionOutput(), "LEVEL.WAD");
    // Files that were there keep their spelling, and the new ones are upper case. The list is in
    // byte order, which puts capitals before small letters.
    EXPECT_EQ(fileNames(dir.path()),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "level.wad",
                                        "lvlshift.dat"}));
    EXPECT_EQ(dir.read("level.wad"), convertedWad());
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
}

// A WAD beside a twin of its name in other case is refused (failures_test): the data file
// shows the rule.
TEST_F(FileNames, TheFileNamedIsTheFileRead)
{
    // Sends STARTAN1 to another texture than the fixture's rules do, so a run that read the twin
    // would give a different WAD.
    const std::string other = dosLines({"#T STARTAN1 STARTAN2"});
    // Both directions are needed: a lookup that prefers upper case, or takes the first match,
    // would pass one of them. The first pair is spelled out because bare braces give the compiler
    // no type to deduce.
    for (const auto& [name, twin] :
         {std::pair{"rules.dat", "RULES.DAT"}, {"RULES.DAT", "rules.dat"}})
    {
        SCOPED_TRACE(name);
        TempDir here;
        here.write("LEVEL.WAD", original);
        here.write(name, fixtureData);
        here.write(twin, other);
        // The name goes in exactly as the file is spelled; an exact match has to win over one that
        // differs in case.
        const auto run = runIn(here, {"LEVEL.WAD", std::string("/C:") + name, "/Q"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(here.read("LEVEL.WAD"), convertedWad());
        EXPECT_EQ(here.read("LEVEL.DM1"), original);
    }
}

TEST_F(FileNames, APathWithSlashesReachesTheProgramInDosForm)
{
    // Left with its slashes, "DOOM/RUN/LEVEL.WAD" would hold "/R" and "/L": a restore.
    std::filesystem::create_directories(dir.file("doom/run"));
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("doom/run/level.wad"));
    // The console, the journal and the launcher show the path in this form, while the files on
    // disk keep their Linux names.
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
    // The journal carries the date of the run, so the expected text is made by a function of the
    // day and not held as a fixed string.
    expectForRunDay(dir.read("doom/run/LEVEL.RIB"), run,
                    [&](const std::string& day)
                    { return expectedJournal(day, {.command = command}); });
    // The launcher is given the bare file name as well as the command, which holds the whole path.
    expectForRunDay(dir.read("doom/run/LEVEL.BAT"), run,
                    [&](const std::string& day)
                    { return expectedBatch(day, "LEVEL.WAD", command); });
}

TEST_F(FileNames, TheBaseNameEndsAtTheLastDotOfTheFileName)
{
    // The folder has a dot of its own. Cut at the first dot, DOOM.V19\LEVEL.WAD would have the
    // base DOOM, and the backup would become DOOM.DM1 beside the folder.
    std::filesystem::create_directories(dir.file("doom.v19"));
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("doom.v19/LEVEL.WAD"));
    const std::string command = "DOOM2 -FILE DOOM.V19\\LEVEL.WAD -WARP 01";

    const auto run = runIn(dir, {"doom.v19/LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output,
                         bannerOutput() +
                             lines({"Converting...DOOM.V19\\LEVEL.WAD",
                                    "Backing up DOOM.V19\\LEVEL.WAD to DOOM.V19\\LEVEL.DM1",
                                    "Using...LvlShift.DAT for conversion!"}) +
                             conversionPassOutput() +
                             lines({"Creating DOOM.V19\\LEVEL.BAT...done!",
                                    "To start at the DOS prompt:> " + command}),
                         "DOOM.V19\\LEVEL.WAD");
    // The upper folder must have gained nothing, as files under a wrongly cut base would land
    // here.
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LVLSHIFT.DAT", "doom.v19"}));
    EXPECT_EQ(fileNames(dir.file("doom.v19")),
              (std::vector<std::string>{"LEVEL.BAT", "LEVEL.DM1", "LEVEL.RIB", "LEVEL.WAD"}));
    EXPECT_EQ(dir.read("doom.v19/LEVEL.DM1"), original);
    EXPECT_EQ(dir.read("doom.v19/LEVEL.WAD"), convertedWad());
    expectForRunDay(dir.read("doom.v19/LEVEL.RIB"), run,
                    [&](const std::string& day)
                    { return expectedJournal(day, {.command = command}); });
}

TEST_F(FileNames, TwoVersionsOfAMapKeepTheirOwnJournals)
{
    // Cut at the first dot, both names would lead to MAP.RIB, and the second run would meet the
    // journal of the first.
    dir.write("map.v1.wad", original);
    dir.write("map.v2.wad", original);
    EXPECT_EQ(runIn(dir, {"map.v1.wad", "/q"}).status, 0);
    const auto second = runIn(dir, {"map.v2.wad", "/q"});
    EXPECT_EQ(second.status, 0);
    for (const char* name : {"MAP.V1.RIB", "MAP.V2.RIB"})
    {
        SCOPED_TRACE(name);
        expectForRunDay(dir.read(name), second,
                        [&](const std::string& day)
                        {
                            // The first six characters are the base name: MAP.V1.RIB gives
                            // MAP.V1.WAD.
                            const std::string wad = std::string(name).substr(0, 6) + ".WAD";
                            return expectedJournal(day,
                                                   {.wadFileName = wad,
                                                    .command = "DOOM2 -FILE " + wad + " -WARP 01"});
                        });
    }
    EXPECT_EQ(dir.read("map.v1.wad"), convertedWad());
    EXPECT_EQ(dir.read("map.v2.wad"), convertedWad());
    EXPECT_EQ(dir.read("MAP.V2.DM1"), original);
}

TEST_F(FileNames, ABlankInsideTheNameStaysPartOfIt)
{
    std::filesystem::create_directories(dir.file("my levels"));
    dir.write("my levels/My Map.wad", original);
    // Two spellings of one path: with blanks for the console, and with the byte \xFF for the
    // command held in the journal and the launcher. The escapes end at L and M, which are no hex
    // digits.
    const std::string wadPath = "MY LEVELS\\MY MAP.WAD";
    const std::string command = "DOOM2 -FILE MY\xFFLEVELS\\MY\xFFMAP.WAD -WARP 01";
    const auto run = runIn(dir, {"my levels/My Map.wad"});
    EXPECT_EQ(run.status, 0) << run.output;
    expectOutputThenTime(
        run.output,
        bannerOutput() +
            lines({"Converting..." + wadPath, "Backing up " + wadPath + " to MY LEVELS\\MY MAP.DM1",
                   "Using...LvlShift.DAT for conversion!"}) +
            conversionPassOutput() +
            lines({"Creating MY LEVELS\\MY MAP.BAT...done!",
                   "To start at the DOS prompt:> DOOM2 -FILE " + wadPath + " -WARP 01"}),
        wadPath);
    // The new files are all upper case, blank included, while the WAD keeps the spelling it had.
    EXPECT_EQ(fileNames(dir.file("my levels")),
              (std::vector<std::string>{"MY MAP.BAT", "MY MAP.DM1", "MY MAP.RIB", "My Map.wad"}));
    EXPECT_EQ(dir.read("my levels/My Map.wad"), convertedWad());
    // Inside the journal and the launcher the name is held as a DOS name holds a blank.
    expectForRunDay(
        dir.read("my levels/MY MAP.RIB"), run,
        [&](const std::string& day)
        { return expectedJournal(day, {.wadFileName = "MY\xFFMAP.WAD", .command = command}); });
    expectForRunDay(dir.read("my levels/MY MAP.BAT"), run,
                    [&](const std::string& day)
                    { return expectedBatch(day, "MY\xFFMAP.WAD", command); });
    // A restore finds the journal under the same name.
    EXPECT_EQ(runIn(dir, {"my levels/My Map.wad", "/r", "/q"}).status, 0);
    EXPECT_EQ(dir.read("my levels/My Map.wad"), original);
}

TEST_F(FileNames, ABlankInsideANameThatNamesNoFileStaysPartOfIt)
{
    // Cut at its first blank, the mistyped name would be DOOM.WAD, a file the user did not
    // name, which the run would back up and convert.
    const std::string doom = fixtureWad("PWAD", {.map1 = "E1M3"});
    dir.write("doom.wad", doom);
    const std::vector<std::string> before = fileNames(dir.path());
    // This helper keeps standard output and standard error apart, so the test can see that the
    // progress line goes to one and the error to the other.
    const auto run = runLvlShiftApart(dir.path(), {"Doom Nigths v2.wad"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerOutput() + lines({"Converting...DOOM NIGTHS V2.WAD"}));
    EXPECT_EQ(run.errors, lines({"ERROR: PWAD / IWAD file not found!"}));
    EXPECT_EQ(fileNames(dir.path()), before);
    EXPECT_EQ(dir.read("doom.wad"), doom);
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
        // The round before has converted the WAD, so each round puts the unconverted bytes back.
        dir.write("LEVEL.WAD", original);
        const auto run = runIn(dir, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
        // A journal left here would be replayed by the next run, which would then no longer test a
        // conversion from the data file. The backup may stay, as it holds the same original.
        std::filesystem::remove(dir.file("LEVEL.RIB"));
    }
}

TEST_F(Options, AreNeverFoundInTheNameOfAnExistingFile)
{
    struct Case
    {
        std::string folder; // "" for none
        std::string wad;
    };
    // Each name holds the text of an option: -B, -L, -N, -R, -I, -Y.
    const Case cases[] = {
        {"", "ice-breaker.wad"}, {"", "my-level.wad"}, {"", "doom-nights.wad"},
        {"", "deep-rock.wad"},   {"", "x-ray.wad"},    {"doom-ii-bonus", "e1.wad"},
        {"old-yard", "e1.wad"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder + "/" + c.wad);
        // A directory for each case, so that the files made from one name cannot be taken for
        // those of another.
        TempDir here;
        here.write("LVLSHIFT.DAT", fixtureData);
        std::string path = c.wad;
        if (!c.folder.empty())
        {
            std::filesystem::create_directory(here.file(c.folder));
            // Written with a slash, as on Linux; the run has to find the file before it looks for
            // options in the text.
            path = c.folder + "/" + c.wad;
        }
        here.write(path, original);
        const auto run = runIn(here, {path, "/q"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(here.read(path), convertedWad());
        const std::string base = path.substr(0, path.rfind('.'));
        // Without a folder rfind gives npos, and npos + 1 wraps to 0, so the whole base is kept.
        // With one, "doom-ii-bonus/e1" gives "e1", which becomes E1 below.
        std::string upper = base.substr(base.rfind('/') + 1);
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // The folder exists already and keeps its own spelling; the upper case is for the file
        // part of the new names.
        const std::string beside = c.folder.empty() ? "" : c.folder + "/";
        EXPECT_EQ(here.read(beside + upper + ".DM1"), original); // a backup: no /N
        const std::string journal = here.read(beside + upper + ".RIB");
        EXPECT_NE(journal.find("#T STARTAN3 STARTAN1"), std::string::npos); // no /B
        EXPECT_NE(here.read(beside + upper + ".BAT").find("DOOM2 -FILE"), std::string::npos);
        // A second run replays the journal and keeps it: no /Y.
        EXPECT_EQ(runIn(here, {path, "/q"}).status, 0);
        // The journal has to match byte for byte, as a fresh conversion would have written it
        // anew.
        EXPECT_EQ(here.read(beside + upper + ".RIB"), journal);
        EXPECT_EQ(here.read(path), convertedWad());
    }
}

TEST_F(Options, AHyphenInANameThatNamesNoFileStillCounts)
{
    // "X-RAY.WAD/Q" names no file: its "/Q" makes the run quiet, and the WAD name with it
    // names no WAD.
    std::filesystem::remove(dir.file("LEVEL.WAD"));
    dir.write("X-RAY.WAD", original);
    const auto run = runIn(dir, {"x-ray.wad/q"});
    EXPECT_EQ(run.status, 1);
    // No banner and no "Converting..." line: this shows that /q was found. The error is printed
    // all the same.
    EXPECT_EQ(run.output, lines({"ERROR: PWAD / IWAD file not found!"}));
    // No backup, journal or launcher may be left behind under any name.
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LVLSHIFT.DAT", "X-RAY.WAD"}));
    EXPECT_EQ(dir.read("X-RAY.WAD"), original);
}

TEST_F(Options, AnAnswerAtThePromptIsReadLikeArguments)
{
    // Left with its slashes the answer would hold "/B".
    std::filesystem::create_directories(dir.file("maps/bonus"));
    std::filesystem::rename(dir.file("LEVEL.WAD"), dir.file("maps/bonus/X.WAD"));
    // The path and the option arrive in one string here, not already split as arguments are. The
    // path is put into DOS form and must still lead to the folders in lower case.
    const auto run = runIn(dir, {}, "maps/bonus/X.WAD /q\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, helpScreenOutput());
    EXPECT_EQ(dir.read("maps/bonus/X.WAD"), convertedWad());
    // The journal goes beside the WAD in its folder, under the base name X.
    EXPECT_TRUE(dir.exists("maps/bonus/X.RIB"));
}

TEST_F(Options, AnOptionGluedToTheNameStaysPartOfThePath)
{
    // Quiet is on, the base name is LEVEL, but no file is named LEVEL.WAD/Q.
    const auto run = runIn(dir, {"level.wad/q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, lines({"ERROR: PWAD / IWAD file not found!"}));
    // LEVEL.WAD exists and its name is contained in the argument, yet the run may not cut the
    // argument down to it.
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.RIB")); // a run that changed nothing leaves no journal
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
}

using LinuxConventions = LevelDirectory;

TEST_F(LinuxConventions, HelpAndVersionPrintTheirTextAndEndWithoutAPrompt)
{
    const std::vector<std::string> before = fileNames(dir.path());
    struct Case
    {
        std::vector<std::string> arguments;
        std::string output;
    };
    // Long options match without regard to case. The version is a single line without the banner.
    const Case cases[] = {
        {{"--help"}, bannerOutput() + helpOutput()},
        {{"--HELP"}, bannerOutput() + helpOutput()},
        {{"--Version"}, "LvlShift v1.0"s + std::string(consoleSharpS) + "\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[0]);
        const auto run = runIn(dir, c.arguments, "level.wad\n"); // an answer nobody asks for
        EXPECT_EQ(run.status, 0);
        // An exact comparison, so a prompt after the text would fail it. The unchanged WAD below
        // shows that the waiting answer was not read as a command.
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

TEST_F(LinuxConventions, ErrorReportsGoToStandardError)
{
    // Leaves the owner the right to read and nothing more, for the last case: its WAD can be found
    // and read but not written. The other two cases name files that do not exist.
    std::filesystem::permissions(dir.file("LEVEL.WAD"), std::filesystem::perms::owner_read);
    struct Case
    {
        std::vector<std::string> arguments;
        std::string output;
        std::string errors;
    };
    // Without /Q the banner and the progress line stay on standard output and the error goes to
    // the other stream, so redirected output holds no error text. With /Q standard output is
    // empty.
    const Case cases[] = {
        {{"none.wad", "/Q"}, "", lines({"ERROR: PWAD / IWAD file not found!"})},
        {{"gone.wad"},
         bannerOutput() + lines({"Converting...GONE.WAD"}),
         lines({"ERROR: PWAD / IWAD file not found!"})},
        {{"level.wad", "/q", "/n", "/y"}, "", readOnlyReport()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = runLvlShiftApart(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
}

TEST_F(LinuxConventions, AnUnknownLongOptionIsAnErrorAndCreatesNothing)
{
    const std::vector<std::string> before = fileNames(dir.path());
    struct Case
    {
        std::vector<std::string> arguments;
        std::string option;
    };
    // "--helpme" shows that a long option has to match as a whole and not by its beginning.
    // "--version" prints nothing when an unknown option follows, so the options are checked before
    // one is carried out. A bare "--" does not end the options here; it is an unknown one itself.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"level.wad", "--quiet"}, "--quiet"}, // its "-Q" would otherwise convert quietly
        {{"--helpme"}, "--helpme"},
        {{"--version", "--verbose", "--x"}, "--verbose"}, // the first unknown one is named
        {{"--"}, "--"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = runLvlShiftApart(dir.path(), c.arguments);
        // Status 2 sets a command line that cannot be understood apart from a run that failed,
        // which ends with 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        // The option is named as it was typed, so the user can find it among the arguments.
        EXPECT_EQ(run.errors, lines({"lvlshift: unknown option '" + c.option + "'",
                                     "Try 'lvlshift --help' for more."}));
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

// An option written first is the WAD name; such a run must leave no file behind.
TEST_F(LinuxConventions, AnOptionWrittenFirstLeavesNoFile)
{
    const std::vector<std::string> before = fileNames(dir.path());
    for (const char* option : {"/N", "-q"})
    {
        SCOPED_TRACE(option);
        // The run fails on the name it took from the first argument and does not fall back on
        // level.wad behind it. That file exists, so such a fallback would show as a converted WAD.
        const auto run = runIn(dir, {option, "level.wad"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fileNames(dir.path()), before);
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

} // namespace
} // namespace lvlshift::testing
