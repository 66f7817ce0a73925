// What reaches the disk when: the backup, file and directory, is synced before the WAD's first
// write, so that after a power loss it is the copy to go back to. Seen through strace, the
// system calls as the kernel gets them.

#include "end_to_end/e2e_fixtures.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace lvlshift::testing
{
namespace
{

using Durability = LevelDirectory;

TEST_F(Durability, BackupAndItsDirectoryAreSyncedBeforeTheFirstWadWrite)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "strace is not installed";
    }
    const auto trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
    const std::string command = "cd '" + dir.path().string() + "' && strace -f -y -o '" +
                                trace.string() +
                                "' -e trace=fsync,fdatasync,linkat,renameat2,pwrite64 '" +
                                LVLSHIFT_BINARY + "' LEVEL.WAD /Q >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(trace);
    std::string line;
    bool fileSynced = false;
    bool named = false;
    bool directorySynced = false;
    bool wadWritten = false;
    // strace shows a descriptor's path in angle brackets.
    std::string directory = "<";
    directory += std::filesystem::canonical(dir.path()).string();
    directory += '>';
    while (std::getline(file, line))
    {
        if (line.find("pwrite64(") != std::string::npos &&
            line.find("LEVEL.WAD>") != std::string::npos)
        {
            wadWritten = true;
            break;
        }
        const bool sync = line.find("fsync(") != std::string::npos ||
                          line.find("fdatasync(") != std::string::npos;
        if (sync && line.find(directory + ")") != std::string::npos)
        {
            directorySynced = named;
        }
        else if (sync)
        {
            fileSynced = true;
        }
        if (line.find("\"LEVEL.DM1\"") != std::string::npos &&
            line.find("= 0") != std::string::npos)
        {
            named = fileSynced;
        }
    }
    std::filesystem::remove(trace);
    EXPECT_TRUE(wadWritten);
    EXPECT_TRUE(fileSynced) << "the copy was not synced before the WAD changed";
    EXPECT_TRUE(named) << "the backup got its name before its bytes were synced";
    EXPECT_TRUE(directorySynced) << "the directory was not synced before the WAD changed";
    EXPECT_EQ(dir.read("LEVEL.DM1"), original);
}

} // namespace
} // namespace lvlshift::testing
