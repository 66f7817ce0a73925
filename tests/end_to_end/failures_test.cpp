// Runs that fail, seen from outside: each ends with its report and exit status 1, and the
// WAD is left byte for byte as it was.

#include "end_to_end/e2e_fixtures.h"
#include "support/parallel_runs.h"

#include <functional>
#include <map>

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

// Every file of a directory with its bytes (a directory or link as its kind alone): a run
// that is refused leaves all of them as they were.
std::map<std::string, std::string> snapshot(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    {
        const auto name = entry.path().filename().string();
        files[name] = entry.is_regular_file() && !entry.is_symlink() ? dir.read(name) : "(other)";
    }
    return files;
}

const std::vector<std::vector<std::string>> everyMode = {
    {}, {"/R"}, {"/Y"}, {"/B"}, {"/N"}, {"/R", "/B"}, {"/Y", "/B"},
};

std::vector<std::string> withMode(std::vector<std::string> arguments,
                                  const std::vector<std::string>& mode)
{
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    return arguments;
}

// Two WADs whose names differ only in case share the journal, backup and launcher named after
// them: one would be restored from the other's journal.
TEST(CaseVariantWad, IsRefusedInEveryModeAndNothingChanges)
{
    const std::string refusal =
        "ERROR: Another file here has this WAD's name in other letter case! Rename one of them.";
    struct Case
    {
        const char* named;
        const char* twin;
        bool converted; // the named WAD was converted before its twin came
    };
    const Case cases[] = {
        {"LEVEL.WAD", "level.wad", true},
        {"level.wad", "LEVEL.WAD", false},
        {"a.wad", "A.WAD", true},
        {"Level.Wad", "LEVEL.wad", false}, // neither is what the core's name gives
    };
    for (const auto& c : cases)
    {
        for (const auto& mode : everyMode)
        {
            SCOPED_TRACE(std::string(c.named) + " " + ::testing::PrintToString(mode));
            TempDir dir;
            dir.write("LVLSHIFT.DAT", fixtureData);
            dir.write(c.named, fixtureWad());
            if (c.converted)
            {
                ASSERT_EQ(runIn(dir, {c.named, "/Q"}).status, 0);
            }
            dir.write(c.twin, fixtureWad("PWAD", {.map1 = "E1M3"}));
            const auto before = snapshot(dir);
            const auto quiet = runIn(dir, withMode({c.named, "/Q"}, mode));
            EXPECT_EQ(quiet.status, 1);
            EXPECT_EQ(quiet.output, lines({refusal}));
            const auto loud = runIn(dir, withMode({c.twin}, mode));
            EXPECT_EQ(loud.status, 1);
            EXPECT_EQ(loud.output.substr(loud.output.find("Converting...")),
                      lines({"Converting..." + upperCase(c.twin), refusal}));
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

// LEVEL.WAD and LEVEL.BAK have one base name: the journal's header tells whose it is.
TEST(JournalOfAnotherWad, IsRefusedInEveryModeAndNothingChanges)
{
    const std::string refusal = "ERROR: The journal belongs to another WAD! Rename one of them.";
    for (const auto& mode : everyMode)
    {
        SCOPED_TRACE(::testing::PrintToString(mode));
        TempDir dir;
        dir.write("LVLSHIFT.DAT", fixtureData);
        dir.write("LEVEL.WAD", fixtureWad());
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q"}).status, 0);
        dir.write("LEVEL.BAK", fixtureWad());
        const auto before = snapshot(dir);
        const auto run = runIn(dir, withMode({"level.bak"}, mode));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output.substr(run.output.find("Converting...")),
                  lines({"Converting...LEVEL.BAK", refusal}));
        EXPECT_EQ(snapshot(dir), before);
    }
}

// The WAD the header names is this one when its file name is, whatever its folder and case.
TEST(JournalOfAnotherWad, IsNotAJournalWrittenUnderAnotherFolderOrCase)
{
    TempDir dir;
    dir.write("LVLSHIFT.DAT", fixtureData);
    std::filesystem::create_directory(dir.file("maps"));
    const std::string original = fixtureWad();
    dir.write("maps/level.wad", original);
    ASSERT_EQ(runIn(dir, {"maps/level.wad", "/Q"}).status, 0);
    std::string journal = dir.read("maps/LEVEL.RIB");
    const auto info = journal.find("#INFO: LEVEL.WAD ");
    ASSERT_NE(info, std::string::npos);
    journal.replace(info, 17, "#INFO: C:\\DOOM\\level.wad ");
    dir.write("maps/LEVEL.RIB", journal);
    const auto restore = runIn(dir, {"maps/level.wad", "/R", "/Q"});
    EXPECT_EQ(restore.status, 0) << restore.output;
    EXPECT_EQ(dir.read("maps/level.wad"), original);
}

// Test and program are two processes: the lock the test holds on the journal is the one
// another run would hold.
class LockedJournal : public LevelDirectory
{
protected:
    // After a conversion and its restore: a journal that /R, a replay and /Y all accept.
    void SetUp() override
    {
        LevelDirectory::SetUp();
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/Q"}).status, 0);
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/R", "/Q"}).status, 0);
        ASSERT_EQ(dir.read("LEVEL.WAD"), original);
        std::filesystem::remove(dir.file("LEVEL.DM1"));
    }
};

TEST_F(LockedJournal, EndsARunThatWouldTruncateOrReadItAgainstTheLock)
{
    struct Case
    {
        int lock;
        std::vector<std::string> mode;
    };
    const Case cases[] = {
        // A reader holds it: no truncation.
        {LOCK_SH, {"/Y"}},
        {LOCK_SH, {"/Y", "/B"}},
        // A writer holds it: neither truncated nor read.
        {LOCK_EX, {"/Y"}},
        {LOCK_EX, {}},
        {LOCK_EX, {"/R"}},
        {LOCK_EX, {"/R", "/B"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.lock == LOCK_SH ? "shared " : "exclusive ") +
                     ::testing::PrintToString(c.mode));
        const auto before = snapshot(dir);
        const int held = ::open(dir.file("LEVEL.RIB").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, c.lock), 0);
        const auto run = runIn(dir, withMode({"LEVEL.WAD", "/Q"}, c.mode));
        ::close(held);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, accessDeniedReport());
        EXPECT_EQ(snapshot(dir), before);
    }
    // Readers share the lock.
    const int held = ::open(dir.file("LEVEL.RIB").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    const auto replay = runIn(dir, {"LEVEL.WAD", "/Q"});
    ::close(held);
    EXPECT_EQ(replay.status, 0) << replay.output;
    EXPECT_EQ(dir.read("LEVEL.WAD"), convertedWad());
}

// Starts lvlshift in a directory after a delay, its output thrown away.
pid_t startQuietly(const std::filesystem::path& directory, std::vector<std::string> arguments,
                   int delayMicroseconds)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::usleep(static_cast<useconds_t>(delayMicroseconds));
        if (::chdir(directory.c_str()) != 0)
        {
            ::_exit(127);
        }
        std::string program = LVLSHIFT_BINARY;
        std::vector<char*> argv{program.data()};
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// A journal whose header lost its "#INFO: " line (edited by hand) names no WAD, so LEVEL.WAD
// and LEVEL.BAK both take it: a restore of one and a fresh conversion of the other run at
// once. Whichever order they meet in, the restore gives back every byte or changes nothing.
TEST(SharedJournal, IsNeverTruncatedWhileARestoreReadsIt)
{
    std::string walls;
    for (int i = 0; i < 120000; ++i)
    {
        walls += sideDef("STARTAN1", "-", "-", 0, 0, 0);
    }
    const std::string original = WadBuilder().level("E1M1", walls).bytes();
    std::string converted;
    std::string journal;
    {
        TempDir dir;
        dir.write("RULES.DAT", dosLines({"#T STARTAN1 STARTAN3"}));
        dir.write("LEVEL.WAD", original);
        ASSERT_EQ(runIn(dir, {"LEVEL.WAD", "/C:RULES.DAT", "/N", "/Q"}).status, 0);
        converted = dir.read("LEVEL.WAD");
        journal = dir.read("LEVEL.RIB");
    }
    ASSERT_NE(converted, original);
    const auto info = journal.find("#INFO: ");
    ASSERT_NE(info, std::string::npos);
    journal.erase(info, journal.find('\n', info) + 1 - info);
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE(round);
        TempDir dir;
        dir.write("RULES.DAT", dosLines({"#T STARTAN1 STARTAN3"}));
        dir.write("LEVEL.WAD", converted);
        dir.write("LEVEL.RIB", journal);
        dir.write("LEVEL.BAK", original);
        const std::vector<std::vector<std::string>> runs = {
            {"LEVEL.WAD", "/R", "/Q"}, {"LEVEL.BAK", "/Y", "/N", "/C:RULES.DAT", "/Q"}};
        const auto ended =
            runInParallel(runs.size(), 2, 60,
                          [&](std::size_t i)
                          {
                              // Each round the two meet at another point.
                              return startQuietly(dir.path(), runs[i], i == 1 ? round * 400 : 0);
                          });
        // Compared as booleans: a failure would print megabytes.
        const auto restored = dir.read("LEVEL.WAD");
        if (ended[0].status == 0)
        {
            EXPECT_TRUE(restored == original) << "a restore that ended well left other bytes";
        }
        else
        {
            EXPECT_EQ(ended[0].status, 1);
            EXPECT_TRUE(restored == converted) << "a restore that failed changed the WAD";
        }
    }
}

