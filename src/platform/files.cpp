/*
 * Resolves DOS names to host files and probes, copies, reads and writes them. Functions given a
 * DOS name pass it through hostPath first and then work on a file descriptor, with kindOf
 * translating errno for the caller. The text reader, text writer and binary file each own one
 * descriptor: opening closes the previous one, and the destructor closes the last. A copy grows
 * under a temporary name and takes the target's name only when it is complete.
 */
#include "platform/files.h"

#include "platform/argument_paths.h"
#include "platform/signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lvlshift::platform
{

namespace
{

// The writing flag decides only the permission errors: EACCES is pathFileAccess for a write and
// other for a read.
FailureKind kindOf(int error, bool writing)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return FailureKind::fileNotFound;
    case EROFS:
    case EACCES:
    case EPERM:
        return writing ? FailureKind::pathFileAccess : FailureKind::other;
    case EWOULDBLOCK: // another run holds the lock on this WAD
    case EBUSY:
    case ETXTBSY:
        return FailureKind::permissionDenied;
    case ENOMEDIUM:
        return FailureKind::driveNotReady;
    case EEXIST:
        return FailureKind::fileAlreadyExists;
    default:
        return FailureKind::other;
    }
}

// Only A to Z are folded, whatever the locale; bytes of other UTF-8 letters have to match exactly.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool exists(const std::string& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a link whose target is gone still counts as a name in use.
    return ::lstat(path.c_str(), &info) == 0;
}

