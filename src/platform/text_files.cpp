#include "platform/text_files.h"

#include "platform/fault_injection.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    // Only a regular file has an end: a device such as /dev/zero would be read forever.
    FailureKind kind = FailureKind::none;
    fd_ = openRegularFile(hostPath(dosName), O_RDONLY, 0, kind);
    return kind;
}

bool TextReader::fill()
{
    if (eof_ || fd_ < 0)
    {
        return false;
    }
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + (1 << 16));
    ssize_t got = -1;
    do
    {
        got = ::read(fd_, buffer_.data() + had, 1 << 16);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
    {
        buffer_.resize(had);
        eof_ = true;
        if (got < 0)
        {
            failure_ = failureKindOf(errno, false);
        }
        return false;
    }
    buffer_.resize(had + static_cast<std::size_t>(got));
    return true;
}

bool TextReader::nextLine(std::string& line)
{
    constexpr std::size_t maxLineLength = 4096;
    line.clear();
    bool any = false;
    for (;;)
    {
        if (at_ >= buffer_.size() && !fill())
        {
            return any;
        }
        const auto found = buffer_.find_first_of("\r\n", at_);
        const std::size_t end = found == std::string::npos ? buffer_.size() : found;
        // No reader looks past the first columns: a line without end must not fill memory.
        const std::size_t room = line.size() < maxLineLength ? maxLineLength - line.size() : 0;
        line.append(buffer_, at_, std::min(end - at_, room));
        any = true;
        if (found == std::string::npos)
        {
            at_ = buffer_.size();
            continue;
        }
        at_ = found + 1;
        if (buffer_[found] == '\n')
        {
            return true;
        }
        // A CR: the LF right after it, perhaps in the next read, belongs to the same end.
        if (at_ >= buffer_.size())
        {
            fill();
        }
        if (at_ < buffer_.size() && buffer_[at_] == '\n')
        {
            ++at_;
        }
        return true;
    }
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
    eof_ = false;
    failure_ = FailureKind::none;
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
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (!exclusive && ::ftruncate(fd, 0) != 0))
    {
        const int error = errno;
        ::close(fd);
        return failureKindOf(error, true);
    }
    fd_ = fd;
    return FailureKind::none;
}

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
    }
    return FailureKind::none;
}

void TextWriter::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_); // closing releases the lock
    }
    fd_ = -1;
}

} // namespace lvlshift::platform
