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

TEST_F(ExistingBackup, ThatIsNoNonEmptyRegularFileEndsTheRun)
{
    dir.write("OTHER.TXT", "someone else's");
    struct Case
    {
        const char* what;
        void (*make)(const TempDir& dir);
    };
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
        std::filesystem::remove_all(dir.file("LEVEL.DM1"));
        c.make(dir);
        const auto type = std::filesystem::symlink_status(dir.file("LEVEL.DM1")).type();
        for (const bool quiet : {false, true})
        {
            SCOPED_TRACE(quiet ? "/Q" : "");
            const auto run = runIn(dir, quiet ? std::vector<std::string>{"LEVEL.WAD", "/Q"}
                                              : std::vector<std::string>{"LEVEL.WAD"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output,
                      quiet ? lines({cannotBeMade})
                            : bannerOutput() + lines({"Converting...LEVEL.WAD", cannotBeMade}));
            EXPECT_EQ(dir.read("LEVEL.WAD"), original);
            EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
            EXPECT_EQ(std::filesystem::symlink_status(dir.file("LEVEL.DM1")).type(), type);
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
        std::ofstream(disk.file("LEVEL.WAD"), std::ios::binary) << wad;
        std::ofstream(disk.file("LVLSHIFT.DAT"), std::ios::binary) << fixtureData;
    }
    const auto run = runLvlShift(disk.mountPoint(), {"LEVEL.WAD"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              bannerOutput() + lines({"Converting...LEVEL.WAD", "Backing up LEVEL.WAD to LEVEL.DM1",
                                      cannotBeMade}));
    std::ifstream in(disk.file("LEVEL.WAD"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), wad);
    EXPECT_EQ(fileNames(disk.mountPoint()),
              (std::vector<std::string>{"LEVEL.WAD", "LVLSHIFT.DAT"}));
}

} // namespace
} // namespace lvlshift::testing
