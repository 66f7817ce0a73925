#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvlshift::platform
{

bool hasReadOnlyAttribute(const std::string& hostPath, bool followLink)
{
    struct stat info
    {
    };
    const int got = followLink ? ::stat(hostPath.c_str(), &info) : ::lstat(hostPath.c_str(), &info);
    return got == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int openRegularFile(const std::string& hostPath, int flags, unsigned createMode, FailureKind& kind)
{
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // O_NONBLOCK: a FIFO opened for reading would wait for a writer, one opened for writing
    // for a reader; a regular file ignores the flag.
    const int fd =
        ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(createMode));
    if (fd < 0)
    {
        const int error = errno;
        // EISDIR: a directory opened for writing; ENXIO: a FIFO without a reader, or a
        // device without its hardware.
        kind = (error == EISDIR || error == ENXIO) ? FailureKind::notRegularFile
                                                   : failureKindOf(error, writing);
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        kind = failureKindOf(errno, writing);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        kind = FailureKind::notRegularFile;
        ::close(fd);
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
    {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    kind = FailureKind::none;
    return fd;
}

} // namespace lvlshift::platform
