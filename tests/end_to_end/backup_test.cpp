// The backup seen from outside: a run that cannot make it, or finds something under its
// name that is no backup, ends before the WAD changes.

#include "end_to_end/e2e_fixtures.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

const std::string cannotBeMade = "ERROR: Backup can't be made!";

using ExistingBackup = LevelDirectory;

// Each entry meets a loud run and then a quiet one without being made again, so the second run
// also relies on the first having left it alone.
TEST_F(ExistingBackup, ThatIsNoNonEmptyRegularFileEndsTheRun)
{
    // The target of one of the links below: a backup written through that link would overwrite
    // this text.
    dir.write("OTHER.TXT", "someone else's");
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*make)(const TempDir& dir);
    };
    // Opening a FIFO in the ordinary way waits for the other end, so a run that did so would hang
    // here instead of reporting. The dangling link looks like a free name to a check that follows
    // links.
    const Case cases[] = {
        {"empty file", [](const TempDir& d) { d.write("LEVEL.DM1", ""); }},
        {"directory",
         [](const TempDir& d) { std::filesystem::create_directory(d.file("LEVEL.DM1")); }},
        {"FIFO", [](const TempDir& d) { platform::testing::makeFifo(d.file("LEVEL.DM1")); }},
        {"link to a file", [](const TempDir& d)
         { std::filesystem::create_symlink(d.file("OTHER.TXT"), d.file("LEVEL.DM1")); }},
        {"link to a device", [](const TempDir& d)
         { std::filesystem::create_symlink("/dev/null", d.file("LEVEL.DM1")); }},
        {"dangling link", [](const TempDir& d)
         { std::filesystem::create_symlink(d.file("NONE.TXT"), d.file("LEVEL.DM1")); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // remove_all takes directories as well as files, removes a link but not its target, and
        // accepts that nothing is there, as in the first round.
        std::filesystem::remove_all(dir.file("LEVEL.DM1"));
        c.make(dir);
        // symlink_status does not follow links. With status, a link replaced by a regular file
        // could go unnoticed.
        const auto type = std::filesystem::symlink_status(dir.file("LEVEL.DM1")).type();
        for (const bool quiet : {false, true})
        {
            SCOPED_TRACE(quiet ? "/Q" : "");
            const auto run = runIn(dir, quiet ? std::vector<std::string>{"LEVEL.WAD", "/Q"}
                                              : std::vector<std::string>{"LEVEL.WAD"});
            EXPECT_EQ(run.status, 1);
            // The refusal comes before any "Backing up" line: the entry is turned down before a
            // copy is announced. /Q leaves the error alone on the console.
            EXPECT_EQ(run.output,
                      quiet ? lines({cannotBeMade})
                            : bannerOutput() + lines({"Converting...LEVEL.WAD", cannotBeMade}));
            EXPECT_EQ(dir.read("LEVEL.WAD"), original);
            EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
            EXPECT_EQ(std::filesystem::symlink_status(dir.file("LEVEL.DM1")).type(), type);
            // No journal and no launcher may appear, and no NONE.TXT made through the dangling
            // link.
            EXPECT_EQ(
                fileNames(dir.path()),
                (std::vector<std::string>{"LEVEL.DM1", "LEVEL.WAD", "LVLSHIFT.DAT", "OTHER.TXT"}));
        }
    }
}

TEST(BackupOnAFullDisk, EndsTheRunAndLeavesNoFile)
{
    platform::testing::SmallDisk disk;
    if (!disk.mounted())
    {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    // More than half the disk: the WAD fits, its copy does not.
    const std::string wad = WadBuilder()
                                .level("E1M1", sideDef("STARTAN1", "-", "-"))
                                .lump("PADDING", std::string(600 * 1024, '\x5A'))
                                .bytes();
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the run starts.
        std::ofstream(disk.file("LEVEL.WAD"), std::ios::binary) << wad;
        std::ofstream(disk.file("LVLSHIFT.DAT"), std::ios::binary) << fixtureData;
    }
    const auto run = runLvlShift(disk.mountPoint(), {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 1);
    // Here the copy does begin, so its line stands before the error.
    EXPECT_EQ(run.output,
              bannerOutput() + lines({"Converting...LEVEL.WAD", "Backing up LEVEL.WAD to LEVEL.DM1",
                                      cannotBeMade}));
    std::ifstream in(disk.file("LEVEL.WAD"), std::ios::binary);
    // istreambuf_iterator passes on raw bytes, where formatted reading would skip white space.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), wad);
    // The part of the copy that fitted must be gone again, and no journal may have been started.
    EXPECT_EQ(fileNames(disk.mountPoint()),
              (std::vector<std::string>{"LEVEL.WAD", "LVLSHIFT.DAT"}));
}

// Converting a WAD that is its own backup would change the only copy while saying it is
// backed up.
TEST(OwnBackup, IsRefusedUnlessNoBackupIsAsked)
{
    const std::string refusal =
        "ERROR: The WAD is its own backup file! Copy it to another name first.";
    struct Case
    {
        const char* what;
        const char* wad; // as named on the command line
        void (*make)(const TempDir& dir);
    };
    // The backup's name is made from the base name, so LEVEL.DM1 would be backed up to LEVEL.DM1.
    // In the other two cases the names differ and the file is still the same one, so comparing
    // names would not be enough.
    const Case cases[] = {
        {"a WAD under the backup's name", "level.dm1",
         [](const TempDir& d) { d.write("LEVEL.DM1", fixtureWad()); }},
        {"a hard link", "LEVEL.WAD",
         [](const TempDir& d)
         {
             d.write("LEVEL.WAD", fixtureWad());
             std::filesystem::create_hard_link(d.file("LEVEL.WAD"), d.file("LEVEL.DM1"));
         }},
        {"a symbolic link", "LEVEL.WAD",
         [](const TempDir& d)
         {
             d.write("LEVEL.WAD", fixtureWad());
             // A relative target is resolved from the link's own folder, so this one leads to the
             // LEVEL.WAD beside it.
             std::filesystem::create_symlink("LEVEL.WAD", d.file("LEVEL.DM1"));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("LVLSHIFT.DAT", fixtureData);
        c.make(dir);
        // Taken once make has run, so that its links belong to the expected list.
        const auto names = fileNames(dir.path());
        const auto quiet = runIn(dir, {c.wad, "/Q"});
        EXPECT_EQ(quiet.status, 1);
        EXPECT_EQ(quiet.output, lines({refusal}));
        const auto loud = runIn(dir, {c.wad});
        EXPECT_EQ(loud.status, 1);
        EXPECT_EQ(loud.output,
                  bannerOutput() + lines({"Converting..." + upperCase(c.wad), refusal}));
        // The command line says level.dm1 but the file was made as LEVEL.DM1, hence the upper case
        // for reading it directly.
        EXPECT_EQ(dir.read(upperCase(c.wad)), fixtureWad());
        EXPECT_EQ(fileNames(dir.path()), names);

        // With /N there is no backup to protect, and the same WAD converts. This run stands last
        // because it changes the file the checks above need unchanged.
        const auto unasked = runIn(dir, {c.wad, "/N", "/Q"});
        EXPECT_EQ(unasked.status, 0) << unasked.output;
        EXPECT_EQ(dir.read(upperCase(c.wad)), convertedWad());
    }
}

// A run that ends with an error before the WAD changes leaves no copy it made; a backup
// made by an earlier run is never touched. The console still shows the backup step where it
// happened.
TEST(BackupOfAFailedRun, IsRemovedAndAnEarlierOneKept)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        void (*make)(const TempDir& dir);
        std::string error;
    };
    // These errors are found after the backup step, so at that moment a new copy already exists
    // and has to be taken away. A directory named LEVEL.RIB keeps the journal from being opened
    // for writing.
    const Case cases[] = {
        {"a refused IWAD",
         {"LEVEL.WAD"},
         [](const TempDir& d) { d.write("LEVEL.WAD", fixtureWad("IWAD")); },
         "ERROR: File is a IWAD Type! Restart with the /I option."},
        {"a missing data file",
         {"LEVEL.WAD", "/C:NONE.DAT"},
         [](const TempDir&) {},
         "ERROR: Conversion file not found!"},
        {"a journal that cannot be written",
         {"LEVEL.WAD", "/Y"},
         [](const TempDir& d) { std::filesystem::create_directory(d.file("LEVEL.RIB")); },
         "ERROR: Journal can't be written!"},
    };
    for (const auto& c : cases)
    {
        for (const bool earlier : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier backup" : ""));
            TempDir dir;
            dir.write("LVLSHIFT.DAT", fixtureData);
            dir.write("LEVEL.WAD", fixtureWad());
            c.make(dir);
            // Read after make, which puts an IWAD in place of the first WAD in one of the cases.
            const std::string wad = dir.read("LEVEL.WAD");
            if (earlier)
            {
                // Text that is no WAD, so that a fresh copy written over it would show.
                dir.write("LEVEL.DM1", "an earlier backup");
            }
            const auto run = runIn(dir, c.arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find(earlier
                                          ? "File LEVEL.WAD has already been backed up to LEVEL.DM1"
                                          : "Backing up LEVEL.WAD to LEVEL.DM1"),
                      std::string::npos)
                << run.output;
            // Nothing may follow the error, not even a word about the copy being removed.
            EXPECT_TRUE(run.output.ends_with(lines({c.error}))) << run.output;
            EXPECT_EQ(dir.read("LEVEL.WAD"), wad);
            if (earlier)
            {
                EXPECT_EQ(dir.read("LEVEL.DM1"), "an earlier backup");
            }
            else
            {
                EXPECT_FALSE(dir.exists("LEVEL.DM1"));
            }
        }
    }
}

} // namespace
} // namespace lvlshift::testing
