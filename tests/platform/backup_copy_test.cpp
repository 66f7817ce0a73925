/*
 * Checks that makeBackupCopy puts a complete copy under a new name or leaves nothing behind, and
 * that backupState tells a usable backup from an absent or unusable one. The copy tests build
 * their files in a fresh TempDir, make the copy and then compare whole directory listings, so a
 * leftover temporary file shows as surely as a wrong result. Most of them run once for each choice
 * in bothWays. Two make the copy in a child process, whose int result is cast back to FailureKind.
 */
#include "platform/backup_copy.h"

#include "platform/signals.h"
#include "platform/test_support.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using lvlshift::testing::TempDir;
using testing::dos;
using testing::entriesOf;

constexpr TemporaryFile bothWays[] = {TemporaryFile::unnamedWherePossible, TemporaryFile::named};

std::string wayName(TemporaryFile way)
{
    return way == TemporaryFile::named ? "named temporary" : "unnamed temporary";
}

// Bytes that show a shifted, dropped or repeated block: no two 4 KiB pages are alike.
std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
    {
        // Since 4096 * 7 is a multiple of 256, i * 7 alone would give the same bytes in each page;
        // adding i / 4096 moves them on by one per page. Byte 0 is 0, byte 4096 is 1 and byte 8192
        // is 2, so a block written one page off differs from its first byte.
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    }
    return bytes;
}

TEST(BackupCopy, CopiesEveryByteAndThePermissions)
{
    for (const auto way : bothWays)
    {
        // The last size is that of a large WAD, whose write-back starts beside the copy.
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{300001}, std::size_t{(33u << 20) + 5}})
        {
            SCOPED_TRACE(wayName(way) + ", " + std::to_string(size) + " bytes");
            TempDir dir;
            const std::string bytes = patternBytes(size);
            dir.write("LEVEL.WAD", bytes);
            // Mode 0640 differs from the 0644 that a file created with 0666 gets under the common
            // umask 022, so a copy that does not carry the mode over fails the comparison below.
            std::filesystem::permissions(dir.file("LEVEL.WAD"),
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
            // The source is asked for as level.wad while the disk has LEVEL.WAD, so this succeeds
            // only if the name is found without regard to case.
            ASSERT_EQ(makeBackupCopy(dos(dir.file("level.wad")), dos(dir.file("LEVEL.DM1")), way),
                      FailureKind::none);
            EXPECT_EQ(dir.read("LEVEL.DM1"), bytes);
            EXPECT_EQ(std::filesystem::status(dir.file("LEVEL.DM1")).permissions(),
                      std::filesystem::status(dir.file("LEVEL.WAD")).permissions());
            EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"LEVEL.DM1", "LEVEL.WAD"}));
        }
    }
}

TEST(BackupCopy, NeverReplacesAnythingUnderTheName)
{
    for (const auto way : bothWays)
    {
        SCOPED_TRACE(wayName(way));
        TempDir dir;
        dir.write("LEVEL.WAD", "PWAD data");
        dir.write("FILE.DM1", "an earlier backup");
        dir.write("EMPTY.DM1", "");
        dir.write("OTHER.TXT", "someone else's");
        std::filesystem::create_directory(dir.file("FOLDER.DM1"));
        std::filesystem::create_symlink(dir.file("OTHER.TXT"), dir.file("LINK.DM1"));
        std::filesystem::create_symlink("/dev/null", dir.file("NULL.DM1"));
        // To a check that follows links this name looks free, and creating the file through it
        // would make NEW.TXT, which the comparison with the earlier listing would show.
        std::filesystem::create_symlink(dir.file("NEW.TXT"), dir.file("DANGLING.DM1"));
        testing::makeFifo(dir.file("FIFO.DM1"));
        const auto before = entriesOf(dir.path());
        for (const auto* name : {"FILE.DM1", "EMPTY.DM1", "FOLDER.DM1", "LINK.DM1", "NULL.DM1",
                                 "DANGLING.DM1", "FIFO.DM1"})
        {
            SCOPED_TRACE(name);
            // The call runs in the test process itself, so FIFO.DM1 must be refused without an
            // open that waits for a reader.
            EXPECT_EQ(makeBackupCopy(dos(dir.file("LEVEL.WAD")), dos(dir.file(name)), way),
                      FailureKind::fileAlreadyExists);
        }
        EXPECT_EQ(entriesOf(dir.path()), before);
        EXPECT_EQ(dir.read("FILE.DM1"), "an earlier backup");
        EXPECT_EQ(dir.read("EMPTY.DM1"), "");
        EXPECT_EQ(dir.read("OTHER.TXT"), "someone else's");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.DM1")));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("DANGLING.DM1")));
    }
}

