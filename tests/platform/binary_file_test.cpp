/*
 * Checks how BinaryFile opens, locks, reads and writes a file in place. The open tests go through
 * the kinds of thing a name can stand for and expect one FailureKind for each, then show that the
 * lock lasts until close. The transfer tests open a small file, write at an offset and close it
 * before reading the result back through TempDir, so they see what reached the file.
 */
#include "platform/binary_file.h"

#include "platform/test_support.h"
#include "support/temp_dir.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <csignal>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform
{
namespace
{

using lvlshift::testing::TempDir;
using testing::entriesOf;

TEST(BinaryFileOpen, OpensOnlyAWritableUnlockedRegularFile)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD");
    dir.write("RO.WAD", "PWAD");
    std::filesystem::permissions(dir.file("RO.WAD"), std::filesystem::perms::owner_read);
    dir.write("LOCKED.WAD", "PWAD");
    std::filesystem::create_symlink(dir.file("LEVEL.WAD"), dir.file("LINK.WAD"));
    std::filesystem::create_symlink("/dev/null", dir.file("NULL.WAD"));
    std::filesystem::create_directory(dir.file("FOLDER.WAD"));
    testing::makeFifo(dir.file("FIFO.WAD"));
    const int held = ::open(dir.file("LOCKED.WAD").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so the child's own open of LOCKED.WAD
    // conflicts with this one. The descriptor has to stay open until the loop is done, because
    // closing it drops the lock.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    struct Case
    {
        const char* name;
        FailureKind expected;
    };
    const Case cases[] = {
        {"LEVEL.WAD", FailureKind::none},
        {"LINK.WAD", FailureKind::none}, // the user's link to a WAD is the WAD
        {"NONE.WAD", FailureKind::fileNotFound},
        {"RO.WAD", FailureKind::pathFileAccess},
        {"LOCKED.WAD", FailureKind::permissionDenied},
        {"NULL.WAD", FailureKind::notRegularFile},
        {"FOLDER.WAD", FailureKind::notRegularFile},
        {"FIFO.WAD", FailureKind::notRegularFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file(c.name).string();
        const auto kind = testing::inChildWithin10Seconds(
            [&name]
            {
                // Success alone is not enough: the object must also report itself open with the 4
                // bytes of "PWAD". Otherwise -1 goes back, which does not match the expected kind.
                BinaryFile wad;
                const auto opened = wad.openReadWrite(name);
                return opened == FailureKind::none && (!wad.isOpen() || wad.size() != 4)
                           ? -1
                           : static_cast<int>(opened);
            });
        ASSERT_TRUE(kind.has_value()) << "the open waited";
        EXPECT_EQ(static_cast<FailureKind>(*kind), c.expected);
    }
    ::close(held);
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"FIFO.WAD", "FOLDER.WAD", "LEVEL.WAD", "LINK.WAD",
                                        "LOCKED.WAD", "NULL.WAD", "RO.WAD"}));
    EXPECT_EQ(dir.read("LEVEL.WAD"), "PWAD");
}

TEST(BinaryFileOpen, HoldsTheLockUntilClosed)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD");
    const std::string name = dir.file("LEVEL.WAD").string();
    BinaryFile first;
    ASSERT_EQ(first.openReadWrite(name), FailureKind::none);
    BinaryFile second;
    // Both objects live in one process, so the lock has to work between two opens and not merely
    // between processes. The refused object can be used again below.
    EXPECT_EQ(second.openReadWrite(name), FailureKind::permissionDenied);
    first.close();
    EXPECT_EQ(second.openReadWrite(name), FailureKind::none);
}

TEST(BinaryFileTransfer, ReadsShortAtTheEndAndWritesInPlace)
{
    TempDir dir;
    dir.write("LEVEL.WAD", "PWAD\x01\x02\x03\x04");
    BinaryFile wad;
    ASSERT_EQ(wad.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::none);
    const std::array<std::uint8_t, 2> bytes{'X', 'Y'};
    // The file has 8 bytes and offset 6 is the last pair, so 03 04 becomes XY. Reading 8 bytes
    // from offset 4 then finds only 4, which is no failure: count tells how many entries of the
    // buffer are filled.
    ASSERT_EQ(wad.writeAt(6, bytes), FailureKind::none);
    std::array<std::uint8_t, 8> read{};
    std::size_t count = 0;
    ASSERT_EQ(wad.readAt(4, read, count), FailureKind::none);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(read.begin(), read.begin() + 4), "\x01\x02XY");
    wad.close();
    EXPECT_EQ(dir.read("LEVEL.WAD"), "PWAD\x01\x02XY"); // the length stays
}

// A write the OS cuts short and then fails has still changed the file: the caller is told,
// so that the journal and backup of the change are kept.
TEST(BinaryFileTransfer, TellsWhetherAFailedWriteReachedTheFile)
{
    TempDir dir;
    dir.write("LEVEL.WAD", std::string(8192, 'a'));
    BinaryFile wad;
    ASSERT_EQ(wad.openReadWrite(dir.file("LEVEL.WAD").string()), FailureKind::none);
    // A file size limit inside the file: a write across it is cut there, the next one fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the write past the limit returns an
    // error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::array<std::uint8_t, 16> bytes{'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X',
                                             'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};
    bool across = false;
    // Bytes 4088 to 4103 are asked for and the limit is 4096, so the first 8 are stored and the
    // other 8 fail: across becomes true. The write at 5000 starts past the limit, stores nothing
    // and leaves beyond false.
    const auto acrossKind = wad.writeAt(4088, bytes, &across);
    bool beyond = false;
    const auto beyondKind = wad.writeAt(5000, bytes, &beyond);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    wad.close();
    EXPECT_NE(acrossKind, FailureKind::none);
    EXPECT_TRUE(across);
    EXPECT_NE(beyondKind, FailureKind::none);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(dir.read("LEVEL.WAD").substr(4088, 8), "XXXXXXXX");
}

} // namespace
} // namespace lvlshift::platform
