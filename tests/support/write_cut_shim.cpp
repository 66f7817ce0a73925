// write_cut_shim: an LD_PRELOAD library that stops the program at a chosen write to a file, as
// a SIGKILL or a power cut at that moment would: the write is cut so that it ends at a 4 KiB
// boundary of the file (where the page cache can leave a write half done), then the process
// kills itself. It lets a test stop a run exactly, where a timed signal only lands somewhere.
//
// Counted: write, pwrite, pwrite64, writev, pwritev, pwritev64 and copy_file_range (counted
// as a write to its output) on regular files whose path ends with one of the names in
// LVLSHIFT_CUT_FILES. Only regular files count: a terminal, a pipe or /dev/null never does.
//
//   LVLSHIFT_CUT_FILES  comma-separated path endings, any case (".WAD,.RIB", "T.BAK");
//                       unset, empty or "*": every regular file
//   LVLSHIFT_CUT_AT     the counted write to stop at, 1 for the first; unset or 0: none
//   LVLSHIFT_CUT_MODE   "page" (the default): the write is cut at a 4 KiB boundary of the
//                       file, then SIGKILL; a write that crosses no boundary is not made at
//                       all. "kill": SIGKILL before the write, nothing of it written.
//   LVLSHIFT_CUT_PAGE   for "page", which boundary inside the write, 0 for the first; taken
//                       modulo the number of boundaries the write crosses
//   LVLSHIFT_CUT_LOG    a file to which every counted write appends one line:
//                       "<number> <path> <offset> <length> <boundaries crossed>"
//
// The real calls go straight to the kernel, so nothing here depends on the C library's own
// aliases of these functions. The program must be linked dynamically for LD_PRELOAD to work.

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::int64_t pageSize = 4096;

std::atomic<long> counted{0};

long envNumber(const char* name)
{
    const char* text = std::getenv(name);
    return text == nullptr ? 0 : std::atol(text);
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const auto got = ::readlink(link, target, sizeof target - 1);
    return got < 0 ? std::string() : std::string(target, static_cast<std::size_t>(got));
}

bool endsWithIgnoringCase(const std::string& text, const std::string& end)
{
    if (end.size() > text.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < end.size(); ++i)
    {
        const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        const auto b = static_cast<unsigned char>(end[i]);
        if (std::toupper(a) != std::toupper(b))
        {
            return false;
        }
    }
    return true;
}

bool watched(int fd, std::string& path)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    path = pathOf(fd);
    const char* files = std::getenv("LVLSHIFT_CUT_FILES");
    if (files == nullptr || *files == '\0' || std::strcmp(files, "*") == 0)
    {
        return true;
    }
    std::string list = files;
    std::size_t from = 0;
    while (from <= list.size())
    {
        const auto comma = list.find(',', from);
        const auto to = comma == std::string::npos ? list.size() : comma;
        const std::string end = list.substr(from, to - from);
        // A file being deleted (the unnamed backup) shows as "... (deleted)".
        if (!end.empty() &&
            (endsWithIgnoringCase(path, end) || endsWithIgnoringCase(path, end + " (deleted)")))
        {
            return true;
        }
        if (comma == std::string::npos)
        {
            break;
        }
        from = comma + 1;
    }
    return false;
}

// Where a write without an offset of its own lands.
std::int64_t currentOffset(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0)
    {
        struct stat info
        {
        };
        return ::fstat(fd, &info) == 0 ? info.st_size : 0;
    }
    return ::lseek(fd, 0, SEEK_CUR);
}

std::int64_t boundariesCrossed(std::int64_t offset, std::int64_t length)
{
    if (length <= 0)
    {
        return 0;
    }
    return (offset + length - 1) / pageSize - offset / pageSize;
}

void logWrite(long number, const std::string& path, std::int64_t offset, std::int64_t length)
{
    const char* log = std::getenv("LVLSHIFT_CUT_LOG");
    if (log == nullptr || *log == '\0')
    {
        return;
    }
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return;
    }
    char line[4352];
    const int size =
        std::snprintf(line, sizeof line, "%ld %s %lld %lld %lld\n", number, path.c_str(),
                      static_cast<long long>(offset), static_cast<long long>(length),
                      static_cast<long long>(boundariesCrossed(offset, length)));
    if (size > 0)
    {
        [[maybe_unused]] const auto wrote =
            ::syscall(SYS_write, fd, line, static_cast<std::size_t>(size));
    }
    ::close(fd);
}

[[noreturn]] void killSelf()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
    {
        ::pause();
    }
}

