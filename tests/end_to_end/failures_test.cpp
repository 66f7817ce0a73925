// Runs that fail, seen from outside: each ends with its report and exit status 1, and the
// WAD is left byte for byte as it was.

#include "end_to_end/e2e_fixtures.h"

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

// The console output of a run over LEVEL.WAD up to the point where the data file has been read.
std::string outputUntilDataRead()
{
    return bannerOutput() + lines({"Converting...LEVEL.WAD", "Backing up LEVEL.WAD to LEVEL.DM1",
                                   "Using...LvlShift.DAT for conversion!"});
}

// The last line of an output, without its line end.
std::string lastLine(const std::string& output)
{
    if (output.empty() || output.back() != '\n')
    {
        return output;
    }
    const auto previous = output.rfind('\n', output.size() - 2);
    const auto start = previous == std::string::npos ? 0 : previous + 1;
    return output.substr(start, output.size() - 1 - start);
}

// Whether a text is one line of an error report whose wording the program chooses.
bool isOneErrorLine(const std::string& text)
{
    return text.starts_with("ERROR: ") && text.find('\n') == text.size() - 1;
}

using MissingWad = LevelDirectory;

TEST_F(MissingWad, IsReportedAtOnceAndLeavesNoFile)
{
    std::filesystem::remove(dir.file("LEVEL.WAD"));
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerOutput() + lines({"Converting...LEVEL.WAD",
                                                  "ERROR: PWAD / IWAD file not found!"}));
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LVLSHIFT.DAT"}));
}

// Following the report's advice and running again converts the WAD: no journal of the failed
// run takes the second run over.
TEST_F(MissingWad, TheRunAfterTheWadAppearsConvertsIt)
{
    const std::string wad = dir.read("LEVEL.WAD");
    std::filesystem::remove(dir.file("LEVEL.WAD"));
    ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q"}).status, 1);
    dir.write("LEVEL.WAD", wad);
    const auto again = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Using...LvlShift.DAT for conversion!"), std::string::npos);
    EXPECT_NE(dir.read("LEVEL.WAD"), wad);
}

using ReadOnlyWad = LevelDirectory;

TEST_F(ReadOnlyWad, GetsTheNineLineReport)
{
    std::filesystem::permissions(dir.file("LEVEL.WAD"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              bannerOutput() + lines({"Converting...LEVEL.WAD"}) + readOnlyReport());
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.BAT"));
    EXPECT_FALSE(dir.exists("LEVEL.RIB"));
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
}

using LockedWad = LevelDirectory;

TEST_F(LockedWad, GetsTheSevenLineReportEvenWhenQuiet)
{
    const int held = ::open(dir.file("LEVEL.WAD").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto run = runIn(dir, {"LEVEL.WAD", "/Q"});
    ::close(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, accessDeniedReport());
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.BAT"));
}

TEST(DamagedWad, IsReportedAndLeftAlone)
{
    struct Case
    {
        std::string name;
        std::string bytes;
    };
    const auto header = [](std::int32_t count, std::int32_t offset)
    {
        std::string bytes = "PWAD";
        appendInt32(bytes, count);
        appendInt32(bytes, offset);
        return bytes;
    };
    const std::string entry = std::string(8, '\0') + name8("E1M1");
    const Case cases[] = {
        {"empty file", ""},
        {"header cut short", "PWAD\x01\x00\x00"s},
        {"negative lump count", header(-1, 12)},
        {"directory beyond the end", header(2, 12) + entry},
        {"directory offset below 12", header(1, 4) + entry},
        {"directory far beyond 32 bits", header(0x10000000, 0x7FFFFFF0) + entry},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("LEVEL.WAD", c.bytes);
        dir.write("LVLSHIFT.DAT", fixtureData);
        const auto run = runIn(dir, {"LEVEL.WAD", "/Q"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(
            run.output,
            lines({"ERROR: PWAD / IWAD file is damaged, its directory lies outside the file!"}));
        EXPECT_EQ(dir.read("LEVEL.WAD"), c.bytes);
        EXPECT_FALSE(dir.exists("LEVEL.BAT"));
    }
}

TEST(WadThatIsADirectory, CannotBeOpened)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("LEVEL.WAD"));
    dir.write("LVLSHIFT.DAT", fixtureData);
    const auto run = runIn(dir, {"LEVEL.WAD", "/Q", "/N"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, lines({"ERROR: PWAD / IWAD file can't be opened!"}));
    EXPECT_FALSE(dir.exists("LEVEL.BAT"));
}

using DataFile = LevelDirectory;

TEST_F(DataFile, ThatIsMissingEndsTheRunAndLeavesNoJournalNorBackup)
{
    const auto run = runIn(dir, {"LEVEL.WAD", "/C:NONE.DAT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              bannerOutput() + lines({"Converting...LEVEL.WAD", "Backing up LEVEL.WAD to LEVEL.DM1",
                                      "ERROR: Conversion file not found!"}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_FALSE(dir.exists("LEVEL.DM1"));
    EXPECT_FALSE(dir.exists("LEVEL.RIB"));
}

TEST_F(DataFile, ThatIsADirectoryCannotBeOpened)
{
    std::filesystem::create_directory(dir.file("RULES.DAT"));
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"LEVEL.WAD", "/C:RULES.DAT"}, {"LEVEL.WAD"}})
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        if (arguments.size() == 1)
        {
            std::filesystem::remove(dir.file("LVLSHIFT.DAT"));
            std::filesystem::create_directory(dir.file("LvlShift.DAT"));
        }
        std::filesystem::remove(dir.file("LEVEL.RIB")); // else the run replays it
        const auto run = runIn(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lastLine(run.output), "ERROR: Conversion file can't be opened!");
        EXPECT_EQ(run.output.find("Using..."), std::string::npos) << run.output;
        EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    }
}