// LEVEL.W's journal name is a character longer than the file name allows.
TEST(JournalNameTooLong, IsAJournalThatCannotBeWritten)
{
    const std::string base(252, 'a');
    TempDir dir;
    dir.write("LVLSHIFT.DAT", fixtureData);
    const std::string wad = fixtureWad();
    dir.write(base + ".w", wad);
    const auto quiet = runIn(dir, {base + ".w", "/N", "/Q"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.output, lines({"ERROR: Journal can't be written!"}));
    const auto loud = runIn(dir, {base + ".w", "/N"});
    EXPECT_EQ(loud.status, 1);
    EXPECT_EQ(loud.output, bannerOutput() + lines({"Converting..." + upperCase(base) + ".W",
                                                   "INFO: Bypassing PWAD file backup!!",
                                                   "ERROR: Journal can't be written!"}));
    EXPECT_EQ(dir.read(base + ".w"), wad);
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LVLSHIFT.DAT", base + ".w"}));
}

// A file that does not start with a WAD type is no WAD, whatever its directory looks like.
TEST(DamagedWad, WithoutAWadTypeIsRefusedBeforeAnythingIsMade)
{
    for (const auto& type : {"JUNK"s, "pwad"s, "WAD\0"s, "IWA "s})
    {
        SCOPED_TRACE(::testing::PrintToString(type));
        TempDir dir;
        dir.write("LVLSHIFT.DAT", fixtureData);
        const std::string wad = fixtureWad(type);
        dir.write("LEVEL.WAD", wad);
        for (const bool quiet : {true, false})
        {
            const auto run = runIn(dir, quiet ? std::vector<std::string>{"LEVEL.WAD", "/Q", "/I"}
                                              : std::vector<std::string>{"LEVEL.WAD"});
            EXPECT_EQ(run.status, 1);
            const std::string report =
                lines({"ERROR: PWAD / IWAD file is damaged, its header names no WAD type!"});
            EXPECT_EQ(run.output,
                      quiet ? report : bannerOutput() + lines({"Converting...LEVEL.WAD"}) + report);
            EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
            EXPECT_EQ(fileNames(dir.path()),
                      (std::vector<std::string>{"LEVEL.WAD", "LVLSHIFT.DAT"}));
        }
    }
}

} // namespace
} // namespace lvlshift::testing
