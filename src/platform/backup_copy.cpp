#include "platform/backup_copy.h"

#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lvlshift::platform
{

namespace
{

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }
    int get() const
    {
        return fd_;
    }
    void reset(int fd)
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// A named temporary file, removed unless it was given its final name.
class NamedTemporary
{
public:
    explicit NamedTemporary(int directory) : directory_(directory) {}
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;
    ~NamedTemporary()
    {
        if (!name_.empty())
        {
            ::unlinkat(directory_, name_.c_str(), 0);
        }
    }
    // Creates it beside the target, never through a link and never over a file.
    int create(const std::string& target, FailureKind& kind)
    {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                             static_cast<unsigned long>(std::time(nullptr)) ^ ++counter * 40503UL;
            std::string name = "." + target + "." + std::to_string(mix % 1000000007UL) + ".tmp";
            const int fd = ::openat(directory_, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
            {
                name_ = std::move(name);
                return fd;
            }
            if (errno != EEXIST)
            {
                kind = failureKindOf(errno, true);
                return -1;
            }
        }
        kind = FailureKind::fileAlreadyExists;
        return -1;
    }
    // Gives the file the target's name unless something holds that name already.
    FailureKind moveTo(const std::string& target)
    {
        if (::renameat2(directory_, name_.c_str(), directory_, target.c_str(), RENAME_NOREPLACE) ==
            0)
        {
            name_.clear();
            return FailureKind::none;
        }
        if (errno != EINVAL && errno != ENOSYS)
        {
            return failureKindOf(errno, true);
        }
        // No RENAME_NOREPLACE here: a hard link fails on an existing name just the same.
        if (::linkat(directory_, name_.c_str(), directory_, target.c_str(), 0) != 0)
        {
            return failureKindOf(errno, true);
        }
        return FailureKind::none; // the destructor removes the temporary name
    }

private:
    int directory_;
    std::string name_;
};

bool isUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Writes all of bytes at offset; 0, or the errno of the failure.
int writeAll(int fd, const char* bytes, std::size_t size, off_t offset)
{
    while (size > 0)
    {
        const auto wrote = ::pwrite(fd, bytes, size, offset);
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
        offset += wrote;
    }
    return 0;
}

// Starts writing a copied range to the disk without waiting for it; only a hint, so its
// failure is left to the sync that follows.
void startWriteBack(int fd, off_t offset, off_t length)
{
    (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

// Starting write-back maps the new blocks and queues their writes, which costs about a
// third of the copy itself: for a large file a thread of its own does it for what is copied,
// while the copy goes on. For a smaller one (measured: below some tens of megabytes) the
// thread costs more than it saves, and the copy starts the write-back itself, as it does
// where no thread can be started.
class WriteBack
{
public:
    static constexpr off_t threadFrom = off_t{32} << 20;

    WriteBack(int fd, off_t size) : fd_(fd)
    {
        if (size < threadFrom)
        {
            return;
        }
        // Signals stay with the main thread, whose handler asks the copy to stop.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        try
        {
            thread_ = std::thread([this] { run(); });
        }
        catch (const std::system_error&)
        {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;
    ~WriteBack()
    {
        if (thread_.joinable())
        {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                done_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
    }
    // The bytes up to end of size are copied. The last of them are left to the sync that
    // follows at once.
    void copiedUpTo(off_t end, off_t size)
    {
        if (end >= size)
        {
            return;
        }
        if (!thread_.joinable())
        {
            startWriteBack(fd_, started_, end - started_);
            started_ = end;
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            copied_ = end;
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;)
        {
            wake_.wait(hold, [this] { return done_ || copied_ > started_; });
            if (copied_ > started_)
            {
                const off_t from = started_;
                const off_t end = copied_;
                started_ = end;
                hold.unlock();
                startWriteBack(fd_, from, end - from);
                hold.lock();
                continue;
            }
            return;
        }
    }

    int fd_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    off_t copied_ = 0;
    off_t started_ = 0;
    bool done_ = false;
};

// Copies the first size bytes of in to out: in the kernel where it can, else through a buffer.
FailureKind copyBytes(int in, int out, off_t size)
{
    // Small enough to notice an interrupt soon. Each chunk's write-back starts as soon as it
    // is copied, so the sync that follows the copy mostly finds the work done.
    constexpr off_t chunk = off_t{1} << 20;
    off_t inAt = 0;
    off_t outAt = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    // The blocks of the whole copy at once: ext4 otherwise reserves them page by page.
    // Only a help, so a file system without it copies all the same.
    (void)::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size);
    WriteBack writeBack(out, size);
    while (inAt < size)
    {
        if (interruptRequested())
        {
            return FailureKind::other;
        }
        const auto want = static_cast<std::size_t>(std::min(chunk, size - inAt));
        if (inKernel)
        {
            const auto moved = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
            if (moved > 0)
            {
                writeBack.copiedUpTo(outAt, size);
                continue;
            }
            if (moved < 0 && errno == EINTR)
            {
                continue;
            }
            // A file system that cannot copy in the kernel may say so with an error or by
            // copying nothing; the plain way tells a real end of the file.
            if (moved < 0 && errno != EXDEV && errno != ENOSYS && !isUnsupported(errno))
            {
                return failureKindOf(errno, true);
            }
            inKernel = false;
            continue;
        }
        buffer.resize(std::min<std::size_t>(want, 1 << 20));
        const auto got = ::pread(in, buffer.data(), buffer.size(), inAt);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            return failureKindOf(errno, false);
        }
        if (got == 0)
        {
            return FailureKind::other; // the file became shorter during the copy
        }
        if (const int error = writeAll(out, buffer.data(), static_cast<std::size_t>(got), outAt))
        {
            return failureKindOf(error, true);
        }
        inAt += got;
        outAt += got;
        writeBack.copiedUpTo(outAt, size);
    }
    return FailureKind::none;
}

// Gives an unnamed temporary file its name; linkat never replaces an existing one.
FailureKind linkUnnamed(int file, int directory, const std::string& target)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, self.c_str(), directory, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
    {
        return FailureKind::none;
    }
    const int error = errno;
    if (error == EEXIST)
    {
        return FailureKind::fileAlreadyExists;
    }
    // Without /proc: the direct form, which needs privilege.
    if (::linkat(file, "", directory, target.c_str(), AT_EMPTY_PATH) == 0)
    {
        return FailureKind::none;
    }
    return failureKindOf(errno == EEXIST ? EEXIST : error, true);
}

} // namespace

BackupState backupState(std::string_view dosName)
{
    struct stat info
    {
    };
    if (::lstat(hostPath(dosName).c_str(), &info) != 0)
    {
        return (errno == ENOENT || errno == ENOTDIR) ? BackupState::absent : BackupState::unusable;
    }
    return S_ISREG(info.st_mode) && info.st_size > 0 ? BackupState::usable : BackupState::unusable;
}

FailureKind makeBackupCopy(std::string_view fromDosName, std::string_view toDosName,
                           TemporaryFile temporary)
{
    FailureKind kind = FailureKind::none;
    const Descriptor in(openRegularFile(hostPath(fromDosName), O_RDONLY, 0, kind));
    if (in.get() < 0)
    {
        return kind;
    }
    struct stat info
    {
    };
    if (::fstat(in.get(), &info) != 0)
    {
        return failureKindOf(errno, false);
    }

    const std::string to = hostPath(toDosName);
    const auto slash = to.find_last_of('/');
    const std::string directoryPath =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    const std::string target = slash == std::string::npos ? to : to.substr(slash + 1);
    if (target.empty() || target == "." || target == "..")
    {
        return FailureKind::other;
    }
    const Descriptor directory(::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
    {
        return failureKindOf(errno, true);
    }

    NamedTemporary named(directory.get());
    Descriptor out;
    if (temporary == TemporaryFile::unnamedWherePossible)
    {
        out.reset(::openat(directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (out.get() < 0 && !isUnsupported(errno))
        {
            return failureKindOf(errno, true);
        }
    }
    const bool unnamed = out.get() >= 0;
    if (!unnamed)
    {
        out.reset(named.create(target, kind));
        if (out.get() < 0)
        {
            return kind;
        }
    }

    if (kind = copyBytes(in.get(), out.get(), info.st_size); kind != FailureKind::none)
    {
        return kind;
    }
    if (::fchmod(out.get(), info.st_mode & 0777) != 0 || ::fsync(out.get()) != 0)
    {
        return failureKindOf(errno, true);
    }
    if (interruptRequested())
    {
        return FailureKind::other;
    }
    kind = unnamed ? linkUnnamed(out.get(), directory.get(), target) : named.moveTo(target);
    if (kind != FailureKind::none)
    {
        return kind;
    }
    // The name is only on the disk once the directory is: a backup that a crash could
    // still take away is no backup.
    if (::fsync(directory.get()) != 0)
    {
        const int error = errno;
        ::unlinkat(directory.get(), target.c_str(), 0);
        return failureKindOf(error, true);
    }
    return FailureKind::none;
}

} // namespace lvlshift::platform