using RestoreWithoutJournal = LevelDirectory;

TEST_F(RestoreWithoutJournal, EndsBeforeTheWadIsOpened)
{
    const auto run = runIn(dir, {"LEVEL.WAD", "/R"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, bannerOutput() + lines({"Converting...LEVEL.WAD",
                                                  "ERROR: Conversion file not found!"}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LEVEL.WAD", "LVLSHIFT.DAT"}));
}

using Iwad = LevelDirectory;

TEST_F(Iwad, WithoutTheOptionIsRefused)
{
    const std::string iwad = fixtureWad("IWAD");
    dir.write("LEVEL.WAD", iwad);
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, outputUntilDataRead() +
                              lines({"ERROR: File is a IWAD Type! Restart with the /I option."}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), iwad);
    EXPECT_FALSE(dir.exists("LEVEL.BAT"));
}

TEST(SharewareIwad, IsRefusedEvenWithTheOption)
{
    const std::string iwad = fixtureWad("IWAD");
    for (const auto* name : {"DOOM1.WAD", "MYDOOM1.WAD"})
    {
        for (const auto* option : {"/Q", "/I"})
        {
            SCOPED_TRACE(std::string(name) + " " + option);
            TempDir dir;
            dir.write(name, iwad);
            dir.write("LVLSHIFT.DAT", fixtureData);
            const auto run = runIn(dir, {name, "/Q", option});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output,
                      lines({"ERROR: Not allowed to use against the DOOM I Shareware IWAD!"}));
            EXPECT_EQ(dir.read(name), iwad);
        }
    }
}

TEST(SharewareIwad, UnderItsNameWithLaterEpisodesNeedsTheOption)
{
    const std::string iwad = fixtureWad("IWAD", {.map2 = "E2M1"});
    TempDir dir;
    dir.write("DOOM1.WAD", iwad);
    dir.write("LVLSHIFT.DAT", fixtureData);
    const std::string notice =
        "INFO: IWAD has the same file name as DOOM I Shareware, it should be renamed.";

    const auto refused = runIn(dir, {"DOOM1.WAD", "/Q"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output,
              lines({notice, "ERROR: File is a IWAD Type! Restart with the /I option."}));
    EXPECT_EQ(dir.read("DOOM1.WAD"), iwad);

    std::filesystem::remove(dir.file("DOOM1.RIB")); // else the next run replays it
    const auto allowed = runIn(dir, {"DOOM1.WAD", "/Q", "/I"});
    EXPECT_EQ(allowed.status, 0);
    EXPECT_EQ(allowed.output, lines({notice}));
    EXPECT_EQ(
        dir.read("DOOM1.WAD"),
        fixtureWad("IWAD", {"MAP01", "MAP12", "D_RUNNIN", "DM1DEMO1", "WALL2A"}, {true, true}));
}

using ExistingBatchFile = LevelDirectory;

TEST_F(ExistingBatchFile, IsLeftUnchangedWithoutAReport)
{
    const std::string mine = dosLines({"@ECHO OFF", "DOOM2 -FILE LEVEL.WAD -SKILL 4"});
    dir.write("LEVEL.BAT", mine);
    const auto run = runIn(dir, {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 0);
    expectOutputThenTime(run.output,
                         outputUntilDataRead() + conversionPassOutput() +
                             lines({"To start at the DOS prompt:> " + fixtureLaunch}),
                         "LEVEL.WAD");
    EXPECT_EQ(dir.read("LEVEL.BAT"), mine);
    expectForRunDay(dir.read("LEVEL.RIB"), run,
                    [](const std::string& day) { return expectedJournal(day); });
}

// A journal that is there but cannot be written: a run that must write one ends with an
// error before it changes the WAD.
using UnwritableJournal = LevelDirectory;

// The report comes before any pass prints and before the WAD changes, with or without /B.
TEST_F(UnwritableJournal, EndsTheRunBeforeAnyPass)
{
    struct Case
    {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string backupLine;
    };
    const Case cases[] = {
        {"read-only",
         [](const TempDir& d)
         {
             d.write("LEVEL.RIB", dosLines({"an old journal"}));
             std::filesystem::permissions(d.file("LEVEL.RIB"), std::filesystem::perms::owner_read);
         },
         "Backing up LEVEL.WAD to LEVEL.DM1"},
        {"a link to a full device",
         [](const TempDir& d) { std::filesystem::create_symlink("/dev/full", d.file("LEVEL.RIB")); },
         "Backing up LEVEL.WAD to LEVEL.DM1"},
        {"a directory",
         [](const TempDir& d) { std::filesystem::create_directory(d.file("LEVEL.RIB")); },
         "Backing up LEVEL.WAD to LEVEL.DM1"},
    };
    for (const auto& c : cases)
    {
        for (const bool bypass : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (bypass ? " with /B" : ""));
            TempDir d;
            d.write("LEVEL.WAD", original);
            d.write("LVLSHIFT.DAT", fixtureData);
            c.make(d);
            std::vector<std::string> arguments = {"LEVEL.WAD", "/Y"};
            if (bypass)
            {
                arguments.push_back("/B");
            }
            const auto run = runIn(d, arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, bannerOutput() + lines({"Converting...LEVEL.WAD", c.backupLine,
                                                          "ERROR: Journal can't be written!"}));
            EXPECT_EQ(d.read("LEVEL.WAD"), original);
            EXPECT_FALSE(d.exists("LEVEL.BAT"));
        }
    }
}

TEST_F(UnwritableJournal, ThatIsADeviceIsNoJournalToReplay)
{
    // Without /Y the device counts as an existing journal, which the run then reads as its
    // conversion data: a device that never ends must not be read forever. The memory limit
    // keeps a program that tries from taking the machine's.
    std::filesystem::create_symlink("/dev/full", dir.file("LEVEL.RIB"));
    RunningProgram program(dir.path(), {"LEVEL.WAD", "/Q"}, rlim_t{1} << 30);
    EXPECT_EQ(program.finish(), 1) << program.output;
    EXPECT_TRUE(isOneErrorLine(program.output)) << program.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), original);
}

} // namespace
} // namespace lvlshift::testing
