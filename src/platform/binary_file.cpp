/*
 * Holds one file open for reading and writing under an exclusive lock and moves bytes at explicit
 * offsets. openReadWrite has to succeed before readAt or writeAt can transfer anything.
 * Descriptor, lock and size last until close, which the destructor and a repeated open run too.
 * Errno values, real or injected, are turned into a FailureKind on the way out.
 */
#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvlshift::platform
{

BinaryFile::~BinaryFile()
{
    close();
}

FailureKind BinaryFile::openReadWrite(std::string_view dosName)
{
    close();
    const std::string path = hostPath(dosName);
    if (hasReadOnlyAttribute(path, true))
    {
        return FailureKind::pathFileAccess;
    }
    FailureKind kind = FailureKind::none;
    const int fd = openRegularFile(path, O_RDWR, 0, kind);
    if (fd < 0)
    {
        return kind;
    }
    struct stat info
    {
    };
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor stays
    // local until both calls succeed, so a failed open leaves the object closed.
    if (::fstat(fd, &info) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return failureKindOf(error, true);
    }
    fd_ = fd;
    // Taken once at the open; writeAt does not update it.
    size_ = info.st_size;
    return FailureKind::none;
}

FailureKind BinaryFile::readAt(std::int64_t offset, std::span<std::uint8_t> bytes,
                               std::size_t& count)
{
    count = 0;
    if (const int error = injectedError(FaultTarget::binaryRead); error != 0)
    {
        return failureKindOf(error, false);
    }
    if (fd_ < 0)
    {
        return FailureKind::other;
    }
    while (count < bytes.size())
    {
        // Asks only for what is still missing: with 60 of 100 bytes in, the next call wants 40 at
        // offset + 60.
        const auto got = ::pread(fd_, bytes.data() + count, bytes.size() - count,
                                 static_cast<off_t>(offset) + static_cast<off_t>(count));
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return failureKindOf(errno, false);
        }
        if (got == 0)
        {
            // The end of the file is no failure; the caller sees it as a count below bytes.size().
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    return FailureKind::none;
}

FailureKind BinaryFile::writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes,
                                bool* reached)
{
    if (const int error = injectedError(FaultTarget::binaryWrite); error != 0)
    {
        return failureKindOf(error, true);
    }
    if (fd_ < 0)
    {
        return FailureKind::other;
    }
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return failureKindOf(errno, true);
        }
        done += static_cast<std::size_t>(wrote);
        // Only ever set to true, so the caller has to start it at false.
        if (reached != nullptr && wrote > 0)
        {
            *reached = true;
        }
    }
    return FailureKind::none;
}

void BinaryFile::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_); // closing releases the lock
    }
    fd_ = -1;
    size_ = 0;
}

} // namespace lvlshift::platform