TEST(BackupCopy, WithoutARegularSourceOrATargetDirectoryMakesNothing)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD data");
    std::filesystem::create_directory(dir.file("FOLDER.WAD"));
    testing::makeFifo(dir.file("FIFO.WAD"));
    struct Case
    {
        const char* what;
        std::string from;
        std::string to;
        FailureKind expected;
    };
    const Case cases[] = {
        {"missing source", dir.file("NONE.WAD").string(), dir.file("NONE.DM1").string(),
         FailureKind::fileNotFound},
        {"source is a directory", dir.file("FOLDER.WAD").string(), dir.file("FOLDER.DM1").string(),
         FailureKind::notRegularFile},
        {"source is a FIFO", dir.file("FIFO.WAD").string(), dir.file("FIFO.DM1").string(),
         FailureKind::notRegularFile},
        {"source is a device", "/dev/zero", dir.file("ZERO.DM1").string(),
         FailureKind::notRegularFile},
        {"target directory missing", dir.file("LEVEL.WAD").string(),
         dir.file("NODIR/LEVEL.DM1").string(), FailureKind::fileNotFound},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string from = c.from;
        const std::string to = c.to;
        // Opening a FIFO that has no writer can wait forever and /dev/zero never ends, hence the
        // child with a time limit. With no third argument the copy takes its default choice of
        // temporary.
        const auto kind = testing::inChildWithin10Seconds(
            [&from, &to] { return static_cast<int>(makeBackupCopy(from, to)); });
        ASSERT_TRUE(kind.has_value()) << "the copy waited";
        EXPECT_EQ(static_cast<FailureKind>(*kind), c.expected);
    }
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"FIFO.WAD", "FOLDER.WAD", "LEVEL.WAD"}));
}

TEST(BackupCopy, OnAFullDiskFailsAndLeavesNoFile)
{
    for (const auto way : bothWays)
    {
        SCOPED_TRACE(wayName(way));
        // Each choice gets a new disk, but both sizes share it: the second copy starts on an empty
        // disk only because the first left nothing there.
        testing::SmallDisk disk;
        if (!disk.mounted())
        {
            // GTEST_SKIP returns from the test, so the other choice is skipped as well.
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        }
        // More than the disk holds; the larger also has its write-back started beside the copy.
        for (const std::size_t size : {std::size_t{1536} << 10, std::size_t{33} << 20})
        {
            SCOPED_TRACE(size);
            TempDir dir;
            dir.write("LEVEL.WAD", patternBytes(size));
            const auto kind =
                makeBackupCopy(dos(dir.file("LEVEL.WAD")), dos(disk.file("LEVEL.DM1")), way);
            EXPECT_NE(kind, FailureKind::none);
            // Which failure is reported stays open, but fileNotFound would point to a bad path
            // rather than to a lack of space.
            EXPECT_NE(kind, FailureKind::fileNotFound);
            EXPECT_EQ(entriesOf(disk.mountPoint()), std::vector<std::string>{});
        }
    }
}

TEST(BackupCopy, StoppedByAnInterruptLeavesNoFile)
{
    for (const auto way : bothWays)
    {
        SCOPED_TRACE(wayName(way));
        TempDir dir;
        dir.write("LEVEL.WAD", patternBytes(100000));
        const std::string from = dos(dir.file("LEVEL.WAD"));
        const std::string to = dos(dir.file("LEVEL.DM1"));
        // In a child: the interrupt flag, once raised, stays raised for the process.
        const auto kind = testing::inChildWithin10Seconds(
            [&from, &to, way]
            {
                // The handlers must go in first, as SIGTERM by default ends the child before it
                // can return a kind. raise comes back only after the handler has run, so the
                // interrupt precedes the copy.
                installInterruptHandlers();
                std::raise(SIGTERM);
                return static_cast<int>(makeBackupCopy(from, to, way));
            });
        ASSERT_TRUE(kind.has_value());
        EXPECT_NE(static_cast<FailureKind>(*kind), FailureKind::none);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"LEVEL.WAD"});
    }
}

TEST(BackupState, CountsOnlyANonEmptyRegularFileThatIsNoLink)
{
    TempDir dir;
    dir.write("LEVEL.DM1", "PWAD");
    dir.write("EMPTY.DM1", "");
    std::filesystem::create_directory(dir.file("FOLDER.DM1"));
    std::filesystem::create_symlink(dir.file("LEVEL.DM1"), dir.file("LINK.DM1"));
    std::filesystem::create_symlink("/dev/null", dir.file("NULL.DM1"));
    std::filesystem::create_symlink(dir.file("NONE.DM1"), dir.file("DANGLING.DM1"));
    testing::makeFifo(dir.file("FIFO.DM1"));
    struct Case
    {
        std::string name;
        BackupState expected;
    };
    // A name counts as absent when nothing lies under it or its directory is missing; whatever
    // else cannot serve is unusable. DANGLING.DM1 is therefore unusable although its target is
    // missing, and LINK.DM1 although it leads to the usable LEVEL.DM1.
    const Case cases[] = {
        {dos(dir.file("LEVEL.DM1")), BackupState::usable},
        {dos(dir.file("level.dm1")), BackupState::usable},
        {dos(dir.file("NONE.DM1")), BackupState::absent},
        {dos(dir.file("NODIR/LEVEL.DM1")), BackupState::absent},
        {dos(dir.file("EMPTY.DM1")), BackupState::unusable},
        {dos(dir.file("FOLDER.DM1")), BackupState::unusable},
        {dos(dir.file("LINK.DM1")), BackupState::unusable},
        {dos(dir.file("NULL.DM1")), BackupState::unusable},
        {dos(dir.file("DANGLING.DM1")), BackupState::unusable},
        {dos(dir.file("FIFO.DM1")), BackupState::unusable},
        {"\\dev\\null", BackupState::unusable},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupState(c.name), c.expected);
    }
}

} // namespace
} // namespace lvlshift::platform