// What the write in hand is to do: -1 go on as usual; otherwise the number of its first bytes
// to write before the process is killed.
std::int64_t decide(int fd, std::int64_t offset, std::int64_t length)
{
    std::string path;
    if (!watched(fd, path))
    {
        return -1;
    }
    const long number = counted.fetch_add(1) + 1;
    logWrite(number, path, offset, length);
    if (number != envNumber("LVLSHIFT_CUT_AT"))
    {
        return -1;
    }
    const char* mode = std::getenv("LVLSHIFT_CUT_MODE");
    if (mode != nullptr && std::strcmp(mode, "kill") == 0)
    {
        return 0;
    }
    const std::int64_t crossed = boundariesCrossed(offset, length);
    if (crossed == 0)
    {
        return 0;
    }
    const std::int64_t which = envNumber("LVLSHIFT_CUT_PAGE") % crossed;
    const std::int64_t boundary = (offset / pageSize + 1 + which) * pageSize;
    return boundary - offset;
}

// Writes the first `keep` bytes of the vectors at offset (or at the file position for -1),
// then kills the process.
[[noreturn]] void cutVectors(int fd, const struct iovec* vectors, int count, std::int64_t offset,
                             std::int64_t keep)
{
    std::vector<char> bytes;
    for (int i = 0; i < count && static_cast<std::int64_t>(bytes.size()) < keep; ++i)
    {
        const auto* base = static_cast<const char*>(vectors[i].iov_base);
        bytes.insert(bytes.end(), base, base + vectors[i].iov_len);
    }
    bytes.resize(static_cast<std::size_t>(keep));
    if (!bytes.empty())
    {
        if (offset < 0)
        {
            ::syscall(SYS_write, fd, bytes.data(), bytes.size());
        }
        else
        {
            ::syscall(SYS_pwrite64, fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        }
    }
    killSelf();
}

std::int64_t totalLength(const struct iovec* vectors, int count)
{
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i)
    {
        total += static_cast<std::int64_t>(vectors[i].iov_len);
    }
    return total;
}

ssize_t pwriteAny(int fd, const void* buffer, size_t size, off_t offset)
{
    const std::int64_t keep = decide(fd, offset, static_cast<std::int64_t>(size));
    if (keep >= 0)
    {
        if (keep > 0)
        {
            ::syscall(SYS_pwrite64, fd, buffer, static_cast<size_t>(keep), offset);
        }
        killSelf();
    }
    return ::syscall(SYS_pwrite64, fd, buffer, size, offset);
}

ssize_t pwritevAny(int fd, const struct iovec* vectors, int count, off_t offset)
{
    const std::int64_t keep = decide(fd, offset, totalLength(vectors, count));
    if (keep >= 0)
    {
        cutVectors(fd, vectors, count, offset, keep);
    }
    // The kernel takes the offset as two halves.
    return ::syscall(SYS_pwritev, fd, vectors, count, static_cast<unsigned long>(offset),
                     static_cast<unsigned long>(0));
}

} // namespace

extern "C"
{

    ssize_t write(int fd, const void* buffer, size_t size)
    {
        const std::int64_t keep = decide(fd, currentOffset(fd), static_cast<std::int64_t>(size));
        if (keep >= 0)
        {
            if (keep > 0)
            {
                ::syscall(SYS_write, fd, buffer, static_cast<size_t>(keep));
            }
            killSelf();
        }
        return ::syscall(SYS_write, fd, buffer, size);
    }

    ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
    {
        return pwriteAny(fd, buffer, size, offset);
    }

    ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
    {
        return pwriteAny(fd, buffer, size, offset);
    }

    ssize_t writev(int fd, const struct iovec* vectors, int count)
    {
        const std::int64_t keep = decide(fd, currentOffset(fd), totalLength(vectors, count));
        if (keep >= 0)
        {
            cutVectors(fd, vectors, count, -1, keep);
        }
        return ::syscall(SYS_writev, fd, vectors, count);
    }

    ssize_t pwritev(int fd, const struct iovec* vectors, int count, off_t offset)
    {
        return pwritevAny(fd, vectors, count, offset);
    }

    ssize_t pwritev64(int fd, const struct iovec* vectors, int count, off_t offset)
    {
        return pwritevAny(fd, vectors, count, offset);
    }

    ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                            unsigned int flags)
    {
        const std::int64_t at = outOffset != nullptr ? *outOffset : currentOffset(out);
        std::int64_t keep = decide(out, at, static_cast<std::int64_t>(size));
        if (keep >= 0)
        {
            while (keep > 0)
            {
                const auto moved = ::syscall(SYS_copy_file_range, in, inOffset, out, outOffset,
                                             static_cast<size_t>(keep), flags);
                if (moved <= 0)
                {
                    break;
                }
                keep -= moved;
            }
            killSelf();
        }
        return ::syscall(SYS_copy_file_range, in, inOffset, out, outOffset, size, flags);
    }

} // extern "C"
