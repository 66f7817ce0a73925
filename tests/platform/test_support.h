#pragma once

// What the platform tests share: DOS names of host paths, directory listings, special files,
// a small file system that can be filled, and a way to call something that might hang.

#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace lvlshift::platform::testing
{

// The core's DOS form of a host path.
inline std::string dos(const std::filesystem::path& path)
{
    std::string name = path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

inline std::vector<std::string> entriesOf(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void makeFifo(const std::filesystem::path& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Runs work in a child process and hands back the int it returned, or nothing when it had
// not returned after ten seconds (the child is then killed): a call that hangs fails its
// test instead of stopping the whole run. The child also keeps a signal flag or a fault
// from reaching the other tests.
template <typename Work> std::optional<int> inChildWithin10Seconds(Work work)
{
    int channel[2];
    if (::pipe(channel) != 0)
    {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        const int result = work();
        const auto wrote = ::write(channel[1], &result, sizeof result);
        ::_exit(wrote == sizeof result ? 0 : 1);
    }
    ::close(channel[1]);
    std::optional<int> result;
    pollfd ready{channel[0], POLLIN, 0};
    if (child > 0 && ::poll(&ready, 1, 10000) > 0)
    {
        int value = 0;
        if (::read(channel[0], &value, sizeof value) == sizeof value)
        {
            result = value;
        }
    }
    ::close(channel[0]);
    if (child > 0)
    {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return result;
}

// A 1 MiB tmpfs mounted on a fresh directory, for a disk that fills up. It needs root; a
// test that uses it skips itself where the mount cannot be made.
class SmallDisk
{
public:
    SmallDisk()
    {
        std::filesystem::create_directory(mountPoint());
        mounted_ =
            ::geteuid() == 0 && ::mount("tmpfs", mountPoint().c_str(), "tmpfs", 0, "size=1M") == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        if (mounted_)
        {
            ::umount2(mountPoint().c_str(), MNT_DETACH);
        }
    }
    bool mounted() const
    {
        return mounted_;
    }
    std::filesystem::path mountPoint() const
    {
        return dir_.file("disk");
    }
    std::filesystem::path file(std::string_view name) const
    {
        return mountPoint() / name;
    }

private:
    lvlshift::testing::TempDir dir_;
    bool mounted_ = false;
};

} // namespace lvlshift::platform::testing