// The DOS read-only attribute: root ignores mode bits, so they are tested before the open.
bool grantsWriteToNobody(const std::string& path)
{
    struct stat info
    {
    };
    // Mode 0444 has no write bit and gives true; 0464 lets the group write and gives false. A
    // missing file gives false as well, so one that is yet to be created is not refused.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string joinPath(const std::string& directory, std::string_view name)
{
    // An empty directory stands for the current one; the name then stays relative, without a
    // leading slash.
    if (directory.empty())
    {
        return std::string(name);
    }
    if (directory.back() == '/')
    {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

std::string directoryOf(const std::string& path)
{
    // "a.wad" gives ".", "/a.wad" gives "/" and "/x/a.wad" gives "/x".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string hostPath(std::string_view dosName)
{
    bool whole = false;
    std::string name = argumentPath(dosName, whole);
    if (whole)
    {
        return name; // the very file an argument named
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    // The loop skips empty components, so the leading slash of an absolute path has to be put in
    // beforehand.
    std::string result = (!name.empty() && name.front() == '/') ? "/" : "";
    bool lookingUp = true;
    std::size_t at = 0;
    // Resolves one component at a time, each inside the directory found so far. If only "games"
    // exists, "\GAMES\DOOM.WAD" first becomes "/games", and DOOM.WAD is then looked for in there.
    // After the last component at is name.size() + 1, which ends the loop.
    while (at <= name.size())
    {
        auto end = name.find('/', at);
        if (end == std::string::npos)
        {
            end = name.size();
        }
        const std::string_view component(name.data() + at, end - at);
        at = end + 1;
        if (component.empty())
        {
            continue;
        }
        std::string chosen(component);
        if (lookingUp && component != "." && component != "..")
        {
            const std::string directory = result.empty() ? "." : result;
            // The exact spelling wins; the directory is listed only when that is missing. Of
            // several names that differ only in case, the first one readdir returns is taken.
            if (!exists(joinPath(result, component)))
            {
                chosen.clear();
                if (DIR* listing = ::opendir(directory.c_str()))
                {
                    while (const dirent* entry = ::readdir(listing))
                    {
                        if (equalIgnoringCase(entry->d_name, component))
                        {
                            chosen = entry->d_name;
                            break;
                        }
                    }
                    ::closedir(listing);
                }
                if (chosen.empty())
                {
                    // Kept as written, so that a file about to be created gets the name the caller
                    // gave.
                    chosen = component;
                    lookingUp = false; // nothing below a missing directory can exist
                }
            }
        }
        result = joinPath(result, chosen);
    }
    return result;
}

FailureKind probeRead(std::string_view dosName)
{
    const std::string path = hostPath(dosName);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return kindOf(errno, false);
    }
    char first = 0;
    // Opening alone proves too little: a directory opens for reading, and only the read fails. An
    // empty file reads 0 bytes and passes.
    const auto got = ::read(fd, &first, 1);
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    return got < 0 ? kindOf(error, false) : FailureKind::none;
}

FailureKind copyFile(std::string_view fromDosName, std::string_view toDosName)
{
    const std::string from = hostPath(fromDosName);
    const std::string to = hostPath(toDosName);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        return kindOf(errno, false);
    }
    struct stat info
    {
    };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(in);
        return FailureKind::other;
    }
    // Placed in the target's own directory because a rename cannot cross file systems.
    std::string temporary = joinPath(directoryOf(to), ".lvlshift-backup-XXXXXX");
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0)
    {
        const int error = errno;
        ::close(in);
        return kindOf(error, true);
    }
    bool copied = true;
    bool useCopyRange = true;
    std::vector<char> buffer;
    for (;;)
    {
        // Tested once per chunk, so an interrupt takes effect between chunks and then goes through
        // the same cleanup as a failed copy.
        if (interruptRequested())
        {
            copied = false;
            break;
        }
        ssize_t moved = -1;
        if (useCopyRange)
        {
            // Null offsets make the call use and advance both descriptors' own positions, so the
            // read and write fallback can carry on from wherever this stopped. One call moves at
            // most 16 MiB.
            moved = ::copy_file_range(in, nullptr, out, nullptr, 1 << 24, 0);
            if (moved < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            {
                // These errors mean the call does not work for this pair of files, not that the
                // copy failed; the loop goes on with plain reads and writes.
                useCopyRange = false;
                continue;
            }
        }
        else
        {
            buffer.resize(1 << 20);
            moved = ::read(in, buffer.data(), buffer.size());
            // write may take less than it was given, so done moves on until the whole chunk is
            // out; otherwise the next read would leave a gap in the copy.
            for (ssize_t done = 0; moved > 0 && done < moved;)
            {
                const auto wrote = ::write(out, buffer.data() + done, moved - done);
                if (wrote < 0 && errno != EINTR)
                {
                    // errno still holds the write's error, which is not EINTR, so the test below
                    // the branches ends the copy.
                    moved = -1;
                    break;
                }
                done += wrote > 0 ? wrote : 0;
            }
        }
        if (moved == 0)
        {
            break;
        }
        if (moved < 0 && errno != EINTR)
        {
            copied = false;
            break;
        }
    }
    // mkostemp creates the file for its owner only, so the source's permission bits are set
    // explicitly; 07777 masks off the file type. The call stands left of && so that it runs
    // whatever copied says, as does the close after it.
    copied = ::fchmod(out, info.st_mode & 07777) == 0 && copied;
    copied = ::close(out) == 0 && copied;
    ::close(in);
    // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST, which counts as a
    // failed copy.
    if (copied &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    {
        // A file system or kernel without RENAME_NOREPLACE: test, then rename.
        copied = (errno == EINVAL || errno == ENOSYS) && !exists(to) &&
                 ::rename(temporary.c_str(), to.c_str()) == 0;
    }
    // Failures after the temporary file was made meet here, so it is removed in one place.
    if (!copied)
    {
        ::unlink(temporary.c_str());
        return FailureKind::other;
    }
    return FailureKind::none;
}

std::string installedDataFile(std::string_view fileName)
{
    std::error_code error;
    // On Linux this link leads to the running executable, whatever the current directory is.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
    {
        return {};
    }
    const auto directory = executable.parent_path();
    // Looks beside the executable first, then in the share directory next to its own: for a
    // program in /usr/bin that is /usr/share/lvlshift. An empty result means neither place has the
    // file.
    for (const auto& candidate :
         {directory / fileName, directory.parent_path() / "share" / "lvlshift" / fileName})
    {
        if (std::filesystem::is_regular_file(candidate, error))
        {
            return candidate.lexically_normal().string();
        }
    }
    return {};
}

TextReader::~TextReader()
{
    close();
}

FailureKind TextReader::open(std::string_view dosName)
{
    close();
    const std::string path = hostPath(dosName);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
    {
        return kindOf(errno, false);
    }
    // Only a regular file has an end: a device such as /dev/zero would be read forever.
    struct stat info
    {
    };
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // Resets fd_ too, so the reader does not count as open after a refusal.
        close();
        return FailureKind::other;
    }
    return FailureKind::none;
}

// Drops the bytes already consumed and appends up to 64 KiB behind the rest. This moves at_ back
// to 0, so positions found in buffer_ earlier no longer hold. False means that nothing was added;
// failure_ then tells a read error from the plain end of the file.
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
            failure_ = kindOf(errno, false);
        }
        return false;
    }
    buffer_.resize(had + static_cast<std::size_t>(got));
    return true;
}

