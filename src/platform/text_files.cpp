#include "platform/text_files.h"

#include "platform/fault_injection.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lvlshift::platform
{

TextReader::~TextReader()
{
    close();
}

FailureKind TextReader::open(std::string_view dosName)
{
    close();
    if (const int error = injectedError(FaultTarget::textRead); error != 0)
    {
        return failureKindOf(error, false);
    }
    // Only a regular file has an end: a device such as /dev/zero would be read forever.
    FailureKind kind = FailureKind::none;
    fd_ = openRegularFile(hostPath(dosName), O_RDONLY, 0, kind);
    return kind;
}

namespace
{

constexpr std::size_t readSize = 256 * 1024;

} // namespace

bool TextReader::fill()
{
    if (eof_ || fd_ < 0)
    {
        return false;
    }
    if (buffer_.size() < readSize)
    {
        buffer_.resize(readSize);
    }
    if (at_ > 0)
    {
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
    }
    ssize_t got = -1;
    if (const int error = injectedError(FaultTarget::textRead); error != 0)
    {
        errno = error;
    }
    else
    {
        do
        {
            got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        } while (got < 0 && errno == EINTR);
    }
    if (got <= 0)
    {
        eof_ = true;
        if (got < 0)
        {
            failure_ = failureKindOf(errno, false);
        }
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    read_ += static_cast<std::uint64_t>(got);
    return true;
}

bool TextReader::nextLine(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;)
    {
        if (at_ >= end_ && !fill())
        {
            torn_ = any;
            return any;
        }
        const auto found = findLineEnd(buffer_.data(), at_, end_);
        const std::size_t end = found == noEnd ? end_ : found;
        // No reader looks past the first columns: a line without end must not fill memory.
        const std::size_t room = line.size() < maxLineLength ? maxLineLength - line.size() : 0;
        line.append(buffer_, at_, std::min(end - at_, room));
        any = true;
        if (found == noEnd)
        {
            at_ = end_;
            continue;
        }
        at_ = found + 1;
        if (buffer_[found] == '\n')
        {
            return true;
        }
        // A CR: the LF right after it, perhaps in the next read, belongs to the same end.
        if (at_ >= end_)
        {
            fill();
        }
        if (at_ < end_ && buffer_[at_] == '\n')
        {
            ++at_;
        }
        return true;
    }
}

bool TextReader::nextLineCopied(std::string_view& line)
{
    const bool any = nextLine(scratch_);
    line = scratch_;
    return any;
}

void TextReader::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
    fd_ = -1;
    buffer_.clear();
    at_ = 0;
    end_ = 0;
    scratch_.clear();
    eof_ = false;
    torn_ = false;
    read_ = 0;
    lastLength_ = 0;
    failure_ = FailureKind::none;
}

FailureKind readFileTail(std::string_view dosName, std::size_t size, std::string& bytes,
                         bool& whole)
{
    bytes.clear();
    whole = false;
    FailureKind kind = FailureKind::none;
    const int fd = openRegularFile(hostPath(dosName), O_RDONLY, 0, kind);
    if (fd < 0)
    {
        return kind;
    }
    const off_t length = ::lseek(fd, 0, SEEK_END);
    if (length < 0)
    {
        kind = failureKindOf(errno, false);
        ::close(fd);
        return kind;
    }
    const auto fileSize = static_cast<std::uint64_t>(length);
    const std::uint64_t from = fileSize > size ? fileSize - size : 0;
    bytes.resize(static_cast<std::size_t>(fileSize - from));
    std::size_t got = 0;
    while (got < bytes.size())
    {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // A file cut short meanwhile ends the tail where it now ends.
            kind = n < 0 ? failureKindOf(errno, false) : FailureKind::none;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    whole = from == 0;
    return kind;
}

TextWriter::~TextWriter()
{
    close();
}

FailureKind TextWriter::create(std::string_view dosName, bool exclusive)
{
    close();
    const std::string path = hostPath(dosName);
    if (!exclusive && hasReadOnlyAttribute(path, false))
    {
        return FailureKind::pathFileAccess;
    }
    // O_NOFOLLOW: a link under the name could point the writes at any file. No O_TRUNC: the
    // file is emptied only once this run holds its lock.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (exclusive ? O_EXCL : 0);
    FailureKind kind = FailureKind::none;
    const int fd = openRegularFile(path, flags, 0666, kind);
    if (fd < 0)
    {
        return kind;
    }
    // A file that is empty already is not truncated: ext4 takes a truncation to nothing for
    // a file being replaced and writes all of it out when it is closed, which for a journal
    // of tens of megabytes held up the end of the run by as long as a copy of the WAD.
    struct stat info
    {
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (!exclusive && (::fstat(fd, &info) != 0 || (info.st_size != 0 && ::ftruncate(fd, 0) != 0))))
    {
        const int error = errno;
        ::close(fd);
        return failureKindOf(error, true);
    }
    fd_ = fd;
    written_ = 0;
    reserved_ = 0;
    reserving_ = true;
    return FailureKind::none;
}

namespace
{

// A journal of many megabytes gets its disk space some megabytes ahead of its writes: ext4
// then finds the blocks of each new page at once, where it would otherwise reserve them page
// by page. What is left over when the file closes is given back.
constexpr off_t reserveFrom = off_t{1} << 20;
constexpr off_t reserveStep = off_t{8} << 20;

} // namespace

FailureKind TextWriter::write(std::string_view bytes)
{
    if (const int error = injectedError(FaultTarget::textWrite); error != 0)
    {
        return failureKindOf(error, true);
    }
    if (fd_ < 0)
    {
        return FailureKind::other;
    }
    const auto end = written_ + static_cast<off_t>(bytes.size());
    if (reserving_ && written_ >= reserveFrom && end > reserved_)
    {
        // Only a help: a file system without it, or a disk too full for it, is written all
        // the same, and a failure shows in the write.
        const off_t from = std::max(reserved_, written_);
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, end - from + reserveStep) == 0)
        {
            reserved_ = end + reserveStep;
        }
    }
    while (!bytes.empty())
    {
        const auto wrote = ::write(fd_, bytes.data(), bytes.size());
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return failureKindOf(errno, true);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
        written_ += wrote;
    }
    return FailureKind::none;
}

void TextWriter::releaseReserve()
{
    // The length stays as written.
    if (fd_ >= 0 && reserved_ > written_)
    {
        (void)::ftruncate(fd_, written_);
    }
    reserved_ = 0;
    reserving_ = false;
}

void TextWriter::close()
{
    if (fd_ >= 0)
    {
        releaseReserve();
        ::close(fd_); // closing releases the lock
    }
    fd_ = -1;
    written_ = 0;
    reserved_ = 0;
}

FileLock::~FileLock()
{
    release();
}

FailureKind FileLock::take(std::string_view dosName, bool exclusive)
{
    release();
    FailureKind kind = FailureKind::none;
    const int fd = openRegularFile(hostPath(dosName), O_RDONLY, 0, kind);
    if (fd < 0)
    {
        return kind;
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        return failureKindOf(error, false);
    }
    fd_ = fd;
    return FailureKind::none;
}

void FileLock::release()
{
    if (fd_ >= 0)
    {
        ::close(fd_); // closing releases the lock
    }
    fd_ = -1;
}

} // namespace lvlshift::platform