// A line ends at CR, and an LF right after it is swallowed; an LF alone stays in the text.
// "AB\r\nC" gives "AB", then "C" although no CR follows it, then false.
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
        const auto cr = buffer_.find('\r', at_);
        const std::size_t end = cr == std::string::npos ? buffer_.size() : cr;
        // No reader looks past the first columns: a line without end must not fill memory.
        const std::size_t room = line.size() < maxLineLength ? maxLineLength - line.size() : 0;
        // Only the stored text is limited: of a line of 5000 characters 4096 are kept, while at_
        // still moves past all of them.
        line.append(buffer_, at_, std::min(end - at_, room));
        any = true;
        if (cr == std::string::npos)
        {
            // No CR so far: the buffered part is in line already, and the next pass fetches more.
            at_ = buffer_.size();
            continue;
        }
        at_ = cr + 1;
        // The CR was the last byte in the buffer. Unless more is read now, an LF that follows
        // would turn up at the start of the next line.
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
    // The error is forgotten here, so it has to be looked at before closing or reopening.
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
    // Needed only when an existing file may be truncated; an exclusive create fails on one anyway,
    // through O_EXCL.
    if (!exclusive && grantsWriteToNobody(path))
    {
        return FailureKind::pathFileAccess;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    // The process's umask takes its bits away from 0666.
    fd_ = ::open(path.c_str(), flags, 0666);
    return fd_ < 0 ? kindOf(errno, true) : FailureKind::none;
}

FailureKind TextWriter::write(std::string_view bytes)
{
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
            return kindOf(errno, true);
        }
        // After a partial write only the rest is offered again.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return FailureKind::none;
}

void TextWriter::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
    }
    fd_ = -1;
}

BinaryFile::~BinaryFile()
{
    close();
}

FailureKind BinaryFile::openReadWrite(std::string_view dosName)
{
    close();
    const std::string path = hostPath(dosName);
    if (grantsWriteToNobody(path))
    {
        return FailureKind::pathFileAccess;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
    {
        return kindOf(errno, true);
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return FailureKind::other;
    }
    // Does not wait: a lock held elsewhere gives EWOULDBLOCK, which reaches the caller as
    // permissionDenied.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        ::close(fd);
        return kindOf(error, true);
    }
    // Set only after every check has passed, so a failed open leaves the object closed.
    fd_ = fd;
    size_ = info.st_size;
    return FailureKind::none;
}

FailureKind BinaryFile::readAt(std::int64_t offset, std::span<std::uint8_t> bytes,
                               std::size_t& count)
{
    count = 0;
    if (fd_ < 0)
    {
        return FailureKind::other;
    }
    while (count < bytes.size())
    {
        // pread takes its own offset and leaves the file position alone, so reads and writes can
        // alternate without seeking.
        const auto got = ::pread(fd_, bytes.data() + count, bytes.size() - count,
                                 static_cast<off_t>(offset) + static_cast<off_t>(count));
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return kindOf(errno, false);
        }
        // Nothing more to read: count stays below bytes.size() and the result is still none.
        if (got == 0)
        {
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    return FailureKind::none;
}

FailureKind BinaryFile::writeAt(std::int64_t offset, std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0)
    {
        return FailureKind::other;
    }
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // Continues behind the bytes already written: after 300 of 512 the next call sends 212 to
        // offset + 300.
        const auto wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (wrote < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return kindOf(errno, true);
        }
        done += static_cast<std::size_t>(wrote);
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
